#include "kernel/display/gx_relation.h"

GX_Relation::~GX_Relation() = default;

GX_Relation::GX_Relation(const GX_Relation& other) { *this = other; }

GX_Relation& GX_Relation::operator=(const GX_Relation& other) {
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

bool GX_Relation::forget(const GX_Object* object) {
  bool any = false;
  while (entities_.remove_value(object)) any = true;
  return any;
}
