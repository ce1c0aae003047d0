/*
 * Keeps a filled area as a list of loops plus a pattern definition, and derives from them what is
 * drawn and picked. build_draw drops degenerate loops, then fills ptsets_ with pattern lines or
 * offset rings, or leaves it empty for a solid fill. draw chooses from that result and from the
 * gradient, background and selection state. excluded_ points into loops_ without owning anything,
 * so code that deletes a loop has to clear it or work it out afresh. serialize and materialize
 * share one field order, with the optional tail read according to the stream's version.
 */
#include "kernel/entities/gx_hatch.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_string.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_clip_polygon.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_hatch.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

using namespace gx_prop;

namespace {

// Ties the byte 0x40 to the factory for this class. serialize writes the same value in front of
// the hatch data, so the two have to change together.
GX_Krx_Registration reg_hatch(0x40, &gx_krx_make<GX_Hatch>);

bool name_is(const std::string& n, const char* s) { return strcasecmp(n.c_str(), s) == 0; }
bool solid_name(const std::string& n) {
  // KADREL_LOOP counts as solid here, so build_draw makes no line sets for it and may leave out
  // its enclosing loop.
  return name_is(n, "SOLID") || name_is(n, "_SOLID") || name_is(n, "KADREL_LOOP");
}
// Names that only rename the pattern, keeping its definition lines.
bool plain_name(const char* n) {
  return n && (strcasecmp(n, "SOLID") == 0 || strcasecmp(n, "_SOLID") == 0 ||
               strcasecmp(n, "KADREL_OFFSET") == 0 || strcasecmp(n, "KADREL_LOOP") == 0);
}

// Returns a new loop that the caller owns. With keep_closed false the copy is closed whatever the
// source was; copy_to asks for that when it fills an existing hatch.
Zy_Loop* copy_loop(const Zy_Loop& l, bool keep_closed) {
  auto* c = new Zy_Loop();
  for (const Zy_Pt& p : l.points()) c->add(p);
  c->closed(keep_closed ? l.closed() : true);
  c->build_rect();
  return c;
}

// Keeps a hatch visible when its colour equals the background: white 0xFFFFFF on white comes back
// as 0x000000. The top byte is masked off both values first, so flags kept there cannot upset the
// comparison.
COLORREF complement_if(COLORREF c, COLORREF back) {
  c &= 0xFFFFFF;
  return c == (back & 0xFFFFFF) ? (~c & 0xFFFFFF) : c;
}

// GDI wants 16-bit channels, so each 8-bit part of a COLORREF goes into the high byte: 0x804020
// gives Red 0x2000, Green 0x4000 and Blue 0x8000. Green already sits in bits 8 to 15 and needs no
// shift.
TRIVERTEX vertex(LONG x, LONG y, int32_t c) {
  TRIVERTEX v;
  v.x = x;
  v.y = y;
  v.Red = COLOR16((c & 0xFF) << 8);
  v.Green = COLOR16(c & 0xFF00);
  v.Blue = COLOR16(((c >> 16) & 0xFF) << 8);
  v.Alpha = 0;
  return v;
}

}  // namespace

GX_Hatch::GX_Hatch() : type_def_(std::make_unique<GX_Hatch_Type>()) {}

GX_Hatch::GX_Hatch(int) : GX_Hatch() {}

// The lists hold untyped pointers, so their contents have to be deleted through the helpers that
// know the real type.
GX_Hatch::~GX_Hatch() {
  GX_Hatch_Type::delete_ptsets(ptsets_);
  GX_Hatch_Type::delete_loops(loops_);
}

// The hatch takes ownership: the destructor deletes the loops in this list, so the caller must not
// delete the loop afterwards.
void GX_Hatch::loop_add(void* loop) {
  if (loop) loops_.add(loop);
}

void GX_Hatch::gradient_name(const char* name) {
  if (!name) return;
  gradient_name_ = name;
  has_gradient_name_ = true;
}

// Takes over name, description and definition lines only; angle, scale and pattern type keep the
// values the hatch already had.
void GX_Hatch::set_type(const Zy_Hacthtype* h) {
  if (!h) return;
  type_def_->name(h->name());
  type_def_->desc(h->description());
  type_def_->clear_define_strings();
  for (const std::string& l : h->lines()) type_def_->add_define_string(l);
}

// Removes null entries and loops of fewer than two points. The successor is fetched before the
// node is removed, and excluded_ is cleared before its loop is deleted, so neither is left
// pointing at freed memory.
void GX_Hatch::deal_loop_list() {
  for (Zy_Void_Node* n = loops_.head(); n;) {
    Zy_Void_Node* next = n->next();
    auto* l = static_cast<Zy_Loop*>(n->data());
    if (!l || l->count() < 2) {
      if (l == excluded_) excluded_ = nullptr;
      delete l;
      loops_.remove_node(n);
    }
    n = next;
  }
}

// Finds the first loop that contains every loop of the list, itself included, by testing each
// pair, so the cost grows with the square of the loop count. Two separate islands have no such
// loop and give null. Entries are dereferenced unchecked, which is why build_draw runs
// deal_loop_list first.
Zy_Void_Node* GX_Hatch::get_max_loop() const {
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) {
    const auto* L = static_cast<const Zy_Loop*>(n->data());
    bool all = true;
    for (Zy_Void_Node* m = loops_.head(); m && all; m = m->next())
      all = static_cast<const Zy_Loop*>(m->data())->is_in_loop(*L) != 0;
    if (all) return n;
  }
  return nullptr;
}

// The returned list borrows the loops from loops_; they must not be deleted through it.
Zy_Void_List GX_Hatch::drawn_loops() const {
  Zy_Void_List out;
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next())
    if (n->data() != excluded_) out.add(n->data());
  return out;
}

// Makes rings at 1, 2, 3... times the pattern scale from each loop, each stored as its own closed
// line set. A scale of 2 with pattern type 3 gives offsets 2, 4 and 6. Pattern type -1 asks for as
// many as fit, still limited by kMaxRings, and 0 gives none.
void GX_Hatch::build_offset_rings() {
  const double s = type_def_->scale();
  if (!(s > 0.0) || !std::isfinite(s)) return;
  int32_t rings = type_def_->patterntype() == -1 ? 100000 : type_def_->patterntype();
  rings = std::min(rings, kMaxRings);
  int64_t points = 0;
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) {
    const auto* loop = static_cast<const Zy_Loop*>(n->data());
    double last_area = loop->area();
    Zy_Rect last_rect;
    for (int32_t k = 1; k <= rings; ++k) {
      Zy_Loop ring;
      // Rings only shrink: once one cannot be made, no wider one can.
      if (!loop->offset(double(k) * s, ring)) break;
      if (!ring.build_rect()) break;
      const Zy_Rect& r = *ring.rect();
      const double area = ring.area();
      // Written as a negated comparison so that a NaN area also ends the loop.
      if (!(area < last_area)) break;
      if (k >= 2) {
        // From the second ring on, the box must lie strictly inside the previous one on all four
        // sides, since an offset that has folded over itself can still report a smaller area. The
        // y values are ordered first, so it does not matter which corner is the upper one.
        const double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
        const double ly0 = std::min(last_rect.lt().y, last_rect.rb().y);
        const double ly1 = std::max(last_rect.lt().y, last_rect.rb().y);
        if (!(r.lt().x > last_rect.lt().x && r.rb().x < last_rect.rb().x && y0 > ly0 && y1 < ly1)) break;
      }
      std::vector<Zy_Pt> pts = ring.points();
      if (pts.empty()) break;
      // The first point is repeated to close the polyline, and the repeat counts towards the
      // limit: a four-cornered ring adds 5 points.
      pts.push_back(pts.front());
      points += int64_t(pts.size());
      // The total runs over all loops of the hatch, not over one. Stopping here leaves the rings
      // made so far in ptsets_; build_draw throws them away when it sees capped_.
      if (points > g_hatch_limits.max_pieces) {
        capped_ = true;
        return;
      }
      const int cnt = int(pts.size());
      auto* set = new Zy_Pt_Sets();
      set->init(1, &cnt, pts.data());
      ptsets_.add(set);
      last_area = area;
      last_rect = r;
    }
  }
}

void GX_Hatch::build_draw() {
  deal_loop_list();
  // With nothing to fill or no pattern name, the function ends before the old line sets and box
  // are touched.
  if (loops_.is_empty() || type_def_->name().empty()) return;
  GX_Hatch_Type::delete_ptsets(ptsets_);
  excluded_ = nullptr;
  capped_ = false;
  const std::string& name = type_def_->name();
  if (solid_name(name)) {
    // With a non-zero type_ the loop enclosing all others is not filled, so only the inner loops
    // are painted. With type_ 0 nothing is excluded.
    if (type_ != 0)
      if (Zy_Void_Node* n = get_max_loop()) excluded_ = static_cast<const Zy_Loop*>(n->data());
  } else if (name_is(name, "KADREL_OFFSET")) {
    build_offset_rings();
    if (capped_) GX_Hatch_Type::delete_ptsets(ptsets_);
  } else {
    // The renderer may report a gap length through this variable; if it does not write to it, -1
    // is what gets stored as the longest dash length.
    int gap = -1;
    type_def_->render_loops_to_ptsets_list(loops_, ptsets_, type_, &gap);
    capped_ = type_def_->capped();
    general().max_linetype_dashed_length(double(gap));
  }
  Zy_Rect r;
  // The box covers only the loops that are drawn, so an excluded outer loop does not enlarge it.
  // That is why excluded_ has to be settled before this step. If no box can be made, the old one
  // stays.
  if (GX_Hatch_Type::get_loops_max_rect(r, drawn_loops())) rect() = r;
  draw_node(nullptr);
}

// The background is a parameter because the callers differ: the solid fill and the small-box
// shortcut pass the quick DC's colour, the patterned branches the one from the settings.
COLORREF GX_Hatch::pen_colour(COLORREF background) const {
  return complement_if(COLORREF(general().color()), background);
}

namespace {
// A loop's outline, clipped before conversion so far-off edges keep their slope.
void outline(HDC dc, const Zy_Loop& l, const Zy_Tran& view) {
  std::vector<Zy_Pt> pts = l.points();
  if (pts.size() < 2) return;
  // A loop stores its start point once, so a closed triangle of 3 points needs a fourth to draw
  // its last edge.
  if (l.closed()) pts.push_back(pts.front());
  gx_pixel::polyline(dc, pts.data(), int(pts.size()), view);
}

// The drawn loops as closed pixel polygons clipped in double (regions and paths cannot take
// the coordinates of a deep zoom).
std::vector<std::vector<POINT>> pixel_polygons(HDC dc, const Zy_Void_List& loops, const Zy_Loop* skip,
                                               const Zy_Tran& view) {
  std::vector<std::vector<POINT>> out;
  const gx_clip::Box box = gx_clip::surface_box(dc);
  for (Zy_Void_Node* n = loops.head(); n; n = n->next()) {
    if (n->data() == skip) continue;
    std::vector<POINT> px = gx_clip::polygon_pixels(static_cast<const Zy_Loop*>(n->data())->points(), view, box);
    // Clipping can reduce a loop to nothing or to an edge. Fewer than 3 points enclose no area, so
    // such a polygon is dropped and the result may hold fewer polygons than there are loops.
    if (px.size() >= 3) out.push_back(std::move(px));
  }
  return out;
}
}  // namespace

void GX_Hatch::draw_outlines(HDC dc, const Zy_Tran& view, COLORREF c) {
  GX_Paint_Scope pen(dc, CreatePen(PS_SOLID, 0, c), nullptr);
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next())
    if (n->data() != excluded_) outline(dc, *static_cast<const Zy_Loop*>(n->data()), view);
}

// Fills all polygons as one path, so inner loops can act as holes under the DC's fill mode instead
// of being painted over one by one. A null dc means the quick DC's own.
void GX_Hatch::draw_solid(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  HDC target = dc ? dc : qdc.GetDC();
  if (!target) return;
  const COLORREF c = pen_colour(qdc.bg_color());
  HBRUSH brush = type_def_->patterntype() == 4 ? CreateHatchBrush(HS_DIAGCROSS, c) : CreateSolidBrush(c);
  int old_mode = 0;
  // Pattern type 4 uses a cross-hatched brush. Transparent mode leaves the gaps between its lines
  // unpainted; opaque mode would fill them with the DC's background colour.
  if (type_def_->patterntype() == 4) old_mode = SetBkMode(target, TRANSPARENT);
  {
    // The inner block ends the paint scope before the background mode is put back, so pen and
    // brush are only in force while the path is built and filled.
    GX_Paint_Scope paint(target, CreatePen(PS_SOLID, 0, c), brush);
    BeginPath(target);
    for (std::vector<POINT>& px : pixel_polygons(target, loops_, excluded_, view)) {
      // Polyline does not close a figure by itself, so the start point is added again to stroke
      // the last edge too.
      px.push_back(px.front());
      Polyline(target, px.data(), int(px.size()));
    }
    EndPath(target);
    StrokeAndFillPath(target);
  }
  if (type_def_->patterntype() == 4) SetBkMode(target, old_mode);
}

// GradientFill only knows rectangles here, so the loops become a clip region and the gradient is
// painted over the whole box through it. ALTERNATE makes a loop within another a hole.
void GX_Hatch::draw_gradient(HDC dc, const Zy_Tran& view) {
  std::vector<POINT> pts;
  std::vector<INT> counts;
  for (const std::vector<POINT>& px : pixel_polygons(dc, loops_, excluded_, view)) {
    pts.insert(pts.end(), px.begin(), px.end());
    counts.push_back(INT(px.size()));
  }
  if (counts.empty()) return;
  // A clip region is in device units: a page drawn with its origin moved (a centred print)
  // would clip the fill away from the outline.
  LPtoDP(dc, pts.data(), int(pts.size()));
  HRGN clip = CreatePolyPolygonRgn(pts.data(), counts.data(), int(counts.size()), ALTERNATE);
  SelectClipRgn(dc, clip);
  // The gradient runs over the whole rectangle; only its ends are kept near the surface.
  const gx_clip::Box box = gx_clip::surface_box(dc);
  const Zy_Pt pa = rect().lt() * view, pb = rect().rb() * view;
  // A non-finite coordinate becomes 0 before clamping, because converting NaN to LONG is
  // undefined. Clamping to the surface box also keeps the values of a deep zoom within range.
  auto clampx = [&](double v) { return LONG(std::clamp(std::isfinite(v) ? v : 0.0, box.x0, box.x1)); };
  auto clampy = [&](double v) { return LONG(std::clamp(std::isfinite(v) ? v : 0.0, box.y0, box.y1)); };
  const LONG x0 = clampx(std::min(pa.x, pb.x)), x1 = clampx(std::max(pa.x, pb.x));
  const LONG y0 = clampy(std::min(pa.y, pb.y)), y1 = clampy(std::max(pa.y, pb.y));
  // The indices name the entries of the vertex array built in fill: 0 is the upper left corner, 1
  // the lower right.
  GRADIENT_RECT gr;
  gr.UpperLeft = 0;
  gr.LowerRight = 1;
  const char* g = gradient_name();
  const std::string name = g ? g : "";
  auto fill = [&](LONG xa, LONG ya, int32_t ca, LONG xb, LONG yb, int32_t cb, ULONG mode) {
    TRIVERTEX v[2] = {vertex(xa, ya, ca), vertex(xb, yb, cb)};
    GradientFill(dc, v, 2, &gr, 1, mode);
  };
  // Names are compared exactly here, with case, and an unknown or missing name falls through to a
  // plain left-to-right gradient.
  if (name == "HEMISPHERICAL" || name == "CURVED") {
    fill(x0, y0, colour0_, x1, y1, colour1_, GRADIENT_FILL_RECT_V);
  } else if (name == "INVHEMISPHERICAL" || name == "INVCURVED") {
    fill(x0, y0, colour1_, x1, y1, colour0_, GRADIENT_FILL_RECT_V);
  } else if (name == "CYLINDER" || name == "INVCYLINDER") {
    const int32_t c0 = name == "CYLINDER" ? colour0_ : colour1_;
    const int32_t c1 = name == "CYLINDER" ? colour1_ : colour0_;
    // The cylinder kinds are two fills meeting in the middle: for x0 = 0 and x1 = 100, c0 runs to
    // c1 over 0 to 50 and back to c0 over 50 to 100.
    const LONG xm = LONG(double(x0) + std::fabs(double(x1) - double(x0)) * 0.5);
    fill(x0, y0, c0, xm, y1, c1, GRADIENT_FILL_RECT_H);
    fill(xm, y0, c1, x1, y1, c0, GRADIENT_FILL_RECT_H);
  } else {
    fill(x0, y0, colour0_, x1, y1, colour1_, GRADIENT_FILL_RECT_H);
  }
  SelectClipRgn(dc, nullptr);
  // SelectClipRgn works on a copy of the region, so this handle still belongs to the function and
  // has to be deleted.
  DeleteObject(clip);
}

void GX_Hatch::draw(HDC hdc, Zy_Qdc& qdc, Zy_Tran& view) {
  HDC dc = hdc ? hdc : qdc.GetDC();
  if (!dc) return;
  const GX_System_Setting& s = gx_context::settings();
  // During a drag only outlines are drawn, with the pen already selected in the DC. The excluded
  // loop is shown as well, and no fill or pattern work is done.
  if (g_is_rubbering) {
    for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) outline(dc, *static_cast<const Zy_Loop*>(n->data()), view);
    return;
  }
  // Painted before the pattern or gradient so that those come out on top of it. This also happens
  // for a hatch with no pattern name.
  if (background_.brush()) {
    // Handed over already in clipped pixels.
    std::vector<std::unique_ptr<Zy_Loop>> px_loops;
    // This list only borrows the loops; px_loops owns them and has to live until draw_loops
    // returns.
    Zy_Void_List drawn;
    for (const std::vector<POINT>& px : pixel_polygons(dc, loops_, excluded_, view)) {
      auto l = std::make_unique<Zy_Loop>();
      for (const POINT& p : px) l->add(Zy_Pt(p.x, p.y, 0));
      drawn.add(l.get());
      px_loops.push_back(std::move(l));
    }
    // The points are pixels already, so passing view here would transform them twice.
    Zy_Tran identity;
    background_.draw_loops(dc, identity, drawn);
  }
  if (type_def_->name().empty()) return;
  if (gradient_) {
    draw_gradient(dc, view);
    return;
  }
  // In a view's frame a hatch a few pixels across shows as its box: its pattern or fill
  // would ink much the same pixels through far more work.
  if (!hdc && qdc.detail_px() > 0.0 && !is_selected()) {
    const Zy_Rect& r = std::as_const(*this).rect();
    const double k = view.scaling();
    // Both sides must fall below the limit: with detail_px 3 and scaling 0.01, a 200 by 100 box
    // measures 2 by 1 pixels and is drawn as a rectangle, while a long thin hatch of 2000 by 100
    // is drawn in full.
    if (std::fabs(r.rb().x - r.lt().x) * k < qdc.detail_px() &&
        std::fabs(r.lt().y - r.rb().y) * k < qdc.detail_px()) {
      const Zy_Pt box[5] = {r.lt(), Zy_Pt(r.rb().x, r.lt().y, 0), r.rb(),
                            Zy_Pt(r.lt().x, r.rb().y, 0), r.lt()};
      qdc.SetColor(pen_colour(qdc.bg_color()), false);
      qdc.Polyline(box, 5, view, nullptr);
      return;
    }
  }
  // A hatch with neither definition lines nor line sets would show nothing, so it is filled
  // instead. A capped one is filled too if the limits ask for it; otherwise it reaches the capped_
  // branch below and shows only its outlines.
  const bool no_pattern = type_def_->string_list().empty() && ptsets_.is_empty();
  const bool solid = name_is(type_def_->name(), "SOLID") || name_is(type_def_->name(), "_SOLID") ||
                     no_pattern || (capped_ && g_hatch_limits.overflow == GX_Hatch_Limits::overflow_solid);
  if (solid) {
    draw_solid(hdc, qdc, view);
    return;
  }
  const COLORREF back = COLORREF(s.get_long_val(gx_setting::long_background_colour));
  if (capped_) {
    draw_outlines(dc, view, pen_colour(back));
    return;
  }
  COLORREF c = pen_colour(back);
  int style = PS_SOLID;
  if (is_selected()) {
    c = COLORREF(s.get_long_val(gx_setting::long_selection_colour)) & 0xFFFFFF;
    // PS_DOT takes effect only on pens one pixel wide, which the width of 1 below provides.
    style = PS_DOT;
  }
  if (!hdc) {
    GX_Paint_Scope pen(dc, CreatePen(style, 1, c), nullptr);
    gx_draw_ptsets(dc, ptsets_, view, c);
  } else {
    gx_draw_ptsets(dc, ptsets_, view, c);
  }
}

void GX_Hatch::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  api_gx_draw_point(dc, rect().center() * view, 0, 3, 0);
}

bool GX_Hatch::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                    GX_Mouse_Tool*) {
  bool hit = false;
  // Without line sets, a point inside a drawn loop is a hit and snaps to itself; tol plays no
  // part. With line sets, only the lines count, so a click between two of them beyond the
  // tolerance misses. code is written on a hit only.
  if (ptsets_.is_empty()) {
    for (Zy_Void_Node* n = loops_.head(); n && !hit; n = n->next())
      if (n->data() != excluded_ && static_cast<const Zy_Loop*>(n->data())->is_pt_in_loop(p) > 0) {
        snapped = p;
        hit = true;
      }
  } else {
    const Zy_Tran identity;
    for (Zy_Void_Node* n = ptsets_.head(); n && !hit; n = n->next())
      hit = static_cast<const Zy_Pt_Sets*>(n->data())->snap(p, snapped, identity, tol);
  }
  if (hit) code = 3080;
  return hit;
}

void GX_Hatch::translate(const Zy_Tran& t, int16_t mode) {
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) {
    auto* l = static_cast<Zy_Loop*>(n->data());
    l->translate(t);
    l->build_rect();
  }
  // Only mode 1 moves the line sets along with the loops. With another mode they stay where they
  // were and no longer match the loops until they are rebuilt.
  if (mode == 1)
    for (Zy_Void_Node* n = ptsets_.head(); n; n = n->next()) static_cast<Zy_Pt_Sets*>(n->data())->translate(t);
  GX_Geom::translate(t, mode);
}

bool GX_Hatch::copy_to(GX_Object*& target) {
  GX_Hatch* h = nullptr;
  const bool fresh = !target;
  if (fresh) {
    h = new GX_Hatch();
  } else {
    h = dynamic_cast<GX_Hatch*>(target);
    if (!h) return false;
  }
  // Copying onto itself would delete the very loops about to be copied, so that case goes straight
  // to the base class.
  if (h != this) {
    // Saved now because type_def_->copy_to may overwrite it; it is put back below when the target
    // already existed.
    const int32_t kept_pattern_type = h->type_def_->patterntype();
    GX_Hatch_Type::delete_loops(h->loops_);
    // The target's old loops are gone at this point, so a pointer to one of them must not survive.
    h->excluded_ = nullptr;
    for (Zy_Void_Node* n = loops_.head(); n; n = n->next())
      h->loops_.add(copy_loop(*static_cast<const Zy_Loop*>(n->data()), fresh));
    type_def_->copy_to(h->type_def_.get());
    // Into an existing hatch the pattern-type value stays the target's own.
    if (!fresh) h->type_def_->patterntype(kept_pattern_type);
    h->scale_ = scale_;
    h->type_ = type_;
    h->angle_ = angle_;
    h->gradient_ = gradient_;
    h->colour0_ = colour0_;
    h->colour1_ = colour1_;
    h->gradient_angle_ = gradient_angle_;
    h->gradient_shift_ = gradient_shift_;
    h->gradient_name(gradient_name());
    h->solid_fill_ = solid_fill_;
  }
  // Set before the base call so that GX_Geom finds an existing object to copy its own part into.
  if (fresh) target = h;
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Hatch::get_point(int n, int sub) const {
  // Half the diagonal added to one corner: (0,10) and (20,0) give (10,5), whichever way y runs.
  if (n == prop_centre || n == prop_middle) return rect().lt() + (rect().rb() - rect().lt()) * 0.5;
  return GX_Geom::get_point(n, sub);
}

double GX_Hatch::get_real(int n, int sub) const {
  // Length and area come from the first loop alone; further loops are neither added nor
  // subtracted. An empty hatch answers 0.
  const auto* first = loops_.head() ? static_cast<const Zy_Loop*>(loops_.head()->data()) : nullptr;
  switch (n) {
    case prop_hatch_length: return first ? first->length() : 0.0;
    case prop_hatch_area: return first ? first->area() : 0.0;
    case prop_hatch_angle: return type_def_->angle();
    case prop_hatch_scale: return type_def_->scale();
    default: return GX_Geom::get_real(n, sub);
  }
}

int32_t GX_Hatch::get_int(int n, int sub) const {
  return n == prop_hatch_pattern_type ? type_def_->patterntype() : GX_Geom::get_int(n, sub);
}

const char* GX_Hatch::get_string(int n, int sub) {
  if (n == prop_hatch_pattern) return type_def_->name().c_str();
  if (n == prop_hatch_background)
    return background_.image_file().empty() ? nullptr : background_.image_file().c_str();
  return GX_Geom::get_string(n, sub);
}

void GX_Hatch::set_real(int32_t n, double value, int32_t sub) {
  if (n == prop_hatch_angle) {
    if (!std::isfinite(value) || value == type_def_->angle()) return;
    // Called while the property still has its old value; the assignment has to stay after it.
    modify_real(n, value);
    type_def_->angle(value);
  } else if (n == prop_hatch_scale) {
    // A scale that is not positive would make the fill meaningless: refused.
    if (!(value > 0.0) || !std::isfinite(value) || value == type_def_->scale()) return;
    modify_real(n, value);
    type_def_->scale(value);
  } else {
    GX_Geom::set_real(n, value, sub);
  }
}

void GX_Hatch::set_int(int32_t n, int32_t value, int32_t sub) {
  if (n == prop_hatch_pattern_type) {
    if (value == type_def_->patterntype()) return;
    modify_long(n, value);
    type_def_->patterntype(value);
    return;
  }
  GX_Geom::set_int(n, value, 0);
  (void)sub;
}

void GX_Hatch::set_string(int32_t n, const char* value, int32_t sub) {
  if (n == prop_hatch_pattern) {
    if (plain_name(value)) {
      if (type_def_->name() != value) {
        // Passes the old name, so it must run before the name is replaced.
        modify_string(n, type_def_->name().c_str());
        type_def_->name(value);
      }
    } else if (const Zy_Hacthtype* h = value ? g_hatch_type_list.find_htype(value) : nullptr) {
      modify_string(n, type_def_->name().c_str());
      set_type(h);
    }
  } else if (n == prop_hatch_user_pattern) {
    modify_string(n, type_def_->name().c_str());
    if (plain_name(value)) {
      type_def_->name(value);
    } else {
      type_def_->name("user_define");
      type_def_->clear_define_strings();
      const std::string s = value ? value : "";
      size_t i = 0;
      // Splits the text at semicolons and skips empty pieces: "a;;b" gives the lines "a" and "b".
      // Lines beyond kMaxDefineLines are dropped, and a null value leaves the pattern without
      // lines.
      while (i < s.size()) {
        size_t semi = s.find(';', i);
        if (semi == std::string::npos) semi = s.size();
        if (semi > i && type_def_->string_list().size() < size_t(GX_Hatch_Type::kMaxDefineLines))
          type_def_->add_define_string(s.substr(i, semi - i));
        i = semi + 1;
      }
    }
  } else if (n == prop_hatch_background) {
    modify_string(n, background_.image_file().c_str());
    background_.init_image(value ? value : "");
  }
  GX_Geom::set_string(n, value, sub);
}

GX_Result GX_Hatch::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t(0x40)));
  GX_TRY(const_cast<GX_Hatch*>(this)->save_xdata(io));
  // All point counts are written ahead of the first point, which lets materialize check the total
  // against the stream before it builds any loop.
  GX_TRY(io.write(int32_t(loops_.count())));
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next())
    GX_TRY(io.write(int32_t(static_cast<const Zy_Loop*>(n->data())->count())));
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next())
    for (const Zy_Pt& p : static_cast<const Zy_Loop*>(n->data())->points()) GX_TRY(io.write_position(p));
  GX_TRY(GX_String(type_def_->name().c_str()).serialize(io));
  GX_TRY(io.write_double(type_def_->angle()));
  GX_TRY(io.write_double(type_def_->scale()));
  GX_TRY(io.write(int32_t(type_def_->string_list().size())));
  for (const std::string& l : type_def_->string_list()) GX_TRY(GX_String(l.c_str()).serialize(io));
  GX_TRY(background_.save(io));
  GX_TRY(io.write(uint8_t(gradient_ ? 1 : 0)));
  if (gradient_) {
    GX_TRY(io.write(colour0_));
    GX_TRY(io.write(colour1_));
    GX_TRY(io.write_double(gradient_angle_));
    GX_TRY(io.write_double(gradient_shift_));
    GX_TRY(GX_String(gradient_name_.c_str()).serialize(io));
  }
  GX_TRY(io.write(type_def_->patterntype()));
  GX_Drawing* d = io.drawing() ? io.drawing() : drawing();
  // The record holds no mark telling whether this block follows. The reader decides by the same
  // drawing setting, so writer and reader have to see the same value.
  if (d && d->drawing_info().is_save_display_node()) GX_TRY(save_display(io));
  return gx_result::ok;
}

GX_Result GX_Hatch::save_display(GX_File_IO& io) const {
  GX_TRY(io.write(int32_t(ptsets_.count())));
  for (Zy_Void_Node* n = ptsets_.head(); n; n = n->next())
    GX_TRY(io.write(*static_cast<const Zy_Pt_Sets*>(n->data())));
  GX_TRY(io.write(int32_t(loops_.count())));
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) GX_TRY(io.write(*static_cast<const Zy_Loop*>(n->data())));
  return io.write(rect());
}

// Reads into local lists and swaps them in only after the last read succeeds, so a damaged block
// leaves the present loops and line sets alone. The loops stored here replace those materialize
// has just read.
GX_Result GX_Hatch::load_display(GX_File_IO& io) {
  int32_t nsets = 0, nloops = 0;
  GX_TRY(io.read(nsets));
  GX_TRY(io.check_count(nsets, 4));
  Zy_Void_List sets, loops;
  auto fail = [&](GX_Result r) {
    GX_Hatch_Type::delete_ptsets(sets);
    GX_Hatch_Type::delete_loops(loops);
    return r;
  };
  for (int32_t i = 0; i < nsets; ++i) {
    auto* s = new Zy_Pt_Sets();
    // Added to the list before it is read, so that fail also frees the object whose read broke
    // off.
    sets.add(s);
    if (GX_Result r = io.read(*s)) return fail(r);
  }
  if (GX_Result r = io.read(nloops)) return fail(r);
  if (GX_Result r = io.check_count(nloops, 4)) return fail(r);
  for (int32_t i = 0; i < nloops; ++i) {
    auto* l = new Zy_Loop();
    loops.add(l);
    if (GX_Result r = io.read(*l)) return fail(r);
    l->build_rect();
  }
  Zy_Rect r;
  if (GX_Result res = io.read(r)) return fail(res);
  GX_Hatch_Type::delete_ptsets(ptsets_);
  GX_Hatch_Type::delete_loops(loops_);
  ptsets_ = std::move(sets);
  loops_ = std::move(loops);
  rect() = r;
  return gx_result::ok;
}

GX_Result GX_Hatch::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  int32_t nloops = 0;
  GX_TRY(io.read(nloops));
  if (nloops > kMaxLoops) return gx_result::corrupt_data;
  GX_TRY(io.check_count(nloops, 4));
  std::vector<int32_t> edges(static_cast<size_t>(nloops));
  int64_t total = 0;
  for (int32_t& e : edges) {
    GX_TRY(io.read(e));
    if (e < 0 || e > ZY_MAX_POINTS) return gx_result::corrupt_data;
    // Summed in 64 bits, as many large counts together could overflow 32. Loops of 4 and 3 points
    // give 7, so 168 bytes have to be available.
    total += e;
  }
  // Every edge brings one position (three doubles).
  GX_TRY(io.check_count(total, 24));
  Zy_Void_List loops;
  // The new loops belong to this function until they are moved into loops_, so each early exit up
  // to there has to go through fail or they leak.
  auto fail = [&](GX_Result r) {
    GX_Hatch_Type::delete_loops(loops);
    return r;
  };
  for (int32_t e : edges) {
    auto* l = new Zy_Loop();
    loops.add(l);
    for (int32_t k = 0; k < e; ++k) {
      Zy_Pt p;
      if (GX_Result r = gx_entity_io::read_position(io, p)) return fail(r);
      l->add(p);
    }
    l->build_rect();
  }
  GX_String name;
  double angle = 0.0, scale = 1.0;
  int32_t nlines = 0;
  if (GX_Result r = name.materialize(io)) return fail(r);
  if (GX_Result r = gx_entity_io::read_finite(io, angle)) return fail(r);
  if (GX_Result r = gx_entity_io::read_finite(io, scale)) return fail(r);
  if (GX_Result r = io.read(nlines)) return fail(r);
  if (nlines > GX_Hatch_Type::kMaxDefineLines) return fail(gx_result::corrupt_data);
  if (GX_Result r = io.check_count(nlines, 4)) return fail(r);
  std::vector<std::string> lines;
  for (int32_t i = 0; i < nlines; ++i) {
    GX_String l;
    if (GX_Result r = l.materialize(io)) return fail(r);
    lines.push_back(l.to_cp936());
  }
  // From here on the hatch itself changes. A failure further down returns an error but leaves the
  // new loops and pattern in place.
  GX_Hatch_Type::delete_loops(loops_);
  loops_ = std::move(loops);
  type_def_->name(name.to_cp936());
  type_def_->angle(angle);
  type_def_->scale(scale);
  type_def_->clear_define_strings();
  for (const std::string& l : lines) type_def_->add_define_string(l);

  // The tail grew in steps: a stream of version 460 has the background and the gradient but no
  // pattern type or display block, and the members for those keep their values.
  const int32_t version = GX_Krx_Stream::version_of(io);
  if (version >= 453) GX_TRY(background_.load(io));
  if (version >= 455) {
    uint8_t g = 0;
    GX_TRY(io.read(g));
    gradient_ = g != 0;
    if (gradient_) {
      GX_String gname;
      GX_TRY(io.read(colour0_));
      GX_TRY(io.read(colour1_));
      GX_TRY(gx_entity_io::read_finite(io, gradient_angle_));
      GX_TRY(gx_entity_io::read_finite(io, gradient_shift_));
      GX_TRY(gname.materialize(io));
      const std::string gn = gname.to_cp936();
      // An empty name in the file leaves the current gradient name unchanged.
      if (!gn.empty()) gradient_name(gn.c_str());
    }
  }
  if (version >= 470) {
    int32_t pt = 0;
    GX_TRY(io.read(pt));
    type_def_->patterntype(pt);
    GX_Drawing* d = io.drawing();
    if (d && d->drawing_info().is_save_display_node()) {
      GX_TRY(load_display(io));
      // Has to follow load_display, which replaces the loops; a pointer found earlier would refer
      // to a deleted one.
      if (solid_name(type_def_->name()) && type_ != 0)
        if (Zy_Void_Node* n = get_max_loop()) excluded_ = static_cast<const Zy_Loop*>(n->data());
    }
  }
  return general().materialize(op, io);
}
