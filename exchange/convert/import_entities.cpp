/*
 * Turns the entities of one block table record into kernel objects in a target list. import_entity
 * walks the record and import_one drops what the walk's filters exclude, captures the shared
 * properties and calls dispatch, which picks a converter by class. Converters build the geometry
 * and hand it to file_entity, which places the object, then gives it its layer, colour, line type,
 * extended data and drawing data. Members of the file's groups are collected during the walk and
 * moved into kernel groups only after it, because that step takes them out of the target list.
 * Import_Context carries the state shared between records, such as the groups read from the file.
 */
#include "exchange/convert/import_entities.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "exchange/convert/convert_common.h"
#include "exchange/convert/import_kinds.h"
#include "exchange/kit/db_database.h"
#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/gx_url.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_face.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polyface_mesh.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_ray.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/entities/gx_xline.h"
#include "kernel/text/gx_text.h"
#include "platform/cancel.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_spline.h"

namespace zydwg {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
// The absolute tolerance for the comparisons made through near: components of unit normals and
// angles in radians. It does not grow with the values, so it suits numbers around 1 and not
// drawing coordinates.
constexpr double kResabs = 1e-10;

// False when either value is NaN, since a comparison with NaN fails, so a broken normal counts
// neither as up nor as down.
bool near(double a, double b) { return std::fabs(a - b) < kResabs; }

// ---- curves and surfaces ----

void import_line(Entity_Job& job) {
  // The cast is not checked. It relies on dispatch having tested the class, as the casts in the
  // other converters do.
  const auto& l = static_cast<const OdDbLine&>(job.ent);
  file_entity(job, std::make_unique<GX_Line>(to_pt(l.startPoint()), to_pt(l.endPoint())),
              attr_scale | attr_width);
}

// A ray or a construction line: its base point and the point one unit along it.
void import_unbounded(Entity_Job& job) {
  const auto& r = static_cast<const OdDbRay&>(job.ent);
  const OdGePoint3d b = r.basePoint();
  const OdGeVector3d d = r.unitDir();
  const OdGePoint3d e{b.x + d.x, b.y + d.y, b.z + d.z};
  const Zy_Pt from = to_pt(b), through = to_pt(e);
  // The length is measured between the converted points, not on the direction itself, so it also
  // catches a direction lost to rounding: at x = 1e17 adding 1 gives the same double, and both
  // points coincide. The negated comparison rejects a NaN length as well.
  if (!finite(b) || !finite(e) || !((through - from).len() > 0.0)) {
    job.ctx.note_unusable(std::string(job.ent.isKindOf(OdDbXline::desc()) ? "XLINE" : "RAY") +
                          " without a direction or base point");
    return;
  }
  std::unique_ptr<GX_Line> l;
  if (job.ent.isKindOf(OdDbXline::desc())) l = std::make_unique<GX_Xline>(from, through);
  else
    l = std::make_unique<GX_Ray>(from, through);
  file_entity(job, std::move(l), attr_scale | attr_width);
}

void import_lwpolyline(Entity_Job& job) {
  const auto& p = static_cast<const OdDbPolyline&>(job.ent);
  const unsigned n = p.numVerts();
  if (n == 0 || n > unsigned(ZY_MAX_POINTS)) return;
  // The polyline is built around this array before the array is filled, and nothing here frees it.
  // The loop below therefore has to write each of the n entries.
  auto* v = new GX_Pline_Pos[n];
  auto pl = std::make_unique<GX_Polyline>(p.isClosed(), n, v);
  const double cw = p.getConstantWidth();
  for (unsigned i = 0; i < n; ++i) {
    OdGePoint2d q;
    p.getPointAt(i, q);
    // Negative means "not set", while 0 is a real width. With a constant width of 0.5, a vertex
    // giving -1 becomes 0.5 and a vertex giving 0 stays 0, so a taper to a point survives. A
    // negative constant width counts as 0.
    double sw = 0, ew = 0;
    p.getWidthsAt(i, sw, ew);
    v[i].pos = Zy_Pt(q.x, q.y, 0);
    v[i].bulge = p.getBulgeAt(i);
    // A vertex without widths of its own takes the constant width.
    v[i].start_width = sw < 0 ? std::max(cw, 0.0) : sw;
    v[i].end_width = ew < 0 ? std::max(cw, 0.0) : ew;
  }
  pl->global_width(std::max(cw, 0.0));
  pl->elevation(p.elevation());
  file_entity(job, std::move(pl), attr_scale | attr_width);
}

// The circles and arcs made here are given no normal, so the fact that the file's entity faced
// down is kept as a property. Only a normal of (0, 0, -1) within the tolerance earns it; a tilted
// one leaves no mark.
void mark_facing_down(GX_Drawable& e, const OdGeVector3d& n) {
  if (near(n.x, 0) && near(n.y, 0) && near(n.z, -1.0))
    e.prop_list().add(kFacingDownProp, kFacingDownProp, "1", 0, "", "", "");
}

void import_circle(Entity_Job& job) {
  const auto& c = static_cast<const OdDbCircle&>(job.ent);
  // Radius 0 is kept, drawn as its centre point.
  if (!(c.radius() >= 0.0) || !finite(c.radius()) || !finite(c.center())) return;
  auto circle = std::make_unique<GX_Circle>(to_pt(c.center()), c.radius());
  mark_facing_down(*circle, c.normal());
  file_entity(job, std::move(circle), attr_scale | attr_width);
}

// An arc, or null when its plane is not the drawing's (unless `any_plane`).
std::unique_ptr<GX_Arc> make_arc(const OdDbArc& a, bool any_plane) {
  const OdGeVector3d n = a.normal();
  double s = a.startAngle(), e = a.endAngle();
  const bool flat = near(n.x, 0) && near(n.y, 0);
  if (flat && near(n.z, -1.0)) {
    // Seen from below, the entity's x axis points along the world's -x, so an angle a becomes pi -
    // a, and start and end swap to keep the sweep counterclockwise. From 0 to pi/2 becomes pi/2 to
    // pi. From pi to 1.5 pi gives -0.5 pi to 0, and both ends then move up a full turn to 1.5 pi
    // and 2 pi, which leaves the sweep unchanged.
    const double s2 = kPi - e, e2 = kPi - s;
    s = s2, e = e2;
    if (s < 0) s += kTwoPi, e += kTwoPi;
  } else if (!(flat && near(n.z, 1.0)) && !any_plane) {
    return nullptr;
  }
  // The radius test is written negated so that NaN is turned away together with negative values; a
  // radius of 0 passes.
  if (!finite(s) || !finite(e) || !(a.radius() >= 0) || !finite(a.radius())) return nullptr;
  return std::make_unique<GX_Arc>(to_pt(a.center()), a.radius(), s, e);
}

void import_arc(Entity_Job& job) {
  const auto& a = static_cast<const OdDbArc&>(job.ent);
  if (auto arc = make_arc(a, false)) {
    mark_facing_down(*arc, a.normal());
    file_entity(job, std::move(arc), attr_scale | attr_width);
  }
}

// Collects the vertices `keep` accepts, each turned into a kernel vertex by `pos`, and files them
// as one polyline. The count is known only after the walk, hence the vector first and the exact
// array afterwards. Vertices past ZY_MAX_POINTS are cut off. Null when no vertex was kept;
// otherwise the filed object, which the target list already holds, so a caller may set more on it
// but must not delete it.
template <class Vertex, class Keep, class Pos>
GX_Polyline* heavy_polyline(Entity_Job& job, const OdDbHeavyPolyline& p, Keep keep, Pos pos,
                            unsigned attrs) {
  std::vector<GX_Pline_Pos> kept;
  for (OdDbVertexIterator it = p.vertexIterator(); !it.done(); it.step()) {
    const auto* v = dynamic_cast<const Vertex*>(it.entity().get());
    if (!v || !keep(*v)) continue;
    if (kept.size() >= size_t(ZY_MAX_POINTS)) break;
    kept.push_back(pos(*v));
  }
  if (kept.empty()) return nullptr;
  auto* arr = new GX_Pline_Pos[kept.size()];
  std::copy(kept.begin(), kept.end(), arr);
  return static_cast<GX_Polyline*>(file_entity(
      job, std::make_unique<GX_Polyline>(p.isClosed(), uint32_t(kept.size()), arr), attrs));
}

void import_2d_polyline(Entity_Job& job) {
  const auto& p = static_cast<const OdDb2dPolyline&>(job.ent);
  // A spline-fitted polyline stores the control points of its frame among the points of its curve.
  // Keeping both would draw the frame into the curve, so the control vertices are skipped.
  GX_Polyline* made = heavy_polyline<OdDb2dVertex>(
      job, p, [](const OdDb2dVertex& v) { return v.vertexType() != OdDb::k2dSplineCtlVertex; },
      [&p](const OdDb2dVertex& v) {
        GX_Pline_Pos r;
        r.pos = to_pt(p.vertexPosition(v));
        r.bulge = v.bulge();
        r.start_width = v.startWidth();
        r.end_width = v.endWidth();
        return r;
      },
      attr_scale | attr_width);
  // The vertices lie at it already; the polyline keeps it so a save writes it as a 2-D one.
  if (made && finite(p.elevation())) made->elevation(p.elevation());
}

// With `all_vertices` false the control points of a splined polyline are skipped, as for the 2-D
// kind. Only the position is set on each vertex, since a 3-D polyline has no bulges or widths.
void import_3d_polyline(Entity_Job& job, bool all_vertices, unsigned attrs) {
  const auto& p = static_cast<const OdDb3dPolyline&>(job.ent);
  heavy_polyline<OdDb3dPolylineVertex>(
      job, p,
      [all_vertices](const OdDb3dPolylineVertex& v) {
        return all_vertices || v.vertexType() != OdDb::k3dControlVertex;
      },
      [](const OdDb3dPolylineVertex& v) {
        GX_Pline_Pos r;
        r.pos = to_pt(v.position());
        return r;
      },
      attrs);
}

// The kernel keeps an elliptic arc's ends as angles seen from the centre, the formats as the
// ellipse's parameters. The angle is kept in the parameter's turn, so 2 pi stays 2 pi.
double angle_of_param(double t, double major, double minor) {
  // With a minor axis of 0 the arctangent below could only give 0 or pi and the arc's ends would
  // be lost, so the parameter is returned as it is.
  if (!(minor > 0)) return t;
  // With axes 2 and 1, the parameter pi/4 lies at atan2(0.7071, 1.4142) = 0.4636. The arctangent
  // stays within one turn, so the next line adds the turns back: for 9 pi/4 the difference of
  // 6.605 rounds to one turn and the result is 6.7468.
  const double s = std::atan2(minor * std::sin(t), major * std::cos(t));
  return s + kTwoPi * std::round((t - s) / kTwoPi);
}

// `piece`: a region's edge, whose mirror test has a tolerance and whose tilted plane keeps
// the ellipse unrotated. A closed ellipse is the kernel's whole ellipse.
std::unique_ptr<GX_Ellipse> make_ellipse(const OdDbEllipse& el, bool piece) {
  const OdGeVector3d m = el.majorAxis(), n = el.normal();
  const double major = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
  const double minor = el.minorLength();
  if (!(major > 0) || !finite(major) || !finite(minor)) return nullptr;
  double rot = direction_angle(m.x, m.y);
  double s = el.startAngle(), e = el.endAngle();
  if (!finite(s) || !finite(e)) return nullptr;
  // An ordinary ellipse is treated as mirrored for any downward normal, even a tilted one; a
  // region's edge only when it faces straight down.
  const bool mirrored = piece ? near(n.z, -1.0) : n.z < 0;
  if (mirrored) {
    // The parameter runs from the major axis, which is a world vector and does not turn over with
    // the plane. So t becomes 2 pi - t here, not pi - t as for an arc, and the ends swap: 0.5 to 2
    // becomes 4.2832 to 5.7832.
    const double s2 = kTwoPi - e, e2 = kTwoPi - s;
    s = s2, e = e2;
  }
  if (piece && !near(n.z, -1.0) && !near(n.z, 1.0)) rot = 0;
  // Equal ends and ends one full turn apart both mean a closed ellipse. The test has to use the
  // parameters before they are turned into angles, and it covers 0 to 2 pi as well as 0 to 0.
  if (near(s - e, 0) || near(kTwoPi - std::fabs(e - s), 0))
    return std::make_unique<GX_Ellipse>(to_pt(el.center()), major, minor, rot);
  return std::make_unique<GX_Ellipse_Arc>(to_pt(el.center()), major, minor, rot,
                                          angle_of_param(s, major, minor),
                                          angle_of_param(e, major, minor));
}

void import_ellipse(Entity_Job& job) {
  if (auto e = make_ellipse(static_cast<const OdDbEllipse&>(job.ent), false))
    file_entity(job, std::move(e), attr_scale | attr_width);
}

// A spline whose control points carry different weights (circles and conics drawn exactly):
// the kernel's spline keeps one weight for all, so the curve goes over as the polyline the
// weighted curve passes through.
std::unique_ptr<GX_Polyline> weighted_spline(const OdDbSpline& sp) {
  // Null does not mean failure to the caller: it says that the plain spline should be tried. That
  // is the answer when the spline is not rational, when weights and control points differ in
  // number, or when there are too many points.
  const auto& ctrl = sp.controlPoints();
  const auto& w = sp.weights();
  if (!sp.isRational() || w.size() != ctrl.size() || ctrl.size() > size_t(ZY_MAX_POINTS))
    return nullptr;
  // Equal weights cancel out of the curve's formula, whatever their value, so such a spline needs
  // no replacement. For an empty list all_of is true without calling the test, so w[0] is not
  // read.
  if (std::all_of(w.begin(), w.end(), [&w](double v) { return std::fabs(v - w[0]) < 1e-12; }))
    return nullptr;
  std::vector<double> xyz;
  xyz.reserve(ctrl.size() * 3);
  for (const OdGePoint3d& c : ctrl) xyz.insert(xyz.end(), {c.x, c.y, c.z});
  const auto& knots = sp.knots();
  int count = 0;
  Zy_Pt* pts = nullptr;
  std::unique_ptr<GX_Polyline> pl;
  if (gr_splinegen1(sp.degree(), 4, int(knots.size()), knots.empty() ? nullptr : knots.data(),
                    0.00001, int(ctrl.size()), xyz.data(), w.data(), 0.0, 1.3, count, pts) &&
      pts && count >= 2) {
    auto* v = new GX_Pline_Pos[size_t(count)];
    for (int i = 0; i < count; ++i) v[i].pos = pts[i];
    pl = std::make_unique<GX_Polyline>(false, uint32_t(count), v);
  }
  // The generator hands back an array that has to be released whether or not a polyline came of
  // it, so the points are copied into the polyline's own array above.
  zy_base_free_array(pts);
  return pl;
}

std::unique_ptr<GX_Bspline> make_spline(const OdDbSpline& sp) {
  std::vector<OdGePoint3d> fit;
  int degree = 3;
  double tol = 0;
  bool tangents = false;
  OdGeVector3d st, et;
  sp.getFitData(fit, degree, tol, tangents, st, et);
  // Fit points take precedence: when the spline has any, its control points and knots are not
  // read. A number of fit points out of range gives null and does not fall back to the control
  // points.
  if (sp.numFitPoints() > 0) {
    if (fit.size() < 2 || fit.size() > size_t(ZY_MAX_POINTS)) return nullptr;
    const int n = int(fit.size());
    auto b = std::make_unique<GX_Bspline>(n, n);
    b->starttangent(Zy_Uvec(st.x, st.y, st.z));
    b->endtangent(Zy_Uvec(et.x, et.y, et.z));
    for (int i = 0; i < n; ++i) b->fitpts()[i] = to_pt(fit[size_t(i)]);
    return b;
  }
  const auto& ctrl = sp.controlPoints();
  const auto& knots = sp.knots();
  if (ctrl.size() < 2 || ctrl.size() > size_t(ZY_MAX_POINTS) ||
      knots.size() > size_t(ZY_MAX_POINTS))
    return nullptr;
  const int n = int(ctrl.size());
  auto b = std::make_unique<GX_Bspline>(n, 0);
  b->degree(int16_t(sp.degree()));
  b->starttangent(Zy_Uvec(st.x, st.y, st.z));
  b->endtangent(Zy_Uvec(et.x, et.y, et.z));
  for (int i = 0; i < n; ++i) b->ctlpts()[i] = to_pt(ctrl[size_t(i)]);
  // The constructor was told only the numbers of control and fit points, so the knots need an
  // array of their own before they can be written.
  b->create_kont_array(uint32_t(knots.size()));
  for (size_t i = 0; i < knots.size(); ++i) b->knot()[i] = knots[i];
  return b;
}

void import_spline(Entity_Job& job) {
  const auto& sp = static_cast<const OdDbSpline&>(job.ent);
  // Fit points decide first: a spline that has them goes over by them, whatever its weights.
  // Otherwise weighted_spline is asked, and when it returns null, also because no curve could be
  // generated, make_spline converts the control points without weights.
  if (sp.numFitPoints() == 0)
    if (auto pl = weighted_spline(sp)) {
      file_entity(job, std::move(pl), attr_scale | attr_width);
      job.ctx.note_changed("SPLINE with weights as POLYLINE");
      return;
    }
  if (auto b = make_spline(sp)) file_entity(job, std::move(b), attr_scale | attr_width);
}

std::unique_ptr<GX_Face> make_face(const OdDbFace& f) {
  auto face = std::make_unique<GX_Face>(4);
  uint16_t flags = 0;
  for (int i = 0; i < 4; ++i) {
    OdGePoint3d p;
    f.getVertexAt(i, p);
    (*face)[i] = to_pt(p);
    // A set bit hides an edge, the reverse of what the kit's call answers. With edges 1 and 3
    // hidden the flags are 2 + 8 = 10.
    if (!f.isEdgeVisibleAt(i)) flags = uint16_t(flags | (1 << i));
  }
  face->face_flag(flags);
  return face;
}

void import_face(Entity_Job& job) {
  file_entity(job, make_face(static_cast<const OdDbFace&>(job.ent)), attr_scale);
}

void import_polygon_mesh(Entity_Job& job) {
  const auto& m = static_cast<const OdDbPolygonMesh&>(job.ent);
  auto mesh = std::make_unique<GX_Polygon_Mesh>(m.mSize(), m.nSize(), m.mSurfaceDensity(),
                                                m.nSurfaceDensity());
  if (mesh->count() == 0) return;
  mesh->meshm_closed(m.isMClosed());
  mesh->meshn_closed(m.isNClosed());
  int i = 0;
  // The grid's size comes from the mesh's own counts, not from the vertices present. Surplus
  // vertices are ignored, and the index moves on only when a vertex was read, so a null entry
  // leaves no gap.
  for (OdDbVertexIterator it = m.vertexIterator(); !it.done() && i < mesh->count(); it.step())
    if (OdDbVertexPtr v = it.entity()) mesh->add_point(to_pt(v->position()), i++);
  file_entity(job, std::move(mesh), attr_scale | attr_width);
}

// The kernel's own polyface mesh, so a save writes it as one again. A face naming a vertex
// the mesh lacks (or fewer than three) cannot be drawn: it is left out and named.
void import_polyface_mesh(Entity_Job& job) {
  const auto& m = static_cast<const OdDbPolyFaceMesh&>(job.ent);
  std::vector<Zy_Pt> pts;
  std::vector<std::array<int32_t, 4>> faces;
  size_t bad = 0, coloured = 0;
  // Vertices and faces come in one sequence. The faces are only collected here, because their
  // vertex numbers can be checked only once the number of vertices is known.
  for (OdDbVertexIterator it = m.vertexIterator(); !it.done(); it.step()) {
    const OdDbVertexPtr v = it.entity();
    if (auto* f = dynamic_cast<const OdDbFaceRecord*>(v.get())) {
      faces.push_back({f->getVertexAt(0), f->getVertexAt(1), f->getVertexAt(2), f->getVertexAt(3)});
      // The kernel's mesh has one colour: a face of its own colour takes the mesh's.
      if (!(f->color() == m.color())) ++coloured;
    } else if (dynamic_cast<const OdDbPolyFaceMeshVertex*>(v.get()) && finite(v->position())) {
      pts.push_back(to_pt(v->position()));
    }
  }
  const int64_t nv = int64_t(pts.size());
  std::vector<std::array<int32_t, 4>> kept;
  std::vector<int32_t> sizes;
  for (const auto& f : faces) {
    int used = 0;
    bool ok = f[0] != 0;
    for (int32_t i : f) {
      // A corner is a vertex number counted from 1, 0 for an unused corner, and negative where the
      // edge from it is hidden. The value is widened before its sign is dropped, since the
      // smallest 32-bit number has no positive counterpart. With 5 vertices, {1, -2, 3, 0} has
      // three corners and is kept with size 4, while {1, 2, 9, 0} is rejected because of the 9.
      const int64_t mag = std::llabs(int64_t(i));
      if (mag > nv) ok = false;
      if (mag) ++used;
    }
    if (!ok || used < 3) {
      ++bad;
      continue;
    }
    kept.push_back(f);
    sizes.push_back(used + 1);  // the outline closes on its first corner
  }
  if (bad) job.ctx.note_unusable("{face of a polyface mesh|faces of polyface meshes} naming missing vertices", bad);
  if (coloured) job.ctx.note_changed("polyface mesh {face of its|faces of their} own colour in the mesh's", coloured);
  if (kept.empty() || nv > ZY_MAX_POINTS || int64_t(kept.size()) > GX_Polyface_Mesh::kMaxFaces) {
    job.ctx.note_unusable("POLYLINE (polyface mesh) without a face that can be drawn");
    return;
  }
  auto mesh = std::make_unique<GX_Polyface_Mesh>(int(nv), int(kept.size()));
  for (int i = 0; i < int(nv); ++i) mesh->add_point(pts[size_t(i)], i);
  // Each face takes four slots whatever its size, so corner k of face f lies at f * 4 + k. The
  // numbers go over with their signs, which carry the hidden edges.
  for (size_t f = 0; f < kept.size(); ++f) {
    mesh->set_size(sizes[f], int(f));
    for (int k = 0; k < 4; ++k) mesh->set_face_pos(kept[f][size_t(k)], int(f * 4) + k);
  }
  mesh->set_polyline_flag(uint16_t(64 | (m.isClosed() ? 1 : 0)));
  file_entity(job, std::move(mesh), attr_scale | attr_width);
}

std::array<Zy_Pt, 4> corners(const OdDbSolid& s) {
  std::array<Zy_Pt, 4> c;
  // The corners are given in the solid's own coordinate system. They are turned into world
  // coordinates here because the kernel's solid is built from four points alone, without a normal.
  const OdGeVector3d n = s.normal();
  for (int i = 0; i < 4; ++i) {
    OdGePoint3d p;
    s.getPointAt(i, p);
    c[size_t(i)] = to_pt(ocs_to_world(n, p));
  }
  return c;
}

// Solids and traces keep their corners in "Z" order (corner 2 opposite corner 1); the kernel's
// solid is a polygon, so both go over as their outline, 0, 1, 3, 2.
void import_solid(Entity_Job& job) {
  // For corners 0 (0,0), 1 (4,0), 2 (0,2) and 3 (4,2), the order 0, 1, 3, 2 walks round the
  // rectangle: (0,0), (4,0), (4,2), (0,2). In the file's order the outline would cross itself like
  // a bow tie.
  const auto c = corners(static_cast<const OdDbSolid&>(job.ent));
  file_entity(job, std::make_unique<GX_Solid>(c[0], c[1], c[3], c[2]), attr_scale | attr_width);
}

void import_point(Entity_Job& job) {
  const auto& p = static_cast<const OdDbPoint&>(job.ent);
  auto pt = std::make_unique<GX_Point>(to_pt(p.position()));
  pt->point_type(0);
  pt->size(1.0);
  file_entity(job, std::move(pt), attr_scale | attr_width);
}

void import_region(Entity_Job& job) {
  const auto& r = static_cast<const OdDbRegion&>(job.ent);
  size_t edges = 0;
  for (const OdDbEntityPtr& piece : r.explode()) {
    if (!piece) continue;
    std::unique_ptr<GX_Drawable> made;
    if (auto* a = dynamic_cast<const OdDbArc*>(piece.get())) {
      // Edges in a tilted plane are accepted here, unlike arcs that stand alone, so that the
      // region does not lose part of its outline.
      made = make_arc(*a, true);
    } else if (auto* c = dynamic_cast<const OdDbCircle*>(piece.get())) {
      if (c->radius() > kResabs)
        made = std::make_unique<GX_Circle>(to_pt(c->center()), c->radius());
    } else if (auto* l = dynamic_cast<const OdDbLine*>(piece.get())) {
      made = std::make_unique<GX_Line>(to_pt(l->startPoint()), to_pt(l->endPoint()));
    } else if (auto* e = dynamic_cast<const OdDbEllipse*>(piece.get())) {
      made = make_ellipse(*e, true);
    } else if (auto* s = dynamic_cast<const OdDbSpline*>(piece.get())) {
      made = make_spline(*s);
    }
    if (!made) continue;
    // Each edge becomes an object of its own with the region's layer, colour, line type and
    // extended data from job.common. Transparency, hyperlinks and extents are read from the piece
    // instead.
    file_entity(job, std::move(made), attr_scale | attr_width, job.common, *piece);
    ++edges;
  }
  // Without an edge drawn (binary modeler data only, or edges of no kind read) nothing of it
  // is open: it is left out like a solid, and a save from the file keeps its record.
  if (edges) job.ctx.note_changed("REGION as its edges");
  else job.ctx.note_left_out(r);
}

// ---- block references ----

std::unique_ptr<GX_Insert> make_insert(Import_Context& ctx, const OdDbBlockReference& r,
                                       const Zy_Pt& at, bool mirror_test) {
  OdGeScale3d s = r.scaleFactors();
  double rot = r.rotation();
  if (!finite(rot)) rot = 0;
  const bool below = mirror_test && near(r.normal().z, -1.0);
  // A reference facing down has its x axis reversed. Mirroring a turned block equals turning the
  // mirrored block the other way, so scale 2 at 30 degrees becomes scale -2 at -30 degrees.
  if (below) s.sx = -s.sx, rot = -rot;
  // A z scale of 0 would make the reference's transformation impossible to invert, so it is taken
  // as 1.
  if (s.sz == 0) s.sz = 1;
  auto ins = std::make_unique<GX_Insert>(at, rot, s.sx, s.sy, s.sz);
  if (below) ins->prop_list().add(kFacingDownProp, kFacingDownProp, "1", 0, "", "", "");
  const std::string name = kit_text(r.blockName());
  ins->block_name(name.c_str());
  // The block may not be known yet when a reference to it is met. The reference keeps the name in
  // any case, and fix_later tells the context that a block is still to be found.
  if (GX_Block* b = ctx.block(name)) ins->block(b);
  if (!ins->block()) ctx.fix_later();
  return ins;
}

}  // namespace

void import_block_reference(Entity_Job& job) {
  const auto& r = static_cast<const OdDbBlockReference&>(job.ent);
  auto ins = make_insert(job.ctx, r, to_pt(r.position()), true);
  for (OdDbAttributeIterator it = r.attributeIterator(); !it.done(); it.step()) {
    OdDbAttributePtr att = it.entity();
    if (!att) continue;
    std::unique_ptr<GX_Text> t = make_attribute_text(job.ctx, *att);
    if (!t) continue;
    // Attribute texts do not pass through file_entity: they belong to the reference's own list and
    // not to the target. Their drawing, owner and general properties are therefore set here,
    // through a plain pointer taken before the list receives the text.
    t->drawing(&job.ctx.drawing);
    t->owner(ins.get());
    GX_Text* raw = t.get();
    ins->attribute_list().push_back(std::move(t));
    const Entity_Common c = capture(job.ctx, *att);
    set_general(job.ctx, *raw, c, attr_scale);
    import_entity_attributes(job.ctx, *raw, c, *att);
  }
  ins->build_transf();
  file_entity(job, std::move(ins), attr_scale | attr_width);
}

void import_minsert(Entity_Job& job) {
  const auto& m = static_cast<const OdDbMInsertBlock&>(job.ent);
  const uint64_t cells = uint64_t(std::max(m.rows(), 1)) * uint64_t(std::max(m.columns(), 1));
  // The limit covers all arrays of the import together. Comparing with what remains avoids adding
  // to the running total first. Were the limit 1000 with 900 used, a 20 by 10 array would be
  // counted as oversized and skipped, while a later 10 by 5 one would still fit. Counts below 1
  // are taken as 1, and the product of two ints fits in 64 bits.
  if (cells > GX_Minsert::kMaxCells - job.ctx.array_cells) {
    ++job.ctx.oversized_arrays;
    return;
  }
  job.ctx.array_cells += cells;
  // One array object: the kernel's own repeats the block over the grid, turned with it.
  OdGeScale3d s = m.scaleFactors();
  if (s.sz == 0) s.sz = 1;
  double rot = finite(m.rotation()) ? m.rotation() : 0.0;
  double across = m.columnSpacing();
  // Seen from below, as a reference: mirrored in x and turned the other way, and the columns
  // run the other way with it.
  const bool below = near(m.normal().z, -1.0);
  if (below) s.sx = -s.sx, rot = -rot, across = -across;
  auto arr = std::make_unique<GX_Minsert>(to_pt(m.position()), rot, s.sx, s.sy, s.sz,
                                          uint32_t(std::max(m.columns(), 1)), across,
                                          uint32_t(std::max(m.rows(), 1)), m.rowSpacing());
  if (below) arr->prop_list().add(kFacingDownProp, kFacingDownProp, "1", 0, "", "", "");
  const std::string name = kit_text(m.blockName());
  arr->block_name(name.c_str());
  if (GX_Block* b = job.ctx.block(name)) arr->block(b);
  if (!arr->block()) job.ctx.fix_later();
  file_entity(job, std::move(arr), attr_scale | attr_width);
}

// ---- the shared steps ----

Entity_Common capture(Import_Context& ctx, const OdDbEntity& ent) {
  // Layer and line type are taken as names because the kernel's tables are searched by name. One
  // capture can serve several objects, as with a region's edges.
  Entity_Common c;
  c.layer = ctx.record_name(ent.layerId());
  c.line_type = ctx.record_name(ent.linetypeId());
  c.colour = ent.color();
  c.line_scale = ent.linetypeScale();
  c.line_weight = int(ent.lineWeight());
  c.xdata = ent.xData();
  return c;
}

void set_general(Import_Context& ctx, GX_Drawable& e, const Entity_Common& c, unsigned attrs) {
  GX_General& g = e.general();
  if (attrs & attr_scale) {
    // The object's scale is multiplied by the drawing's: 0.5 with a drawing scale of 20 gives 10.
    // A product that is zero, negative or not finite becomes 1.
    const double s = c.line_scale * ctx.ltscale;
    g.line_scale(finite(s) && s > 0 ? s : 1.0);
  }
  // attr_width_only sets the display width and leaves the by-layer and by-block flags alone;
  // attr_width sets all three.
  if (attrs & (attr_width | attr_width_only)) g.display_width(c.line_weight);
  if (attrs & attr_width) {
    g.linewidth_by_layer(c.line_weight == OdDb::kLnWtByLayer);
    g.linewidth_by_block(c.line_weight == OdDb::kLnWtByBlock);
  }
}

GX_Drawable* file_entity(Entity_Job& job, std::unique_ptr<GX_Drawable> e, unsigned attrs,
                         const Entity_Common& common, const OdDbEntity& source) {
  GX_Drawable* raw = e.release();
  // Placing comes before the attributes because import_entity_attributes looks at the list the
  // object is in to decide whether to build its drawing data now.
  job.ctx.place(raw, job.target);
  set_general(job.ctx, *raw, common, attrs);
  import_entity_attributes(job.ctx, *raw, common, source);
  // Only objects in the drawing's own list extend its overall rectangle, not those inside blocks.
  // It is done last, when the object's own rectangle has been worked out.
  if (&job.target == &job.ctx.drawing.object_list()) job.ctx.drawing.deal_max_rect(raw);
  return raw;
}

GX_Drawable* file_entity(Entity_Job& job, std::unique_ptr<GX_Drawable> e, unsigned attrs) {
  return file_entity(job, std::move(e), attrs, job.common, job.ent);
}

void import_entity_attributes(Import_Context& ctx, GX_Drawable& e, const Entity_Common& c,
                              const OdDbEntity& source) {
  GX_General& g = e.general();
  GX_Layer* layer = ctx.layer(c.layer);
  if (layer) g.layer(layer);

  // The layer is looked up first because a by-layer colour is resolved from it. If the colour is
  // by layer and the layer is not found, the flag is set but no colour value is written below.
  const Kernel_Colour k = kernel_colour(c.colour, layer ? COLORREF(layer->color()) : 0);
  g.color_by_layer(k.by_layer);
  g.color_by_block(k.by_block);
  if (!k.by_layer || layer) g.color(int32_t(k.rgb));

  const std::string lt = lower_mbcs(c.line_type);
  g.ltype_by_layer(lt == "bylayer");
  g.ltype_by_block(lt == "byblock");
  if (lt == "bylayer") {
    if (layer) g.line_type(layer->line_type());
  } else if (lt != "byblock" && !lt.empty()) {
    if (GX_Line_Type* t = ctx.line_type(c.line_type)) g.line_type(t);
  }

  // Extended data: only KADREL's own items count (other applications' texts, such as a
  // dimension's overrides, are theirs); its text comes in pieces that join in order, then
  // the system id and the fill.
  int64_t wanted_id = 0;
  // Where the reader is within a fill: 0 outside one, 1 after the KADREL_FILL marker with the
  // colour awaited, 2 with the colour read and the last value awaited.
  int fill_state = 0;
  int32_t fill_colour = 0;
  bool in_kadrel = false, id_pending = false, seen_kadrel = false, others = false;
  std::string text;
  for (OdResBufPtr rb = c.xdata; rb; rb = rb->next()) {
    if (rb->restype() == 1001) {
      in_kadrel = rb->holdsString() && rb->getString() == u"KADREL";
      // Only the first KADREL section arms id_pending, so a repeated section cannot replace the
      // id.
      if (in_kadrel && !seen_kadrel) seen_kadrel = id_pending = true;
      // ACAD's items are the entity's own settings (dimension overrides), read with it.
      others = others || (!in_kadrel && !(rb->holdsString() && rb->getString() == u"ACAD"));
      continue;
    }
    if (!in_kadrel) continue;
    // The first integer is the system id, wherever it stands; later ones count only after the fill
    // marker. The items "ab", "cd", 57, KADREL_FILL, 255, 3 give the text "abcd", the wanted id 57
    // and create_fill(255, 3).
    switch (rb->restype()) {
      case 1000:
        if (rb->holdsString()) {
          const std::string piece = kit_text(rb->getString());
          if (piece == "KADREL_FILL") fill_state = 1;
          else text += piece;
        }
        break;
      case 1071:
        if (!rb->holdsInt()) break;
        if (id_pending) {
          wanted_id = rb->getInt32();
          id_pending = false;
        } else if (fill_state == 1) {
          fill_colour = rb->getInt32();
          fill_state = 2;
        } else if (fill_state == 2) {
          e.create_fill(fill_colour, int16_t(rb->getInt32()));
          fill_state = 0;
        }
        break;
      default: break;
    }
  }
  if (!text.empty()) e.xdata().buffer(text.c_str(), int(text.size()));
  if (others) ctx.note_changed("{entity|entities} without other applications' extended data");
  if (const uint32_t t = source.transparency())
    e.prop_list().add(kTransparencyProp, kTransparencyProp, std::to_string(t).c_str(), 0, "", "",
                      "");
  ctx.assign_system_id(e, wanted_id);

  const OdDbHyperlinkCollection links = OdDbEntityHyperlinkPE::getHyperlinkCollection(&source);
  if (!links.empty()) {
    // The object is given one link, so only the first of the collection is taken.
    auto url = std::make_unique<GX_URL>();
    url->current_address(kit_text(links.front().name).c_str());
    url->display_name(kit_text(links.front().description).c_str());
    g.url(std::move(url));
  }

  // When the context asks for it, a text takes its rectangle from the extents in the file, as
  // upper left and lower right corner, in place of a build. This step stands last so that a build
  // finds the layer, colour and line type already set.
  if (ctx.text_rect_from_file && e.object_id() == gx_id::id_text) {
    OdGeExtents3d ext;
    if (source.getGeomExtents(ext) == 0 && ext.isValid())
      e.rect().set_rect(Zy_Pt(ext.min.x, ext.max.y, 0), Zy_Pt(ext.max.x, ext.min.y, 0));
  } else if (!ctx.open_block || e.owner_list() != &ctx.open_block->object_list()) {
    // A block's entities are built once, when the block is closed.
    e.build_draw();
  }
}

namespace {

// No filter and an empty filter both let everything through. Names are compared exactly, so a
// difference in case is a difference.
bool layer_allowed(Import_Context& ctx, const Import_Walk& walk, const OdDbEntity& ent) {
  if (!walk.layer_filter || walk.layer_filter->empty()) return true;
  const std::string& name = ctx.record_name(ent.layerId());
  for (const std::string& n : *walk.layer_filter)
    if (n == name) return true;
  return false;
}

bool in_area(const Import_Walk& walk, const OdDbEntity& ent) {
  if (!walk.area_test) return true;
  OdGeExtents3d ext;
  ent.getGeomExtents(ext);
  const Zy_Rect r(Zy_Pt(ext.min.x, ext.max.y, 0), Zy_Pt(ext.max.x, ext.min.y, 0));
  // The two containment tests cover an entity wholly inside the area, such as one from 40 to 50 in
  // an area from 0 to 100, and an area wholly inside a large entity.
  return r.intersect_rect(walk.area) || r.rect_in_rect(walk.area) || walk.area.rect_in_rect(r);
}

// Also true for classes derived from T, which is why the order of the tests in dispatch matters.
template <class T>
bool is(const OdDbEntity& e) {
  return e.isKindOf(T::desc());
}

// Chooses the conversion; a class is tested before its bases.
void dispatch(Entity_Job& job) {
  const OdDbEntity& e = job.ent;
  std::string& kind = job.ctx.kind;
  // The kind is set before the converter runs, so that an error raised inside it is reported
  // against the right entity. A null keyword leaves the previous kind standing.
  auto run = [&](const char* keyword, void (*fn)(Entity_Job&)) {
    if (keyword) kind = keyword;
    fn(job);
  };
  // Kinds with no conversion are counted, so the import can say what it left out.
  auto leave_out = [&] { job.ctx.note_left_out(e); };
  // An array is a block reference too: tested after the plain reference, it would arrive as a
  // single insert and lose its grid.
  if (is<OdDbMInsertBlock>(e)) return run("minsert", import_minsert);
  if (is<OdDbAttribute>(e)) {
    kind = "attribute";  // converted with its reference
    return;
  }
  if (is<OdDbAttributeDefinition>(e))
    return run("attributedefinition", import_attribute_definition);
  if (is<OdDbViewport>(e)) return;
  if (is<OdDbBlockReference>(e)) return run("insert", import_block_reference);
  if (is<OdDbLine>(e)) return run("line", import_line);
  if (is<OdDbPolyline>(e)) return run("polyline", import_lwpolyline);
  if (is<OdDbArc>(e)) return run("arc", import_arc);
  if (is<OdDbCircle>(e)) return run("circle", import_circle);
  if (is<OdDb2dPolyline>(e)) return run("2dpolyline", import_2d_polyline);
  if (is<OdDb3dPolyline>(e)) {
    kind = "3dpolyline";
    // Called directly because its extra arguments do not fit the function pointer that `run`
    // takes.
    return import_3d_polyline(job, false, attr_scale);
  }
  if (is<OdDbSpline>(e)) return run("spline", import_spline);
  if (is<OdDbLeader>(e)) return run("leader", import_leader);
  if (is<OdDbXline>(e)) return run("xline", import_unbounded);
  if (is<OdDbRay>(e)) return run("ray", import_unbounded);
  if (is<OdDbEllipse>(e)) return run("ellipse", import_ellipse);
  if (is<OdDbRotatedDimension>(e)) return run("rotatedimension", import_dimension);
  if (is<OdDbAlignedDimension>(e)) return run("aligneddimension", import_dimension);
  if (is<OdDb3PointAngularDimension>(e)) return run("3pointangulardimension", import_dimension);
  if (is<OdDb2LineAngularDimension>(e)) return run("2lineangulardimension", import_dimension);
  if (is<OdDbDiametricDimension>(e)) return run("diametricdimension", import_dimension);
  if (is<OdDbOrdinateDimension>(e)) return run("ordinatedimension", import_dimension);
  if (is<OdDbRadialDimension>(e)) return run("radialdimension", import_dimension);
  if (is<OdDbOle2Frame>(e)) return run(nullptr, import_ole);
  if (is<OdDbProxyEntity>(e)) return leave_out();
  if (is<OdDbOpaqueEntity>(e)) return;  // kept for the save only; the reader named it
  if (is<OdDbRegion>(e)) return run("region", import_region);
  if (is<OdDbMText>(e)) return run("mtext", import_mtext);
  if (is<OdDbHatch>(e)) return run("hatch", import_hatch);
  if (is<OdDbFace>(e)) return run("face", import_face);
  if (is<OdDbArcAlignedText>(e)) return run("arcalignedtext", import_arc_text);
  if (is<OdDbRText>(e)) return run(nullptr, import_rtext);
  if (is<OdDbWipeout>(e)) return leave_out();
  if (is<OdDbRasterImage>(e)) return run("rasterimage", import_image);
  if (is<OdDbText>(e)) return run("text", import_text);
  if (is<OdDbPolygonMesh>(e)) return run("polygonmesh", import_polygon_mesh);
  if (is<OdDbPolyFaceMesh>(e)) return run("polyfacemesh", import_polyface_mesh);
  if (is<OdDbShape>(e)) return leave_out();
  if (is<OdDbTrace>(e)) {
    job.ctx.note_changed("TRACE as SOLID");
    return run("trace", import_solid);
  }
  if (is<OdDbFcf>(e)) return run("fcf", import_tolerance);
  if (is<OdDbModelerEntity>(e)) return leave_out();  // 3-D solids and bodies
  if (is<OdDbSolid>(e)) return run("solid", import_solid);
  if (is<OdDbPoint>(e)) return run(nullptr, import_point);
  leave_out();
}

}  // namespace

// The file's groups as the records' entities find them: each member's place in its group.
// Read once per import: a group may have members in several records.
struct File_Groups {
  struct Group {
    std::string name, description;
    bool selectable = true;
    uint64_t handle = 0;  // the GROUP object's
  };
  std::vector<Group> groups;
  std::unordered_map<uint64_t, std::pair<size_t, size_t>> place;  // entity -> group, member

  // Stops at the first member whose owner differs from that of the first member found. Members
  // that cannot be opened are passed over, so a group with a single remaining member answers
  // false.
  static bool across_records(const OdDbGroup& g) {
    OdDbObjectId first;
    for (const OdDbObjectId& id : g.allEntityIds()) {
      auto e = odOpen<OdDbEntity>(id);
      if (!e) continue;
      if (first.isNull()) first = e->ownerId();
      else if (!(e->ownerId() == first)) return true;
    }
    return false;
  }

  // Has to run before the walk releases entities, because across_records opens the members to read
  // their owners. When there are no groups, `place` stays empty and import_one skips the lookup.
  explicit File_Groups(const OdDbDatabase& db) {
    auto dict = odOpen<OdDbDictionary>(db.getGroupDictionaryId());
    if (!dict || dict->numEntries() == 0) return;
    for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next()) {
      auto g = odCast<OdDbGroup>(it.getObject());
      if (!g || g->numEntities() == 0) continue;
      // An anonymous group ("*A1") has no name of its own, unless its members lie in several
      // spaces or blocks: its kernel group in each keeps the file's name, so that a save
      // joins them again.
      std::string name = kit_text(it.name());
      if (name.starts_with("*") && !across_records(*g)) name.clear();
      const size_t index = groups.size();
      groups.push_back({std::move(name), kit_text(g->description()), g->isSelectable(),
                        it.objectId().getHandle()});
      place.reserve(place.size() + g->numEntities());
      for (size_t i = 0; i < g->numEntities(); ++i)
        place.emplace(g->allEntityIds()[i].getHandle(), std::make_pair(index, i));  // first group wins
    }
  }
};

namespace {

// What one record's members became, by group: (member number, kernel objects) in the order
// met, sorted into the group's order when the groups are made.
struct Record_Groups {
  std::vector<size_t> order;  // groups in the order first met
  std::unordered_map<size_t, std::vector<std::pair<size_t, std::vector<GX_Object*>>>> made;

  // The reference points into a vector that grows with the next member of the same group, so it
  // has to be filled before this is called again.
  std::vector<GX_Object*>& member(size_t group, size_t index) {
    auto [it, fresh] = made.try_emplace(group);
    if (fresh) order.push_back(group);
    it->second.emplace_back(index, std::vector<GX_Object*>());
    return it->second.back().second;
  }

  // The kernel groups: members leave the record's list for their group's, in the group's
  // order; the group takes the place of its first member. A group whose members lie in
  // several records becomes one kernel group in each, of one name, which a save joins again.
  void make(Import_Context& ctx, const File_Groups& file, GX_Object_List& target) {
    // Makes the groups in the order of the file's dictionary, not in the order the walk happened
    // to meet them.
    std::sort(order.begin(), order.end());
    for (size_t index : order) {
      auto& members = made[index];
      // Members met as 2, 0, 1 are brought to 0, 1, 2. The objects made from one member stay
      // together in the order they were made.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      std::vector<GX_Object*> objects;
      for (const auto& m : members) objects.insert(objects.end(), m.second.begin(), m.second.end());
      if (objects.empty()) continue;
      const File_Groups::Group& g = file.groups[index];
      auto group = std::make_unique<GX_Group>();
      group->name(g.name.c_str());
      if (!g.description.empty())
        group->prop_list().add(kGroupDescriptionProp, kGroupDescriptionProp,
                               g.description.c_str(), 0, "", "", "");
      if (!g.selectable)
        group->prop_list().add(kGroupUnselectableProp, kGroupUnselectableProp, "1", 0, "", "", "");
      // The place has to be found while the members are still linked in the list. For a list A, B,
      // C, D and a group of A and B, the search starts after A, passes B and stops at C, and the
      // group goes in before C. If only members follow, the group stays where ctx.place put it.
      const std::unordered_set<const GX_Object*> in(objects.begin(), objects.end());
      GX_Object* at = objects.front()->next();
      while (at && in.count(at)) at = at->next();
      for (GX_Object* o : objects) {
        target.remove(o);
        group->add_member(o, true);
      }
      GX_Group* raw = group.release();
      ctx.place(raw, target);
      if (at) target.insert(raw, at);
      // The file's GROUP is its record: a save that starts from the file rewrites that one.
      if (ctx.source) ctx.source->note(*raw, ctx.db.fileHandleOf(g.handle));
      ctx.assign_system_id(*raw, 0);
      raw->build_draw();
    }
  }
};

void import_one(Import_Context& ctx, const OdDbEntity& ent, GX_Object_List& target,
                const Import_Walk& walk, const File_Groups& file, Record_Groups& groups) {
  if (ent.isErased() || ent.visibility() == OdDb::kInvisible) return;
  if (!in_area(walk, ent) || !layer_allowed(ctx, walk, ent)) return;
  // Remembers the end of the list so that whatever the converter appends can be found afterwards.
  // This relies on new objects going to the tail. A null means the list was empty, and the search
  // then starts at its head.
  GX_Object* last = target.get_tail();
  Entity_Job job{ctx, ent, target, walk, capture(ctx, ent)};
  dispatch(job);
  ctx.note_made(ent, last, target);
  if (file.place.empty()) return;
  auto member = file.place.find(ent.objectId().getHandle());
  if (member == file.place.end()) return;
  auto& made = groups.member(member->second.first, member->second.second);
  // One entity can give several objects, such as the edges of a region, and all of them join the
  // group under the same member number. If the conversion made nothing, the member stays empty.
  for (GX_Object* o = last ? last->next() : target.get_head(); o; o = o->next()) made.push_back(o);
}

}  // namespace

void import_entity(Import_Context& ctx, const OdDbBlockTableRecord& record, GX_Object_List& target,
                   const Import_Walk& walk) {
  GX_Undo_Pause pause;
  // Kept in the context and shared by all records of the import. It is made before the first
  // release below, since reading the groups opens their members.
  if (!ctx.file_groups) ctx.file_groups = std::make_shared<File_Groups>(ctx.db);
  const File_Groups& file = *ctx.file_groups;
  Record_Groups groups;
  // Records are released in runs, not one by one: a run frees one stretch of the heap that the
  // drawing's entities then fill without slivers too small to use between them.
  constexpr size_t kRun = 4096;
  std::vector<OdDbObjectId> converted;
  auto release = [&] {
    for (const OdDbObjectId& id : converted) ctx.db.releaseObject(id);
    converted.clear();
  };
  for (OdDbObjectIterator it = record.newIterator(true, true, true); !it.done(); it.step()) {
    zy::stop_if_cancelled();
    OdDbEntityPtr ent = it.entity();
    if (!ent) continue;
    import_one(ctx, *ent, target, walk, file, groups);
    if (!walk.consume) continue;
    // Entities that the filters skipped are released as well, because nothing reads them from the
    // database again. The groups hold kernel objects and do not depend on the kit's.
    converted.push_back(ent->objectId());
    if (converted.size() == kRun) release();
  }
  // Releases the last, incomplete run: of 10000 entities, two runs of 4096 went in the loop and
  // 1808 are left.
  release();
  // Groups are made only now. A member may be the record's last entity, and moving objects out of
  // the list during the walk would upset the tail that import_one remembers.
  groups.make(ctx, file, target);
}

}  // namespace zydwg
