/*
 * Joins cached rectangles by feeding each list entry to an accumulator that writes straight into
 * the caller's rectangle. Nothing is rebuilt here, so the result is only as fresh as the entities'
 * own rectangles. A layer first collects its entities into a temporary list and then takes the
 * same path.
 */
#include "kernel/core/db/gx_entity_rect.h"

#include <algorithm>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_drawable_of.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"

namespace {

class Rect_Accumulator {
 public:
  explicit Rect_Accumulator(Zy_Rect& rect) : rect_(rect) {}

  void add(GX_Object* o) {
    auto* d = o && o->is_drawable() ? drawable_(o) : nullptr;
    if (!d) return;
    gx_id::GX_ID id = o->object_id();
    if (gx_id::unbounded(id)) return;
    // With no link installed every reference is left out, since its block cannot be looked up.
    if (id == gx_id::id_insert || id == gx_id::id_minsert) {
      GX_Entity_Link* link = GX_Entity_Link::get();
      if (!link || !link->bound_block(*o)) return;
    }
    const Zy_Rect& r = d->rect();
    // Zero extents are skipped in the seed too: an entity not yet built would otherwise pull
    // every list's extents out to the origin.
    if (same_point(r.lt(), Zy_Pt(), resabs) && same_point(r.rb(), Zy_Pt(), resabs)) {
      // Kept only for finish(); any_ stays false, so a later real rectangle still seeds the
      // result.
      if (!first_) first_ = d;
      return;
    }
    // The first real rectangle replaces what the caller's rect held, so old values never enter the
    // join.
    if (!any_) {
      rect_ = r;
      any_ = true;
      return;
    }
    // The first corner has the larger y: joining (0,5)-(4,1) with (2,9)-(6,3) gives (0,9)-(6,1).
    Zy_Pt lt(std::min(rect_.lt().x, r.lt().x), std::max(rect_.lt().y, r.lt().y),
             std::min(rect_.lt().z, r.lt().z));
    Zy_Pt rb(std::max(rect_.rb().x, r.rb().x), std::min(rect_.rb().y, r.rb().y),
             std::max(rect_.rb().z, r.rb().z));
    rect_.set_rect(lt, rb);
  }
  bool any() const { return any_; }
  // A list of nothing but zero extents still reports them.
  void finish() {
    if (!any_ && first_) rect_ = first_->rect();
  }

 private:
  Zy_Rect& rect_;
  GX_Drawable_Of drawable_;
  bool any_ = false;
  GX_Drawable* first_ = nullptr;
};

}  // namespace

// True says only that the list had entries: when all are unbounded or unbound references, rect
// keeps its old value.
bool api_gx_get_entity_list_rect(GX_Object_List& list, Zy_Rect& rect) {
  if (list.is_empty()) return false;
  Rect_Accumulator acc(rect);
  for (GX_Object* o = list.get_head(); o; o = o->next()) acc.add(o);
  acc.finish();
  return true;
}

bool api_gx_get_entity_list_rect(Zy_Void_List& list, Zy_Rect& rect) {
  if (list.is_empty()) return false;
  Rect_Accumulator acc(rect);
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) acc.add(static_cast<GX_Object*>(n->data()));
  acc.finish();
  return true;
}

void api_gx_get_entity_rect(GX_Object* object, Zy_Rect& rect, GX_Drawing* drawing) {
  if (!object) return;
  if (object->is_drawable()) {
    if (auto* d = dynamic_cast<GX_Drawable*>(object)) rect = d->rect();
    return;
  }
  if (object->object_id() == gx_id::id_layer && drawing) {
    Zy_Void_List ents;
    static_cast<GX_Layer*>(object)->get_ent_list(ents, drawing);
    api_gx_get_entity_list_rect(ents, rect);
  }
}
