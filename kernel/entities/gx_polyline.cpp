/*
 * Holds the polyline's vertices, stores and reads them, and turns them into something drawable.
 * build_draw is the hub: it flattens vertices and bulges into a list of straight records, derives
 * outlines from their widths, fills the display points and picks a draw node. Picking, length,
 * area and display point queries read those display points, so they reflect the last build, not
 * later edits of the vertex array. draw then chooses a pen from the view scale, the kind of node,
 * the selection and the background colour.
 */
#include "kernel/entities/gx_polyline.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/entities/gx_entity_io.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"

namespace {

// The byte here must equal the one serialize writes after the attribute records, as it ties that
// record type to the factory for this class.
GX_Krx_Registration reg_polyline('P', &gx_krx_make<GX_Polyline>);

constexpr double kPi = 3.141592653589793;
const Zy_Vec kZ(0.0, 0.0, 1.0);
constexpr COLORREF kBlue = 0xFF0000;
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kGreen = 0x00FF00;
// Pens wider than this (pixels) gain nothing on any device and only cost time.
constexpr double kMaxPen = 10000.0;

bool straight(double bulge) { return -resabs < bulge && bulge < resabs; }

Zy_Vec unit(const Zy_Vec& v) {
  Zy_Vec u = v;
  u.normalise();
  return u;
}

// Inverts a colour that equals the background, so the line stays visible: white on white becomes
// 0x000000. The masks drop the top byte, which would otherwise spoil the comparison.
COLORREF complement_if(COLORREF c, COLORREF bg) {
  c &= 0xFFFFFF;
  return c == (bg & 0xFFFFFF) ? ~c & 0xFFFFFF : c;
}

// The 40 records of the arc from a to b (bulge and widths of a); a straight record of a when
// the three points give no circle (a bulge just above the tolerance, or a == b).
void arc_records(const GX_Pline_Pos& a, const GX_Pline_Pos& b, std::vector<GX_Pline_Pos>& out) {
  // The arc's middle point lies half a chord times the bulge from the chord's midpoint, to the
  // right of a-b for a positive bulge. From (0,0) to (2,0) with bulge 1 it is (1,-1), a half
  // circle. The circle through the three points then gives the flattened points.
  const int n = GX_Polyline::kArcRecords;
  const Zy_Vec c = b.pos - a.pos;
  const Zy_Pt m = a.pos + c / 2.0;
  const Zy_Pt mid = m + unit(c * kZ) * (c.len() / 2.0 * a.bulge);
  Zy_Pt centre;
  double r = 0.0;
  Zy_Pt pts[GX_Polyline::kArcRecords];
  bool ok = false;
  if (a.bulge > 0.0) {
    ok = api_gx_get_3ptcircle(a.pos, mid, b.pos, centre, r) &&
         arc_to_ptset(centre, r, a.pos, b.pos, n, pts);
  } else {
    // A negative bulge builds the arc from b to a and reverses the points, so the records still
    // run from a to b and the widths below fall on the right ends.
    ok = api_gx_get_3ptcircle(b.pos, mid, a.pos, centre, r) &&
         arc_to_ptset(centre, r, b.pos, a.pos, n, pts);
    if (ok) api_gx_reverse_pts(pts, n);
  }
  if (!ok) {
    GX_Pline_Pos s = a;
    s.bulge = 0.0;
    out.push_back(s);
    return;
  }
  // The factor is 1 / kArcRecords and must change with it. Widths 0 to 4 give a step of 0.1: the
  // first record runs from 0 to 0.1, the last from 3.9 to 4.
  const double d = (a.end_width - a.start_width) * 0.025;
  for (int k = 0; k < n; ++k)
    out.push_back(GX_Pline_Pos{pts[k], 0.0, a.start_width + k * d, a.start_width + (k + 1) * d});
}

// One outline per segment of w: the centre line when it has no width, else the closed quad.
std::vector<std::vector<Zy_Pt>> segment_outlines(const std::vector<GX_Pline_Pos>& w) {
  std::vector<std::vector<Zy_Pt>> out;
  for (size_t k = 0; k + 1 < w.size(); ++k) {
    const GX_Pline_Pos& a = w[k];
    const GX_Pline_Pos& b = w[k + 1];
    // Coincident points give no direction, so no normal could be formed for the quad.
    if (same_point(a.pos, b.pos)) continue;
    if (a.start_width == 0.0 && a.end_width == 0.0) {
      out.push_back({a.pos, b.pos});
      continue;
    }
    // The normal points to the right of a-b. For (0,0) to (10,0) with width 2 the corners are
    // (0,-1), (10,-1), (10,1), (0,1) and the first again. join_outlines relies on this order: 0-1
    // is the right side, 3-2 the left.
    const Zy_Vec n = unit((b.pos - a.pos) * kZ);
    const Zy_Pt f = a.pos + n * (a.start_width / 2), g = b.pos + n * (a.end_width / 2);
    const Zy_Pt h = b.pos - n * (a.end_width / 2), l = a.pos - n * (a.start_width / 2);
    out.push_back({f, g, h, l, f});
  }
  return out;
}

// False when the two directions are within 30 degrees of opposite, where the sides run nearly
// parallel and their crossing would lie far from the corner. Directions of 0 and 90 degrees pass,
// 0 and 170 do not.
bool turns(const Zy_Vec& u, const Zy_Vec& v) {
  return std::fabs(std::fabs(u.angle2D() - v.angle2D()) - kPi) > kPi / 6;
}

// Joins each outline to the next one at their sides' crossings (list order only).
void join_outlines(std::vector<std::vector<Zy_Pt>>& outlines) {
  for (size_t i = 0; i + 1 < outlines.size(); ++i) {
    std::vector<Zy_Pt>& s = outlines[i];
    std::vector<Zy_Pt>& t = outlines[i + 1];
    // Five points mark a quad; centre lines of segments without width have two and stay unjoined.
    if (s.size() != 5 || t.size() != 5) continue;
    // A segment that tapers to a point at the joint has no two separate sides there to mitre.
    if (same_point(s[1], s[2]) || same_point(t[0], t[3])) continue;
    Zy_Pt x;
    if (turns(s[1] - s[0], t[1] - t[0]) &&
        api_gx_lines_intersection(s[0], unit(s[1] - s[0]), t[0], unit(t[1] - t[0]), x)) {
      // The first corner of a quad is stored twice, so both copies move together or the outline
      // would no longer close.
      s[1] = x;
      t[0] = x;
      t[4] = x;
    }
    if (turns(s[2] - s[1], t[2] - t[1]) &&
        api_gx_lines_intersection(s[3], unit(s[2] - s[3]), t[3], unit(t[2] - t[3]), x)) {
      s[2] = x;
      t[3] = x;
    }
  }
}

// The polyline pts moved sideways by d (to the left of its direction), corners mitred.
std::vector<Zy_Pt> offset_line(const Zy_Pt_Set& pts, double d) {
  // Repeated points are dropped first, since each remaining segment needs a direction for its left
  // normal. With fewer than two distinct points the input comes back unshifted.
  std::vector<Zy_Pt> src;
  for (int i = 0; i < pts.count(); ++i)
    if (src.empty() || !same_point(src.back(), pts[i])) src.push_back(pts[i]);
  std::vector<Zy_Pt> out;
  if (src.size() < 2) return src;
  auto left = [&](size_t i) { return unit(kZ * (src[i + 1] - src[i])) * d; };
  out.push_back(src[0] + left(0));
  // Each corner is the crossing of the two shifted neighbouring segments. For (0,0), (10,0),
  // (10,10) and d = 1 the result is (0,1), (9,1), (9,10). Where the lines do not cross, as on a
  // straight run, the point just moves along the normal of the segment it starts.
  for (size_t i = 1; i + 1 < src.size(); ++i) {
    const Zy_Pt a = src[i - 1] + left(i - 1), b = src[i] + left(i);
    Zy_Pt x;
    if (api_gx_lines_intersection(a, src[i] - src[i - 1], b, src[i + 1] - src[i], x))
      out.push_back(x);
    else
      out.push_back(src[i] + left(i));
  }
  out.push_back(src.back() + left(src.size() - 2));
  return out;
}

// The caller owns the pen and must delete it after selecting it out of the context. Flat caps end
// a wide stroke at the end vertex itself instead of half a width beyond it.
HPEN geometric_pen(double width, COLORREF c) {
  LOGBRUSH lb{BS_SOLID, c & 0xFFFFFF, 0};
  const DWORD w = DWORD(std::clamp(width, 1.0, kMaxPen));
  return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, w, &lb, 0, nullptr);
}

}  // namespace

GX_Polyline* api_gx_create_polyline(int count) {
  if (count < 0) return nullptr;
  auto* v = new (std::nothrow) GX_Pline_Pos[size_t(count)]();
  if (!v && count > 0) return nullptr;
  auto* p = new (std::nothrow) GX_Polyline(false, uint32_t(count), v);
  // The polyline was not made, so nothing has taken over the array yet.
  if (!p) delete[] v;
  return p;
}

// A null array forces the count to 0, so loops over count_ never index a null pointer.
GX_Polyline::GX_Polyline(bool closed, uint32_t count, GX_Pline_Pos* vertices)
    : closed_(closed), count_(vertices ? count : 0), vertices_(vertices) {}

GX_Polyline::~GX_Polyline() = default;

// The copy is complete before the old array is released, so v may point into this polyline's own
// vertices, and a failed allocation leaves them as they were.
void GX_Polyline::assign(const GX_Pline_Pos* v, uint32_t n) {
  std::unique_ptr<GX_Pline_Pos[]> copy(n ? new GX_Pline_Pos[n] : nullptr);
  std::copy(v, v + n, copy.get());
  vertices_ = std::move(copy);
  count_ = n;
}

// The array is reallocated for each added vertex, so references returned earlier and pointers from
// pline_pos() are invalid after the next call.
GX_Pline_Pos& GX_Polyline::get_new_pline_pos() {
  std::unique_ptr<GX_Pline_Pos[]> grown(new GX_Pline_Pos[size_t(count_) + 1]());
  std::copy(vertices_.get(), vertices_.get() + count_, grown.get());
  vertices_ = std::move(grown);
  return vertices_[count_++];
}

bool GX_Polyline::is_have_width() const {
  if (global_width_ > 0.0) return true;
  for (uint32_t i = 0; i < count_; ++i)
    if (vertices_[i].start_width > 0.0 || vertices_[i].end_width > 0.0) return true;
  return false;
}

// The field order is the contract with materialize. Fit type and elevation are written
// unconditionally, while the reader expects them only from certain file versions on.
GX_Result GX_Polyline::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('P')));
  GX_TRY(const_cast<GX_Polyline*>(this)->save_xdata(io));
  GX_TRY(io.write(uint8_t(closed_ ? 1 : 0)));
  GX_TRY(io.write(count_));
  GX_TRY(io.write_double(global_width_));
  for (uint32_t i = 0; i < count_; ++i) {
    const GX_Pline_Pos& v = vertices_[i];
    for (double d : {v.bulge, v.start_width, v.end_width})
      GX_TRY(io.write_double(d));
    // The record keeps no z.
    GX_TRY(io.write_position(Zy_Pt(v.pos.x, v.pos.y, 0.0)));
  }
  GX_TRY(io.write(fittype_));
  return io.write_double(elevation_);
}

// The polyline's own fields are read into locals and stored only once all of them have been read,
// so a damaged record leaves the vertices, flags and widths unchanged.
GX_Result GX_Polyline::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  const int32_t version = GX_Krx_Stream::version_of(io);
  uint8_t closed = 0;
  GX_TRY(io.read(closed));
  uint32_t n = 0;
  // Files below version 452 hold a 16-bit count; reading 32 bits there would shift all the fields
  // that follow.
  if (version < 452) {
    uint16_t n16 = 0;
    GX_TRY(io.read(n16));
    n = n16;
  } else if (GX_Result r = io.read(n)) {
    return r;
  }
  // 48 bytes a vertex must still follow before anything is sized from the count.
  GX_TRY(io.check_count(int64_t(n), 48));
  double width = 0.0;
  GX_TRY(gx_entity_io::read_finite(io, width));
  std::vector<GX_Pline_Pos> v;
  // The reservation is capped at 65536 vertices, about 3 MB; a larger count grows the vector as
  // vertices are actually read.
  v.reserve(std::min<uint32_t>(n, 65536));
  for (uint32_t i = 0; i < n; ++i) {
    GX_Pline_Pos p;
    for (double* d : {&p.bulge, &p.start_width, &p.end_width})
      GX_TRY(gx_entity_io::read_finite(io, *d));
    GX_TRY(gx_entity_io::read_position(io, p.pos));
    v.push_back(p);
  }
  // Versions up to 472 have neither trailing field, 473 and 474 have the fit type alone, later
  // ones have both. Absent fields become 0.
  uint16_t fit = 0;
  if (version > 472)
    GX_TRY(io.read(fit));
  double elevation = 0.0;
  if (version > 474)
    GX_TRY(gx_entity_io::read_finite(io, elevation));
  closed_ = closed != 0;
  global_width_ = width;
  fittype_ = fit;
  elevation_ = elevation;
  assign(v.data(), n);
  return general().materialize(op, io);
}

bool GX_Polyline::copy_to(GX_Object*& target) {
  GX_Polyline* p = nullptr;
  if (!target) {
    p = new GX_Polyline();
    target = p;
  } else {
    p = dynamic_cast<GX_Polyline*>(target);
    if (!p) return false;
  }
  // Copying onto itself skips the fields; the base part is still passed on.
  if (p != this) {
    p->assign(vertices_.get(), count_);
    p->closed_ = closed_;
    p->fittype_ = fittype_;
    p->global_width_ = global_width_;
    p->elevation_ = elevation_;
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Polyline::get_point(int n, int sub) const {
  if (sub == gx_prop::prop_display_point && n >= 0 && n < segment_set().count())
    return segment_set()[n];
  if (sub == 0 && n >= 0 && uint32_t(n) < count_) return vertices_[n].pos;
  if (n == gx_prop::prop_start && count_ > 0) return vertices_[0].pos;
  if (n == gx_prop::prop_end && count_ > 0) return vertices_[count_ - 1].pos;
  return GX_Geom::get_point(n, sub);
}

double GX_Polyline::get_real(int n, int sub) const {
  if (n >= 0 && uint32_t(n) < count_) {
    if (sub == gx_prop::prop_bulge) return vertices_[n].bulge;
    if (sub == gx_prop::prop_start_width) return vertices_[n].start_width;
    if (sub == gx_prop::prop_end_width) return vertices_[n].end_width;
  }
  const Zy_Pt_Set& s = segment_set();
  switch (n) {
    case gx_prop::prop_global_width: return global_width_;
    case gx_prop::prop_elevation: return elevation_;
    // Measured on the flattened display points, so arcs count as their chords.
    case gx_prop::prop_length: return cal_perimeter(s.points(), s.count());
    case gx_prop::prop_area: return cal_pts_area(s.points(), s.count());
    default:
      return GX_Geom::get_real(n, sub);
  }
}

int32_t GX_Polyline::get_int(int n, int sub) const {
  if (n == gx_prop::prop_vertex_count) return int32_t(count_);
  if (n == gx_prop::prop_display_count) return segment_set().count();
  return GX_Geom::get_int(n, sub);
}

void GX_Polyline::set_real(int32_t n, double value, int32_t sub) {
  if (n != gx_prop::prop_elevation) return GX_Geom::set_real(n, value, sub);
  // An infinite or NaN elevation is ignored without notice.
  if (std::isfinite(value)) elevation_ = value;
}

void GX_Polyline::set_point(int32_t n, const Zy_Pt& value, int32_t) {
  // The index is 64 bits wide so that -1 can mean "no such vertex" beside the full unsigned count.
  int64_t i = -1;
  if (n >= 0 && uint32_t(n) < count_) i = n;
  if (n == gx_prop::prop_start && count_ > 0) i = 0;
  if (n == gx_prop::prop_end && count_ > 0) i = count_ - 1;
  if (i < 0) return;
  // modify_point runs while the vertex still has its old position, and it receives n as passed,
  // which may be prop_start or prop_end rather than the resolved index.
  modify_point(n, value);
  vertices_[i].pos = value;
}

bool GX_Polyline::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                       GX_Mouse_Tool*) {
  // Vertices are tried before the display line, so near a corner the vertex wins. The first one in
  // list order within tol is taken, not the closest.
  for (uint32_t i = 0; i < count_; ++i)
    if ((p - vertices_[i].pos).len() < tol) {
      snapped = vertices_[i].pos;
      code = gx_snap::snap_key_point;
      return true;
    }
  if (segment_set().snap_lines(p, tol, snapped) < 0) return false;
  code = gx_snap::snap_near_polyline;
  return true;
}

void GX_Polyline::build_draw() {
  const uint32_t n = count_;
  // With fewer than two vertices the previous display stays as it was.
  if (n < 2) return;
  // The global width is written into the vertices themselves, so their own widths are lost and do
  // not return when the global width is later set to 0.
  if (global_width_ > 0.0)
    for (uint32_t i = 0; i < n; ++i) vertices_[i].start_width = vertices_[i].end_width = global_width_;

  std::vector<GX_Pline_Pos> w;
  w.reserve(size_t(n) + 1);
  for (uint32_t i = 0; i < n; ++i) {
    const GX_Pline_Pos& v = vertices_[i];
    const bool last = i == n - 1;
    // A straight closing segment needs more than two vertices, as with two it would only retrace
    // the first. A closed square gives 4 + 1 = 5 records. Two vertices with bulge 1 still close
    // through the arc branch below: 40 + 40 records make a circle.
    if (straight(v.bulge)) {
      w.push_back(v);
      if (n > 2 && closed_ && last) w.push_back(vertices_[0]);
    } else if (!last) {
      arc_records(v, vertices_[i + 1], w);
    } else if (closed_) {
      arc_records(v, vertices_[0], w);
    } else {
      // On an open polyline the last vertex has no successor, so its bulge has no effect.
      w.push_back(v);
    }
  }

  std::vector<std::vector<Zy_Pt>> outlines;
  if (is_have_width()) {
    outlines = segment_outlines(w);
    join_outlines(outlines);
  }
  std::vector<Zy_Pt> centre(w.size());
  for (size_t i = 0; i < w.size(); ++i) centre[i] = w[i].pos;
  segment_set().init(centre.data(), int(centre.size()));
  rect().init_by_pts(centre.data(), int(centre.size()));

  const COLORREF own = complement_if(
      COLORREF(general().color()),
      COLORREF(gx_context::settings().get_long_val(gx_setting::long_background_colour)));
  // Packs the outlines into one node as a list of sizes and one run of points: two quads give
  // sizes 5, 5 and ten points.
  auto outline_node = [&](bool filled) {
    auto node = std::make_unique<GX_Draw_Lines_Sets>(own, this);
    std::vector<int> counts;
    std::vector<Zy_Pt> all;
    for (const auto& o : outlines) {
      counts.push_back(int(o.size()));
      all.insert(all.end(), o.begin(), o.end());
    }
    node->init(int(counts.size()), counts.data(), all.data(), filled);
    return node;
  };

  // These fit types show two parallel lines, half the global width to either side, joined by a
  // short line at each end. Type 3 adds the centre line in front of them.
  if (fittype_ == 2 || fittype_ == 3) {
    auto group = std::make_unique<GX_Draw_Nodes>();
    const Zy_Pt_Set& s = segment_set();
    if (fittype_ == 3) group->node_list().add(new GX_Draw_Lines_Set(s.points(), s.count(), kBlue, this));
    const std::vector<Zy_Pt> plus = offset_line(s, global_width_ * 0.5);
    const std::vector<Zy_Pt> minus = offset_line(s, -global_width_ * 0.5);
    group->node_list().add(new GX_Draw_Lines_Set(plus.data(), int(plus.size()), kWhite, this));
    group->node_list().add(new GX_Draw_Lines_Set(minus.data(), int(minus.size()), kWhite, this));
    if (!plus.empty() && !minus.empty()) {
      const Zy_Pt head[2] = {plus.front(), minus.front()};
      const Zy_Pt tail[2] = {plus.back(), minus.back()};
      group->node_list().add(new GX_Draw_Lines_Set(head, 2, kWhite, this));
      group->node_list().add(new GX_Draw_Lines_Set(tail, 2, kWhite, this));
    }
    group->owner(this);
    draw_node(std::move(group));
  } else if (global_width_ > 0.0) {
    // The centre line must be the group's first child, because draw strokes the first child with
    // the full-width pen and the following ones with a thin pen.
    build_draw_node_with_ltype(segment_set(), true);
    if (auto* old = dynamic_cast<GX_Draw_Lines_Sets*>(draw_node())) {
      // A copy of the line-type node becomes the group's first child.
      auto group = std::make_unique<GX_Draw_Nodes>();
      auto* lt = new GX_Draw_Lines_Sets(own, this);
      // The points are copied because the entity's current node is replaced when the group is
      // installed below.
      static_cast<Zy_Pt_Sets&>(*lt) = *old;
      lt->color(old->color());
      group->node_list().add(lt);
      group->node_list().add(outline_node(false).release());
      group->owner(this);
      draw_node(std::move(group));
    }
  } else if (!outlines.empty()) {
    draw_node(outline_node(true));
  } else {
    build_draw_node_with_ltype(segment_set(), true);
  }
}

void GX_Polyline::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  for (uint32_t i = 0; i < count_; ++i) api_gx_draw_point(dc, vertices_[i].pos * view, 0, 3, 0);
}

void GX_Polyline::draw(HDC hdc, Zy_Qdc& qdc, Zy_Tran& view) {
  HDC dc = hdc ? hdc : qdc.GetDC();
  if (!dc) return;
  const double s = std::isfinite(view.scaling()) ? view.scaling() : 1.0;
  const COLORREF bg = qdc.bg_color();
  const bool selected = is_selected();

  // Narrower than 4 pixels: the bare centre line with the pen in place.
  if (global_width_ > 0.0 && s * global_width_ < 4.0) {
    paint_points(hdc, qdc, view);
    return;
  }
  GX_Draw_Node* node = draw_node();
  if (node && node->draw_node_id() == GX_Draw_Node::kNodes) {
    // Double lines already carry their width in their geometry, so their first child gets a
    // one-pixel pen too.
    const double w = (fittype_ == 2 || fittype_ == 3) ? 1.0 : s * global_width_;
    bool first = true;
    for (GX_Draw_Node* child = static_cast<GX_Draw_Nodes*>(node)->node_list().head(); child;
         child = child->next()) {
      HPEN pen = nullptr;
      if (first) {
        COLORREF c = child->color() & 0xFFFFFF;
        if (selected && w <= 1.0) c = kBlue;
        pen = geometric_pen(w, complement_if(c, bg));
        first = false;
      } else {
        COLORREF c = child->color() & 0xFFFFFF;
        if (c == (bg & 0xFFFFFF)) {
          c = ~c & 0xFFFFFF;
          // The inverted colour is stored in the child and so outlasts this call, even if the
          // selection colour is used for the pen.
          child->color(c);
        }
        pen = CreatePen(PS_SOLID, 0, complement_if(selected ? kBlue : c, bg));
      }
      HGDIOBJ old = SelectObject(dc, pen);
      child->draw(dc, view, nullptr);
      // The old pen goes back first, since GDI does not delete a pen that is still selected into a
      // context.
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    return;
  }

  COLORREF c = selected ? kGreen : COLORREF(general().color());
  c = complement_if(c, bg);
  double w = std::max(1.0, s * global_width_);
  if (global_width_ == 0.0) {
    // The entity's own display width comes first; the layer's is used when that is not positive
    // and the width is set by layer.
    int32_t dw = general().display_width();
    GX_Layer* layer = general().layer();
    if (dw <= 0 && layer && general().linewidth_by_layer()) dw = layer->width();
    if (dw > 0) {
      const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
      // At 96 dpi the divisions truncate: 50 gives 4800 / 254 = 18, then 18 / 5 = 3 pixels. Other
      // devices round: 50 at 600 dpi is 11.8, so 12. The 64-bit product cannot overflow.
      w = dpi == 96 ? double(int64_t(dw) * 96 / 254 / 5) : std::floor(double(dw) * dpi / 2540 + 0.5);
      w = std::max(w, 1.0);
    }
  }
  // A view's frame strokes a plain polyline through its surface like any line: a pen made,
  // selected and deleted for each would cost more than its pixels.
  if (!hdc && w <= 1.0 && !fill() && !draw_node() && !qdc.line_style_dashed()) {
    // The surface's colour is shared with whatever is drawn next, so it is put back afterwards.
    const COLORREF keep = qdc.cur_color();
    qdc.SetColor(c, false);
    paint_points(nullptr, qdc, view);
    qdc.SetColor(keep, false);
    return;
  }
  // Winding fill keeps areas filled where an outline overlaps itself; alternate fill could leave
  // holes there.
  const int old_mode = SetPolyFillMode(dc, WINDING);
  HPEN pen = geometric_pen(w, c);
  HGDIOBJ old = SelectObject(dc, pen);
  // Receives dc rather than hdc, so the base draws on the context into which the pen was just
  // selected.
  GX_Geom::draw(dc, qdc, view);
  SelectObject(dc, old);
  DeleteObject(pen);
  SetPolyFillMode(dc, old_mode);
}

void GX_Polyline::translate(const Zy_Tran& t, int16_t mode) {
  // The base class does not know the vertex array, so the vertices are mapped here before it
  // handles its own part.
  for (uint32_t i = 0; i < count_; ++i) vertices_[i].pos *= t;
  GX_Geom::translate(t, mode);
}
