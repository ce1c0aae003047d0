/*
 * Stores polylines as flat point arrays and answers queries on them: bounding box, nearest point
 * within a tolerance, drawing. Zy_Pt_Set holds one polyline, owned or borrowed through view, and
 * view_ alone decides whether the array is freed. Zy_Pt_Sets packs several polylines end to end,
 * so its methods reach a set by adding up the counts before it. Copying goes through init, which
 * duplicates the source before clearing, and both snapping methods rest on nearest_on_segment.
 */
#include "zybase/zy_pt_set.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/gdi/gdi.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

Zy_Pt nearest_on_segment(const Zy_Pt& p, const Zy_Pt& a, const Zy_Pt& b) {
  const Zy_Vec d = b - a;
  const double l2 = d.len_sq();
  // Two equal ends would divide by zero below.
  if (l2 <= 0.0) return a;
  double t = ((p - a) % d) / l2;
  // Past an end the nearest point is that end: a = (0, 0), b = (10, 0), p = (13, 4) gives t = 130
  // / 100 = 1.3, held to 1, so (10, 0).
  t = std::clamp(t, 0.0, 1.0);
  return a + d * t;
}

Zy_Pt_Set::Zy_Pt_Set(const Zy_Pt_Set& other) { init(other.pts_, other.count_); }

Zy_Pt_Set& Zy_Pt_Set::operator=(const Zy_Pt_Set& other) {
  if (this != &other) init(other.pts_, other.count_);
  return *this;
}

Zy_Pt_Set::~Zy_Pt_Set() {
  if (!view_) delete[] pts_;
}

void Zy_Pt_Set::clear() {
  if (!view_) delete[] pts_;
  pts_ = nullptr;
  count_ = 0;
  view_ = false;
}

void Zy_Pt_Set::view(Zy_Pt* pts, int n) {
  // Frees an owned array first, so pts must not point into it; null or n <= 0 leaves the set
  // empty.
  clear();
  if (n <= 0 || !pts) return;
  pts_ = pts;
  count_ = n;
  view_ = true;
}

bool Zy_Pt_Set::init(int n) {
  clear();
  if (n < 0 || n > ZY_MAX_POINTS) return false;
  if (n > 0) pts_ = new Zy_Pt[static_cast<size_t>(n)];
  count_ = n;
  return true;
}

bool Zy_Pt_Set::init(const Zy_Pt* pts, int n) {
  if (n < 0 || n > ZY_MAX_POINTS || (n > 0 && !pts)) {
    clear();
    return false;
  }
  // Copy first: pts may point into our own array.
  Zy_Pt* copy = n > 0 ? new Zy_Pt[static_cast<size_t>(n)] : nullptr;
  std::copy(pts, pts + n, copy);
  clear();
  pts_ = copy;
  count_ = n;
  return true;
}

bool Zy_Pt_Set::init(const Zy_Pt_List& list) {
  const std::vector<Zy_Pt> v = list.to_vector();
  return init(v.data(), static_cast<int>(v.size()));
}

void Zy_Pt_Set::translate(const Zy_Tran& t) {
  // On a view this moves the caller's own points.
  for (int i = 0; i < count_; ++i) pts_[i] = pts_[i] * t;
}

bool Zy_Pt_Set::build_rect(Zy_Rect& r) const { return r.init_by_pts(pts_, count_); }

int Zy_Pt_Set::find_point(const Zy_Pt& p, double tol) const {
  for (int i = 0; i < count_; ++i)
    if (same_point(pts_[i], p, tol)) return i;
  return -1;
}

int Zy_Pt_Set::snap_lines(const Zy_Pt& p, double tol, Zy_Pt& out) const {
  // The negated test refuses a NaN tolerance as well as a negative one.
  if (count_ < 1 || !(tol >= 0.0)) return -1;
  if (count_ == 1) {
    if ((p - pts_[0]).len() > tol) return -1;
    out = pts_[0];
    return 0;
  }
  int best = -1;
  double best_d = std::numeric_limits<double>::infinity();
  for (int i = 0; i + 1 < count_; ++i) {
    const Zy_Pt q = nearest_on_segment(p, pts_[i], pts_[i + 1]);
    const double d = (p - q).len();
    // Only a strictly smaller distance replaces the best, so of two segments meeting at the
    // nearest corner the lower index wins.
    if (d <= tol && d < best_d) {
      best = i;
      best_d = d;
      out = q;
    }
  }
  return best;
}

Zy_Pt_Sets::Zy_Pt_Sets(const Zy_Pt_Sets& other) {
  init(other.nsets_, other.counts_, other.pts_, other.closed_);
}

Zy_Pt_Sets& Zy_Pt_Sets::operator=(const Zy_Pt_Sets& other) {
  if (this != &other) init(other.nsets_, other.counts_, other.pts_, other.closed_);
  return *this;
}

Zy_Pt_Sets::~Zy_Pt_Sets() { clear(); }

void Zy_Pt_Sets::clear() {
  delete[] counts_;
  delete[] pts_;
  counts_ = nullptr;
  pts_ = nullptr;
  nsets_ = total_ = 0;
}

Zy_Pt* Zy_Pt_Sets::set_points(int set) {
  return const_cast<Zy_Pt*>(static_cast<const Zy_Pt_Sets*>(this)->set_points(set));
}

const Zy_Pt* Zy_Pt_Sets::set_points(int set) const {
  if (set < 0 || set >= nsets_ || !pts_) return nullptr;
  int start = 0;
  // Counts 3, 0, 2 put set 2 at offset 3; an empty set has the same start as the one after it.
  for (int i = 0; i < set; ++i) start += counts_[i];
  return pts_ + start;
}

bool Zy_Pt_Sets::init(int nsets, const int* counts, const Zy_Pt* pts, bool closed) {
  bool ok = nsets >= 0 && nsets <= ZY_MAX_POINTS && (nsets == 0 || counts);
  long long total = 0;
  // Stops at the first bad count or once the sum passes the limit, so total cannot overflow.
  for (int i = 0; ok && i < nsets; ++i) {
    if (counts[i] < 0) ok = false;
    total += counts[i];
    if (total > ZY_MAX_POINTS) ok = false;
  }
  if (ok && total > 0 && !pts) ok = false;
  if (!ok) {
    clear();
    return false;
  }
  // Both copies are made before clear, as the source arrays may be this object's own.
  int* c = nsets > 0 ? new int[static_cast<size_t>(nsets)] : nullptr;
  Zy_Pt* p = total > 0 ? new Zy_Pt[static_cast<size_t>(total)] : nullptr;
  std::copy(counts, counts + nsets, c);
  std::copy(pts, pts + total, p);
  clear();
  counts_ = c;
  pts_ = p;
  nsets_ = nsets;
  total_ = static_cast<int>(total);
  closed_ = closed;
  return true;
}

bool Zy_Pt_Sets::init_by_ptlists(const Zy_Void_List& lists, bool closed) {
  std::vector<int> counts;
  std::vector<Zy_Pt> pts;
  for (Zy_Void_Node* n = lists.head(); n; n = n->next()) {
    const auto* l = static_cast<const Zy_Pt_List*>(n->data());
    // A null entry becomes an empty set, which keeps set numbers in step with positions in lists.
    const int c = l ? l->count() : 0;
    if (static_cast<long long>(pts.size()) + c > ZY_MAX_POINTS) {
      clear();
      return false;
    }
    counts.push_back(c);
    for (Zy_Pt_Node* q = l ? l->head() : nullptr; q; q = q->next()) pts.push_back(q->pt);
  }
  return init(static_cast<int>(counts.size()), counts.data(), pts.data(), closed);
}

void Zy_Pt_Sets::translate(const Zy_Tran& t) {
  for (int i = 0; i < total_; ++i) pts_[i] = pts_[i] * t;
}

bool Zy_Pt_Sets::build_rect(Zy_Rect& r) const { return r.init_by_pts(pts_, total_); }

int Zy_Pt_Sets::set_to_list(Zy_Void_List& out, const Zy_Tran& t) const {
  const Zy_Pt* p = pts_;
  for (int s = 0; s < nsets_; ++s) {
    auto* l = new Zy_Pt_List;
    for (int i = 0; i < counts_[s]; ++i) l->add_tail(p[i] * t);
    p += counts_[s];
    out.add(l);
  }
  return nsets_;
}

bool Zy_Pt_Sets::snap(const Zy_Pt& p, Zy_Pt& out, const Zy_Tran& t, double tol) const {
  if (!(tol >= 0.0)) return false;
  bool found = false;
  double best = std::numeric_limits<double>::infinity();
  const Zy_Pt* base = pts_;
  for (int s = 0; s < nsets_; ++s) {
    const int n = counts_[s];
    // A closed set of 4 has 4 segments, the last running from point 3 back to 0 through the
    // modulo. A single point is tested as a segment of no length, and an empty set gives -1, so
    // the loop never reaches % n.
    const int segs = n == 1 ? 1 : (closed_ && n > 2 ? n : n - 1);
    for (int i = 0; i < segs; ++i) {
      const Zy_Pt a = base[i] * t;
      const Zy_Pt b = base[(i + 1) % n] * t;
      const Zy_Pt q = nearest_on_segment(p, a, b);
      const double d = (p - q).len();
      if (d <= tol && d < best) {
        best = d;
        out = q;
        found = true;
      }
    }
    base += n;
  }
  return found;
}

void Zy_Pt_Sets::draw(HDC hdc, const Zy_Tran& t, COLORREF color) const {
  if (!hdc || !pts_) return;
  std::vector<POINT> line;
  const Zy_Pt* p = pts_;
  // p moves on in the loop header, so continue also steps past the set; it comes before ++s
  // because it needs the count of the set just done.
  for (int s = 0; s < nsets_; p += counts_[s], ++s) {
    const int n = counts_[s];
    if (n <= 0) continue;
    line.clear();
    for (int i = 0; i < n; ++i) {
      const Zy_Pt q = p[i] * t;
      line.push_back(zy_pixel_point(q));
    }
    if (n == 1) {
      SetPixel(hdc, line[0].x, line[0].y, color);
      continue;
    }
    // Polyline does not join the ends itself; closing two points would only retrace the same line.
    if (closed_ && n > 2) line.push_back(line[0]);
    Polyline(hdc, line.data(), int(line.size()));
  }
}
