#pragma once

// GX_Rubber: the live preview a mouse tool draws while the user moves the mouse (the line
// being drawn, the selection window, a dragged circle, entities being moved, snap markers).
// A tool describes each preview frame as a list of nodes between draw_begin and draw_end.
//
// Previews are an overlay: the view's quick surface keeps the last finished frame, and
// showing a preview copies that frame to the window and paints the shown nodes of every live
// rubber band of that view over it with the NOT-XOR raster operation (text nodes opaque).
// The look is that of XOR drawing, but erasing is a copy of the clean frame, so a repaint
// between two preview frames can never leave ghosts behind. A new frame restores only the
// pixels its old and new nodes cover (the whole view when a node cannot tell, as for text and
// entities), and a frame with nothing shown before or after touches the window not at all.
// Without XOR mode the nodes are painted by the view's next repaint (draw_no_xor).
//
// Ownership: a rubber band owns its nodes (each node is in exactly one of its two lists); it
// borrows its renderer and render list, and the entities and draw nodes its nodes show (its
// tool drops those when the drawing removes them, see forget). Copying is withheld.
//
// Colours, pen style and width come from the settings of the operation that owns the view
// (long[2], short[1], short[6]; background long[0], highlight long[5]), the active
// operation's only when the rubber band has no view.

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/core/gx_paint_scope.h"
#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

class GX_Draw_Node;
class GX_Draw_Render;
class GX_Draw_Render_List;
class GX_Drawable;
class GX_Object;
class GX_System_Setting;
class Zy_Pt_List;

// One preview shape. Pen style, width and colour are copied from the settings when made.
class ZYKERN_API GX_Rubber_Node {
 public:
  GX_Rubber_Node();
  explicit GX_Rubber_Node(const GX_System_Setting& s);
  GX_Rubber_Node(int style, int width, COLORREF colour);
  virtual ~GX_Rubber_Node();
  GX_Rubber_Node(const GX_Rubber_Node&) = delete;
  GX_Rubber_Node& operator=(const GX_Rubber_Node&) = delete;

  virtual void draw(HDC dc, const Zy_Tran& t);
  // Drops references to a removed entity; true when the node showed it.
  virtual bool forget(const GX_Object*) { return false; }
  // The pixels the node covers when drawn with t, pen included; false when the node cannot
  // tell (it may cover the whole view).
  virtual bool pixel_bounds(const Zy_Tran&, RECT&) const { return false; }

  int style() const { return style_; }
  int width() const { return width_; }
  COLORREF colour() const { return colour_; }
  void pen(int style, int width, COLORREF colour);
  // The background and highlight colours of the view the node is about to be drawn in.
  void paint_context(COLORREF background, COLORREF highlight);
  // The NOT-XOR pen colour that shows the node's colour over the background.
  COLORREF color() const { return ~(colour_ ^ bg_) & 0xFFFFFF; }
  // The NOT-XOR pen colour that shows the highlight colour over pixels of colour c.
  COLORREF highlight_color(COLORREF c) const { return ~(highlight_ ^ c) & 0xFFFFFF; }
  COLORREF background() const { return bg_; }
  COLORREF highlight() const { return highlight_; }

 protected:
  // A pen of a style and width and a solid brush, both in one colour, for a scope.
  using Pen_Scope = GX_Paint_Scope;

 private:
  int style_ = 0;
  int width_ = 0;
  COLORREF colour_ = 0x00FF00;
  COLORREF bg_ = 0;
  COLORREF highlight_ = 0;
};

class ZYKERN_API GX_Rubber_Point : public GX_Rubber_Node {
 public:
  GX_Rubber_Point(const Zy_Pt& p, int16_t a, int16_t b) : p_(p), a_(a), b_(b) {}
  void draw(HDC dc, const Zy_Tran& t) override;
  bool pixel_bounds(const Zy_Tran& t, RECT& out) const override;
  int16_t a() const { return a_; }
  int16_t b() const { return b_; }

 private:
  Zy_Pt p_;
  int16_t a_, b_;
};

// A shape spanned by two points (a line, a rectangle), which also bound it.
class ZYKERN_API GX_Rubber_Span : public GX_Rubber_Node {
 public:
  bool pixel_bounds(const Zy_Tran& t, RECT& out) const override;

 protected:
  GX_Rubber_Span(const Zy_Pt& p1, const Zy_Pt& p2) : p1_(p1), p2_(p2) {}
  Zy_Pt p1_, p2_;
};

class ZYKERN_API GX_Rubber_Line : public GX_Rubber_Span {
 public:
  GX_Rubber_Line(const Zy_Pt& p1, const Zy_Pt& p2) : GX_Rubber_Span(p1, p2) {}
  void draw(HDC dc, const Zy_Tran& t) override;
};

class ZYKERN_API GX_Rubber_Lines : public GX_Rubber_Node {
 public:
  GX_Rubber_Lines() = default;
  // Adopts an array made with new[] (the node frees it).
  GX_Rubber_Lines(Zy_Pt* pts, int n);
  // The list's points, then cur, then the first point again when closed; an empty list
  // gives no points.
  GX_Rubber_Lines(const Zy_Pt_List& l, bool closed, const Zy_Pt& cur);
  GX_Rubber_Lines(const Zy_Void_List& l, bool closed, const Zy_Pt& cur);
  void draw(HDC dc, const Zy_Tran& t) override;
  bool pixel_bounds(const Zy_Tran& t, RECT& out) const override;
  int count() const { return n_; }
  const Zy_Pt* points() const { return pts_.get(); }

 private:
  // The points of v, then cur, then the first again when closed; nothing for an empty v.
  void take(std::vector<Zy_Pt> v, bool closed, const Zy_Pt& cur);

  std::unique_ptr<Zy_Pt[]> pts_;
  int n_ = 0;
};

class ZYKERN_API GX_Rubber_Rect : public GX_Rubber_Span {
 public:
  GX_Rubber_Rect(const Zy_Pt& p1, const Zy_Pt& p2) : GX_Rubber_Span(p1, p2) {}
  void draw(HDC dc, const Zy_Tran& t) override;
};

class ZYKERN_API GX_Rubber_Arc : public GX_Rubber_Node {
 public:
  // Radius |s - c|; the end is moved onto the circle along the direction of e.
  GX_Rubber_Arc(const Zy_Pt& c, const Zy_Pt& s, const Zy_Pt& e);
  GX_Rubber_Arc(const Zy_Pt& c, double r, const Zy_Pt& s, const Zy_Pt& e, int style, int width,
                COLORREF colour);
  void draw(HDC dc, const Zy_Tran& t) override;
  bool pixel_bounds(const Zy_Tran& t, RECT& out) const override;
  double radius() const { return r_; }
  const Zy_Pt& end() const { return e_; }

 private:
  Zy_Pt c_;
  double r_ = 0.0;
  Zy_Pt s_, e_;
};

class ZYKERN_API GX_Rubber_Circle : public GX_Rubber_Node {
 public:
  GX_Rubber_Circle(const Zy_Pt& c, double r) : c_(c), r_(r) {}
  // The exact distance |p - c| (a whole-unit radius would lose small previews).
  GX_Rubber_Circle(const Zy_Pt& c, const Zy_Pt& p);
  void draw(HDC dc, const Zy_Tran& t) override;
  bool pixel_bounds(const Zy_Tran& t, RECT& out) const override;
  double radius() const { return r_; }

 private:
  Zy_Pt c_;
  double r_;
};

class ZYKERN_API GX_Rubber_Ellipse : public GX_Rubber_Node {
 public:
  GX_Rubber_Ellipse(const Zy_Pt& c, double major, double minor, double rotation, double start,
                    double end);
  // Major axis towards a; the minor axis so that the ellipse passes through p.
  GX_Rubber_Ellipse(const Zy_Pt& c, const Zy_Pt& a, const Zy_Pt& p);
  void draw(HDC dc, const Zy_Tran& t) override;
  bool pixel_bounds(const Zy_Tran& t, RECT& out) const override;
  double major() const { return major_; }
  double minor() const { return minor_; }
  double rotation() const { return rotation_; }

 private:
  Zy_Pt c_;
  double major_ = 0.0, minor_ = 0.0, rotation_ = 0.0, start_ = 0.0, end_ = 0.0;
};

class ZYKERN_API GX_Rubber_Spline : public GX_Rubber_Node {
 public:
  GX_Rubber_Spline() = default;
  // The spline through l's points and cur, mapped to pixels by t; no points unless l holds
  // 1 to 999 points.
  GX_Rubber_Spline(const Zy_Pt_List& l, const Zy_Pt& cur, const Zy_Tran& t);
  void draw(HDC dc, const Zy_Tran& t) override;
  bool pixel_bounds(const Zy_Tran& t, RECT& out) const override;
  int count() const { return n_; }

 private:
  std::unique_ptr<POINT[]> px_;
  int n_ = 0;
};

class ZYKERN_API GX_Rubber_Coor : public GX_Rubber_Node {
 public:
  explicit GX_Rubber_Coor(const Zy_Pt& p) : p_(p) {}

 private:
  Zy_Pt p_;
};

class ZYKERN_API GX_Rubber_Entity_List : public GX_Rubber_Node {
 public:
  GX_Rubber_Entity_List() = default;
  GX_Rubber_Entity_List(const Zy_Void_List& l, const Zy_Tran& t, bool highlight);
  void draw(HDC dc, const Zy_Tran& t) override;
  bool forget(const GX_Object* o) override;
  Zy_Void_List& entities() { return entities_; }

 private:
  Zy_Void_List entities_;
  Zy_Tran t_;
  bool highlight_ = false;
};

class ZYKERN_API GX_Rubber_Text : public GX_Rubber_Node {
 public:
  static constexpr size_t kMaxText = 255;
  GX_Rubber_Text() = default;
  // At client pixel (x, y); at most kMaxText bytes of text.
  GX_Rubber_Text(int32_t x, int32_t y, const char* text, int32_t height, int alignment);
  void draw(HDC dc, const Zy_Tran& t) override;
  const char* text() const { return text_; }

 private:
  int32_t x_ = 0, y_ = 0, height_ = 0;
  int alignment_ = 0;
  char text_[kMaxText + 1] = {};
};

class ZYKERN_API GX_Rubber_Drawnode : public GX_Rubber_Node {
 public:
  GX_Rubber_Drawnode() = default;
  GX_Rubber_Drawnode(GX_Draw_Node* n, const Zy_Tran& t) : node_(n), t_(t) {}
  void draw(HDC dc, const Zy_Tran& t) override;
  // A draw node belongs to its entity: the node goes with it.
  bool forget(const GX_Object* o) override;

 private:
  GX_Draw_Node* node_ = nullptr;
  Zy_Tran t_;
};

class ZYKERN_API GX_Rubber {
 public:
  GX_Rubber();
  ~GX_Rubber();
  GX_Rubber(const GX_Rubber&) = delete;
  GX_Rubber& operator=(const GX_Rubber&) = delete;

  // Frame control. draw_begin opens a frame and drops nodes left over from an unfinished one.
  void draw_begin();
  // While a frame is open the rubber band takes the node (true); otherwise it does not and
  // the caller keeps it (false).
  bool add_node_to_newlist(GX_Rubber_Node* node);
  // XOR mode: shows the new frame in place of the old one in every view (nothing when there
  // is no view; the frame then stays open). Without XOR mode: drops the old nodes; the new
  // ones stay for the next repaint and the frame stays open.
  void draw_end();
  // XOR mode: takes the shown frame off the screen. Without XOR mode: drops the new nodes.
  void reset();
  // Paints `nodes` over the clean frame of every view (with the other shown previews).
  void draw(Zy_Void_List& nodes);
  // The new nodes on dc with the view's transform and dc's raster operation; a repaint calls
  // it. An XOR-mode rubber band is an overlay and never paints into the frame.
  void draw_no_xor(HDC dc);
  // Moves every new node to the end of the old list (a node lives in one list only).
  void copylist_new_to_old();
  static void delete_drw_list(Zy_Void_List& nodes);

  // The settings of the owning view; each setter returns the previous value.
  int32_t set_color(int32_t c);
  int set_style(int s);
  int set_width(int w);
  int32_t get_color() const;
  int get_style() const;
  int get_width() const;
  void xor_flag(bool on) { xor_ = on; }
  bool xor_flag() const { return xor_; }
  bool frame_open() const { return open_; }

  void renderer(GX_Draw_Render* r) { renderer_ = r; }
  void render_list(GX_Draw_Render_List* l) { render_list_ = l; }
  // The view the rubber band draws for (a renderer no longer in its render list is never
  // used; the list's current one takes its place).
  GX_Draw_Render* renderer() const;
  GX_Draw_Render_List* render_list() const { return render_list_; }
  Zy_Void_List& new_list() { return new_; }
  Zy_Void_List& old_list() { return old_; }

  // Shape builders: one node each from the current settings; nothing outside a frame.
  void draw_line(const Zy_Pt& p1, const Zy_Pt& p2);
  void draw_rect(const Zy_Pt& p1, const Zy_Pt& p2);
  void draw_lines(const Zy_Pt_List& l, const Zy_Pt& cur, bool closed);
  void draw_lines(Zy_Pt* pts, int n);
  void draw_spline(const Zy_Pt_List& l, const Zy_Pt& cur, const Zy_Tran& t);
  void draw_arc(const Zy_Pt& c, const Zy_Pt& s, const Zy_Pt& e);
  void draw_arc_3pt(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3);
  void draw_circle(const Zy_Pt& c, double r);
  void draw_ellipse(const Zy_Pt& c, const Zy_Pt& a, const Zy_Pt& p);
  void draw_entity(GX_Drawable* e, const Zy_Tran& t);
  void draw_entity_list(const Zy_Void_List& l, const Zy_Tran& t);
  void highlight_entity_list(const Zy_Void_List& l);
  void draw_text(int32_t x, int32_t y, const char* text, int32_t height, int alignment);
  // The marker is drawn with the two values in the order b, a.
  void draw_point(const Zy_Pt& p, int16_t a, int16_t b);
  // Two lines through p across the visible rectangle, in colour 0, when flag[20] is on; the
  // rubber-band colour is left as it was.
  void draw_coor_lines(const Zy_Pt& p);
  void draw_drawnode(GX_Draw_Node* n, const Zy_Tran& t);

  // Drops every reference to a removed entity from both lists.
  void forget(const GX_Object* object);
  // Paints the shown nodes of every XOR-mode rubber band that draws into r onto dc (the
  // window's device context after r's frame was copied there), within `area` when given.
  static void overlay(GX_Draw_Render& r, HDC dc, const RECT* area = nullptr);

 private:
  GX_System_Setting& settings() const;
  void add(std::unique_ptr<GX_Rubber_Node> node);
  bool draws_into(const GX_Draw_Render* r) const;
  // The views a frame is shown in: every renderer of the render list, else the renderer.
  std::vector<GX_Draw_Render*> views() const;
  // Shows the current frame in every view after `shown` (the nodes shown before) was taken
  // off: only the pixels either frame covers are restored, when the nodes can tell.
  void present(Zy_Void_List& shown);

  bool open_ = false;
  Zy_Void_List new_;
  Zy_Void_List old_;
  GX_Draw_Render* renderer_ = nullptr;
  GX_Draw_Render_List* render_list_ = nullptr;
  bool xor_ = true;
};
