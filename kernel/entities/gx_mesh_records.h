#pragma once

// Records for analysing surfaces made of triangles and quadrilaterals: a vertex with its
// faces, neighbours and angle sum, an edge, a triangle and a quadrilateral, with their angles,
// lengths, areas and centres. Records point at each other and own nothing, except that a
// quadrilateral deletes the corner records it made itself.

#include <memory>
#include <vector>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_void_list.h"

class Zy_Loop;
class Zy_Pt_List;

class ZYKERN_API Zy_Mesh_Point {
 public:
  Zy_Mesh_Point() = default;
  explicit Zy_Mesh_Point(const Zy_Pt& p) : pt_(p) {}
  // Position, angle sum and flag, and lists of their own holding the same elements.
  Zy_Mesh_Point(const Zy_Mesh_Point&) = default;
  Zy_Mesh_Point& operator=(const Zy_Mesh_Point&) = default;
  virtual ~Zy_Mesh_Point();

  Zy_Pt& pt() { return pt_; }
  const Zy_Pt& pt() const { return pt_; }
  void set_pt(const Zy_Pt& p) { pt_ = p; }
  void optomizeangadd(double a) { angle_sum_ += a; }
  void optomizeangminus(double a) { angle_sum_ -= a; }
  double angle_sum() const { return angle_sum_; }
  // Neighbours are kept once; faces as often as they are added.
  void pt_list_addent(void* p) { pts_.addIfAbsent(p); }
  void face_list_addent(void* f) { faces_.add_tail(f); }
  Zy_Void_List& pt_list() { return pts_; }
  Zy_Void_List& face_list() { return faces_; }
  uint32_t flag() const { return flag_; }
  void flag(uint32_t f) { flag_ = f; }

 private:
  Zy_Pt pt_;
  Zy_Void_List faces_;
  Zy_Void_List pts_;
  double angle_sum_ = 0.0;
  uint32_t flag_ = 0;
};

class ZYKERN_API Zy_Mesh_Line {
 public:
  Zy_Mesh_Line() = default;
  Zy_Mesh_Line(Zy_Mesh_Point* start, Zy_Mesh_Point* end) : start_(start), end_(end) {}
  virtual ~Zy_Mesh_Line();

  Zy_Mesh_Point* startpt() const { return start_; }
  Zy_Mesh_Point* endpt() const { return end_; }
  // Move the referenced vertex (nothing without one).
  void set_startpt(const Zy_Pt& p);
  void set_endpt(const Zy_Pt& p);
  // The edge joins p and q, either way round.
  bool is_same_line(const Zy_Pt& p, const Zy_Pt& q) const;
  // 0 without both ends.
  double len() const;

 private:
  Zy_Mesh_Point* start_ = nullptr;
  Zy_Mesh_Point* end_ = nullptr;
};

class ZYKERN_API Zy_Mesh_Face3 {
 public:
  Zy_Mesh_Face3() = default;
  Zy_Mesh_Face3(Zy_Mesh_Point* top, Zy_Mesh_Point* begin, Zy_Mesh_Point* end)
      : top_(top), begin_(begin), end_(end) {}
  virtual ~Zy_Mesh_Face3();

  void resetface(Zy_Mesh_Point* top, Zy_Mesh_Point* begin, Zy_Mesh_Point* end) {
    top_ = top;
    begin_ = begin;
    end_ = end;
  }
  Zy_Mesh_Point* toppt() const { return top_; }
  Zy_Mesh_Point* bottom_beginpt() const { return begin_; }
  Zy_Mesh_Point* bottom_endpt() const { return end_; }
  void set_toppt(const Zy_Pt& p);
  void set_bottom_beignpt(const Zy_Pt& p);
  void set_bottom_endpt(const Zy_Pt& p);
  void set_face(const Zy_Pt& top, const Zy_Pt& begin, const Zy_Pt& end);
  // The unsigned angle at corner v, in [0, pi]; 0 for a vertex that is no corner.
  double get_internalang_bypt(const Zy_Mesh_Point* v) const;
  double bottom() const;
  double high() const;
  double area() const;
  Zy_Pt barycenter() const;

 private:
  bool complete() const { return top_ && begin_ && end_; }
  Zy_Mesh_Point* top_ = nullptr;
  Zy_Mesh_Point* begin_ = nullptr;
  Zy_Mesh_Point* end_ = nullptr;
};

// A quadrilateral as its list of corner records (normally four).
class ZYKERN_API Zy_Mesh_Face4 : public Zy_Void_List {
 public:
  Zy_Mesh_Face4() = default;
  Zy_Mesh_Face4(Zy_Mesh_Point* a, Zy_Mesh_Point* b, Zy_Mesh_Point* c, Zy_Mesh_Point* d);
  // New corner records (owned by this face) at each loop edge's start / at the four points.
  explicit Zy_Mesh_Face4(const Zy_Loop* loop);
  Zy_Mesh_Face4(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d);
  // The same corner pointers; the copy owns none of them.
  Zy_Mesh_Face4(const Zy_Mesh_Face4& other) : Zy_Void_List(other) {}
  Zy_Mesh_Face4& operator=(const Zy_Mesh_Face4&) = delete;
  ~Zy_Mesh_Face4();

  Zy_Mesh_Point* corner(int i) const { return static_cast<Zy_Mesh_Point*>(at(i)); }
  // Corner n (n <= 0: the first) moves to p; nothing beyond the last corner.
  void setptbyflag(const Zy_Pt& p, int n);
  // One new corner record (owned) per point of the list, appended.
  void setptlist(const Zy_Pt_List& pts);
  // The corner two places after v, cyclically; null when v is no corner.
  Zy_Mesh_Point* returndiagonalpt(const Zy_Mesh_Point* v) const;
  // The angle at corner v in [0, 2pi): interior for counter-clockwise corners.
  double get_internalang_bypt(const Zy_Mesh_Point* v) const;
  // Cut along the diagonal through the largest angle; 0 with fewer than four corners.
  double area() const;
  Zy_Pt getbarycenter() const;

 private:
  Zy_Mesh_Point* make(const Zy_Pt& p);
  std::vector<std::unique_ptr<Zy_Mesh_Point>> owned_;
};
