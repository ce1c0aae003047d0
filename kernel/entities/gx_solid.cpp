/*
 * Implements a filled polygon whose corners live in its point-set base, so saving, copying,
 * picking and moving work directly on that set. build_draw() derives the closed outline, the
 * extents and the fill node from the corners. set_point() and offset() store new corners without
 * calling build_draw() themselves. The gx_corners helpers work on a bare point set and need no
 * solid.
 */
#include "kernel/entities/gx_solid.h"

#include <cmath>
#include <memory>
#include <vector>

#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_segment.h"
#include "zybase/zy_tran.h"

namespace {
// The record code has to match the byte that serialize() writes after the attribute records.
GX_Krx_Registration reg_solid('D', &gx_krx_make<GX_Solid>);
const Zy_Vec kZ(0.0, 0.0, 1.0);
const Zy_Vec kX(1.0, 0.0, 0.0);
}  // namespace

namespace gx_corners {

// All edges are shifted before a corner is written, because each edge needs both of its old ends.
// For the counter-clockwise square (0,0), (10,0), (10,10), (0,10) and d = 1 the edges move inwards
// and the corners become (1,1), (9,1), (9,9), (1,9); a clockwise square would grow.
void offset(Zy_Pt_Set& c, double d) {
  const int n = c.count();
  if (n < 1) return;
  std::vector<Zy_Segment> edges(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const Zy_Pt& a = c[i];
    const Zy_Pt& b = c[(i + 1) % n];
    // The cross product with +Z points to the right of the edge: direction (1,0,0) gives (0,-1,0).
    // Subtracting u * d therefore moves the edge left when d is positive.
    Zy_Vec u = (b - a) * kZ;
    u.normalise();  // a zero vector stays zero: such an edge stays put
    edges[size_t(i)] = Zy_Segment(a - u * d, b - u * d);
  }
  // Corner k lies between edges k - 1 and k. Counting from 1 to n lets the last pass pair the last
  // edge with edge 0 for corner 0, without a negative index.
  for (int i = 1; i <= n; ++i) {
    const int k = i % n;
    const Zy_Segment& prev = edges[size_t(i - 1)];
    const Zy_Segment& cur = edges[size_t(k)];
    Zy_Pt at;
    if (api_gx_lines_intersection(prev.start, prev.end - prev.start, cur.start, cur.end - cur.start, at))
      c[k] = at;
    else
      c[k] = prev.end;
  }
}

void draw_key_points(HDC dc, const Zy_Pt_Set& corners, const Zy_Tran& view) {
  if (!dc) return;
  for (int i = 0; i < corners.count(); ++i) api_gx_draw_point(dc, corners[i] * view, 0, 3, 0);
}

bool finite(const Zy_Pt_Set& c) {
  for (int i = 0; i < c.count(); ++i)
    if (!std::isfinite(c[i].x) || !std::isfinite(c[i].y) || !std::isfinite(c[i].z)) return false;
  return true;
}

}  // namespace gx_corners

GX_Solid::GX_Solid(int n) { Zy_Pt_Set::init(n); }

GX_Solid::GX_Solid(const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c, const Zy_Pt& d) {
  const Zy_Pt p[4] = {a, b, c, d};
  Zy_Pt_Set::init(p, 4);
}

GX_Solid::GX_Solid(const Zy_Loop& loop) {
  std::vector<Zy_Pt> pts;
  const Zy_Loop_Node* n = loop.head();
  // The count limits the walk as well as the null test, so it also ends if the last node links
  // back to the first.
  for (int i = 0; n && i < loop.count(); ++i, n = n->next()) pts.push_back(n->pt);
  Zy_Pt_Set::init(pts.data(), int(pts.size()));
}

GX_Result GX_Solid::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('D')));
  GX_TRY(const_cast<GX_Solid*>(this)->save_xdata(io));
  return io.write(static_cast<const Zy_Pt_Set&>(*this));
}

GX_Result GX_Solid::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  // Read aside, so that a failed read or a NaN or infinite coordinate leaves the present corners
  // untouched.
  Zy_Pt_Set corners;
  GX_TRY(io.read(corners));
  if (!gx_corners::finite(corners)) return gx_result::corrupt_data;
  Zy_Pt_Set::operator=(corners);
  return general().materialize(op, io);
}

bool GX_Solid::copy_to(GX_Object*& target) {
  if (!target) {
    auto* s = new GX_Solid();
    s->Zy_Pt_Set::operator=(*this);
    target = s;
  } else {
    auto* s = dynamic_cast<GX_Solid*>(target);
    if (!s) return false;
    if (s != this) s->Zy_Pt_Set::operator=(*this);
  }
  return GX_Geom::copy_to(target);
}

Zy_Pt GX_Solid::get_point(int n, int sub) const {
  const int c = count();
  // Indexes are tested before the property codes, so a number below the corner count names a
  // corner.
  if (n >= 0 && n < c) return (*this)[n];
  if (n == gx_prop::prop_start && c > 0) return (*this)[0];
  if (n == gx_prop::prop_end && c > 0) return (*this)[c - 1];
  // The middle of the extents, not the centroid: corners (0,0), (4,0), (0,2) give (2,1).
  if (n == gx_prop::prop_centre || n == gx_prop::prop_middle) return rect().center();
  return GX_Geom::get_point(n, sub);
}

double GX_Solid::get_real(int n, int sub) const {
  const int c = count();
  switch (n) {
    case gx_prop::prop_length: {
      if (c < 1) return 0.0;
      double sum = cal_perimeter(points(), c);
      return sum + ((*this)[0] - (*this)[c - 1]).len();
    }
    case gx_prop::prop_area: return cal_pts_area(points(), c);
    case gx_prop::prop_angle: return c < 2 ? 0.0 : angle_between(kX, (*this)[1] - (*this)[0], kZ);
    default:
      return GX_Geom::get_real(n, sub);
  }
}

int32_t GX_Solid::get_int(int n, int sub) const {
  return n == gx_prop::prop_vertex_count ? count() : GX_Geom::get_int(n, sub);
}

void GX_Solid::set_point(int32_t n, const Zy_Pt& value, int32_t) {
  const int c = count();
  int i = n >= 0 && n < c                     ? n
          : n == gx_prop::prop_start && c > 0 ? 0
          : n == gx_prop::prop_end && c > 0   ? c - 1
                                              : -1;
  if (i < 0) return;
  // Called while the corner still holds its old value.
  modify_point(n, value);
  (*this)[i] = value;
}

bool GX_Solid::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                    GX_Mouse_Tool*) {
  // Corners are tried before the area, and the first one within tol in corner order wins, even if
  // a later one is nearer.
  for (int i = 0; i < count(); ++i)
    if ((p - (*this)[i]).len() < tol) {
      snapped = (*this)[i];
      code = gx_snap::snap_key_point;
      return true;
    }
  if (!is_pos_in_region(p, points(), count())) return false;
  snapped = p;
  code = gx_snap::snap_inside_area;
  return true;
}

void GX_Solid::build_draw() {
  const int n = count();
  if (n < 1) return;
  std::vector<Zy_Pt> outline(points(), points() + n);
  // The first corner is repeated to close the outline: three corners give four points.
  outline.push_back((*this)[0]);
  segment_set().init(outline.data(), n + 1);
  rect().init_by_pts(outline.data(), n + 1);
  draw_node(std::make_unique<GX_Draw_Solid>(points(), n, COLORREF(general().color()), this));
}

void GX_Solid::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  gx_corners::draw_key_points(dc, *this, view);
}

void GX_Solid::translate(const Zy_Tran& t, int16_t mode) {
  Zy_Pt_Set::translate(t);
  GX_Geom::translate(t, mode);
}

Zy_Loop* GX_Solid::create_loop() const {
  auto* loop = new Zy_Loop();
  for (int i = 0; i < count(); ++i) loop->add((*this)[i]);
  loop->closed(true);
  return loop;
}

void GX_Solid::offset(double d) { gx_corners::offset(*this, d); }
