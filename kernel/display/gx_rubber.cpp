/*
 * Draws temporary preview shapes over a view without touching its stored picture. Between
 * draw_begin and draw_end the builders collect nodes in new_; draw_end makes them the shown frame
 * in old_, and present copies the view's finished picture back over the changed pixels and paints
 * the shown frames again. All live rubber bands share one list, because restoring a view's pixels
 * also wipes what the others had drawn there. When xor_ is off nothing is painted by draw_end: the
 * nodes stay in new_ until draw_no_xor paints them on a context the caller supplies.
 */
#include "kernel/display/gx_rubber.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_draw_ttf_text.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_spline.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Every live rubber band: a view's overlay is the shown frames of all that draw into it.
std::vector<GX_Rubber*>& live_rubbers() {
  // Built on first use, so a rubber band constructed during static initialisation already finds
  // it.
  static std::vector<GX_Rubber*> list;
  return list;
}

GX_System_Setting& settings_of(GX_Draw_Render* r) {
  if (r && r->operation()) return r->operation()->system_setting();
  return gx_context::settings();
}

// A pixel box that grows by points; it makes a RECT wide enough for a pen of a given width.
class Pixel_Box {
 public:
  // The box starts inverted, from plus to minus infinity, so the first point sets all four sides.
  // r widens the point to a circle's extent.
  void add(const Zy_Pt& p, double r = 0.0) {
    x0_ = std::min(x0_, p.x - r);
    y0_ = std::min(y0_, p.y - r);
    x1_ = std::max(x1_, p.x + r);
    y1_ = std::max(y1_, p.y + r);
  }
  // False for an empty box or one beyond the safe pixel range (the caller then restores
  // the whole view).
  bool to_rect(int pen_width, RECT& out) const {
    constexpr double kSafe = double(1 << 24);
    // A box that got no point is still inverted and fails here. The limit below also keeps the
    // casts to LONG from overflowing.
    if (!(x0_ <= x1_ && y0_ <= y1_)) return false;
    if (!(std::fabs(x0_) <= kSafe && std::fabs(x1_) <= kSafe && std::fabs(y0_) <= kSafe &&
          std::fabs(y1_) <= kSafe))
      return false;
    // Half a wide pen on either side, and rounding of the pixel mapping.
    const LONG m = LONG(std::clamp(pen_width, 1, 1 << 16)) + 2;
    // The extra 1 is there because a RECT's right and bottom edges are exclusive. A point at x =
    // 10.4 with pen width 1 has m = 3 and gives left 7 and right 15.
    out = RECT{LONG(std::floor(x0_)) - m, LONG(std::floor(y0_)) - m,
               LONG(std::ceil(x1_)) + m + 1, LONG(std::ceil(y1_)) + m + 1};
    return true;
  }

 private:
  double x0_ = HUGE_VAL, y0_ = HUGE_VAL, x1_ = -HUGE_VAL, y1_ = -HUGE_VAL;
};

void unite(RECT& a, const RECT& b) {
  a = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
           std::max(a.bottom, b.bottom)};
}

// Adds the pixels every node of `nodes` covers to `area`; false when a node cannot tell.
bool cover(Zy_Void_List& nodes, const Zy_Tran& t, RECT& area, bool& any) {
  for (Zy_Void_Node* n = nodes.head(); n; n = n->next()) {
    RECT r;
    if (!static_cast<GX_Rubber_Node*>(n->data())->pixel_bounds(t, r)) return false;
    // The first box replaces area. Uniting it with the initial zero rectangle would stretch the
    // area to the window's origin.
    if (any) unite(area, r); else area = r;
    any = true;
  }
  return true;
}

// Sets g_is_rubbering for the scope (entities draw their simplified preview form).
struct Rubbering {
  // Keeps the earlier value, since scopes nest: GX_Rubber::draw holds one while overlay opens
  // another.
  Rubbering() : saved(g_is_rubbering) { g_is_rubbering = true; }
  ~Rubbering() { g_is_rubbering = saved; }
  bool saved;
};

}  // namespace

// ---- nodes ----

GX_Rubber_Node::GX_Rubber_Node() : GX_Rubber_Node(gx_context::settings()) {}

// The short settings are read back as signed 16-bit numbers, and the colours are cut to the 24
// bits of an RGB COLORREF. These are starting values: pen and paint_context replace them later.
GX_Rubber_Node::GX_Rubber_Node(const GX_System_Setting& s)
    : style_(int16_t(s.get_short_val(gx_setting::short_rubber_pen_style))),
      width_(int16_t(s.get_short_val(gx_setting::short_rubber_pen_width))),
      colour_(COLORREF(s.get_long_val(gx_setting::long_rubber_colour)) & 0xFFFFFF),
      bg_(COLORREF(s.get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF),
      highlight_(COLORREF(s.get_long_val(gx_setting::long_highlight_colour)) & 0xFFFFFF) {}

GX_Rubber_Node::GX_Rubber_Node(int style, int width, COLORREF colour) : GX_Rubber_Node() {
  pen(style, width, colour);
}

GX_Rubber_Node::~GX_Rubber_Node() = default;

void GX_Rubber_Node::draw(HDC, const Zy_Tran&) {}

void GX_Rubber_Node::pen(int style, int width, COLORREF colour) {
  style_ = style;
  width_ = width;
  colour_ = colour & 0xFFFFFF;
}

// The rubber band calls this just before each draw, because one node can be painted in several
// views whose settings differ.
void GX_Rubber_Node::paint_context(COLORREF background, COLORREF highlight) {
  bg_ = background & 0xFFFFFF;
  highlight_ = highlight & 0xFFFFFF;
}

void GX_Rubber_Point::draw(HDC dc, const Zy_Tran& t) {
  Pen_Scope pen(dc, style(), width(), color());
  api_gx_draw_point(dc, p_ * t, a_, b_, 0);
}

bool GX_Rubber_Point::pixel_bounds(const Zy_Tran& t, RECT& out) const {
  Pixel_Box box;
  // The extent is in pixels and does not grow with the zoom: b_ = 0 gives a radius of 2, b_ = 5
  // gives 6.
  box.add(p_ * t, std::max<int>(b_, 1) + 1);
  return box.to_rect(width(), out);
}

void GX_Rubber_Line::draw(HDC dc, const Zy_Tran& t) {
  Pen_Scope pen(dc, style(), width(), color());
  api_gx_draw_line(dc, p1_ * t, p2_ * t);
}

// The box accepts its corners in any order, so the two ends need no sorting, even when the
// transform mirrors them.
bool GX_Rubber_Span::pixel_bounds(const Zy_Tran& t, RECT& out) const {
  Pixel_Box box;
  box.add(p1_ * t);
  box.add(p2_ * t);
  return box.to_rect(width(), out);
}

// Takes ownership of pts, which must come from new[]. The array is owned even when n is not
// positive and nothing is drawn.
GX_Rubber_Lines::GX_Rubber_Lines(Zy_Pt* pts, int n) : pts_(pts), n_(pts && n > 0 ? n : 0) {}

GX_Rubber_Lines::GX_Rubber_Lines(const Zy_Pt_List& l, bool closed, const Zy_Pt& cur) {
  take(l.to_vector(), closed, cur);
}

GX_Rubber_Lines::GX_Rubber_Lines(const Zy_Void_List& l, bool closed, const Zy_Pt& cur) {
  std::vector<Zy_Pt> v;
  for (Zy_Void_Node* n = l.head(); n; n = n->next())
    if (n->data()) v.push_back(*static_cast<const Zy_Pt*>(n->data()));
  take(std::move(v), closed, cur);
}

// The cursor goes in before the closing point: A and B with cursor C give A, B, C, or A, B, C, A
// when closed. An empty list stays empty, as the cursor alone makes no line.
void GX_Rubber_Lines::take(std::vector<Zy_Pt> v, bool closed, const Zy_Pt& cur) {
  if (v.empty()) return;
  v.push_back(cur);
  if (closed) v.push_back(v.front());
  n_ = int(v.size());
  pts_ = std::make_unique<Zy_Pt[]>(v.size());
  std::copy(v.begin(), v.end(), pts_.get());
}

void GX_Rubber_Lines::draw(HDC dc, const Zy_Tran& t) {
  if (n_ <= 0) return;
  std::vector<POINT> px(static_cast<size_t>(n_));
  for (int i = 0; i < n_; ++i) px[size_t(i)] = zy_pixel_point(pts_[i] * t);
  Pen_Scope pen(dc, style(), width(), color());
  Polyline(dc, px.data(), n_);
}

bool GX_Rubber_Lines::pixel_bounds(const Zy_Tran& t, RECT& out) const {
  Pixel_Box box;
  for (int i = 0; i < n_; ++i) box.add(pts_[i] * t);
  if (n_ <= 0) box.add(Zy_Pt());  // draws nothing; any small box will do
  return box.to_rect(width(), out);
}

void GX_Rubber_Rect::draw(HDC dc, const Zy_Tran& t) {
  Pen_Scope pen(dc, style(), width(), color());
  api_gx_draw_rect(dc, p1_ * t, p2_ * t, 0.0, 0);
}

// e gives only a direction; the end point is moved onto the circle through s. With c = (0,0), s =
// (5,0) and e = (0,20) the radius is 5 and the arc ends at (0,5).
GX_Rubber_Arc::GX_Rubber_Arc(const Zy_Pt& c, const Zy_Pt& s, const Zy_Pt& e)
    : c_(c), r_((s - c).len()), s_(s) {
  Zy_Vec d = e - c;
  d.normalise();
  e_ = c + d * r_;
}

GX_Rubber_Arc::GX_Rubber_Arc(const Zy_Pt& c, double r, const Zy_Pt& s, const Zy_Pt& e,
                             int style, int width, COLORREF colour)
    : c_(c), r_(r), s_(s), e_(e) {
  pen(style, width, colour);
}

void GX_Rubber_Arc::draw(HDC dc, const Zy_Tran& t) {
  Pen_Scope pen(dc, style(), width(), color());
  // The radius is measured from c_ to s_, here and in pixel_bounds, so the restored area matches
  // the drawn arc.
  api_gx_draw_arc(dc, s_ * t, e_ * t, c_ * t, (s_ - c_).len() * t.scaling());
}

// The whole circle: cheaper than the arc's own extent and never too small.
bool GX_Rubber_Arc::pixel_bounds(const Zy_Tran& t, RECT& out) const {
  Pixel_Box box;
  box.add(c_ * t, (s_ - c_).len() * t.scaling());
  return box.to_rect(width(), out);
}

GX_Rubber_Circle::GX_Rubber_Circle(const Zy_Pt& c, const Zy_Pt& p) : c_(c), r_((p - c).len()) {}

void GX_Rubber_Circle::draw(HDC dc, const Zy_Tran& t) {
  Pen_Scope pen(dc, style(), width(), color());
  api_gx_draw_circle(dc, c_ * t, r_ * t.scaling(), 0);
}

bool GX_Rubber_Circle::pixel_bounds(const Zy_Tran& t, RECT& out) const {
  Pixel_Box box;
  // The radius may be negative, and a negative one would turn the box inside out.
  box.add(c_ * t, std::fabs(r_ * t.scaling()));
  return box.to_rect(width(), out);
}

GX_Rubber_Ellipse::GX_Rubber_Ellipse(const Zy_Pt& c, double major, double minor,
                                     double rotation, double start, double end)
    : c_(c), major_(major), minor_(minor), rotation_(rotation), start_(start), end_(end) {}

// Builds the ellipse with centre c and major axis end a that passes through p. p is measured along
// the major axis (x) and across it (y), and x²/major² + y²/minor² = 1 is solved for the minor
// axis. With major 10 and p at x = 6, y = 4, q is 0.64 and the minor axis is sqrt(16 / 0.64) = 5.
GX_Rubber_Ellipse::GX_Rubber_Ellipse(const Zy_Pt& c, const Zy_Pt& a, const Zy_Pt& p) : c_(c) {
  const Zy_Vec ca = a - c;
  major_ = ca.len();
  rotation_ = angle_between(Zy_Vec(1, 0, 0), ca);
  Zy_Vec u = ca;
  u.normalise();
  const Zy_Vec v = u * rotate_transf(kPi / 2);
  const Zy_Vec cp = p - c;
  const double x = std::fabs(cp % u);
  const double y = std::fabs(cp % v);
  if (major_ > 1e-6) {
    const double q = 1 - x * x / (major_ * major_);
    // With p level with the axis end or beyond it no such ellipse exists, so it collapses to a
    // line.
    minor_ = q > 0 ? std::sqrt(y * y / q) : 0.0;
  } else {
    major_ = minor_ = 0.0;
  }
  start_ = 0.0;
  end_ = 2 * kPi;
}

void GX_Rubber_Ellipse::draw(HDC dc, const Zy_Tran& t) {
  Pen_Scope pen(dc, style(), width(), color());
  const double k = t.scaling();
  api_gx_draw_ellipse(dc, c_ * t, major_ * k, minor_ * k, rotation_, 0);
}

bool GX_Rubber_Ellipse::pixel_bounds(const Zy_Tran& t, RECT& out) const {
  Pixel_Box box;
  // A circle of the larger half axis encloses the ellipse at any rotation, so rotation_ need not
  // be looked at.
  box.add(c_ * t, std::max(std::fabs(major_), std::fabs(minor_)) * std::fabs(t.scaling()));
  return box.to_rect(width(), out);
}

// Computes the curve once, through the given points and the cursor, and keeps it as pixels of the
// transform t. If the view moves, the node has to be built again. A list of no points or of more
// than 999 leaves the node without a curve.
GX_Rubber_Spline::GX_Rubber_Spline(const Zy_Pt_List& l, const Zy_Pt& cur, const Zy_Tran& t) {
  const int given = l.count();
  if (given < 1 || given > 999) return;
  const int n = given + 1;
  Generate_Spline gen(3, n, 0.00001, Zy_Vec(), Zy_Vec(), 0, 1.3);
  Zy_Pt* in = gen.input_points();
  if (!in) return;
  int i = 0;
  // The test on i keeps the copy within the given points and leaves the last input slot for the
  // cursor.
  for (Zy_Pt_Node* p = l.head(); p && i < given; p = p->next()) in[i++] = p->pt;
  in[i] = cur;
  if (!gen.generate() || gen.output_count() <= 0) return;
  n_ = gen.output_count();
  px_ = std::make_unique<POINT[]>(size_t(n_));
  for (int j = 0; j < n_; ++j) px_[j] = zy_pixel_point(gen.output_points()[j] * t);
  // The generator's output array is freed here, so this must come after the points have been
  // mapped.
  zy_base_free_array(gen.output_points());
}

void GX_Rubber_Spline::draw(HDC dc, const Zy_Tran&) {
  if (n_ <= 0) return;
  Pen_Scope pen(dc, style(), width(), color());
  Polyline(dc, px_.get(), n_);
}

// The points were mapped when the node was made.
bool GX_Rubber_Spline::pixel_bounds(const Zy_Tran&, RECT& out) const {
  Pixel_Box box;
  for (int i = 0; i < n_; ++i) box.add(Zy_Pt(px_[i].x, px_[i].y));
  if (n_ <= 0) box.add(Zy_Pt());
  return box.to_rect(width(), out);
}

// Copies the pointers, so the caller's list may go away, but the entities themselves are borrowed
// and must be dropped through forget before they die. Null entries are left out because draw uses
// each pointer unchecked.
GX_Rubber_Entity_List::GX_Rubber_Entity_List(const Zy_Void_List& l, const Zy_Tran& t,
                                             bool highlight)
    : t_(t), highlight_(highlight) {
  for (Zy_Void_Node* n = l.head(); n; n = n->next())
    if (n->data()) entities_.add(n->data());
}

bool GX_Rubber_Entity_List::forget(const GX_Object* o) {
  bool any = false;
  while (entities_.remove_value(o)) any = true;
  return any;
}

// Has two forms. The preview draws the unlocked entities moved by t_ in the rubber colour; the
// highlight draws them where they stand, locked ones included, and adds their key points.
void GX_Rubber_Entity_List::draw(HDC dc, const Zy_Tran& t) {
  if (entities_.is_empty()) return;
  Zy_Qdc surface;
  for (Zy_Void_Node* n = entities_.head(); n; n = n->next()) {
    auto* e = static_cast<GX_Drawable*>(n->data());
    if (!highlight_) {
      if (e->general().lock()) continue;
      Pen_Scope pen(dc, PS_SOLID, 0, color());
      // t_ works in drawing coordinates, so it has to come before the mapping to the screen.
      Zy_Tran tt = t_ * t;
      e->draw(dc, surface, tt);
      continue;
    }
    Zy_Tran tt = t;
    {
      // The inner braces put the first pen back before the key point pen is selected.
      Pen_Scope pen(dc, style(), width(),
                    highlight_color(COLORREF(e->general().color()) & 0xFFFFFF));
      e->draw(dc, surface, tt);
    }
    // The pen is worked out for R2_NOTXORPEN, which stores ~(pen ^ pixel), so that key points show
    // in the highlight colour on the background. Background 0x000000 and highlight 0x00FF00 give
    // pen 0xFF00FF, and ~(0xFF00FF ^ 0) is 0x00FF00 again.
    Pen_Scope pen(dc, style(), width(), ~(highlight() ^ background()) & 0xFFFFFF);
    e->draw_key_point(dc, surface, tt);
  }
}

GX_Rubber_Text::GX_Rubber_Text(int32_t x, int32_t y, const char* text, int32_t height,
                               int alignment)
    : x_(x), y_(y), height_(height), alignment_(alignment) {
  // Longer text is cut to kMaxText bytes, and a null text becomes an empty one. text_ needs room
  // for one byte more, for the terminator.
  const size_t n = text ? strnlen(text, kMaxText) : 0;
  if (n) std::memcpy(text_, text, n);
  text_[n] = 0;
}

// x_ and y_ are used as device coordinates and the view's transform is ignored, so the text keeps
// its place and size when the drawing is zoomed.
void GX_Rubber_Text::draw(HDC dc, const Zy_Tran&) {
  HFONT font = CreateFontA(height_, 0, 0, 0, FW_DONTCARE, 0, 0, 0, DEFAULT_CHARSET,
                           OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, DRAFT_QUALITY,
                           FF_MODERN | FIXED_PITCH, GX_Draw_TTF_Text::default_face());
  const int old_mode = SetBkMode(dc, OPAQUE);
  const COLORREF old_colour = SetTextColor(dc, color());
  const UINT old_align = SetTextAlign(dc, UINT(alignment_));
  HGDIOBJ old_font = SelectObject(dc, font);
  TextOutA(dc, x_, y_, text_, int(strlen(text_)));
  SetBkMode(dc, old_mode);
  SetTextColor(dc, old_colour);
  SetTextAlign(dc, old_align);
  // GDI does not delete a font that is still selected, so the old one goes back first.
  SelectObject(dc, old_font);
  DeleteObject(font);
}

void GX_Rubber_Drawnode::draw(HDC dc, const Zy_Tran& t) {
  if (node_) node_->draw(dc, t_ * t, nullptr);
}

// The draw node is borrowed from its owner. Once that object is removed the pointer is cleared,
// and draw then does nothing.
bool GX_Rubber_Drawnode::forget(const GX_Object* o) {
  if (!node_ || node_->owner() != o) return false;
  node_ = nullptr;
  return true;
}

// ---- the rubber band ----

GX_Rubber::GX_Rubber() { live_rubbers().push_back(this); }

// reset comes first, to take the shown frame off the views while the members are still intact. The
// two lists are then freed because reset leaves one of them alone: new_ when xor_ is on, old_ when
// it is off.
GX_Rubber::~GX_Rubber() {
  reset();
  auto& live = live_rubbers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  delete_drw_list(new_);
  delete_drw_list(old_);
}

// With a render list, renderer_ is compared but not dereferenced until it is found there, since
// the view may have gone. The list's current view stands in for it.
GX_Draw_Render* GX_Rubber::renderer() const {
  if (!render_list_) return renderer_;
  for (GX_Draw_Render* r = render_list_->head(); r; r = r->next())
    if (r == renderer_) return r;
  return render_list_->cur();
}

bool GX_Rubber::draws_into(const GX_Draw_Render* r) const {
  if (!render_list_) return renderer_ == r;
  for (GX_Draw_Render* x = render_list_->head(); x; x = x->next())
    if (x == r) return true;
  return false;
}

GX_System_Setting& GX_Rubber::settings() const { return settings_of(renderer()); }

// Frees the nodes themselves. emptyYourself alone drops only the pointers, which is what moving
// nodes between lists relies on.
void GX_Rubber::delete_drw_list(Zy_Void_List& nodes) {
  for (Zy_Void_Node* n = nodes.head(); n; n = n->next())
    delete static_cast<GX_Rubber_Node*>(n->data());
  nodes.emptyYourself();
}

// Nodes of a frame that was never ended are freed. The frame in old_ stays on screen until
// draw_end replaces it.
void GX_Rubber::draw_begin() {
  open_ = true;
  delete_drw_list(new_);
}

// True means the list now owns the node. On false, with no open frame or a null node, ownership
// stays with the caller.
bool GX_Rubber::add_node_to_newlist(GX_Rubber_Node* node) {
  if (!open_ || !node) return false;
  new_.add(node);
  return true;
}

// The pen is read from the settings at this moment, so a change of colour or style affects only
// nodes added afterwards. A node that arrives outside an open frame is freed on return.
void GX_Rubber::add(std::unique_ptr<GX_Rubber_Node> node) {
  const GX_System_Setting& s = settings();
  node->pen(int16_t(s.get_short_val(gx_setting::short_rubber_pen_style)),
            int16_t(s.get_short_val(gx_setting::short_rubber_pen_width)),
            COLORREF(s.get_long_val(gx_setting::long_rubber_colour)));
  if (add_node_to_newlist(node.get())) node.release();
}

// Hands the nodes over, so new_ is emptied without deleting them. The caller must have emptied
// old_ first, or the frames would mix.
void GX_Rubber::copylist_new_to_old() {
  for (Zy_Void_Node* n = new_.head(); n; n = n->next()) old_.add(n->data());
  new_.emptyYourself();
}

// Swaps frames. The old nodes are set aside in shown, the new ones become old_, and only then does
// present run: it needs the old nodes' bounds to know which pixels to restore, and it paints
// whatever is in old_. The old nodes can be deleted only after that.
void GX_Rubber::draw_end() {
  if (!xor_) {
    delete_drw_list(old_);
    return;
  }
  if (!renderer() || !open_) return;
  Zy_Void_List shown;
  for (Zy_Void_Node* n = old_.head(); n; n = n->next()) shown.add(n->data());
  old_.emptyYourself();
  copylist_new_to_old();
  open_ = false;
  // Nothing was shown and nothing is: the window already shows this frame.
  if (!shown.is_empty() || !old_.is_empty()) present(shown);
  delete_drw_list(shown);
}

void GX_Rubber::reset() {
  if (!xor_) {
    delete_drw_list(new_);
    return;
  }
  if (!old_.is_empty()) {
    Zy_Void_List shown;
    for (Zy_Void_Node* n = old_.head(); n; n = n->next()) shown.add(n->data());
    // old_ has to be empty before present, or overlay would paint this frame straight back.
    old_.emptyYourself();
    present(shown);
    delete_drw_list(shown);
  }
  // Nodes are refused until the next draw_begin.
  open_ = false;
}

std::vector<GX_Draw_Render*> GX_Rubber::views() const {
  std::vector<GX_Draw_Render*> all;
  if (render_list_) {
    for (GX_Draw_Render* r = render_list_->head(); r; r = r->next()) all.push_back(r);
  } else if (renderer_) {
    all.push_back(renderer_);
  }
  return all;
}

// Repaints, in each view, the pixels covered by the leaving frame in shown and by the present one
// in old_. If a node cannot give its bounds, the whole view is restored.
void GX_Rubber::present(Zy_Void_List& shown) {
  for (GX_Draw_Render* r : views()) {
    HWND w = r->quick_dc().window();
    if (!w) return;
    const Zy_Tran& t = r->drawing_to_screen();
    RECT area{0, 0, 0, 0};
    bool any = false;
    const bool known = cover(shown, t, area, any) && cover(old_, t, area, any);
    if (known && !any) continue;
    HDC dc = GetDC(w);
    if (!dc) return;
    // Without a finished frame there is nothing clean to paint over.
    if (!known) {
      if (r->quick_dc().bitblt(dc)) overlay(*r, dc);
    } else if (r->quick_dc().bitblt(dc, area)) {
      // The overlay must stay within the restored area. Outside it the old strokes are still on
      // screen, and drawing them again with R2_NOTXORPEN would erase them.
      overlay(*r, dc, &area);
    }
    ReleaseDC(w, dc);
  }
}

// Restores the whole view, paints the shown frames and then the given nodes on top. The nodes are
// neither stored nor freed, so the next repaint wipes them.
void GX_Rubber::draw(Zy_Void_List& nodes) {
  Rubbering rubbering;
  for (GX_Draw_Render* r : views()) {
    HWND w = r->quick_dc().window();
    if (!w) return;
    HDC dc = GetDC(w);
    if (!dc) return;
    // Without a finished frame there is nothing clean to paint over.
    if (r->quick_dc().bitblt(dc)) {
      overlay(*r, dc);
      if (!nodes.is_empty()) {
        const RECT c = r->quick_dc().client_rect();
        HRGN rgn = CreateRectRgnIndirect(&c);
        // overlay has removed its own clipping by now, so the client area is set again.
        SelectClipRgn(dc, rgn);
        const int rop = SetROP2(dc, R2_NOTXORPEN);
        const GX_System_Setting& s = settings_of(r);
        for (Zy_Void_Node* n = nodes.head(); n; n = n->next()) {
          auto* node = static_cast<GX_Rubber_Node*>(n->data());
          node->paint_context(COLORREF(s.get_long_val(gx_setting::long_background_colour)),
                              COLORREF(s.get_long_val(gx_setting::long_highlight_colour)));
          node->draw(dc, r->drawing_to_screen());
        }
        SetROP2(dc, rop);
        SelectClipRgn(dc, nullptr);
        DeleteObject(rgn);
      }
    }
    ReleaseDC(w, dc);
  }
}

// Paints the shown frames of all rubber bands that draw into r, clipped to its client area and to
// area when given. The pixels there must just have been restored from the finished picture.
void GX_Rubber::overlay(GX_Draw_Render& r, HDC dc, const RECT* area) {
  if (!dc) return;
  RECT c = r.quick_dc().client_rect();
  if (area)
    c = RECT{std::max(c.left, area->left), std::max(c.top, area->top),
             std::min(c.right, area->right), std::min(c.bottom, area->bottom)};
  if (c.right <= c.left || c.bottom <= c.top) return;
  HRGN rgn = CreateRectRgnIndirect(&c);
  SelectClipRgn(dc, rgn);
  // On a white pixel the pen keeps its own colour: ~(0x00FF00 ^ 0xFFFFFF) is 0x00FF00. Drawing the
  // same stroke a second time brings the earlier pixel back.
  const int rop = SetROP2(dc, R2_NOTXORPEN);
  const GX_System_Setting& s = settings_of(&r);
  const COLORREF bg = COLORREF(s.get_long_val(gx_setting::long_background_colour)),
                 hl = COLORREF(s.get_long_val(gx_setting::long_highlight_colour));
  Rubbering rubbering;
  // Goes through a copy, so a rubber band created or destroyed while a node draws does not
  // invalidate the loop.
  for (GX_Rubber* rubber : std::vector<GX_Rubber*>(live_rubbers())) {
    if (!rubber->xor_ || rubber->old_.is_empty() || !rubber->draws_into(&r)) continue;
    for (Zy_Void_Node* n = rubber->old_.head(); n; n = n->next()) {
      auto* node = static_cast<GX_Rubber_Node*>(n->data());
      node->paint_context(bg, hl);
      node->draw(dc, r.drawing_to_screen());
    }
  }
  SetROP2(dc, rop);
  SelectClipRgn(dc, nullptr);
  // SelectClipRgn works on a copy of the region, so the handle is still ours to delete.
  DeleteObject(rgn);
}

// Paints the collected nodes with the raster operation and clipping that dc already has, and keeps
// them, so it can be called for each repaint. It does nothing when xor_ is on.
void GX_Rubber::draw_no_xor(HDC dc) {
  if (xor_ || !dc) return;
  GX_Draw_Render* r = renderer();
  const Zy_Tran t = r ? r->drawing_to_screen() : Zy_Tran();
  const GX_System_Setting& s = settings();
  for (Zy_Void_Node* n = new_.head(); n; n = n->next()) {
    auto* node = static_cast<GX_Rubber_Node*>(n->data());
    node->paint_context(COLORREF(s.get_long_val(gx_setting::long_background_colour)),
                        COLORREF(s.get_long_val(gx_setting::long_highlight_colour)));
    node->draw(dc, t);
  }
}

// Must run before the object is destroyed or its entities are drawn again, because nodes in both
// lists borrow pointers. The nodes themselves stay in their lists.
void GX_Rubber::forget(const GX_Object* object) {
  for (Zy_Void_List* l : {&new_, &old_})
    for (Zy_Void_Node* n = l->head(); n; n = n->next())
      static_cast<GX_Rubber_Node*>(n->data())->forget(object);
}

// Writes to the settings of the view's operation, not to this rubber band, so others that share
// them are affected too. The old value is returned for the caller to put back.
int32_t GX_Rubber::set_color(int32_t c) {
  GX_System_Setting& s = settings();
  const int32_t old = s.get_long_val(gx_setting::long_rubber_colour);
  s.set_long_val(gx_setting::long_rubber_colour, c);
  return old;
}

int GX_Rubber::set_style(int v) {
  GX_System_Setting& s = settings();
  const int old = int16_t(s.get_short_val(gx_setting::short_rubber_pen_style));
  // Stored as 16 bits without sign; the readers cast it to int16_t, so -1 is kept as 65535 and
  // comes back as -1.
  s.set_short_val(gx_setting::short_rubber_pen_style, uint16_t(v));
  return old;
}

int GX_Rubber::set_width(int v) {
  GX_System_Setting& s = settings();
  const int old = int16_t(s.get_short_val(gx_setting::short_rubber_pen_width));
  s.set_short_val(gx_setting::short_rubber_pen_width, uint16_t(v));
  return old;
}

int32_t GX_Rubber::get_color() const {
  return settings().get_long_val(gx_setting::long_rubber_colour);
}
int GX_Rubber::get_style() const {
  return int16_t(settings().get_short_val(gx_setting::short_rubber_pen_style));
}
int GX_Rubber::get_width() const {
  return int16_t(settings().get_short_val(gx_setting::short_rubber_pen_width));
}

// ---- builders ----

void GX_Rubber::draw_line(const Zy_Pt& p1, const Zy_Pt& p2) {
  add(std::make_unique<GX_Rubber_Line>(p1, p2));
}

void GX_Rubber::draw_rect(const Zy_Pt& p1, const Zy_Pt& p2) {
  add(std::make_unique<GX_Rubber_Rect>(p1, p2));
}

void GX_Rubber::draw_lines(const Zy_Pt_List& l, const Zy_Pt& cur, bool closed) {
  add(std::make_unique<GX_Rubber_Lines>(l, closed, cur));
}

// pts passes to the node, which frees it with delete[] even when no frame is open.
void GX_Rubber::draw_lines(Zy_Pt* pts, int n) { add(std::make_unique<GX_Rubber_Lines>(pts, n)); }

void GX_Rubber::draw_spline(const Zy_Pt_List& l, const Zy_Pt& cur, const Zy_Tran& t) {
  add(std::make_unique<GX_Rubber_Spline>(l, cur, t));
}

void GX_Rubber::draw_arc(const Zy_Pt& c, const Zy_Pt& s, const Zy_Pt& e) {
  add(std::make_unique<GX_Rubber_Arc>(c, s, e));
}

void GX_Rubber::draw_arc_3pt(const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& p3) {
  Zy_Pt centre;
  double radius = 0.0;
  // Adds nothing when no circle goes through the points. p2 serves only to find the circle; the
  // arc is given by p1 and p3.
  if (!api_gx_get_3ptcircle(p1, p2, p3, centre, radius)) return;
  add(std::make_unique<GX_Rubber_Arc>(centre, p1, p3));
}

void GX_Rubber::draw_circle(const Zy_Pt& c, double r) {
  add(std::make_unique<GX_Rubber_Circle>(c, r));
}

void GX_Rubber::draw_ellipse(const Zy_Pt& c, const Zy_Pt& a, const Zy_Pt& p) {
  add(std::make_unique<GX_Rubber_Ellipse>(c, a, p));
}

void GX_Rubber::draw_entity(GX_Drawable* e, const Zy_Tran& t) {
  if (!e) return;
  // The local list may die on return, as the node copies its pointers.
  Zy_Void_List one;
  one.add(e);
  draw_entity_list(one, t);
}

void GX_Rubber::draw_entity_list(const Zy_Void_List& l, const Zy_Tran& t) {
  add(std::make_unique<GX_Rubber_Entity_List>(l, t, false));
}

void GX_Rubber::highlight_entity_list(const Zy_Void_List& l) {
  add(std::make_unique<GX_Rubber_Entity_List>(l, Zy_Tran(), true));
}

void GX_Rubber::draw_text(int32_t x, int32_t y, const char* text, int32_t height, int alignment) {
  add(std::make_unique<GX_Rubber_Text>(x, y, text, height, alignment));
}

void GX_Rubber::draw_point(const Zy_Pt& p, int16_t a, int16_t b) {
  add(std::make_unique<GX_Rubber_Point>(p, b, a));
}

// Draws a cross through p that spans the visible part of the drawing, provided the setting is on
// and there is a view.
void GX_Rubber::draw_coor_lines(const Zy_Pt& p) {
  if (!settings().get_bool_val(gx_setting::flag_coordinate_lines)) return;
  GX_Draw_Render* r = renderer();
  if (!r) return;
  const Zy_Rect& v = r->quick_dc().visible_rect();
  // add reads the colour from the settings, so it is changed before the two lines are built and
  // put back after them.
  const int32_t saved = set_color(0);
  draw_line(Zy_Pt(p.x, v.lt().y, p.z), Zy_Pt(p.x, v.rb().y, p.z));
  draw_line(Zy_Pt(v.lt().x, p.y, p.z), Zy_Pt(v.rb().x, p.y, p.z));
  set_color(saved);
}

// The node is borrowed; forget on its owner must come before it is destroyed.
void GX_Rubber::draw_drawnode(GX_Draw_Node* n, const Zy_Tran& t) {
  add(std::make_unique<GX_Rubber_Drawnode>(n, t));
}
