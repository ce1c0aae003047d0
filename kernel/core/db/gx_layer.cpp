/*
 * Gathers the entities on a layer and serves the layer's values by property code. One walk over
 * the drawing's entity list feeds both create_index() and rebuild(), so the two agree on what
 * belongs to the layer. The index is a snapshot of borrowed pointers and has to be dropped or made
 * again when entities leave the drawing or change layer.
 */
#include "kernel/core/db/gx_layer.h"

#include <unordered_set>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "zybase/zy_void_list.h"

namespace {

// Bounds the recursion of collect(): groups at depths 0 to 63 are opened, one at depth 64 is
// skipped.
constexpr int kMaxGroupNesting = 64;

void collect(GX_Object* o, GX_Layer* layer, Zy_Void_List& out, GX_Entity_Link* link, int depth,
             std::unordered_set<GX_Object*>& seen) {
  // The whole walk shares seen, so a group reached twice is opened once and a group that contains
  // itself cannot recurse forever. A group refused for its depth is not entered in seen and can
  // still be opened by a shorter way.
  if (o->object_id() == gx_id::id_group) {
    // A group stands for its members: each member on this layer is listed itself, so that
    // the index and the by-layer rebuild reach the entities that really carry the layer.
    if (!link || depth >= kMaxGroupNesting || !seen.insert(o).second) return;
    std::vector<GX_Object*> members;
    link->group_members(*o, members);
    for (GX_Object* m : members)
      if (m) collect(m, layer, out, link, depth + 1, seen);
    return;
  }
  auto* d = o->is_drawable() ? dynamic_cast<GX_Drawable*>(o) : nullptr;
  // Layers are compared by pointer, so an equal name does not make a match.
  if (d && d->general().layer() == layer) out.add(d);
}

}  // namespace

GX_Layer::GX_Layer() : name_("layer0"), flag_(flag_visible) {}

GX_Layer::GX_Layer(const GX_String& name) : name_(name) {}

GX_Layer::~GX_Layer() = default;

void GX_Layer::clear_index() {
  index_.reset();
  index_size_ = 0;
}

void GX_Layer::get_ent_list(Zy_Void_List& out, GX_Drawing* drawing) {
  if (!drawing) return;
  GX_Entity_Link* link = GX_Entity_Link::get();
  std::unordered_set<GX_Object*> seen;
  for (GX_Object* o = drawing->object_list().get_head(); o; o = o->next())
    collect(o, this, out, link, 0, seen);
}

int32_t GX_Layer::create_index(GX_Drawing* drawing) {
  // Dropped first, so that a layer without entities ends with no array and size 0.
  clear_index();
  Zy_Void_List ents;
  get_ent_list(ents, drawing);
  if (ents.is_empty()) return 0;
  index_ = std::make_unique<GX_Drawable*[]>(size_t(ents.count()));
  int32_t i = 0;
  // collect() adds only GX_Drawable pointers, which is what makes the cast from the untyped node
  // valid.
  for (Zy_Void_Node* n = ents.head(); n; n = n->next())
    index_[size_t(i++)] = static_cast<GX_Drawable*>(n->data());
  index_size_ = i;
  return i;
}

void GX_Layer::rebuild(GX_Drawing* drawing) {
  Zy_Void_List ents;
  get_ent_list(ents, drawing);
  for (Zy_Void_Node* n = ents.head(); n; n = n->next()) {
    auto* d = static_cast<GX_Drawable*>(n->data());
    d->general().line_type(line_type_);
    d->general().line_scale(line_scale_);
    d->general().display_width(width_);
    // Comes last so that the display list is built with the values just set.
    d->build_draw();
  }
}

bool GX_Layer::copy_to(GX_Object*& target) {
  auto* t = gx_copy_target<GX_Layer>(target, name_);
  // Copying a layer onto itself succeeds here; going on would clear its own line type below.
  if (!t || t == this) return t != nullptr;
  t->color_ = color_;
  t->true_colour_ = true_colour_;
  t->line_scale_ = line_scale_;
  t->width_ = width_;
  t->flag_ = flag_;
  t->plot_style_ = plot_style_;
  // The line type is borrowed from a drawing's table and the target may belong to another drawing,
  // so the caller has to set it.
  t->line_type_ = nullptr;
  return true;
}

double GX_Layer::get_real(int n, int sub) const {
  switch (n) {
    case gx_prop::prop_layer_line_scale: return line_scale_;
    case gx_prop::prop_layer_thickness: return thickness_;
    default: return GX_Attribute::get_real(n, sub);
  }
}

int32_t GX_Layer::get_int(int n, int sub) const {
  switch (n) {
    case gx_prop::prop_layer_colour: return int32_t(color_);
    // Reads through the freeze flag: flags 0x05 (visible and frozen) give 0, and writing 1 does
    // not change that until the layer is thawed.
    case gx_prop::prop_layer_visible: return visibility() ? 1 : 0;
    case gx_prop::prop_layer_lock: return lock() ? 1 : 0;
    case gx_prop::prop_layer_freeze: return freeze() ? 1 : 0;
    default: return GX_Attribute::get_int(n, sub);
  }
}

const char* GX_Layer::get_string(int n, int sub) {
  switch (n) {
    case gx_prop::prop_layer_name: return name_.ascii() ? name_.ascii() : "";
    case gx_prop::prop_layer_line_type_name: return line_type_ ? line_type_->name() : nullptr;
    default: return GX_Attribute::get_string(n, sub);
  }
}

void GX_Layer::set_real(int32_t n, double value, int32_t) {
  if (n != gx_prop::prop_layer_line_scale && n != gx_prop::prop_layer_thickness) return;
  // Called while the member still holds the old value.
  modify_real(n, value);
  if (n == gx_prop::prop_layer_line_scale) line_scale_ = value;
  else
    thickness_ = value;
}

void GX_Layer::set_int(int32_t n, int32_t value, int32_t) {
  // Other codes are dropped before modify_long() is reached, so they have no effect at all.
  if (n < -254 || n > -251) return;
  modify_long(n, value);
  switch (n) {
    case gx_prop::prop_layer_colour: color_ = uint32_t(value); break;
    case gx_prop::prop_layer_visible: visibility(value != 0); break;
    case gx_prop::prop_layer_lock: lock(value != 0); break;
    case gx_prop::prop_layer_freeze: freeze(value != 0); break;
    default: break;
  }
}

GX_Layer_Name::~GX_Layer_Name() = default;
