#pragma once

#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

class Zy_Pt_List;
class Zy_Rect;
class Zy_Tran;
class Zy_Void_List;

// Largest number of points one set (or all sets of a Zy_Pt_Sets) may hold; larger requests
// are refused rather than attempted.
inline constexpr int ZY_MAX_POINTS = 1 << 24;

// A polyline: a count and an owned array of points that callers read and change in place.
// Copying copies the points. Kernel display nodes derive from it, hence the virtual
// destructor.
class ZYBASE_API Zy_Pt_Set {
public:
  Zy_Pt_Set() = default;
  Zy_Pt_Set(const Zy_Pt* pts, int n) { init(pts, n); }
  Zy_Pt_Set(const Zy_Pt_Set& other);
  Zy_Pt_Set& operator=(const Zy_Pt_Set& other);
  virtual ~Zy_Pt_Set();

  int count() const { return count_; }
  Zy_Pt* points() { return pts_; }
  const Zy_Pt* points() const { return pts_; }
  Zy_Pt& operator[](int i) { return pts_[i]; }
  const Zy_Pt& operator[](int i) const { return pts_[i]; }

  // n points at the origin. False (set emptied) for n < 0 or above ZY_MAX_POINTS.
  bool init(int n);
  // A copy of n points. False (set emptied) for a bad count or null points with n > 0.
  bool init(const Zy_Pt* pts, int n);
  // A copy of the list's points.
  bool init(const Zy_Pt_List& list);
  // Shows n points that the caller keeps alive and owns: nothing is copied or freed, and
  // writes through points() reach the caller's points. The next init, clear or view ends it;
  // copies of the set own copies of the points. Saves a heap copy per entity whose display
  // points are its own (a line's two ends).
  void view(Zy_Pt* pts, int n);
  bool is_view() const { return view_; }
  void clear();

  void translate(const Zy_Tran& t);
  // Bounding box of the points; false (rect unchanged) when empty.
  bool build_rect(Zy_Rect& r) const;
  // Index of the first point within tol of p (resabs when negative), -1 when none.
  int find_point(const Zy_Pt& p, double tol = -1.0) const;
  // The segment nearest to p if it lies within tol: its index i (from point i to i + 1) and
  // the nearest point on it in out; -1 when none is that close. A one-point set snaps to its
  // point as segment 0.
  int snap_lines(const Zy_Pt& p, double tol, Zy_Pt& out) const;

private:
  int count_ = 0;
  bool view_ = false;
  Zy_Pt* pts_ = nullptr;
};

// Several polylines in one point array: a set count, the per-set counts and the points of
// every set one after the other, plus a closed flag for all sets. Owns both arrays; init and
// copying copy them. Virtual destructor for the display nodes that derive from it.
class ZYBASE_API Zy_Pt_Sets {
public:
  Zy_Pt_Sets() = default;
  Zy_Pt_Sets(const Zy_Pt_Sets& other);
  Zy_Pt_Sets& operator=(const Zy_Pt_Sets& other);
  virtual ~Zy_Pt_Sets();

  int set_count() const { return nsets_; }
  const int* counts() const { return counts_; }
  int count(int set) const { return (set >= 0 && set < nsets_) ? counts_[set] : 0; }
  int total_count() const { return total_; }
  Zy_Pt* points() { return pts_; }
  const Zy_Pt* points() const { return pts_; }
  // The first point of a set, null when the set index is out of range.
  Zy_Pt* set_points(int set);
  const Zy_Pt* set_points(int set) const;
  bool closed() const { return closed_; }
  void closed(bool c) { closed_ = c; }

  // Copies nsets counts and their points. False (sets emptied) when a count is negative,
  // the total exceeds ZY_MAX_POINTS, or an array is missing.
  bool init(int nsets, const int* counts, const Zy_Pt* pts, bool closed = false);
  // One set per Zy_Pt_List* of the list, in order.
  bool init_by_ptlists(const Zy_Void_List& lists, bool closed = false);
  void clear();

  void translate(const Zy_Tran& t);
  bool build_rect(Zy_Rect& r) const;
  // Appends to out one new Zy_Pt_List (caller owns it) per set, its points mapped by t.
  // Returns how many lists were appended.
  int set_to_list(Zy_Void_List& out, const Zy_Tran& t) const;
  // Snaps p to the nearest segment of any set mapped by t (closing segments included when
  // closed); true with the point in out when one lies within tol.
  bool snap(const Zy_Pt& p, Zy_Pt& out, const Zy_Tran& t, double tol) const;
  // Draws every set mapped by t (pixels truncated toward zero) on hdc: a set of one point as
  // that pixel in `color`, longer sets as polylines with the pen already selected, closed
  // back to their first point when the sets are closed. A null hdc draws nothing.
  void draw(HDC hdc, const Zy_Tran& t, COLORREF color) const;

private:
  int nsets_ = 0;
  int* counts_ = nullptr;
  int total_ = 0;
  Zy_Pt* pts_ = nullptr;
  bool closed_ = false;
};

// Nearest point to p on the segment a-b (a when the segment has no length).
ZYBASE_API Zy_Pt nearest_on_segment(const Zy_Pt& p, const Zy_Pt& a, const Zy_Pt& b);
