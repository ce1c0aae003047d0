#pragma once

// The leaf kinds of draw nodes: a point, one polyline, several polylines (optionally closed
// and filled; kept in core, whose entity base builds it), one filled polygon, an empty solids
// node, a transformed child and an image.
// The point-set kinds are also point sets of the base library and own their points (the
// constructors copy the caller's arrays); deleting them through that base deletes the node.
// A transform node and an image node only borrow their child and image.

#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_draw_node.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_tran.h"

class CxImage;
class GX_Line_Type;

class ZYKERN_API GX_Draw_Point : public GX_Draw_Node {
 public:
  GX_Draw_Point() = default;
  int draw_node_id() const override { return kPoint; }
  Zy_Pt& point() { return point_; }

 private:
  Zy_Pt point_;
};

// The kinds made of one point set: bounded by their points and moved with them.
class ZYKERN_API GX_Draw_Pt_Set_Node : public GX_Draw_Node, public Zy_Pt_Set {
 public:
  void build_rect() override;
  void translate(const Zy_Tran& t) override { Zy_Pt_Set::translate(t); }

 protected:
  GX_Draw_Pt_Set_Node() = default;
  // Copies the n points.
  GX_Draw_Pt_Set_Node(const Zy_Pt* pts, int n, COLORREF color, GX_Drawable* owner);
};

class ZYKERN_API GX_Draw_Lines_Set : public GX_Draw_Pt_Set_Node {
 public:
  GX_Draw_Lines_Set() = default;
  // Copies the n points.
  GX_Draw_Lines_Set(const Zy_Pt* pts, int n, COLORREF color, GX_Drawable* owner)
      : GX_Draw_Pt_Set_Node(pts, n, color, owner) {}
  int draw_node_id() const override { return kLinesSet; }
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  // The first segment (in order) whose end or line lies strictly within tol of p.
  bool pick(const Zy_Pt& p, Zy_Pt& out, double tol) override;
};

class ZYKERN_API GX_Draw_Solid : public GX_Draw_Pt_Set_Node {
 public:
  GX_Draw_Solid() = default;
  GX_Draw_Solid(const Zy_Pt* pts, int n, COLORREF color, GX_Drawable* owner)
      : GX_Draw_Pt_Set_Node(pts, n, color, owner) {}
  int draw_node_id() const override { return kSolid; }
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  // p inside the polygon or on its boundary; out is not written.
  bool pick(const Zy_Pt& p, Zy_Pt& out, double tol) override;
};

// Keeps no geometry: every constructor argument is ignored.
class ZYKERN_API GX_Draw_Solids : public GX_Draw_Node, public Zy_Pt_Sets {
 public:
  GX_Draw_Solids() = default;
  GX_Draw_Solids(const Zy_Pt*, int, COLORREF, double, GX_Line_Type*, GX_Drawable*) {}
  int draw_node_id() const override { return kSolids; }
  void translate(const Zy_Tran& t) override { Zy_Pt_Sets::translate(t); }
};

class ZYKERN_API GX_Draw_Trans : public GX_Draw_Node {
 public:
  GX_Draw_Trans() = default;
  // Keeps a copy of t and borrows the child.
  GX_Draw_Trans(const Zy_Tran& t, GX_Draw_Node* child, COLORREF color, GX_Drawable* owner);
  int draw_node_id() const override { return kTrans; }
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  // The child's bounds (not built here) moved by the own transform.
  void build_rect() override;
  Zy_Tran tran() const { return tran_; }
  void tran(const Zy_Tran& t) { tran_ = t; }
  GX_Draw_Node* child() const { return child_; }

 private:
  Zy_Tran tran_;
  GX_Draw_Node* child_ = nullptr;  // borrowed
};

class ZYKERN_API GX_Draw_Image : public GX_Draw_Node {
 public:
  GX_Draw_Image() = default;
  // Borrows the image; height and width are the extents about the centre in drawing units.
  // The last value is kept and read by nothing.
  GX_Draw_Image(CxImage* image, const Zy_Pt& centre, double height, double width, double extra,
                GX_Drawable* owner);
  int draw_node_id() const override { return kImage; }
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  void build_rect() override;
  CxImage* image() const { return image_; }

 private:
  CxImage* image_ = nullptr;  // borrowed
  Zy_Pt centre_;
  double height_ = 0.0;
  double width_ = 0.0;
  double extra_ = 0.0;
};
