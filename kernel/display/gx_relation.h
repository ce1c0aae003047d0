#pragma once

// GX_Relation: one thing a snapping pass found near the cursor: its kind, the entities it
// belongs to, the drawing, a sort order and the point the cursor snaps to.
//
// Ownership: borrows its entities and drawing; the tool that holds a relation owns it and
// drops deleted entities from it (see GX_Mouse_Tool).

#include <cstdint>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_void_list.h"

class GX_Drawable;
class GX_Drawing;
class GX_Object;
class GX_Rubber;

class ZYKERN_API GX_Relation {
 public:
  GX_Relation() = default;
  GX_Relation(int32_t kind, GX_Drawing* d) : type_(kind), drawing_(d), order_(kind) {}
  virtual ~GX_Relation();
  // Entity lists are borrowed: a copy shares the pointers, which is what a relation means.
  GX_Relation(const GX_Relation& other);
  GX_Relation& operator=(const GX_Relation& other);

  int32_t type() const { return type_; }
  // Sets both the kind and the order.
  void type(int32_t kind) {
    type_ = kind;
    order_ = kind;
  }
  int32_t order() const { return order_; }
  void order(int32_t o) { order_ = o; }
  const Zy_Pt& ret_pos() const { return result_; }
  void ret_pos(const Zy_Pt& p) { result_ = p; }
  Zy_Void_List& ent_list() { return entities_; }
  GX_Drawable* able() const;
  GX_Drawing* drawing() const { return drawing_; }
  void drawing(GX_Drawing* d) { drawing_ = d; }

  // Same kind, same number of entities, both non-empty, same first entity.
  bool is_same(const GX_Relation& other) const;
  // Adds the first entity to r's open frame as a solid green polyline of its own points: a
  // line's two points, a multi-segment line's vertices; other entities add nothing.
  void add_draw_note_to_rubber(GX_Rubber& r) const;
  // Drops every reference to a removed object; true when one was dropped.
  bool forget(const GX_Object* object);

 private:
  int32_t type_ = 0;
  Zy_Pt aux1_, aux2_;
  Zy_Void_List entities_;
  GX_Drawing* drawing_ = nullptr;
  int32_t order_ = 0;
  Zy_Pt result_;
};
