/*
 * Works out where the pieces of a dimension go and hands them back as plain points, segments and
 * directions. layout() is the way in: it rejects input that is not finite, replaces an unusable
 * arrow size or factor in a copy, and passes that copy to the one function for the kind. Those
 * functions share small helpers that drop a piece when its direction or length vanishes, so a
 * caller has to expect missing pieces. The remaining functions stand apart from layout() and turn
 * a tip or an extension line into the points to draw; GX_Arrow::draw paints with the same
 * arrow_corners. Nothing is kept between calls.
 */
#include "kernel/text/gx_dim_geometry.h"

#include <algorithm>
#include <cmath>

#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_tran.h"

GX_Arrow g_arrow;

GX_Arrow::~GX_Arrow() = default;

void GX_Arrow::draw(HDC dc, Zy_Tran& view, uint8_t, Zy_Pt& tip, Zy_Uvec dir, double& len,
                    double& wide) {
  Zy_Pt c[3];
  if (!dc || !gx_dim_geom::arrow_corners(tip, dir, len, wide, c)) return;
  // The corners go through view only after the triangle is built, so length and width are in the
  // units of the tip and the head scales with the view.
  api_gx_draw_triangle(dc, c[0] * view, c[1] * view, c[2] * view, 1);
}

namespace gx_dim_geom {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// Callers test the result for zero length to recognise a vector without direction.
Zy_Vec unit(const Zy_Vec& v) { return Zy_Uvec(v); }
Zy_Vec rot90(const Zy_Vec& v) { return Zy_Vec(-v.y, v.x, v.z); }
Zy_Vec rot_minus90(const Zy_Vec& v) { return Zy_Vec(v.y, -v.x, v.z); }
Zy_Vec polar(double a) { return Zy_Vec(std::cos(a), std::sin(a), 0.0); }

bool finite(const Zy_Pt& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Parallel or antiparallel within 1e-5 between the unit vectors; zero vectors are neither.
bool along(const Zy_Vec& a, const Zy_Vec& b) {
  Zy_Vec ua = unit(a), ub = unit(b);
  if (ua.len_sq() == 0.0 || ub.len_sq() == 0.0) return false;
  return same_vector(ua, ub, 1e-5) || same_vector(ua, -ub, 1e-5);
}

// Direction angle in [0, 2pi) of a unit vector.
double ang(const Zy_Vec& v) {
  // The clamp matters because rounding can leave a unit vector's x just past 1, where acos gives
  // NaN. The cosine alone cannot tell up from down, so y picks the half: (0, -1) gives 2pi - pi/2,
  // or 270 degrees.
  double a = std::acos(std::clamp(v.x, -1.0, 1.0));
  return v.y >= 0.0 ? a : kTwoPi - a;
}

void add_arrow(Layout& out, const Zy_Pt& tip, const Zy_Vec& dir) {
  Zy_Vec d = unit(dir);
  if (d.len_sq() <= 0.0) return;
  out.arrows.push_back({tip, d});
}

void set_dim_line(Layout& out, const Zy_Pt& a, const Zy_Pt& b) {
  if (same_point(a, b)) return;
  out.has_dim_line = true;
  out.dim_line = {a, b};
}

// One point for every three degrees, so 95 degrees gives 31. The negated test also sends NaN to
// the minimum, and the cap is applied before the cast so that a huge value never reaches int.
int arc_points(double degrees, int minimum) {
  double n = std::trunc(degrees / 3.0);
  if (!(n >= minimum)) return minimum;
  return n > kMaxArcPoints ? kMaxArcPoints : static_cast<int>(n);
}

void make_arc(Layout& out, const Zy_Pt& centre, double r, double a0, double a1, int n) {
  out.arc.assign(static_cast<size_t>(n), Zy_Pt());
  // A failed arc is emptied, otherwise its n default points would be taken for a real one.
  if (!arc_to_ptset(centre, r, a0, a1, n, out.arc.data())) out.arc.clear();
}

// Only the printed value is scaled; out.measurement keeps the raw one. A factor of zero or below
// counts as none.
double shown(const Input& in, double m) { return in.lfac > 0.0 ? m * in.lfac : m; }
// Calling an empty std::function throws, hence the test here and in width_of.
std::string print(const Input& in, double v) { return in.format ? in.format(v) : std::to_string(v); }
double width_of(const Input& in, const std::string& s) {
  double w = in.text_width ? in.text_width(s) : 0.0;
  return std::isfinite(w) ? w : 0.0;
}

// Projects the definition point P onto the lines through A and B to get the two ends d1 and d2,
// and measures between them. With angle 0, A (0,0), B (10,0) and P (10,5) the ends are (0,5) and
// (10,5) and the measurement is 10.
void rotated(const Input& in, Layout& out) {
  const Zy_Pt &A = in.A, &B = in.B, &P = in.P;
  const double th = in.dim_angle;
  Zy_Vec n = polar(th + kPi / 2.0);
  Zy_Pt d1, d2, L;
  Zy_Vec X, t;
  // The usual case: P lies straight out from A or B, across the dimension angle. Otherwise the
  // projection runs along the angle itself, and the distance is measured across it.
  if (along(n, P - A) || along(n, P - B)) {
    d1 = proj_pt_to_line(P, A, n);
    d2 = proj_pt_to_line(P, B, n);
    X = unit(d1 - d2);
    t = unit(d2 - d1);
    // X turned back by the dimension angle: pointing along +x means d2 is the far end.
    double x_back = X.x * std::cos(-th) - X.y * std::sin(-th);
    // L becomes the end that comes first along the dimension angle, X points outward from it, and
    // t runs along the angle so the text reads that way.
    if (x_back > 0.0) {
      L = d2;
      X = unit(d2 - d1);
      t = unit(d1 - d2);
    } else {
      L = d1;
    }
  } else {
    Zy_Vec e = polar(th);
    d1 = proj_pt_to_line(P, A, e);
    d2 = proj_pt_to_line(P, B, e);
    t = unit(d1 - d2);
    L = B.y < A.y ? d2 : d1;
    X = Zy_Vec(0.0, -1.0, 0.0);
  }
  const double m = (d2 - d1).len();
  out.measurement = m;
  out.ext_lines = {{A, d1}, {B, d2}};
  set_dim_line(out, d1, d2);
  // Two heads need room: below 2.5 arrow sizes they turn outside, with their bodies pointing away
  // from the line. At size 3 the limit is 7.5, so a measurement of 6 goes outside and one of 10
  // stays inside. The extra piece extends the line at L only.
  if (2.5 * in.asz > m) {
    out.extra.push_back({L, L + X * (2.0 * in.asz)});
    add_arrow(out, d2, d2 - d1);
    add_arrow(out, d1, d1 - d2);
  } else {
    add_arrow(out, d2, d1 - d2);
    add_arrow(out, d1, d2 - d1);
  }
  out.text = print(in, shown(in, m));
  out.store_text = true;
  out.text_pos = in.T;
  out.text_dir = t;
}

void aligned(const Input& in, Layout& out) {
  const Zy_Pt &A = in.A, &B = in.B, &P = in.P;
  double m = in.stored_measurement;
  // Zero stands for nothing stored. A stored value also decides below whether the arrows fit, even
  // if the points are a different distance apart.
  if (m == 0.0) m = (A - B).len();
  out.measurement = m;
  // The dimension line is AB shifted so that B lands on P; it therefore has the length and
  // direction of AB wherever P is.
  const Zy_Pt d1 = P + (A - B);
  out.ext_lines = {{A, d1}, {B, P}};
  set_dim_line(out, d1, P);
  const Zy_Vec out_dir = unit(d1 - P);
  if (2.5 * in.asz > m) {
    out.extra.push_back({d1, d1 + out_dir * (2.0 * in.asz)});
    out.extra.push_back({P, P - out_dir * (2.0 * in.asz)});
    add_arrow(out, P, P - d1);
    add_arrow(out, d1, d1 - P);
  } else {
    add_arrow(out, P, d1 - P);
    add_arrow(out, d1, P - d1);
  }
  out.text = print(in, shown(in, m));
  out.store_text = true;
  out.text_pos = in.T;
  out.text_dir = unit(P - d1);
  // From the text to the middle of the dimension line.
  const Zy_Pt M = mid_point(A, B);
  // F - A is the offset of the dimension line square to AB. Added to the middle of AB it gives the
  // leader's end: A (0,0), B (10,0), P (10,4) gives (5,4).
  const Zy_Pt F = proj_pt_to_line(P, A, -rot90(B - A));
  out.has_text_leader = true;
  out.text_leader = {in.T, M + (F - A)};
}

// The extension line of an angular kind toward arc end Q from p1, p2 or the vertex V.
Segment angular_ext(const Zy_Pt& Q, const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& V) {
  // Distances are compared along one axis. If Q and p1 share their x, the line may be vertical and
  // x would tell nothing, so y is used.
  const int c = Q.x != p1.x ? 0 : 1;
  Zy_Pt S = std::fabs(p2[c] - Q[c]) < std::fabs(p1[c] - Q[c]) ? p2 : p1;
  const double sv = V[c] - Q[c], ss = S[c] - Q[c];
  // The vertex replaces the nearer line end only when it is closer still and on the same side of
  // Q.
  if (std::fabs(sv) < std::fabs(ss) && ((sv > 0 && ss > 0) || (sv < 0 && ss < 0))) S = V;
  return {S, Q};
}

bool on_segment(const Zy_Pt& Q, const Zy_Pt& p1, const Zy_Pt& p2) {
  auto between = [](double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  return between(Q.x, p1.x, p2.x) && between(Q.y, p1.y, p2.y) &&
         std::fabs((p2.y - p1.y) * (Q.x - p1.x) - (p2.x - p1.x) * (Q.y - p1.y)) < 1e-5;
}

void add_angular_ext(Layout& out, const Zy_Pt& Q, const Zy_Pt& p1, const Zy_Pt& p2, const Zy_Pt& V) {
  // An arc end that already lies on the measured line needs no extension.
  if (!on_segment(Q, p1, p2)) out.ext_lines.push_back(angular_ext(Q, p1, p2, V));
}

// Two crossing lines, AB and DP, make four sectors round their intersection V. The point K chooses
// the sector by its direction from V and the arc's radius by its distance.
void angular_2_lines(const Input& in, Layout& out) {
  const Zy_Pt &A = in.A, &B = in.B, &D = in.D, &P = in.P;
  const Zy_Vec u1 = unit(A - B), u2 = unit(D - P);
  if (u1.len_sq() == 0.0 || u2.len_sq() == 0.0) return;
  if ((u2.x == u1.x && u2.y == u1.y) || (u2.x == -u1.x && u2.y == -u1.y)) return;
  Zy_Pt V;
  if (!api_gx_lines_intersection(D, u2, A, u1, V)) return;
  out.vertex = V;
  const Zy_Vec w = in.K - V;
  const double r = w.len();
  auto reduce = [](double a) { return a >= kTwoPi ? a - kTwoPi : a; };
  const double ac = ang(unit(w));
  const double a1 = ang(u1), a1p = reduce(a1 + kPi);
  const double a2 = ang(u2), a2p = reduce(a2 + kPi);
  double s[4] = {a1, a1p, a2, a2p};
  // Sorted, the four directions alternate between the two lines, so neighbours bound one sector.
  std::sort(s, s + 4);
  double e = 0.0, h = 0.0;
  if (ac >= s[0] && ac <= s[3]) {
    for (int i = 0; i < 3; ++i)
      if (s[i] < ac && ac < s[i + 1]) {
        e = s[i];
        h = s[i + 1];
        break;
      }
  } else {
    // K lies in the sector that crosses angle zero. With directions 0, 60, 180 and 240 and K at
    // 300, e is 240 and h is 0; the corrections below make the sweep 120 and h 360, so the arc
    // runs forward.
    e = s[3];
    h = s[0];
  }
  double sweep = h - e;
  if (sweep < 0.0) sweep += kTwoPi;
  if (h <= e) h += kTwoPi;
  const double m = sweep * 180.0 / kPi;
  out.measurement = m;
  make_arc(out, V, r, e, h, std::max(arc_points(m, 18), 18));
  const Zy_Pt E1 = V + polar(e) * r, E2 = V + polar(h) * r;
  out.text_pos = in.text_moved ? in.T : V + polar(e + sweep / 2.0) * r;
  out.text_dir = unit(E1 - E2);
  out.text = print(in, shown(in, m));
  // Each head's body follows the tangent into the arc: counterclockwise from the start, clockwise
  // from the end.
  add_arrow(out, E1, Zy_Vec(-std::sin(e), std::cos(e), 0.0));
  add_arrow(out, E2, Zy_Vec(std::sin(h), -std::cos(h), 0.0));
  // e was copied from one of these angles, so exact comparison is sound. If the sector starts on
  // line DP, it ends on AB, and the extension lines must be paired that way round.
  if (e != a1 && e != a1p) {
    add_angular_ext(out, E2, A, B, V);
    add_angular_ext(out, E1, D, P, V);
  } else {
    add_angular_ext(out, E1, A, B, V);
    add_angular_ext(out, E2, D, P, V);
  }
}

// Text outside is moved back by its width when it lies to the right (or straight above).
bool right_or_up(const Zy_Vec& X) { return X.x > 0.0 || (X.x == 0.0 && X.y > 0.0); }
// Mirror of right_or_up; a zero vector satisfies neither, so such a text is not moved.
bool left_or_down(const Zy_Vec& X) { return X.x < 0.0 || (X.x == 0.0 && X.y < 0.0); }

void diameter(const Input& in, Layout& out) {
  const Zy_Pt &P = in.P, &D = in.D, &T = in.T;
  const double m = (D - P).len();
  const Zy_Vec X = T - P;
  const Zy_Vec along_d = unit(D - P);
  const Zy_Pt L = proj_pt_to_line(T, D, along_d);
  const double x = X.len();
  out.measurement = m;
  if (x == m) return;
  const std::string value = print(in, shown(in, m));
  out.text_dir = along_d;
  out.text_pos = T;
  // Text beyond D as seen from P: with P (0,0), D (10,0), T (14,0) and a text width of 3, the text
  // moves to (11,0). The line runs from (14,0) through D to P, and the extra piece carries it two
  // arrow sizes past P.
  if (x > m) {
    add_arrow(out, D, D - P);
    add_arrow(out, P, P - D);
    out.text = "%%C" + value;
    if (right_or_up(X)) out.text_pos = T - unit(X) * width_of(in, out.text);
    set_dim_line(out, L, P);
    out.extra.push_back({P, P + unit(P - D) * (2.0 * in.asz)});
  } else {
    add_arrow(out, D, T - D);
    out.text = "\\U+2205" + value;
    if (left_or_down(X)) out.text_pos = T - unit(X) * width_of(in, out.text);
    set_dim_line(out, L, D);
  }
}

void radius(const Input& in, Layout& out) {
  const Zy_Pt &P = in.P, &D = in.D, &T = in.T;
  const double m = (D - P).len();
  const Zy_Vec X = T - P;
  const Zy_Vec along_d = unit(D - P);
  const Zy_Pt L = proj_pt_to_line(T, D, along_d);
  const double x = X.len();
  out.measurement = m;
  if (x == m) return;
  out.text = "R" + print(in, shown(in, m));
  out.text_dir = along_d;
  out.text_pos = T;
  // With the text outside, the line runs from P through D to the text's projection and the head
  // sits outside; with it inside, the line only joins that projection to D.
  if (m < x) {
    set_dim_line(out, P, L);
    add_arrow(out, D, D - P);
    if (right_or_up(X)) out.text_pos = T - unit(X) * width_of(in, out.text);
  } else {
    set_dim_line(out, L, D);
    add_arrow(out, D, P - D);
    if (left_or_down(X)) out.text_pos = T + unit(X) * width_of(in, out.text);
  }
}

void angular_3_points(const Input& in, Layout& out) {
  const Zy_Pt &A = in.A, &B = in.B, &D = in.D, &P = in.P;
  const Zy_Vec u1 = unit(A - D), u2 = unit(B - D), up = unit(P - D);
  if (u1.len_sq() == 0.0 || u2.len_sq() == 0.0 || up.len_sq() == 0.0) return;
  const double r = (P - D).len();
  double e = ang(u1), h = ang(u2);
  const double ap = ang(up);
  double sweep = h - e;
  if (sweep < 0.0) sweep += kTwoPi;
  const Zy_Pt E1 = D + u1 * r, E2 = D + u2 * r;
  double m;
  // The arc runs counterclockwise from A's direction to B's if P lies in that range; the second
  // half of the test covers a range crossing angle zero. Otherwise the rest of the circle is
  // measured. With A at 0 and B at 90 degrees, P at 45 gives 90 and P at 200 gives 270.
  if ((e <= ap && ap <= h) || (e > h && (ap <= h || ap >= e))) {
    if (e > h) h += kTwoPi;
    m = sweep * 180.0 / kPi;
    make_arc(out, D, r, e, h, arc_points(m, kMinArcPoints));
    out.text_pos = in.text_moved ? in.T : D + polar(e + sweep / 2.0) * r;
    out.text_dir = unit(E1 - E2);
    add_arrow(out, E1, rot90(u1));
    add_arrow(out, E2, rot_minus90(u2));
  } else {
    sweep = kTwoPi - sweep;
    m = sweep * 180.0 / kPi;
    // make_arc is given a rising range: here 90 to 360 instead of 90 to 0.
    if (e < h) e += kTwoPi;
    make_arc(out, D, r, h, e, arc_points(m, kMinArcPoints));
    out.text_pos = in.text_moved ? in.T : D + polar(h + sweep / 2.0) * r;
    out.text_dir = unit(E2 - E1);
    add_arrow(out, E2, rot90(u2));
    add_arrow(out, E1, rot_minus90(u1));
  }
  out.measurement = m;
  out.text = print(in, shown(in, m));
  out.ext_lines = {{A, E1}, {B, E2}};
}

}  // namespace

bool arrow_corners(const Zy_Pt& tip, const Zy_Vec& dir, double len, double width, Zy_Pt out[3]) {
  const Zy_Vec d = unit(dir);
  if (d.len_sq() == 0.0 || !std::isfinite(len) || !std::isfinite(width)) return false;
  // The cross product with +z gives the right normal. Tip (0,0), dir +x, length 3 and width 1 give
  // (0,0), (3,-0.5) and (3,0.5).
  const Zy_Vec n = unit(d * Zy_Vec(0.0, 0.0, 1.0));
  const Zy_Pt M = tip + d * len;
  out[0] = tip;
  out[1] = M + n * (width / 2.0);
  out[2] = M - n * (width / 2.0);
  return true;
}

Arrow_Shape arrow_shape(double value) {
  // Exact comparison, without rounding: 1.9 and NaN both fall through to the filled arrow.
  if (value == double(arrow_oblique)) return arrow_oblique;
  if (value == double(arrow_arch_tick)) return arrow_arch_tick;
  return arrow_closed_filled;
}

int tick_points(const Zy_Pt& tip, const Zy_Vec& dir, double size, double width, Zy_Pt out[4]) {
  const Zy_Vec u = unit(dir);
  if (u.len_sq() == 0.0 || !std::isfinite(size) || !std::isfinite(width)) return 0;
  // Turning dir round negates half, which merely swaps a and b. With dir +x and size 2 the stroke
  // runs from (-1,-1) to (1,1) about the tip, so it is longer than size by the square root of 2.
  const Zy_Vec half = (u + Zy_Vec(-u.y, u.x, 0.0)) * (size / 2.0);
  const Zy_Pt a = tip - half, b = tip + half;
  if (!(width > 0.0)) {
    out[0] = a;
    out[1] = b;
    return 2;
  }
  const Zy_Vec n = unit(Zy_Vec(-half.y, half.x, 0.0)) * (width / 2.0);
  out[0] = a - n;
  out[1] = b - n;
  out[2] = b + n;
  out[3] = a + n;
  return 4;
}

bool extension_line(const Zy_Pt& origin, const Zy_Pt& foot, double exo, double exe, Zy_Pt& mark,
                    Zy_Pt& from, Zy_Pt& to) {
  if (same_point(origin, foot)) return false;
  const Zy_Vec u = unit(foot - origin);
  mark = origin;
  from = origin + u * exo;
  // exe is added to the full distance, not to what exo leaves: origin (0,0), foot (0,10), exo 1
  // and exe 2 give (0,1) to (0,12).
  to = origin + u * ((foot - origin).len() + exe);
  return true;
}

Layout layout(const Input& in) {
  Layout out;
  // All six points are checked, whatever the kind, so those a kind does not use must be finite
  // too.
  for (const Zy_Pt* p : {&in.P, &in.T, &in.A, &in.B, &in.D, &in.K})
    if (!finite(*p)) return out;
  if (!std::isfinite(in.dim_angle) || !std::isfinite(in.stored_measurement)) return out;
  Input safe = in;
  if (!std::isfinite(safe.asz)) safe.asz = 0.0;
  // An infinite factor would pass the test in shown(), so it is replaced here.
  if (!std::isfinite(safe.lfac)) safe.lfac = 1.0;
  // Higher bits of the flag byte are ignored: 33 is handled as 1, aligned. The values 6 and 7 name
  // no kind and return with built false.
  switch (in.kind & 7) {
    case kind_rotated: rotated(safe, out); break;
    case kind_aligned: aligned(safe, out); break;
    case kind_angular_2_lines: angular_2_lines(safe, out); break;
    case kind_diameter: diameter(safe, out); break;
    case kind_radius: radius(safe, out); break;
    case kind_angular_3_points: angular_3_points(safe, out); break;
    default: return out;
  }
  // Set even if the kind's function returned early, so built does not promise that any particular
  // piece exists.
  out.built = true;
  return out;
}

}  // namespace gx_dim_geom
