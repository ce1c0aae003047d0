#pragma once

// GX_Draw_Lines_Sets: the draw node of several polylines, optionally closed and filled; the
// node every entity's line-typed form is built as, so it lives beside the node base. It is
// also a point-sets value of the base library and owns its points (the constructors copy the
// caller's points); it borrows its drawable.

#include "kernel/core/gx_draw_node.h"
#include "zybase/zy_pt_set.h"

class GX_Line_Type;

class ZYKERN_API GX_Draw_Lines_Sets : public GX_Draw_Node, public Zy_Pt_Sets {
 public:
  GX_Draw_Lines_Sets() = default;
  // No sets yet; the owner fills them.
  GX_Draw_Lines_Sets(COLORREF color, GX_Drawable* owner);
  // The polyline pts[0..n) dashed by the line type at the given scale (solid without one).
  GX_Draw_Lines_Sets(const Zy_Pt* pts, int n, COLORREF color, double scale, GX_Line_Type* type,
                     GX_Drawable* owner, bool limit);
  int draw_node_id() const override { return kLinesSets; }
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  void build_rect() override;
  bool pick(const Zy_Pt& p, Zy_Pt& out, double tol) override;
  void translate(const Zy_Tran& t) override { Zy_Pt_Sets::translate(t); }
};
