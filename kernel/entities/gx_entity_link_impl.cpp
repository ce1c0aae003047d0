// The drawing reaches blocks, references and groups through GX_Entity_Link; this installs
// the entity layer's answers when the library loads.

#include <unordered_map>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/krx/gx_fifo_rendition.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_lines.h"

namespace {

// Answers the core's questions about kernel entities by testing the object's dynamic type. An
// object of the wrong kind is not an error: the queries answer null or false and the actions do
// nothing. Two methods differ: add_group_member answers true for a non-group, and table_name falls
// back to the object's own table name property.
class Entity_Link final : public GX_Entity_Link {
 public:
  GX_Object_List* block_entities(GX_Object& o) override {
    auto* b = dynamic_cast<GX_Block*>(&o);
    return b ? &b->object_list() : nullptr;
  }
  GX_Object* bound_block(GX_Object& o) override {
    auto* i = dynamic_cast<GX_Insert*>(&o);
    return i ? i->block() : nullptr;
  }
  // Appends to out without clearing it. A nested group goes in as one member; its own members are
  // not expanded.
  void group_members(GX_Object& o, std::vector<GX_Object*>& out) override {
    if (auto* g = dynamic_cast<GX_Group*>(&o)) out.insert(out.end(), g->members().begin(), g->members().end());
  }
  void draw_highlight(GX_Object& o, HDC dc, Zy_Qdc& surface, const Zy_Tran& view) override {
    if (auto* i = dynamic_cast<GX_Insert*>(&o)) i->draw_ihl(dc, surface, view);
  }
  GX_Object* picked_member(GX_Object& o) override {
    auto* g = dynamic_cast<GX_Group*>(&o);
    return g ? g->picked() : nullptr;
  }
  // True means the group is complete. With pending() at 3, the first two members give false and
  // the third gives true. The group takes ownership of each member it accepts.
  bool add_group_member(GX_Object& o, GX_Object& member) override {
    auto* g = dynamic_cast<GX_Group*>(&o);
    if (!g) return true;
    g->add_member(&member, true);
    return int64_t(g->members().size()) >= int64_t(g->pending());
  }
  bool explode(GX_Object& reference, GX_Drawing& drawing, GX_Object_List& into) override {
    auto* i = dynamic_cast<GX_Insert*>(&reference);
    if (!i) return false;
    Zy_Void_List made;
    // On failure, into is left untouched, because pieces move over only after the whole explode
    // has succeeded.
    if (!i->explode(nullptr, made)) return false;
    for (Zy_Void_Node* n = made.head(); n; n = n->next()) {
      auto* d = static_cast<GX_Drawable*>(n->data());
      d->drawing(&drawing);
      into.add_tail(d);
    }
    return true;
  }
  void build_block(GX_Object& o, GX_Drawing* drawing) override {
    if (auto* b = dynamic_cast<GX_Block*>(&o)) b->build_draw(drawing);
  }
  void after_load(GX_Drawing& d) override {
    // The index is filled in a walk of its own, since a line may refer to an insert that stands
    // later in the list. If two inserts share an id, emplace keeps the first.
    std::unordered_map<uint32_t, GX_Insert*> by_id;
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
      if (auto* i = dynamic_cast<GX_Insert*>(o)) by_id.emplace(i->system_id(), i);
    auto find = [&](uint32_t id) {
      auto it = by_id.find(id);
      return it == by_id.end() ? nullptr : it->second;
    };
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
      if (auto* l = dynamic_cast<GX_Lines*>(o)) l->after_load(find);
  }
  const char* table_name(GX_Object& o) override {
    if (auto* b = dynamic_cast<GX_Block*>(&o)) return b->name().ascii();
    // A group's name is its key in a file's group dictionary.
    if (auto* g = dynamic_cast<GX_Group*>(&o)) return g->name().c_str();
    return o.get_string(gx_prop::prop_table_name, 0);
  }
};

GX_Object* make_block(const char* name, const char* desc, const Zy_Pt& base) {
  return new GX_Block(base, GX_String(name ? name : ""), GX_String(desc ? desc : ""));
}

void set_block_base(GX_Object& o, const Zy_Pt& base) {
  if (auto* b = dynamic_cast<GX_Block*>(&o)) b->base_pos(base);
}

struct Installer {
  Installer() {
    GX_Entity_Link::install(&link);
    GX_FIFO_Rendition::set_block_hooks(&hooks);
  }
  // The link is withdrawn only while it is still this one, so a link installed later by other code
  // stays in place.
  ~Installer() {
    if (GX_Entity_Link::get() == &link) GX_Entity_Link::install(nullptr);
    GX_FIFO_Rendition::set_block_hooks(nullptr);
  }
  // Both members are constructed before the constructor body hands out their addresses, and they
  // outlive the destructor body that takes them back.
  Entity_Link link;
  GX_FIFO_Rendition::Block_Hooks hooks{&make_block, &set_block_base};
};

Installer installer;

}  // namespace
