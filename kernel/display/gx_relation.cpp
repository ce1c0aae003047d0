/*
 * Holds what a snapping pass found and can show it as a rubber band node. The entity pointers are
 * borrowed, so copying and forgetting touch only the list, while the preview node gets its own
 * copy of the points and outlives changes to the entity.
 */
#include "kernel/display/gx_relation.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_rubber.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_pt_list.h"

GX_Relation::~GX_Relation() = default;

GX_Relation::GX_Relation(const GX_Relation& other) { *this = other; }

GX_Relation& GX_Relation::operator=(const GX_Relation& other) {
  // Without this test a self-assignment would empty the list before copying from it.
  if (this == &other) return *this;
  type_ = other.type_;
  aux1_ = other.aux1_;
  aux2_ = other.aux2_;
  entities_.emptyYourself();
  for (Zy_Void_Node* n = other.entities_.head(); n; n = n->next()) entities_.add(n->data());
  drawing_ = other.drawing_;
  order_ = other.order_;
  result_ = other.result_;
  return *this;
}

GX_Drawable* GX_Relation::able() const {
  return entities_.head() ? static_cast<GX_Drawable*>(entities_.head()->data()) : nullptr;
}

bool GX_Relation::is_same(const GX_Relation& other) const {
  if (type_ != other.type_ || entities_.size() != other.entities_.size()) return false;
  if (!entities_.head() || !other.entities_.head()) return false;
  return entities_.head()->data() == other.entities_.head()->data();
}

void GX_Relation::add_draw_note_to_rubber(GX_Rubber& r) const {
  GX_Drawable* e = able();
  if (!e || (e->object_id() != gx_id::id_line && e->object_id() != gx_id::id_lines)) return;
  Zy_Pt_List pts;
  if (!e->get_pt_list(pts, 0) || pts.is_empty()) return;
  const std::vector<Zy_Pt> v = pts.to_vector();
  // The node takes over this array, so it has to come from new[].
  auto copy = std::make_unique<Zy_Pt[]>(v.size());
  std::copy(v.begin(), v.end(), copy.get());
  auto node = std::make_unique<GX_Rubber_Lines>(copy.release(), int(v.size()));
  node->pen(PS_SOLID, 0, 0x00FF00);
  // The rubber band owns the node only when it accepts it; with no open frame the node is freed
  // here.
  if (r.add_node_to_newlist(node.get())) node.release();
}

// Loops because the same entity may stand in the list more than once.
bool GX_Relation::forget(const GX_Object* object) {
  bool any = false;
  while (entities_.remove_value(object)) any = true;
  return any;
}
