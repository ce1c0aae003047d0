/*
 * Keeps a boundary as a circular doubly linked list and does plane geometry on it: area,
 * containment, crossings and offsetting. The ring has no null end, so walks start at head_ and are
 * bounded by count_; the two must change together. Nodes are created in insert_before and freed in
 * remove_node or emptyYourself, and owner_ lets a node of another loop be refused. Containment,
 * area and crossings are decided in x and y, with z only carried along.
 */
#include "zybase/zy_loop.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_tran.h"

namespace {

// Crossing of segments a-b and c-d in x and y, ends included; parallel segments (overlapping
// or not) have none. The crossing takes z from a-b.
bool segment_crossing(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d, Zy_Pt& x) {
  // Solves a + t*r = c + u*s with cross products. For a=(0,0), b=(10,0), c=(4,-3), d=(4,3): den =
  // 60, t = 24/60 = 0.4 and u = 30/60 = 0.5, so the crossing is (4,0).
  const double rx = b.x - a.x, ry = b.y - a.y;
  const double sx = d.x - c.x, sy = d.y - c.y;
  const double den = rx * sy - ry * sx;
  const double scale = std::sqrt((rx * rx + ry * ry) * (sx * sx + sy * sy));
  // den is scale times the sine of the angle between the segments, so this test does not depend on
  // their lengths. A zero scale means a segment without length, which would also divide by zero
  // below.
  if (scale <= 0.0 || std::fabs(den) <= scale * 1e-12) return false;
  const double qx = c.x - a.x, qy = c.y - a.y;
  const double t = (qx * sy - qy * sx) / den;
  const double u = (qx * ry - qy * rx) / den;
  // Tolerance in parameter space so that a crossing exactly at a vertex is not lost.
  const double et = resabs / std::sqrt(rx * rx + ry * ry);
  // Turns the length tolerance into a share of the segment: 1e-6 on an edge 10 long is 1e-7.
  const double eu = resabs / std::sqrt(sx * sx + sy * sy);
  if (t < -et || t > 1.0 + et || u < -eu || u > 1.0 + eu) return false;
  const double tc = std::clamp(t, 0.0, 1.0);
  const double uc = std::clamp(u, 0.0, 1.0);
  // Snap to the loop's vertex when the crossing is one, so callers can find the edge by it.
  if (u != uc || std::fabs(u) <= eu || std::fabs(u - 1.0) <= eu) {
    x = (uc < 0.5) ? c : d;
    x.z = a.z + (b.z - a.z) * tc;
    return true;
  }
  x = Zy_Pt(a.x + rx * tc, a.y + ry * tc, a.z + (b.z - a.z) * tc);
  return true;
}

double distance_to_segment(const Zy_Pt& p, const Zy_Pt& a, const Zy_Pt& b) {
  Zy_Pt q = nearest_on_segment(Zy_Pt(p.x, p.y, 0), Zy_Pt(a.x, a.y, 0), Zy_Pt(b.x, b.y, 0));
  return std::hypot(p.x - q.x, p.y - q.y);
}

}  // namespace

// The member defaults already make this an empty loop, so the assignment has nothing to free.
Zy_Loop::Zy_Loop(const Zy_Loop& other) { *this = other; }

Zy_Loop& Zy_Loop::operator=(const Zy_Loop& other) {
  // Without this, emptyYourself would free the very nodes about to be copied.
  if (this == &other) return *this;
  emptyYourself();
  Zy_Loop_Node* n = other.head_;
  for (int i = 0; i < other.count_; ++i, n = n->next_) add(n->pt, n->flag);
  closed_ = other.closed_;
  rect_ = other.rect_ ? std::make_unique<Zy_Rect>(*other.rect_) : nullptr;
  return *this;
}

Zy_Loop::~Zy_Loop() { emptyYourself(); }

Zy_Loop_Node* Zy_Loop::add(const Zy_Pt& p, int32_t flag) { return insert_before(nullptr, p, flag); }

Zy_Loop_Node* Zy_Loop::insert_before(Zy_Loop_Node* at, const Zy_Pt& p, int32_t flag) {
  if (count_ >= ZY_MAX_POINTS || (at && at->owner_ != this)) return nullptr;
  auto* n = new Zy_Loop_Node(p, flag);
  n->owner_ = this;
  if (!head_) {
    n->next_ = n->prev_ = n;
    head_ = n;
  } else {
    // In a ring, the place before the head is also the place after the last node, so both cases
    // link alike and only head_ tells them apart. With A,B,C, a null 'at' gives A,B,C,D, while
    // 'at' = A gives D,A,B,C. The bounding rectangle is not updated here or in remove_node.
    Zy_Loop_Node* next = at ? at : head_;
    Zy_Loop_Node* last = next->prev_;
    n->prev_ = last;
    n->next_ = next;
    last->next_ = n;
    next->prev_ = n;
    if (at == head_) head_ = n;
  }
  ++count_;
  return n;
}

bool Zy_Loop::remove_node(Zy_Loop_Node* node) {
  if (!node || node->owner_ != this) return false;
  // A single node is its own neighbour, so relinking would leave head_ pointing at freed memory.
  if (count_ == 1) {
    head_ = nullptr;
  } else {
    node->prev_->next_ = node->next_;
    node->next_->prev_ = node->prev_;
    if (head_ == node) head_ = node->next_;
  }
  delete node;
  --count_;
  return true;
}

void Zy_Loop::emptyYourself() {
  Zy_Loop_Node* n = head_;
  for (int i = 0; i < count_; ++i) {
    Zy_Loop_Node* next = n->next_;
    delete n;
    n = next;
  }
  head_ = nullptr;
  count_ = 0;
  // The rectangle goes with the points, but closed_ keeps its value.
  rect_.reset();
}

std::vector<Zy_Pt> Zy_Loop::points() const {
  std::vector<Zy_Pt> out;
  out.reserve(static_cast<size_t>(count_));
  Zy_Loop_Node* n = head_;
  for (int i = 0; i < count_; ++i, n = n->next_) out.push_back(n->pt);
  return out;
}

void Zy_Loop::draw(HDC hdc, const Zy_Tran& t) const {
  if (!hdc || count_ < 2) return;
  std::vector<POINT> ring;
  ring.reserve(static_cast<size_t>(count_) + 1);
  Zy_Loop_Node* n = head_;
  for (int i = 0; i < count_; ++i, n = n->next_) {
    const Zy_Pt q = n->pt * t;
    ring.push_back(zy_pixel_point(q));
  }
  if (closed_) ring.push_back(ring.front());
  Polyline(hdc, ring.data(), static_cast<int>(ring.size()));
}

bool Zy_Loop::build_rect() {
  const std::vector<Zy_Pt> pts = points();
  if (pts.empty()) {
    rect_.reset();
    return false;
  }
  if (!rect_) rect_ = std::make_unique<Zy_Rect>();
  rect_->init_by_pts(pts.data(), static_cast<int>(pts.size()));
  return true;
}

void Zy_Loop::set_rect(const Zy_Rect& r) { rect_ = std::make_unique<Zy_Rect>(r); }

void Zy_Loop::translate(const Zy_Tran& t) {
  Zy_Loop_Node* n = head_;
  for (int i = 0; i < count_; ++i, n = n->next_) n->pt = n->pt * t;
  // Rebuilt from the moved points, since a mapped rectangle need not be their bounds. This also
  // replaces one given through set_rect.
  if (rect_) build_rect();
}

double Zy_Loop::length() const {
  double len = 0.0;
  Zy_Loop_Node* n = head_;
  // An open loop of 4 points has 3 edges. When it is empty this is -1 and the sum stays 0.
  const int edges = closed_ ? count_ : count_ - 1;
  for (int i = 0; i < edges; ++i, n = n->next_) len += (n->next_->pt - n->pt).len();
  return len;
}

double Zy_Loop::signed_area() const {
  // Shoelace sum, with the closing edge included whatever closed_ says. The ring (0,0), (2,0),
  // (2,1), (0,1) adds 0 + 2 + 2 + 0 = 4, which gives an area of 2.
  double twice = 0.0;
  Zy_Loop_Node* n = head_;
  for (int i = 0; i < count_; ++i, n = n->next_)
    twice += n->pt.x * n->next_->pt.y - n->next_->pt.x * n->pt.y;
  return twice / 2.0;
}

double Zy_Loop::area() const { return std::fabs(signed_area()); }

int Zy_Loop::is_pt_in_loop(const Zy_Pt& p) const {
  if (count_ < 3) return 0;
  bool inside = false;
  Zy_Loop_Node* n = head_;
  for (int i = 0; i < count_; ++i, n = n->next_) {
    const Zy_Pt& a = n->pt;
    const Zy_Pt& b = n->next_->pt;
    if (distance_to_segment(p, a, b) <= resabs) return 2;
    // Counts edges crossed by a ray from p towards larger x. An end level with p counts as not
    // above it, so a ray through a vertex between a lower and a higher edge toggles once. Level
    // edges are skipped, which keeps the divisor below from being zero.
    if ((a.y > p.y) != (b.y > p.y)) {
      const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
      if (p.x < x) inside = !inside;
    }
  }
  return inside ? 1 : 0;
}

int Zy_Loop::is_in_loop(const Zy_Loop& outer) const {
  if (count_ == 0 || outer.count_ < 3) return 0;
  Zy_Loop_Node* n = head_;
  for (int i = 0; i < count_; ++i, n = n->next_) {
    if (outer.is_pt_in_loop(n->pt) == 0) return 0;
    // The midpoint catches an edge whose ends both lie in 'outer' while its middle spans a notch.
    if (outer.is_pt_in_loop(mid_point(n->pt, n->next_->pt)) == 0) return 0;
  }
  return 1;
}

int Zy_Loop::interact(const Zy_Pt* pts, int n, Zy_Pt_List& out, bool closed) const {
  if (!pts || n < 2 || count_ < 2) return 0;
  int added = 0;
  // The argument decides here, not closed_.
  const int edges = closed ? count_ : count_ - 1;
  // Results are ordered by polyline segment and then by edge index from head_, not by distance
  // along a segment.
  for (int s = 0; s + 1 < n; ++s) {
    Zy_Loop_Node* e = head_;
    for (int i = 0; i < edges; ++i, e = e->next_) {
      Zy_Pt x;
      if (segment_crossing(pts[s], pts[s + 1], e->pt, e->next_->pt, x)) {
        out.add_tail(x, i);
        ++added;
      }
    }
  }
  return added;
}

Zy_Loop_Node* Zy_Loop::find_edge(const Zy_Pt& p, double tol) const {
  Zy_Loop_Node* n = head_;
  // Compares start points only, so a point in the middle of an edge finds nothing. Of several
  // equal points the first in ring order wins.
  for (int i = 0; i < count_; ++i, n = n->next_)
    if (same_point(n->pt, p, tol)) return n;
  return nullptr;
}

bool Zy_Loop::offset(double dist, Zy_Loop& out) const {
  if (count_ < 3 || !std::isfinite(dist)) return false;
  const std::vector<Zy_Pt> pts = points();
  double extent = 0.0;
  for (const Zy_Pt& p : pts) extent = std::max({extent, std::fabs(p.x), std::fabs(p.y)});
  // The distance is part of the range so that a ring growing outward still fits. With coordinates
  // up to 100 and a distance of 10, reach is 110 and one integer step is about 1.1e-10 units.
  const double reach = extent + std::fabs(dist);
  if (!std::isfinite(reach) || reach > 1e12) return false;
  // Clipper works on integers: scale so the largest coordinate sits near 1e12.
  const double scale = reach > 0.0 ? 1e12 / reach : 1.0;
  ClipperLib::Path path;
  path.reserve(pts.size());
  for (const Zy_Pt& p : pts)
    path.emplace_back(static_cast<ClipperLib::cInt>(std::llround(p.x * scale)),
                      static_cast<ClipperLib::cInt>(std::llround(p.y * scale)));
  // The sign is kept to restore the orientation at the end; a ring with no area has none to keep.
  const double orig = signed_area();
  if (std::fabs(orig) <= 0.0) return false;
  ClipperLib::Paths result;
  try {
    // 2.0 is the mitre limit: a corner sharper than 60 degrees would reach further than twice the
    // distance and is cut off instead.
    ClipperLib::ClipperOffset co(2.0);
    co.AddPath(path, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
    // Clipper grows a polygon for a positive delta, so the sign is turned to make positive
    // distances go inward.
    co.Execute(result, -dist * scale);
  } catch (...) {
    return false;
  }
  const ClipperLib::Path* best = nullptr;
  double best_area = 0.0;
  for (const auto& r : result) {
    // Clipper's area is signed by orientation, so sizes are compared without the sign.
    const double a = std::fabs(ClipperLib::Area(r));
    if (r.size() >= 3 && a > best_area) {
      best_area = a;
      best = &r;
    }
  }
  if (!best) return false;
  // Clipper returns only x and y, so each new point takes the z of the first one. Edge flags are
  // not carried over and become 0.
  const double z = pts.front().z;
  Zy_Loop ring;
  for (const auto& ip : *best)
    ring.add(Zy_Pt(static_cast<double>(ip.X) / scale, static_cast<double>(ip.Y) / scale, z));
  if ((ring.signed_area() > 0.0) != (orig > 0.0)) {
    std::vector<Zy_Pt> rev = ring.points();
    ring.emptyYourself();
    for (auto it = rev.rbegin(); it != rev.rend(); ++it) ring.add(*it);
  }
  ring.closed(true);
  ring.build_rect();
  // An inward offset to (almost) nothing leaves a sliver of rounding noise, not a ring.
  if (ring.rect()->width() <= resabs || ring.rect()->height() <= resabs) return false;
  // Assigned last and from a separate ring, so a failure leaves 'out' as it was and 'out' may be
  // this loop itself.
  out = ring;
  return true;
}
