/*
 * Plane geometry on points, angles and lines, plus the breaking up of drawing entities into
 * straight segments. Most of the angle work compares directions taken with angle2D, so differences
 * have to allow for the jump at a full turn. Both lines_is_intersect overloads end in cross_lines,
 * which treats its input as endless lines. The segment conversion walks an entity list, descends
 * into groups and appends one Zy_Segment for each pair of neighbouring display points.
 */
#include "kernel/entities/gx_plane_geom.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/core/db/gx_entity_link.h"
#include "kernel/entities/gx_geom.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_segment.h"
#include "zybase/zy_void_list.h"

namespace {

constexpr double kPi = 3.141592653589793;

double direction(const Zy_Pt& from, const Zy_Pt& to) { return (to - from).angle2D(); }

// Takes a raw difference of two directions, which may be off by a full turn, hence the two
// mirrored ranges: 200 degrees stands for a corner of 160 and counts, while 340 stands for 20 and
// does not.
bool obtuse(double a) {
  return (a > kPi * 0.5 && a < kPi * 1.5) || (a > -kPi * 1.5 && a < -kPi * 0.5);
}

// Crossing of p + s d1 and q + t d2 in x and y; parallel directions (sine of the angle between
// them below resabs) have none. Comparing direction vectors, not raw angles, keeps lines whose
// angles straddle 0 and 2pi parallel.
bool cross_lines(const Zy_Pt& p, double dx1, double dy1, const Zy_Pt& q, double dx2, double dy2,
                 Zy_Pt& out) {
  const double l1 = std::hypot(dx1, dy1), l2 = std::hypot(dx2, dy2);
  if (!(l1 > 0.0) || !(l2 > 0.0)) return false;
  const double den = dx1 * dy2 - dy1 * dx2;
  if (std::fabs(den) < resabs * l1 * l2) return false;
  // s comes from crossing q - p with d2, which cancels t. With p (0,0), d1 (1,0), q (3,-2), d2
  // (0,1): den = 1, s = 3, and the point is (3,0). s is not limited to 0..1.
  const double s = ((q.x - p.x) * dy2 - (q.y - p.y) * dx2) / den;
  out = Zy_Pt(p.x + s * dx1, p.y + s * dy1, 0.0);
  return true;
}

constexpr int kMaxGroupDepth = 32;

void to_segments(GX_Object* obj, Zy_Void_List& out, int depth) {
  if (!obj) return;
  switch (obj->object_id()) {
    case gx_id::id_arc:
    case gx_id::id_bspline:
    case gx_id::id_circle:
    case gx_id::id_ellipse:
    case gx_id::id_ellipse_arc:
    case gx_id::id_line:
    case gx_id::id_lines:
    case gx_id::id_polygon:
    case gx_id::id_polyline:
    case gx_id::id_solid: {
      auto* g = dynamic_cast<GX_Geom*>(obj);
      if (!g) return;
      const Zy_Pt_Set& s = g->segment_set();
      // n points give n - 1 segments, and fewer than two give none. The segments are allocated
      // here and only their pointers are stored; nothing in this function frees them.
      for (int i = 0; i + 1 < s.count(); ++i) out.add_tail(new Zy_Segment(s[i], s[i + 1], g));
      return;
    }
    case gx_id::id_group: {
      // Groups only nest by reference; the depth guards against a damaged cycle.
      GX_Entity_Link* link = GX_Entity_Link::get();
      if (!link || depth >= kMaxGroupDepth) return;
      std::vector<GX_Object*> members;
      link->group_members(*obj, members);
      for (GX_Object* m : members) to_segments(m, out, depth + 1);
      return;
    }
    default:
      return;
  }
}

}  // namespace

Zy_Pt Get_ptonlinebylength(Zy_Pt p1, Zy_Pt p2, double len) {
  Zy_Vec d = p2 - p1;
  d.normalise();
  return p1 + d * len;
}

Zy_Pt Get_ptonlinebylength(Zy_Pt p, double angle, double len) {
  return Zy_Pt(p.x + len * std::cos(angle), p.y + len * std::sin(angle), 0.0);
}

void Get_toppoint(Zy_Pt p1, Zy_Pt p2, double h, Zy_Pt& out1, Zy_Pt& out2) {
  const Zy_Pt m((p1.x + p2.x) * 0.5, (p1.y + p2.y) * 0.5, 0.0);
  // a points from p2 to p1, so out1 falls to the right of the way from p1 to p2. For (0,0), (4,0)
  // and h = 3, out1 is (2,-3) and out2 is (2,3).
  const double a = direction(p2, p1);
  out1 = Get_ptonlinebylength(m, a + kPi * 0.5, h);
  out2 = Get_ptonlinebylength(m, a - kPi * 0.5, h);
}

double getangleby3pt(Zy_Pt a, Zy_Pt v, Zy_Pt c) {
  const double t1 = direction(v, a), t2 = direction(v, c);
  if (t2 > t1) return t2 - t1;
  if (t2 < t1) return 2.0 * kPi - t1 + t2;
  return t1 < kPi ? 2.0 * kPi : 0.0;
}

Zy_Pt mid_pt(Zy_Pt p1, Zy_Pt p2) { return p1 + (p2 - p1) / 2.0; }

bool is_in_line(Zy_Pt a, Zy_Pt b, Zy_Pt c) {
  const double t1 = direction(a, c), t2 = direction(b, c);
  // c lies between a and b when it is seen from them in opposite directions, so t1 and t2 differ
  // by pi, with either sign. For a (0,0) and b (4,0), c (1,0) gives 0 and pi, but c (5,0) gives 0
  // twice. The tolerance is an angle, not a distance.
  if (t2 + kPi - 0.0001 < t1 && t1 < t2 + kPi + 0.0001) return true;
  return t2 - kPi - 0.0001 < t1 && t1 < t2 - kPi + 0.0001;
}

Zy_Pt get_ptshadow_in_line(Zy_Pt p, Zy_Pt a, Zy_Pt b) {
  Zy_Vec d = b - a;
  d.normalise();
  return proj_pt_to_line(p, a, d);
}

double get_len_ptandline(Zy_Pt p, Zy_Pt a, Zy_Pt b) {
  const double ang_a = direction(a, p) - direction(a, b);
  const double ang_b = direction(b, p) - direction(b, a);
  double r = (p - get_ptshadow_in_line(p, a, b)).len();
  // An obtuse angle at an end puts the foot of the perpendicular outside the segment, so that end
  // is nearest. For a (0,0), b (4,0), p (-3,4) the result is 5, not the 4 to the endless line.
  if (obtuse(ang_a)) r = (p - a).len();
  if (obtuse(ang_b)) r = (p - b).len();
  return r;
}

// Compares bounding boxes after the shared-end test, so true means the boxes overlap or touch:
// (0,0)-(4,4) and (3,0)-(4,1) give true without crossing.
bool lines_is_intersection(Zy_Pt a, Zy_Pt b, Zy_Pt c, Zy_Pt d) {
  if (same_point(a, c) || same_point(b, c) || same_point(a, d) || same_point(b, d)) return true;
  if (std::min(a.x, b.x) > std::max(c.x, d.x)) return false;
  if (std::min(a.y, b.y) > std::max(c.y, d.y)) return false;
  if (std::max(a.x, b.x) < std::min(c.x, d.x)) return false;
  if (std::max(a.y, b.y) < std::min(c.y, d.y)) return false;
  return true;
}

void get_ptmidlineintersection(Zy_Pt& a, Zy_Pt& b, Zy_Pt& c, Zy_Pt& out) {
  // The medians meet at the mean of the corners; computed directly it stays finite for a
  // flat triangle too.
  out = Zy_Pt((a.x + b.x + c.x) / 3.0, (a.y + b.y + c.y) / 3.0, 0.0);
}

double area_by_3_pt(Zy_Pt a, Zy_Pt b, Zy_Pt c) {
  return 0.5 * (b - c).len() * (a - get_ptshadow_in_line(a, b, c)).len();
}

Zy_Pt get_ptby_len_ang_onvec(Zy_Pt p1, Zy_Pt p2, double len, double ang) {
  const double t = direction(p1, p2) + ang;
  return Zy_Pt(p1.x + len * std::cos(t), p1.y + len * std::sin(t), p1.z);
}

bool lines_is_intersect(Zy_Pt& a, Zy_Pt& b, Zy_Pt& c, Zy_Pt& d, Zy_Pt& out) {
  return lines_is_intersect(a, direction(a, b), c, direction(c, d), out);
}

bool lines_is_intersect(Zy_Pt& p, double a1, Zy_Pt& q, double a2, Zy_Pt& out) {
  if (!std::isfinite(a1) || !std::isfinite(a2)) return false;
  return cross_lines(p, std::cos(a1), std::sin(a1), q, std::cos(a2), std::sin(a2), out);
}

// The list holds untyped pointers and the cast cannot check them, so each element must have been
// stored as a GX_Object pointer; null elements are skipped.
void api_gx_geom_2_segments(Zy_Void_List& entities, Zy_Void_List& segments) {
  for (Zy_Void_Node* n = entities.head(); n; n = n->next())
    to_segments(static_cast<GX_Object*>(n->data()), segments, 0);
}
