/*
 * Computes lengths, angles, areas and centres of edges, triangles and quadrilaterals whose corners
 * are shared vertex records. Moving a corner through an edge or face changes the vertex record
 * itself, so other records pointing at it see the move too. Results are worked out from the
 * current positions on each call and not cached. The quadrilateral is a pointer list whose cyclic
 * order gives its angles and diagonals; corners it made itself are also held in owned_, which
 * frees them.
 */
#include "kernel/entities/gx_mesh_records.h"

#include <cmath>

#include "kernel/entities/gx_plane_geom.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"

namespace {
constexpr double kPi = 3.141592653589793;
}  // namespace

Zy_Mesh_Point::~Zy_Mesh_Point() = default;
Zy_Mesh_Line::~Zy_Mesh_Line() = default;
Zy_Mesh_Face3::~Zy_Mesh_Face3() = default;

void Zy_Mesh_Line::set_startpt(const Zy_Pt& p) {
  if (start_) start_->set_pt(p);
}

void Zy_Mesh_Line::set_endpt(const Zy_Pt& p) {
  if (end_) end_->set_pt(p);
}

bool Zy_Mesh_Line::is_same_line(const Zy_Pt& p, const Zy_Pt& q) const {
  if (!start_ || !end_) return false;
  if (same_point(start_->pt(), p)) return same_point(end_->pt(), q);
  if (same_point(end_->pt(), p)) return same_point(start_->pt(), q);
  return false;
}

double Zy_Mesh_Line::len() const { return start_ && end_ ? (start_->pt() - end_->pt()).len() : 0.0; }

void Zy_Mesh_Face3::set_toppt(const Zy_Pt& p) {
  if (top_) top_->set_pt(p);
}
void Zy_Mesh_Face3::set_bottom_beignpt(const Zy_Pt& p) {
  if (begin_) begin_->set_pt(p);
}
void Zy_Mesh_Face3::set_bottom_endpt(const Zy_Pt& p) {
  if (end_) end_->set_pt(p);
}
void Zy_Mesh_Face3::set_face(const Zy_Pt& top, const Zy_Pt& begin, const Zy_Pt& end) {
  set_toppt(top);
  set_bottom_beignpt(begin);
  set_bottom_endpt(end);
}

double Zy_Mesh_Face3::get_internalang_bypt(const Zy_Mesh_Point* v) const {
  if (!v || !complete()) return 0.0;
  const Zy_Mesh_Point *a = nullptr, *b = nullptr;
  if (v == top_) {
    a = begin_, b = end_;
  } else if (v == begin_) {
    a = top_, b = end_;
  } else if (v == end_) {
    a = top_, b = begin_;
  } else {
    return 0.0;
  }
  // Two directions can lie either side of the zero direction: 350 and 10 degrees differ by 340,
  // and folding a difference above pi gives the true 20.
  const double d = std::fabs((a->pt() - v->pt()).angle2D() - (b->pt() - v->pt()).angle2D());
  return d > kPi ? 2 * kPi - d : d;
}

double Zy_Mesh_Face3::bottom() const { return complete() ? (begin_->pt() - end_->pt()).len() : 0.0; }

double Zy_Mesh_Face3::high() const {
  if (!complete()) return 0.0;
  return (top_->pt() - get_ptshadow_in_line(top_->pt(), begin_->pt(), end_->pt())).len();
}

double Zy_Mesh_Face3::area() const { return high() * bottom() * 0.5; }

Zy_Pt Zy_Mesh_Face3::barycenter() const {
  Zy_Pt out;
  if (!complete()) return out;
  get_ptmidlineintersection(top_->pt(), begin_->pt(), end_->pt(), out);
  return out;
}

Zy_Mesh_Face4::Zy_Mesh_Face4(Zy_Mesh_Point* a, Zy_Mesh_Point* b, Zy_Mesh_Point* c,
                             Zy_Mesh_Point* d) {
  for (Zy_Mesh_Point* p : {a, b, c, d}) add_tail(p);
}

Zy_Mesh_Face4::Zy_Mesh_Face4(const Zy_Loop* loop) {
  if (!loop) return;
  const Zy_Loop_Node* n = loop->head();
  for (int i = 0; n && i < loop->count(); ++i, n = n->next()) add_tail(make(n->pt));
}

Zy_Mesh_Face4::Zy_Mesh_Face4(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d) {
  for (const Zy_Pt& p : {a, b, c, d}) add_tail(make(p));
}

Zy_Mesh_Face4::~Zy_Mesh_Face4() = default;

// Growing owned_ moves only the unique_ptrs, not the records, so pointers already in the corner
// list stay valid.
Zy_Mesh_Point* Zy_Mesh_Face4::make(const Zy_Pt& p) {
  owned_.push_back(std::make_unique<Zy_Mesh_Point>(p));
  return owned_.back().get();
}

void Zy_Mesh_Face4::setptbyflag(const Zy_Pt& p, int n) {
  if (Zy_Mesh_Point* c = corner(n <= 0 ? 0 : n)) c->set_pt(p);
}

void Zy_Mesh_Face4::setptlist(const Zy_Pt_List& pts) {
  for (const Zy_Pt_Node* n = pts.head(); n; n = n->next()) add_tail(make(n->pt));
}

Zy_Mesh_Point* Zy_Mesh_Face4::returndiagonalpt(const Zy_Mesh_Point* v) const {
  int i = 0;
  for (Zy_Void_Node* n = head(); n; n = n->next(), ++i)
    if (n->data() == v) return corner((i + 2) % count());
  return nullptr;
}

double Zy_Mesh_Face4::get_internalang_bypt(const Zy_Mesh_Point* v) const {
  const int n = count();
  for (int i = 0; i < n; ++i) {
    if (corner(i) != v || !v) continue;
    const Zy_Mesh_Point* prev = corner((i + n - 1) % n);
    const Zy_Mesh_Point* next = corner((i + 1) % n);
    if (!prev || !next) return 0.0;
    // Turn from the next corner counter-clockwise to the previous one. At (0,1) of the
    // counter-clockwise unit square, previous lies at angle 0 and next at 3pi/2; the difference
    // -3pi/2 becomes pi/2 after adding a full turn.
    double a = (prev->pt() - v->pt()).angle2D() - (next->pt() - v->pt()).angle2D();
    if (a < 0.0) a += 2 * kPi;
    return a;
  }
  return 0.0;
}

double Zy_Mesh_Face4::area() const {
  if (count() < 4) return 0.0;
  Zy_Mesh_Point* p[4] = {corner(0), corner(1), corner(2), corner(3)};
  for (Zy_Mesh_Point* c : p)
    if (!c) return 0.0;
  double a[4];
  for (int i = 0; i < 4; ++i) a[i] = get_internalang_bypt(p[i]);
  auto largest = [&](int i) {
    for (int j = 0; j < 4; ++j)
      if (j != i && !(a[i] > a[j])) return false;
    return true;
  };
  // The triangle areas are unsigned, so a cut outside the shape would count too much. With
  // counter-clockwise corners a reflex angle is the largest, and cutting through it keeps both
  // triangles inside. Ties, as in a rectangle, take the cut from corner 1 to corner 3.
  if (largest(0) || largest(2))
    return area_by_3_pt(p[0]->pt(), p[1]->pt(), p[2]->pt()) +
           area_by_3_pt(p[0]->pt(), p[2]->pt(), p[3]->pt());
  return area_by_3_pt(p[1]->pt(), p[2]->pt(), p[3]->pt()) +
         area_by_3_pt(p[1]->pt(), p[0]->pt(), p[3]->pt());
}

Zy_Pt Zy_Mesh_Face4::getbarycenter() const {
  Zy_Pt out;
  if (count() < 4 || !corner(0) || !corner(1) || !corner(2) || !corner(3)) return out;
  Zy_Pt p = corner(0)->pt(), q = corner(1)->pt(), r = corner(2)->pt(), s = corner(3)->pt();
  Zy_Pt c1, c2, c3, c4;
  // c1 and c2 are the centroids of the triangles either side of diagonal p-r, c3 and c4 those
  // either side of q-s. The quadrilateral's centroid lies on both joining lines. Unit square:
  // (2/3,1/3)-(1/3,2/3) and (2/3,2/3)-(1/3,1/3) cross at (0.5,0.5).
  get_ptmidlineintersection(p, q, r, c1);
  get_ptmidlineintersection(p, r, s, c2);
  get_ptmidlineintersection(q, r, s, c3);
  get_ptmidlineintersection(p, q, s, c4);
  lines_is_intersect(c1, c2, c3, c4, out);
  return out;
}
