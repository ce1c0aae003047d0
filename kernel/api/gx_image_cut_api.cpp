// Cutting a rectangle along a polyline.

#include "kernel/api/gx_image_cut_api.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_void_list.h"

namespace {

struct Frame {
  double left, right, top, bottom;
  Zy_Pt lt() const { return {left, top, 0.0}; }
  Zy_Pt lb() const { return {left, bottom, 0.0}; }
  Zy_Pt rb() const { return {right, bottom, 0.0}; }
  Zy_Pt rt() const { return {right, top, 0.0}; }
  double h() const { return top - bottom; }
  double w() const { return right - left; }

  // Distance along the border counter-clockwise from lt (down the left side first).
  double param(const Zy_Pt& p) const {
    if (std::fabs(p.x - left) <= resabs) return std::max(0.0, top - p.y);
    if (std::fabs(p.y - bottom) <= resabs) return h() + (p.x - left);
    if (std::fabs(p.x - right) <= resabs) return h() + w() + (p.y - bottom);
    return 2 * h() + w() + (right - p.x);
  }
};

// The first side (top, right, bottom, left) the ray from o through t meets.
bool border_hit(const Frame& f, const Zy_Pt& o, const Zy_Pt& t, Zy_Pt& out) {
  return get_pt_on_zhengradiallines(o, t, f.lt(), f.rt(), out) ||
         get_pt_on_zhengradiallines(o, t, f.rt(), f.rb(), out) ||
         get_pt_on_zhengradiallines(o, t, f.lb(), f.rb(), out) ||
         get_pt_on_zhengradiallines(o, t, f.lt(), f.lb(), out);
}

// Where the whole line through a and b crosses the border: two distinct points, or false.
bool line_hits(const Frame& f, const Zy_Pt& a, const Zy_Pt& b, Zy_Pt& h1, Zy_Pt& h2) {
  if (a.y == b.y && a.x != b.x) {
    if (!(f.bottom < a.y && a.y < f.top)) return false;
    h1 = Zy_Pt(f.left, a.y, 0.0);
    h2 = Zy_Pt(f.right, a.y, 0.0);
    return true;
  }
  if (a.x == b.x && a.y != b.y) {
    if (!(f.left < a.x && a.x < f.right)) return false;
    h1 = Zy_Pt(a.x, f.top, 0.0);
    h2 = Zy_Pt(a.x, f.bottom, 0.0);
    return true;
  }
  if (a.x == b.x) return false;  // both points the same
  const double k = (b.y - a.y) / (b.x - a.x), c = a.y - a.x * k;
  std::vector<Zy_Pt> hits;
  auto keep = [&](const Zy_Pt& p) {
    for (const Zy_Pt& q : hits)
      if (same_point(p, q, resabs)) return;
    hits.push_back(p);
  };
  for (double x : {f.left, f.right}) {
    const double y = k * x + c;
    if (y >= f.bottom && y <= f.top) keep(Zy_Pt(x, y, 0.0));
  }
  for (double y : {f.top, f.bottom}) {
    const double x = (y - c) / k;
    if (x >= f.left && x <= f.right) keep(Zy_Pt(x, y, 0.0));
  }
  if (hits.size() != 2) return false;
  h1 = hits[0];
  h2 = hits[1];
  return true;
}

Zy_Loop* closed_loop(const std::vector<Zy_Pt>& pts) {
  auto* loop = new Zy_Loop();
  for (const Zy_Pt& p : pts) loop->add(p);
  loop->closed(true);
  return loop;
}

// The two pieces for border hits e1 (the polyline's start) and e2 (its end) and the inner
// points between them.
void make_loops(const Frame& f, const Zy_Pt& e1, const Zy_Pt& e2, const std::vector<Zy_Pt>& inner,
                Zy_Void_List& result) {
  const double p1 = f.param(e1), p2 = f.param(e2);
  const bool first_is_start = p1 <= p2;
  const Zy_Pt& ha = first_is_start ? e1 : e2;
  const Zy_Pt& hb = first_is_start ? e2 : e1;
  const double pa = std::min(p1, p2), pb = std::max(p1, p2);
  std::vector<Zy_Pt> a_to_b(inner);
  if (!first_is_start) std::reverse(a_to_b.begin(), a_to_b.end());

  struct Corner {
    Zy_Pt p;
    double param;
  };
  const Corner corners[] = {{f.lt(), 0.0}, {f.lb(), f.h()}, {f.rb(), f.h() + f.w()},
                            {f.rt(), 2 * f.h() + f.w()}};
  // A hit on a corner stands once: the corner itself is left out.
  auto on_hit = [&](const Zy_Pt& p) { return same_point(p, ha, resabs) || same_point(p, hb, resabs); };

  std::vector<Zy_Pt> with_lt, other;
  for (const Corner& c : corners)
    if (c.param < pa && !on_hit(c.p)) with_lt.push_back(c.p);
  with_lt.push_back(ha);
  with_lt.insert(with_lt.end(), a_to_b.begin(), a_to_b.end());
  with_lt.push_back(hb);
  for (const Corner& c : corners)
    if (c.param > pb && !on_hit(c.p)) with_lt.push_back(c.p);

  for (const Corner& c : corners)
    if (c.param > pa && c.param < pb && !on_hit(c.p)) other.push_back(c.p);
  other.push_back(hb);
  other.insert(other.end(), a_to_b.rbegin(), a_to_b.rend());
  other.push_back(ha);

  result.add(closed_loop(with_lt));
  result.add(closed_loop(other));
}

}  // namespace

int get_pt_on_zhengradiallines(Zy_Pt o, Zy_Pt t, Zy_Pt s, Zy_Pt e, Zy_Pt& out) {
  // Which way the ray runs in y (for horizontal sides) and in x (for vertical ones).
  auto y_ok = [&](double side_y) {
    if (o.y > t.y) return side_y <= o.y;
    if (o.y < t.y) return side_y >= o.y;
    return false;
  };
  if (o.x == t.x) {
    if (s.x == e.x) return 0;
    if (!(s.x <= o.x && o.x <= e.x) || !y_ok(s.y)) return 0;
    out = Zy_Pt(o.x, s.y, 0.0);
    return 1;
  }
  const double k = (o.y - t.y) / (o.x - t.x);
  const double c = o.y - o.x * k;
  if (s.y == e.y) {
    // A horizontal ray never meets a horizontal side; asked before dividing by its slope.
    if (k == 0.0) return 0;
    const double x = (s.y - c) / k;
    if (!(s.x <= x && x <= e.x) || !y_ok(s.y)) return 0;
    out = Zy_Pt(x, s.y, 0.0);
    return 1;
  }
  const double y = s.x * k + c;
  if (!(e.y <= y && y <= s.y)) return 0;
  if (o.x > t.x ? !(e.x <= o.x) : !(o.x <= e.x)) return 0;
  out = Zy_Pt(s.x, y, 0.0);
  return 1;
}

int lines_cut_image(Zy_Rect rect, Zy_Pt_List polyline, Zy_Void_List& result) {
  const int n = polyline.count();
  if (n < 2) return 0;
  const Frame f{rect.lt().x, rect.rb().x, rect.lt().y, rect.rb().y};
  const std::vector<Zy_Pt> pts = polyline.to_vector();
  Zy_Pt e1, e2;
  if (n == 2) {
    if (!line_hits(f, pts[0], pts[1], e1, e2)) return 0;
    make_loops(f, e1, e2, {}, result);
    return 1;
  }
  if (!border_hit(f, pts[1], pts[0], e1) || !border_hit(f, pts[size_t(n) - 2], pts[size_t(n) - 1], e2))
    return 0;
  make_loops(f, e1, e2, std::vector<Zy_Pt>(pts.begin() + 1, pts.end() - 1), result);
  return 1;
}
