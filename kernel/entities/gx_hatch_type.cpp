/*
 * Turns the definition lines of a hatch pattern into dashes and dots clipped to boundary loops,
 * and paints the result. A fill first flattens the loops and reads each line into a family of
 * parallels, checking its cost against g_hatch_limits before any geometry exists. It then cuts
 * each parallel with the loop edges, sorts the crossings, pairs them even-odd into inside spans
 * and lays the dashes over each span. The resulting point sets wait in a local list and reach the
 * caller's list only when the whole fill succeeds. Drawing works from the stored sets alone, so a
 * changed pattern, scale or loop shows after the next fill.
 */
#include "kernel/entities/gx_hatch_type.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/gx_pixel.h"
#include "kernel/core/gx_system_setting.h"
#include "platform/numfmt.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

// max_lines bounds the sum over all families of a fill. max_pieces serves three times: for the
// estimate per family, for the size of the edge index and for the running count of pieces.
GX_Hatch_Limits g_hatch_limits;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The z part of the cross product: zero for parallel vectors, which the crossing test below uses
// to reject edges.
double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// The numbers of a definition line; empty fields are skipped, text that is no number is 0.
std::vector<double> parse_fields(const std::string& line) {
  // Skipping an empty field moves the later ones forward: "45,,2" gives {45, 2}, so the 2 is read
  // as origin x and not as origin y. A blank line gives an empty result, and the fill passes over
  // it.
  std::vector<double> out;
  size_t i = 0;
  while (i <= line.size()) {
    size_t comma = line.find(',', i);
    if (comma == std::string::npos) comma = line.size();
    std::string_view f(line.data() + i, comma - i);
    while (!f.empty() && (f.front() == ' ' || f.front() == '\t')) f.remove_prefix(1);
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t' || f.back() == '\r')) f.remove_suffix(1);
    if (!f.empty()) {
      double v = 0.0;
      if (zy::parse_double(f, &v) == 0 || !std::isfinite(v)) v = 0.0;
      out.push_back(v);
    }
    i = comma + 1;
  }
  return out;
}

// One boundary flattened for crossing tests.
struct Flat_Loop {
  // A closed loop gets its last edge by wrapping from the last point to the first; an open one has
  // one edge fewer than it has points.
  std::vector<Zy_Pt> pts;
  bool closed = true;
  double minx = 0, miny = 0, maxx = 0, maxy = 0;
};

// One family of parallel lines.
struct Family {
  // u and n are unit vectors, n being u turned 90 degrees counter-clockwise. For a point p, (p -
  // base) % n / spacing is its line number j as a real, which is how corners and edges are matched
  // to lines. The initial j0 > j1 is an empty range.
  Zy_Vec u, n;         // along and across the lines
  Zy_Pt base;          // lattice origin
  Zy_Vec step;         // lattice step (scaled)
  double spacing = 0;  // step across the lines (signed)
  std::vector<double> dashes;  // scaled, in ring order
  double period = 0;           // scaled pattern length; 0 for a continuous line
  long long j0 = 0, j1 = -1;
};

// loop indexes the flattened list, not the caller's list, from which unusable loops were left out;
// edge is the index of the edge's start point.
struct Edge_Ref {
  int loop;
  int edge;
};

// t is the fraction 0..1 along the tested segment, not a length; the fill turns it into a position
// before placing dashes.
struct Crossing {
  double t;
  Zy_Pt p;
};

// Strict comparisons, so boxes that merely touch are not apart and go on to the exact test.
bool boxes_apart(const Zy_Pt& p, const Zy_Pt& q, const Zy_Pt& a, const Zy_Pt& e) {
  return std::min(p.x, q.x) > std::max(a.x, e.x) || std::min(p.y, q.y) > std::max(a.y, e.y) ||
         std::max(p.x, q.x) < std::min(a.x, e.x) || std::max(p.y, q.y) < std::min(a.y, e.y);
}

// The tolerance matters for horizontal and vertical segments, whose box has no thickness: rounding
// alone could put a point of the segment outside it.
bool outside_box(const Zy_Pt& q, const Zy_Pt& a, const Zy_Pt& b) {
  return q.x < std::min(a.x, b.x) - resmch || q.x > std::max(a.x, b.x) + resmch ||
         q.y < std::min(a.y, b.y) - resmch || q.y > std::max(a.y, b.y) + resmch;
}

// Whether a second crossing at loop vertex v counts again: only where the line touches the
// boundary there (both neighbours on one side) rather than passing through it.
bool vertex_counts_twice(const Flat_Loop& L, int v, const Zy_Pt& a, const Zy_Pt& e) {
  // Replaces the vertex by the chord from its previous to its next neighbour and asks whether
  // segment a-e crosses that chord. On the line y = 0 with vertex (1,0), neighbours (0,1) and
  // (2,1) lie on one side, so the point counts twice and inside/outside stays as it was. With
  // (0,1) and (2,-1) the chord is crossed and the point counts once.
  const int m = int(L.pts.size());
  const Zy_Pt& P = L.pts[size_t((v - 1 + m) % m)];
  const Zy_Pt& N = L.pts[size_t((v + 1) % m)];
  if (same_point(P, a, resabs) || same_point(P, e, resabs) || same_point(N, a, resabs) ||
      same_point(N, e, resabs))
    return false;
  if (boxes_apart(P, N, a, e)) return true;
  const bool pn_vert = std::fabs(N.x - P.x) <= resabs, pn_hor = std::fabs(N.y - P.y) <= resabs;
  const bool ae_vert = std::fabs(e.x - a.x) <= resabs, ae_hor = std::fabs(e.y - a.y) <= resabs;
  // The boxes are known to overlap here, and an upright and a level segment with overlapping boxes
  // must meet, so no intersection has to be computed.
  if ((pn_vert && ae_hor) || (pn_hor && ae_vert)) return false;
  Zy_Vec d1 = N - P, d2 = e - a;
  d1.normalise();
  d2.normalise();
  Zy_Pt q;
  // The intersection is that of the unbounded lines, so the point found must still lie within both
  // the chord and the segment.
  if (!api_gx_lines_intersection(P, d1, a, d2, q)) return true;
  return outside_box(q, P, N) || outside_box(q, a, e);
}

// The crossings of segment a-e with one loop, by the vertex rules; only the edges listed in
// idx[0..n) (in ring order) when idx is given, else every edge.
void loop_crossings(const Flat_Loop& L, const Zy_Pt& a, const Zy_Pt& e, std::vector<Crossing>& out,
                    const int* idx = nullptr, int n = 0) {
  // Solves a + t(e - a) = p + w(q - p) for each edge. The crossings are appended in edge order,
  // not along the line, so the caller has to sort them.
  const int m = int(L.pts.size());
  const int edges = idx ? n : (L.closed ? m : m - 1);
  const double dx = e.x - a.x, dy = e.y - a.y;
  const size_t first = out.size();
  std::vector<int> at_vertex;  // vertex of each accepted crossing of this loop, -1 if none
  for (int k_ = 0; k_ < edges; ++k_) {
    const int i = idx ? idx[k_] : k_;
    const Zy_Pt& p = L.pts[size_t(i)];
    const Zy_Pt& q = L.pts[size_t((i + 1) % m)];
    const double rx = q.x - p.x, ry = q.y - p.y;
    const double den = cross(dx, dy, rx, ry);
    // An edge parallel to the line, or of zero length, adds nothing; where it lies on the line,
    // its neighbouring edges supply the crossings at its ends.
    if (den == 0.0) continue;
    const double t = cross(p.x - a.x, p.y - a.y, rx, ry) / den;
    const double w = cross(p.x - a.x, p.y - a.y, dx, dy) / den;
    const double elen = std::hypot(rx, ry);
    // Turns the distance resabs into a fraction of this edge, so the tolerance at the vertices is
    // the same length for short and long edges.
    const double wtol = elen > 0.0 ? resabs / elen : 0.0;
    if (t < 0.0 || t > 1.0 || w < -wtol || w > 1.0 + wtol) continue;
    int vertex = -1;
    Zy_Pt x(p.x + w * rx, p.y + w * ry, 0.0);
    // A crossing near an end takes the vertex's own coordinates. Both edges that meet there then
    // report the same point, and the duplicate test can recognise it.
    if (w <= wtol) {
      vertex = i;
      x = p;
    } else if (w >= 1.0 - wtol) {
      vertex = (i + 1) % m;
      x = q;
    }
    // The search starts at first, so just this loop's crossings are compared. Two loops touching
    // at one point each keep their crossing, and the pairing stays right.
    bool dup = false;
    for (size_t k = first; k < out.size(); ++k)
      if (same_point(out[k].p, x, resabs)) {
        dup = true;
        break;
      }
    if (dup) {
      if (vertex < 0) {
        // A repeated crossing that is no vertex of this loop.
        for (size_t k = 0; k < at_vertex.size(); ++k)
          if (at_vertex[k] >= 0 && same_point(L.pts[size_t(at_vertex[k])], x, resabs)) vertex = at_vertex[k];
        if (vertex < 0) continue;
      }
      if (!vertex_counts_twice(L, vertex, a, e)) continue;
    }
    out.push_back({t, x});
    at_vertex.push_back(vertex);
  }
}

// Appends the pattern pieces between along-line positions s0 and s1 of a line through
// origin o with direction u to counts/points; the pattern starts at o (and repeats every
// period). Returns the pieces made.
long long dash_span(const Family& f, const Zy_Pt& o, double s0, double s1, std::vector<int>& counts,
                    std::vector<Zy_Pt>& pts) {
  // Positions are lengths from o along u and may be negative. A period of 0 means a continuous
  // line, which gives one piece for the whole span.
  auto at = [&](double s) { return Zy_Pt(o.x + f.u.x * s, o.y + f.u.y * s, 0.0); };
  if (f.period <= 0.0) {
    counts.push_back(2);
    pts.push_back(at(s0));
    pts.push_back(at(s1));
    return 1;
  }
  long long made = 0;
  // Starts at the beginning of the period that holds s0, rounding down for negative positions too,
  // so the dashes keep their phase from o wherever the span begins. With dashes {3, -1} and the
  // span 5..10, pos starts at 4 and the pieces are 5..7 and 8..10.
  double pos = std::floor(s0 / f.period) * f.period;
  while (pos <= s1) {
    for (double d : f.dashes) {
      if (pos > s1) break;
      const double len = std::fabs(d);
      if (d > 0.0) {
        // Cuts the dash to the span; one that just touches an end of the span has no length left
        // and is dropped.
        const double lo = std::max(pos, s0), hi = std::min(pos + len, s1);
        if (hi > lo || (hi == lo && len == 0.0)) {
          counts.push_back(2);
          pts.push_back(at(lo));
          pts.push_back(at(hi));
          ++made;
        }
      } else if (d == 0.0 && pos >= s0) {
        // A dot is a set of one point, which gx_draw_ptsets paints as a pixel instead of a
        // polyline.
        counts.push_back(1);
        pts.push_back(at(pos));
        ++made;
      }
      pos += len;
    }
  }
  return made;
}

}  // namespace

GX_Hatch_Type::GX_Hatch_Type() = default;

GX_Hatch_Type::~GX_Hatch_Type() { clear(); }

// The list stores untyped pointers, so the cast is needed for the destructor to run. Payloads must
// be deleted before the list is emptied, as emptying alone leaves them alive; the end of the fill
// relies on that.
void GX_Hatch_Type::delete_loops(Zy_Void_List& loops) {
  for (Zy_Void_Node* n = loops.head(); n; n = n->next()) delete static_cast<Zy_Loop*>(n->data());
  loops.emptyYourself();
}

void GX_Hatch_Type::delete_ptsets(Zy_Void_List& sets) {
  for (Zy_Void_Node* n = sets.head(); n; n = n->next()) delete static_cast<Zy_Pt_Sets*>(n->data());
  sets.emptyYourself();
}

void GX_Hatch_Type::clear() {
  delete_loops(loops_);
  delete_ptsets(ptsets_);
}

// capped_ is not copied either, since it reports the target's own last fill.
bool GX_Hatch_Type::copy_to(GX_Hatch_Type* target) const {
  if (!target) return false;
  if (target == this) return true;
  target->pattern_type_ = pattern_type_;
  target->name_ = name_;
  target->desc_ = desc_;
  target->data_ = data_;
  target->scale_ = scale_;
  target->dwg_angle_ = dwg_angle_;
  target->dwg_scale_ = dwg_scale_;
  target->angle_ = angle_;
  target->lines_ = lines_;
  return true;
}

// The fill appends, so calling this again without delete_ptsets() would hold the lines twice.
// clear() would also take the loops away.
bool GX_Hatch_Type::build_draw() { return render_loops_to_ptsets_list(loops_, ptsets_, 0, nullptr); }

// Transforms the finished sets in place instead of filling again; scale_ and angle_ stay as they
// are. The loop rects are rebuilt because get_loops_max_rect takes an existing rect as it is.
bool GX_Hatch_Type::translate(const Zy_Tran& t, int16_t) {
  for (Zy_Void_Node* n = loops_.head(); n; n = n->next()) {
    auto* l = static_cast<Zy_Loop*>(n->data());
    l->translate(t);
    l->build_rect();
  }
  for (Zy_Void_Node* n = ptsets_.head(); n; n = n->next()) static_cast<Zy_Pt_Sets*>(n->data())->translate(t);
  return true;
}

// Dots take their colour from c while polylines use the selected pen, so a caller has to pass the
// pen's colour for both to match.
void gx_draw_ptsets(HDC dc, const Zy_Void_List& sets, const Zy_Tran& view, COLORREF c) {
  if (!dc) return;
  for (Zy_Void_Node* n = sets.head(); n; n = n->next()) {
    const auto* s = static_cast<const Zy_Pt_Sets*>(n->data());
    for (int k = 0; k < s->set_count(); ++k) {
      const Zy_Pt* p = s->set_points(k);
      const int cnt = s->count(k);
      if (cnt == 1) {
        const POINT px = gx_pixel::map(*p, view);
        SetPixel(dc, px.x, px.y, c);
      } else if (cnt > 1) {
        gx_pixel::polyline(dc, p, cnt, view);
      }
    }
  }
}

void GX_Hatch_Type::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, GX_Drawable* owner) {
  if (loops_.is_empty()) return;
  HDC target = dc ? dc : qdc.GetDC();
  if (!target) return;
  const GX_System_Setting& s = gx_context::settings();
  COLORREF colour = owner ? COLORREF(owner->general().color()) & 0xFFFFFF : 0;
  const COLORREF back = COLORREF(s.get_long_val(gx_setting::long_background_colour)) & 0xFFFFFF;
  // A hatch in exactly the background colour could not be seen, so it is drawn in the complement:
  // white on white, 0xFFFFFF, becomes 0.
  if (colour == back) colour = ~colour & 0xFFFFFF;
  int style = PS_SOLID;
  if (owner && owner->is_selected()) {
    colour = COLORREF(s.get_long_val(gx_setting::long_selection_colour)) & 0xFFFFFF;
    style = PS_DOT;
  }
  // Has to stay in scope until the sets are painted, as the polylines use this pen.
  GX_Paint_Scope pen(target, CreatePen(style, 1, colour), nullptr);
  gx_draw_ptsets(target, ptsets_, view, colour);
}

bool GX_Hatch_Type::get_loops_max_rect(Zy_Rect& out, const Zy_Void_List& loops) {
  bool any = false;
  for (Zy_Void_Node* n = loops.head(); n; n = n->next()) {
    auto* l = static_cast<Zy_Loop*>(n->data());
    // Builds a rect where there is none yet; a loop that cannot give one is passed over.
    if (!l || (!l->rect() && !l->build_rect())) continue;
    const Zy_Rect& r = *l->rect();
    if (!any) {
      out = r;
      any = true;
      continue;
    }
    if (same_point(r.lt(), Zy_Pt(), resabs) && same_point(r.rb(), Zy_Pt(), resabs)) continue;
    // Two opposite corners of each rect are enough: the box around these four points is the union
    // of both.
    const Zy_Pt c[4] = {out.lt(), out.rb(), r.lt(), r.rb()};
    out.init_by_pts(c, 4);
  }
  return any;
}

bool GX_Hatch_Type::render_loops_to_ptsets_list(const Zy_Void_List& loops, Zy_Void_List& out,
                                                int type, int* max_gap) {
  // Reset first, so that the flag describes this fill even when it returns early. max_gap keeps -1
  // on each failing return.
  capped_ = false;
  if (max_gap) *max_gap = -1;
  if (loops.is_empty()) return false;
  std::vector<Flat_Loop> flat;
  for (Zy_Void_Node* n = loops.head(); n; n = n->next()) {
    auto* l = static_cast<Zy_Loop*>(n->data());
    if (!l) continue;
    // Rebuilt even if present, because the loop's points may have changed since the last fill.
    l->build_rect();
    Flat_Loop f;
    f.pts = l->points();
    f.closed = l->closed();
    if (f.pts.size() < 2 || !l->rect()) continue;
    f.minx = l->rect()->lt().x;
    f.maxx = l->rect()->rb().x;
    // Min and max, since lt may hold either the smaller or the larger y.
    f.miny = std::min(l->rect()->lt().y, l->rect()->rb().y);
    f.maxy = std::max(l->rect()->lt().y, l->rect()->rb().y);
    flat.push_back(std::move(f));
  }
  Zy_Rect ext;
  if (flat.empty() || !get_loops_max_rect(ext, loops)) return false;
  const double s = scale_;
  // Written as !(s > 0.0) so that NaN is refused along with zero and negative scales.
  if (!(s > 0.0) || !std::isfinite(s) || !std::isfinite(angle_)) return false;
  const double minx = ext.lt().x, maxx = ext.rb().x;
  const double miny = std::min(ext.lt().y, ext.rb().y), maxy = std::max(ext.lt().y, ext.rb().y);
  const Zy_Pt corners[4] = {Zy_Pt(minx, miny, 0), Zy_Pt(minx, maxy, 0), Zy_Pt(maxx, maxy, 0),
                            Zy_Pt(maxx, miny, 0)};
  // No line can run farther than this inside the extents, so it bounds the pieces per line below.
  const double diag = std::hypot(maxx - minx, maxy - miny);
  if (!std::isfinite(diag)) return false;

  // Families, with their line counts checked against the limit before any line is made.
  std::vector<Family> fams;
  double gap = -1.0;
  double total_lines = 0.0;
  const double phi = angle_;
  for (const std::string& line : lines_) {
    const std::vector<double> v = parse_fields(line);
    if (v.empty()) continue;
    auto field = [&](size_t i) { return i < v.size() ? v[i] : 0.0; };
    // Definition angles are in degrees and the pattern's own angle_ in radians: 45 with angle_ =
    // pi/2 gives 135.
    double a = v[0] + phi * 180.0 / kPi;
    if (!std::isfinite(a)) continue;
    // Any angle, negative ones included, comes into [0, 360) and then [0, 180).
    a = std::fmod(a, 360.0);
    if (a < 0.0) a += 360.0;
    if (a >= 360.0) a = 0.0;
    bool reversed = false;
    // A line has no front or back, so 225 degrees becomes 45 with reversed set. The small margin
    // catches angles a rounding error below 180; the result is then snapped to 0.
    if (a >= 180.0 - 1e-9) {
      a -= 180.0;
      reversed = true;
    }
    if (std::fabs(a) < 1e-9) a = 0.0;
    if (std::fabs(a - 90.0) < 1e-9) a = 90.0;
    Family f;
    const double th = a * kPi / 180.0;
    // Exact zeros for level and upright lines make edges along them exactly parallel, so the den
    // == 0 test in loop_crossings catches them.
    const double c = a == 90.0 ? 0.0 : std::cos(th), sn = a == 0.0 ? 0.0 : std::sin(th);
    f.u = Zy_Vec(c, sn, 0);
    f.n = Zy_Vec(-sn, c, 0);
    const double x0 = field(1), y0 = field(2);
    // The origin is turned by the pattern's angle alone, whereas the offset below is turned by the
    // full line angle.
    const Zy_Pt o(x0 * std::cos(phi) - y0 * std::sin(phi), x0 * std::sin(phi) + y0 * std::cos(phi), 0);
    // The pattern is anchored at the lower left corner of the loops' extents, so it moves along
    // with them. With scale 2, origin (1,0), no angle and extents starting at (10,20), base is
    // (12,20).
    f.base = Zy_Pt(minx + s * o.x, miny + s * o.y, 0);
    const double dx = field(3), dy = field(4);
    f.step = Zy_Vec(s * (dx * c - dy * sn), s * (dx * sn + dy * c), 0);
    // The part of step along n; the offset along the line drops out. A folded angle needs no sign
    // change here, since j runs both ways and the lattice is the same.
    f.spacing = s * dy;
    for (size_t i = 5; i < v.size(); ++i) f.dashes.push_back(v[i] * s);
    // Folding turned u round, so the dashes are met in the opposite order: {3, -1} read backwards
    // from the lattice point is {-1, 3} read forwards.
    if (reversed) std::reverse(f.dashes.begin(), f.dashes.end());
    double plen = 0.0;
    for (double d : f.dashes) plen += std::fabs(d);
    f.period = plen;
    // dy still needs the scale, while the dashes already have it. This comes before the checks
    // below, so a family that draws nothing still counts towards max_gap.
    gap = std::max(gap, std::fabs(dy) * s);
    for (double d : f.dashes)
      if (d < 0.0) gap = std::max(gap, -d);
    // No spacing across the lines, or dashes that add up to nothing: no family.
    if (!(std::fabs(f.spacing) > 0.0) || !std::isfinite(f.spacing) || !std::isfinite(plen) ||
        (!f.dashes.empty() && !(plen > 0.0)) || !std::isfinite(f.base.x) || !std::isfinite(f.base.y))
      continue;
    double cmin = 1e300, cmax = -1e300;
    for (const Zy_Pt& k : corners) {
      const double cc = (k - f.base) % f.n;
      cmin = std::min(cmin, cc);
      cmax = std::max(cmax, cc);
    }
    double a0 = cmin / f.spacing, a1 = cmax / f.spacing;
    if (a0 > a1) std::swap(a0, a1);
    const double lines_here = std::floor(a1) - std::ceil(a0) + 1.0;
    // A tiny spacing can overflow the division; that is treated as too many lines.
    if (!std::isfinite(lines_here)) {
      capped_ = true;
      return false;
    }
    // The extents fall between two neighbouring lines: 0.2..0.8 gives 0 - 1 + 1 = 0.
    if (lines_here <= 0.0) continue;
    total_lines += lines_here;
    if (total_lines > double(g_hatch_limits.max_lines)) {
      capped_ = true;
      return false;
    }
    // An upper estimate: whole periods along the diagonal plus two for the cut ends, times the
    // dashes, with gaps counted too. Ten lines, diagonal 100 and period 4 with two dashes give 10
    // * 27 * 2 = 540.
    if (f.period > 0.0 &&
        lines_here * (diag / f.period + 2.0) * double(f.dashes.size()) > double(g_hatch_limits.max_pieces)) {
      capped_ = true;
      return false;
    }
    f.j0 = static_cast<long long>(std::ceil(a0));
    f.j1 = static_cast<long long>(std::floor(a1));
    fams.push_back(std::move(f));
  }
  // Clamped before the cast, as a double beyond the int range must not be converted. A gap of 2.9
  // is reported as 2.
  if (max_gap) *max_gap = gap < 0.0 ? -1 : int(std::min(gap, 2147483647.0));

  // Collects the sets apart from out, so that a refusal halfway can discard them and leave out
  // untouched.
  Zy_Void_List made;
  long long pieces = 0;
  std::vector<Crossing> xs;
  std::vector<int> counts;
  std::vector<Zy_Pt> pts;
  std::vector<int> scratch_idx;
  for (const Family& f : fams) {
    // Each edge is filed under the lines of the family that can meet it, so a line tests only
    // those; when that index would grow too large every loop's edges are scanned instead.
    std::vector<std::vector<Edge_Ref>> buckets;
    {
      // Estimates the index size before anything is allocated; the 3 leaves room for the tolerance
      // at both ends of an edge.
      double entries = 0.0;
      for (const Flat_Loop& L : flat) {
        const int m = int(L.pts.size()), ne = L.closed ? m : m - 1;
        for (int i = 0; i < ne; ++i) {
          const double c1 = (L.pts[size_t(i)] - f.base) % f.n / f.spacing;
          const double c2 = (L.pts[size_t((i + 1) % m)] - f.base) % f.n / f.spacing;
          entries += std::floor(std::max(c1, c2)) - std::ceil(std::min(c1, c2)) + 3.0;
        }
      }
      if (entries <= double(g_hatch_limits.max_pieces)) {
        // At least one line exists here, so an empty buckets reliably means that no index was
        // built.
        buckets.resize(size_t(f.j1 - f.j0 + 1));
        // The distance resabs in units of lines. Without it, rounding could keep an edge that ends
        // on a line out of that line's bucket, and the crossing would be lost.
        const double tol = resabs / std::fabs(f.spacing);
        for (size_t li = 0; li < flat.size(); ++li) {
          const Flat_Loop& L = flat[li];
          const int m = int(L.pts.size()), ne = L.closed ? m : m - 1;
          for (int i = 0; i < ne; ++i) {
            const double c1 = (L.pts[size_t(i)] - f.base) % f.n / f.spacing;
            const double c2 = (L.pts[size_t((i + 1) % m)] - f.base) % f.n / f.spacing;
            const long long lo = std::max<long long>(
                f.j0, static_cast<long long>(std::ceil(std::min(c1, c2) - tol)));
            const long long hi = std::min<long long>(
                f.j1, static_cast<long long>(std::floor(std::max(c1, c2) + tol)));
            // Filled loop by loop and edge by edge, so each bucket holds a loop's edges as one run
            // in ring order; the grouping below depends on it.
            for (long long j = lo; j <= hi; ++j) buckets[size_t(j - f.j0)].push_back({int(li), i});
          }
        }
      }
    }
    for (long long j = f.j0; j <= f.j1; ++j) {
      // The lattice point of line j: the dash pattern starts here, and the positions below are
      // measured from here.
      const Zy_Pt o = f.base + f.step * double(j);
      double tmin = 1e300, tmax = -1e300;
      for (const Zy_Pt& k : corners) {
        const double t = (k - o) % f.u;
        tmin = std::min(tmin, t);
        tmax = std::max(tmax, t);
      }
      // Puts a and e clearly beyond the extents. The line then starts outside all loops, which the
      // even-odd pairing takes for granted.
      const double margin = 1.0 + diag * 1e-6;
      const double ta = tmin - margin, te = tmax + margin;
      const Zy_Pt a(o.x + f.u.x * ta, o.y + f.u.y * ta, 0), e(o.x + f.u.x * te, o.y + f.u.y * te, 0);
      xs.clear();
      if (!buckets.empty()) {
        const std::vector<Edge_Ref>& cand = buckets[size_t(j - f.j0)];
        for (size_t k = 0; k < cand.size();) {
          size_t end = k;
          scratch_idx.clear();
          while (end < cand.size() && cand[end].loop == cand[k].loop) scratch_idx.push_back(cand[end++].edge);
          // One call per loop, because repeated points are judged within a single loop.
          loop_crossings(flat[size_t(cand[k].loop)], a, e, xs, scratch_idx.data(), int(scratch_idx.size()));
          k = end;
        }
      } else {
        for (const Flat_Loop& L : flat) {
          // Skip loops the line passes by.
          const double c1 = (Zy_Pt(L.minx, L.miny, 0) - o) % f.n, c2 = (Zy_Pt(L.minx, L.maxy, 0) - o) % f.n;
          const double c3 = (Zy_Pt(L.maxx, L.maxy, 0) - o) % f.n, c4 = (Zy_Pt(L.maxx, L.miny, 0) - o) % f.n;
          // Signed distances of the box corners from the line; if all lie on one side, the loop
          // cannot be met.
          const double lo = std::min({c1, c2, c3, c4}), hi = std::max({c1, c2, c3, c4});
          if (lo > resabs || hi < -resabs) continue;
          loop_crossings(L, a, e, xs);
        }
      }
      if (xs.size() < 2) continue;
      // Mixes the crossings of all loops in order along the line, which is what leaves holes open:
      // an outer loop at 0 and 10 with an inner one at 3 and 6 gives the spans 0..3 and 6..10.
      std::stable_sort(xs.begin(), xs.end(), [](const Crossing& p, const Crossing& q) { return p.t < q.t; });
      // Five crossings lose the middle one, so that the other four form two pairs. Type 1 then
      // keeps the first and last pair, so six crossings leave 0-1 and 4-5; type 2 keeps just the
      // first and last crossing, which fills across holes.
      if (xs.size() == 5) xs.erase(xs.begin() + 2);
      if (type == 1 && xs.size() > 4)
        xs.erase(xs.begin() + 2, xs.end() - 2);
      else if (type == 2 && xs.size() > 2)
        xs.erase(xs.begin() + 1, xs.end() - 1);
      const double len = te - ta;
      // Steps by pairs; a crossing left without a partner starts no span.
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        // From fraction to position relative to o: with ta = -11 and te = 21, t = 0.5 gives 5.
        const double s0 = ta + xs[k].t * len, s1 = ta + xs[k + 1].t * len;
        if (s1 < s0) continue;
        counts.clear();
        pts.clear();
        pieces += dash_span(f, o, s0, s1, counts, pts);
        // The estimate looked at one family at a time; this running count covers the sum over all
        // of them.
        if (pieces > g_hatch_limits.max_pieces) {
          delete_ptsets(made);
          capped_ = true;
          return false;
        }
        // The span lies wholly in a gap of the pattern.
        if (counts.empty()) continue;
        auto* set = new Zy_Pt_Sets();
        set->init(int(counts.size()), counts.data(), pts.data());
        made.add(set);
      }
    }
  }
  // Ownership of the sets passes to out; made is then emptied without deleting them.
  for (Zy_Void_Node* n = made.head(); n; n = n->next()) out.add(n->data());
  made.emptyYourself();
  // Also true when no line produced a piece, so success does not mean that out has grown.
  return true;
}
