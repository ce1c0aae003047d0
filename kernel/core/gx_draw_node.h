#pragma once

// GX_Draw_Node: the root of the display-list nodes an entity owns. The node kinds (polylines,
// polygons, point sets, lists, text) derive from it in the display layer; the entity base only
// deletes, recolours and transforms a node through these virtuals.

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class GX_Drawable;
class Zy_Tran;

class ZYKERN_API GX_Draw_Node {
 public:
  GX_Draw_Node() = default;
  virtual ~GX_Draw_Node();
  GX_Draw_Node(const GX_Draw_Node&) = delete;
  GX_Draw_Node& operator=(const GX_Draw_Node&) = delete;

  // Maps the node's points in place; kinds without points leave them alone.
  virtual void translate(const Zy_Tran& t);
  // Replaces the colour by its complement when it is too close to the background.
  virtual void build_color();

  COLORREF color() const { return color_; }
  void color(COLORREF c) { color_ = c; }
  GX_Drawable* owner() const { return owner_; }
  void owner(GX_Drawable* d) { owner_ = d; }

 private:
  COLORREF color_ = 0;
  GX_Drawable* owner_ = nullptr;  // borrowed
};
