#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"
#include "zybase/zybase_export.h"

class Zy_Loop;
class Zy_Pt_List;
class Zy_Tran;

// One edge of a Zy_Loop: its start point and a 32-bit value (0: straight edge). The edge
// ends at the next node's point; the ring is circular, so next() of the last is the first.
class ZYBASE_API Zy_Loop_Node {
public:
  Zy_Pt pt;
  int32_t flag = 0;

  Zy_Loop_Node* next() const { return next_; }
  Zy_Loop_Node* prev() const { return prev_; }

private:
  friend class Zy_Loop;
  Zy_Loop_Node(const Zy_Pt& p, int32_t f) : pt(p), flag(f) {}

  Zy_Loop_Node* prev_ = nullptr;
  Zy_Loop_Node* next_ = nullptr;
  const Zy_Loop* owner_ = nullptr;
};

// A boundary as a ring of edges, with a closed flag (true for a new loop) and an optional
// bounding rectangle. Owns its nodes and rectangle; copying copies both.
class ZYBASE_API Zy_Loop {
public:
  Zy_Loop() = default;
  Zy_Loop(const Zy_Loop& other);
  Zy_Loop& operator=(const Zy_Loop& other);
  ~Zy_Loop();

  // Appends an edge starting at p; null when the loop already holds ZY_MAX_POINTS edges.
  Zy_Loop_Node* add(const Zy_Pt& p, int32_t flag = 0);
  // Inserts an edge starting at p before 'at' (an edge of this loop; null: at the end of the
  // ring, like add). Inserted before the first edge it becomes the first. Null for a foreign
  // node or a full loop.
  Zy_Loop_Node* insert_before(Zy_Loop_Node* at, const Zy_Pt& p, int32_t flag = 0);
  // Unlinks and frees an edge of this loop; false for null or a foreign node.
  bool remove_node(Zy_Loop_Node* node);
  // The first edge, null when empty.
  Zy_Loop_Node* head() const { return head_; }
  int count() const { return count_; }
  bool is_empty() const { return count_ == 0; }
  bool closed() const { return closed_; }
  void closed(bool c) { closed_ = c; }
  void emptyYourself();
  void clear() { emptyYourself(); }
  // The edge start points in ring order from the first edge.
  std::vector<Zy_Pt> points() const;

  // The bounding rectangle, null until build_rect or set_rect gives it one.
  const Zy_Rect* rect() const { return rect_.get(); }
  // Rebuilds the rectangle from the points; false (and no rectangle) when empty.
  bool build_rect();
  void set_rect(const Zy_Rect& r);

  // Draws the edges mapped by t (pixels truncated toward zero) as one polyline with the pen
  // already selected, back to the first point when the loop is closed; inside an open path
  // this adds the loop as one figure. Nothing for a null hdc or fewer than two edges.
  void draw(HDC hdc, const Zy_Tran& t) const;
  // Maps every point; a rectangle the loop has is rebuilt.
  void translate(const Zy_Tran& t);

  // Length of the boundary; the closing edge counts when the loop is closed.
  double length() const;
  // Area enclosed (always >= 0); signed_area is positive for a counter-clockwise ring.
  double area() const;
  double signed_area() const;

  // 1 when p lies inside, 2 when on the boundary (within resabs), 0 outside or when the loop
  // has fewer than three edges. Even-odd rule.
  int is_pt_in_loop(const Zy_Pt& p) const;
  // Non-zero when every point and edge midpoint of this loop lies inside or on 'outer'.
  int is_in_loop(const Zy_Loop& outer) const;
  // Appends to out the crossings of the polyline pts[0..n) with the loop's edges (the closing
  // edge only when 'closed'), each flagged with the index of the loop edge it meets. A
  // crossing at a loop vertex is reported for both edges that meet there. Returns how many
  // were appended (0 for a bad count).
  int interact(const Zy_Pt* pts, int n, Zy_Pt_List& out, bool closed) const;
  // The edge that starts at p (within tol, resabs when negative), or null.
  Zy_Loop_Node* find_edge(const Zy_Pt& p, double tol = -1.0) const;

  // The ring at distance dist from this one: positive moves inward, negative outward, with
  // mitred corners, keeping this ring's orientation. Where the offset splits the area the
  // largest piece is kept. False (out untouched) when there is no ring: fewer than three
  // edges, a distance that is not finite, or an inward offset that consumes the area.
  bool offset(double dist, Zy_Loop& out) const;

private:
  Zy_Loop_Node* head_ = nullptr;
  int count_ = 0;
  bool closed_ = true;
  std::unique_ptr<Zy_Rect> rect_;
};
