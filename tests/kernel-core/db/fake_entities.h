/*
 * Models blocks, inserts and groups with plain pointers and lists, and answers the drawing's
 * questions about them through one GX_Entity_Link. Constructing Fake_Entity_Link installs it and
 * destroying it puts the earlier link back, so it must stay alive during the drawing calls under
 * test. Apart from table_name, which asks the entity itself, the link finds the kind by
 * dynamic_cast and gives null, false or nothing for a wrong one. Counters let a test see how many
 * builds and explosions took place.
 */
#pragma once

// Small stand-ins for the entity kinds of a later layer (blocks, references, groups), wired
// to the drawing through an installed entity link, so the drawing's rules can be tested on
// their own.

#include <memory>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/gx_drawable.h"

class Fake_Entity : public GX_Drawable {
 public:
  explicit Fake_Entity(GX_ID id = gx_id::id_line) : id_(id) {}
  // id_ is not set here, so it keeps its member default, id_line.
  Fake_Entity(const Zy_Pt& a, const Zy_Pt& b) { rect().set_rect(a, b); }
  GX_ID object_id() const override { return id_; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void build_draw() override { ++builds; }
  int builds = 0;

 private:
  GX_ID id_ = gx_id::id_line;
};

class Fake_Block : public GX_Attribute {
 public:
  explicit Fake_Block(const char* name) : name_(name) {}
  ~Fake_Block() override { entities.kill_all(); }
  GX_ID object_id() const override { return gx_id::id_block; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  const char* get_string(int n, int) override { return n == -309 ? name_.ascii() : nullptr; }
  void rename(const char* name) { name_ = name; }
  GX_Object_List entities;
  int builds = 0;

 private:
  GX_String name_;
};

class Fake_Insert : public GX_Drawable {
 public:
  // The block is only referred to and is not deleted with the insert. Null stands for an insert
  // without a block, which explode refuses.
  Fake_Insert(GX_Object* bound, bool multiple = false) : block(bound), multiple_(multiple) {}
  GX_ID object_id() const override { return multiple_ ? gx_id::id_minsert : gx_id::id_insert; }
  GX_Type object_type() const override { return gx_id::type_reference; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  GX_Object* block;

 private:
  bool multiple_;
};

// Owns its members.
class Fake_Group : public GX_Drawable {
 public:
  explicit Fake_Group(int expect = 0) : expected(expect) {}
  ~Fake_Group() override {
    for (GX_Object* m : members) delete m;
  }
  GX_ID object_id() const override { return gx_id::id_group; }
  GX_Type object_type() const override { return gx_id::type_reference; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  std::vector<GX_Object*> members;
  int expected;
};

// Links nest: each remembers the one it replaced, so they must be destroyed in reverse order of
// construction, or a dead link would be installed again.
class Fake_Entity_Link : public GX_Entity_Link {
 public:
  Fake_Entity_Link() : previous_(install(this)) {}
  ~Fake_Entity_Link() override { install(previous_); }

  GX_Object_List* block_entities(GX_Object& b) override {
    auto* fb = dynamic_cast<Fake_Block*>(&b);
    return fb ? &fb->entities : nullptr;
  }
  GX_Object* bound_block(GX_Object& r) override {
    auto* fi = dynamic_cast<Fake_Insert*>(&r);
    return fi ? fi->block : nullptr;
  }
  // Appends to out and leaves what it already holds.
  void group_members(GX_Object& g, std::vector<GX_Object*>& out) override {
    if (auto* fg = dynamic_cast<Fake_Group*>(&g)) out.insert(out.end(), fg->members.begin(), fg->members.end());
  }
  bool add_group_member(GX_Object& g, GX_Object& m) override {
    auto* fg = dynamic_cast<Fake_Group*>(&g);
    if (!fg) return false;
    fg->members.push_back(&m);
    // True means the group is complete. With expected 2 the first member gives 1 >= 2, which is
    // false, and the second gives true; with the default 0 the first member already completes it.
    return int(fg->members.size()) >= fg->expected;
  }
  // One plain entity per entity of the block.
  bool explode(GX_Object& r, GX_Drawing&, GX_Object_List& into) override {
    if (fail_explode) return false;
    auto* fi = dynamic_cast<Fake_Insert*>(&r);
    if (!fi || !fi->block) return false;
    // The cast is unchecked, so an insert must be bound to a Fake_Block when it is exploded.
    auto* fb = static_cast<Fake_Block*>(fi->block);
    // The new entities are defaults with id_line, whatever the block holds; the block's own list
    // is only read.
    for (GX_Object* o = fb->entities.get_head(); o; o = o->next()) into.add_tail(new Fake_Entity());
    ++explodes;
    return true;
  }
  void build_block(GX_Object& b, GX_Drawing*) override {
    if (auto* fb = dynamic_cast<Fake_Block*>(&b)) ++fb->builds;
  }
  const char* table_name(GX_Object& e) override {
    return e.get_string(gx_prop::prop_table_name, 0);
  }

  // Set to make explode fail before it adds to the list or counts.
  bool fail_explode = false;
  int explodes = 0;

 private:
  GX_Entity_Link* previous_;
};
