#pragma once

// GX_Draw_Node: the root of the display-list nodes an entity owns (the line-typed kind is in
// gx_draw_lines_sets.h, the others in the display layer). A node keeps its colour, its links
// in a GX_Draw_List, the entity it belongs to and its bounds; the kinds add their points and
// draw, bound and pick them.
//
// Ownership: a node owns its bounds; it borrows its drawable and its list neighbours.
// Copying is withheld, since a copy would free the same bounds and points.

#include <memory>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class GX_Drawable;
class Zy_Pt;
class Zy_Qdc;
class Zy_Rect;
class Zy_Tran;

class ZYKERN_API GX_Draw_Node {
 public:
  // Kind ids. An image node answers the transform node's id; 7 belongs to no kind; the
  // TrueType text node answers an id outside the list kinds.
  enum Draw_Node_ID : int {
    kNone = 0,
    kPoint = 1,
    kLinesSet = 2,
    kLinesSets = 3,
    kSolid = 4,
    kSolids = 5,
    kTrans = 6,
    kImage = 6,
    kNodes = 8,
    kTtfText = 9,
  };

  GX_Draw_Node();
  virtual ~GX_Draw_Node();
  GX_Draw_Node(const GX_Draw_Node&) = delete;
  GX_Draw_Node& operator=(const GX_Draw_Node&) = delete;

  // The kind; kNone for a node that is no list kind.
  virtual int draw_node_id() const;
  // Draws on the quick surface / on a device context under t (drawing units to pixels).
  // The clip is not used by any kind. The base draws nothing.
  virtual void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip);
  virtual void draw(HDC hdc, const Zy_Tran& t, RECT* clip);
  // Replaces the bounds (drawing units); the base has none.
  virtual void build_rect();
  // True with the snapped point in out when the node passes within tol of p.
  virtual bool pick(const Zy_Pt& p, Zy_Pt& out, double tol);
  // Maps the node's points in place; kinds without points leave them alone.
  virtual void translate(const Zy_Tran& t);
  // Replaces the colour by its complement when it lies within 100 of the background colour
  // (the active settings' long[0]), so that nothing is drawn invisibly.
  virtual void build_color();

  COLORREF color() const { return color_; }
  // Stores the colour and applies build_color.
  void color(COLORREF c);
  // Stores the colour as it is: puts back one saved from color().
  void set_raw_color(COLORREF c) { color_ = c; }
  GX_Draw_Node* prev() const { return prev_; }
  void prev(GX_Draw_Node* n) { prev_ = n; }
  GX_Draw_Node* next() const { return next_; }
  void next(GX_Draw_Node* n) { next_ = n; }
  GX_Drawable* drawable() const { return drawable_; }
  void drawable(GX_Drawable* d) { drawable_ = d; }
  GX_Drawable* owner() const { return drawable_; }
  void owner(GX_Drawable* d) { drawable_ = d; }
  // The bounds, null until build_rect found any.
  Zy_Rect* rect() const { return rect_.get(); }
  char flag() const { return flag_; }
  void flag(char f) { flag_ = f; }
  // Length of the bounds' diagonal; 0.0 without bounds.
  double diagonal_len() const;

 protected:
  void set_rect(const Zy_Rect& r);
  void clear_rect();

 private:
  COLORREF color_ = 0;
  GX_Draw_Node* prev_ = nullptr;
  GX_Draw_Node* next_ = nullptr;
  GX_Drawable* drawable_ = nullptr;  // borrowed
  std::unique_ptr<Zy_Rect> rect_;
  char flag_ = 0;
};
