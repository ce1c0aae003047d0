#pragma once

// Helpers of the api tests: an operation with a drawing made active for the test's scope, and
// stand-ins for groups, block references and blocks (their own kinds live elsewhere) with the
// links the selector reaches them through.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "kernel/api/gx_api_start.h"
#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_select_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_operation.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

// A container or plain box: an id, a type, extents, and (for groups and blocks) members.
class Stub_Entity : public GX_Drawable {
 public:
  Stub_Entity(GX_ID id, GX_Type type, const Zy_Pt& a, const Zy_Pt& b) : id_(id), type_(type) {
    rect().set_rect(a, b);
  }
  ~Stub_Entity() override { members.kill_all(); }
  GX_ID object_id() const override { return id_; }
  GX_Type object_type() const override { return type_; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void build_draw() override {}

  GX_Object_List members;      // a group's members or a block's entities (owned)
  Stub_Entity* block = nullptr;  // a reference's block
  Zy_Tran tran;                  // a reference's transform

 private:
  GX_ID id_;
  GX_Type type_;
};

class Stub_Links : public GX_Entity_Link, public GX_Select_Link {
 public:
  Stub_Links() {
    old_entity_ = GX_Entity_Link::install(this);
    old_select_ = GX_Select_Link::install(this);
  }
  ~Stub_Links() override {
    GX_Entity_Link::install(old_entity_);
    GX_Select_Link::install(old_select_);
  }
  GX_Object_List* block_entities(GX_Object& b) override {
    auto* s = dynamic_cast<Stub_Entity*>(&b);
    return s && s->object_id() == gx_id::id_block ? &s->members : nullptr;
  }
  GX_Object* bound_block(GX_Object& r) override {
    auto* s = dynamic_cast<Stub_Entity*>(&r);
    return s ? s->block : nullptr;
  }
  void group_members(GX_Object& g, std::vector<GX_Object*>& out) override {
    auto* s = dynamic_cast<Stub_Entity*>(&g);
    if (!s || s->object_id() != gx_id::id_group) return;
    for (GX_Object* o = s->members.get_head(); o; o = o->next()) out.push_back(o);
  }
  bool add_group_member(GX_Object& g, GX_Object& m) override {
    static_cast<Stub_Entity&>(g).members.add_tail(&m);
    return false;
  }
  bool explode(GX_Object&, GX_Drawing&, GX_Object_List&) override { return false; }
  void build_block(GX_Object&, GX_Drawing*) override {}
  const char* table_name(GX_Object&) override { return nullptr; }
  bool reference_transform(GX_Object& r, Zy_Tran& out) override {
    auto* s = dynamic_cast<Stub_Entity*>(&r);
    if (!s || !s->block) return false;
    out = s->tran;
    return true;
  }
  void anchor_points(GX_Object& a, std::vector<Zy_Pt>& out) override {
    auto it = anchors.find(&a);
    if (it != anchors.end()) out.push_back(it->second);
  }
  std::map<GX_Object*, Zy_Pt> anchors;

 private:
  GX_Entity_Link* old_entity_;
  GX_Select_Link* old_select_;
};

// A filed block of that name in the active drawing, holding one circle.
inline GX_Block* make_block(const char* name) {
  const double base[3] = {0, 0, 0};
  GX_Block* b = nullptr;
  api_gx_create_block(b, name, base);
  api_gx_create_circle(1, 0, 0.5);
  api_gx_end_block(b);
  return b;
}

// An operation with an empty drawing, active while the fixture lives.
class Api_Test : public ::testing::Test {
 protected:
  Api_Test() {
    gx_kernel_start();
    op.create_drawing("api");
    gx_set_active_operation(&op);
  }
  ~Api_Test() override { gx_set_active_operation(nullptr); }
  GX_Drawing& drawing() { return *op.drawing(); }
  template <class T>
  T* add(T* e) {
    e->build_draw();
    drawing().add_object(e);
    return e;
  }


  GX_Operation op;
};
