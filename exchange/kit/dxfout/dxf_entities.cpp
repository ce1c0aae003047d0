/*
 * Writes the groups that are particular to each kind of entity: its subclass markers, geometry and
 * settings. odDxfEntityType() gives the record's name, or null for a kind without one;
 * odDxfEntityBody() writes the groups; odDxfFollowers() returns the vertices or attributes that
 * need records of their own after it. The first two find the class by a chain of dynamic_cast
 * tests, so a derived class has to be tested before its base. Groups go out in a fixed order,
 * because many codes are reused and take their meaning from the marker, count or type before them.
 * The functions with an `r12` flag leave out the subclass markers when it is set.
 */
#include "exchange/kit/dxfout/dxf_entities.h"

#include <numbers>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dxfout/dxf_sink.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_version.h"

namespace {

// Radians to degrees. Not every angle takes it: the ellipse, arc-aligned text and gradient groups
// are written as held.
constexpr double kDeg = 180.0 / std::numbers::pi;

// The comparison is exact, so a normal only nearly along Z is still written and loses nothing.
void normal(OdDxfSink& out, const OdGeVector3d& n) {
  // The world Z axis is what readers assume when the group is absent.
  if (n.x == 0 && n.y == 0 && n.z == 1) return;
  out.pt(210, {n.x, n.y, n.z});
}

// Zero is what a reader assumes without group 39.
void thickness(OdDxfSink& out, double t) {
  if (t != 0) out.d(39, t);
}

// The name of a text or dimension style; "Standard" when the record is missing.
OdString styleName(const OdDbObjectId& id) {
  auto rec = odOpen<OdDbSymbolTableRecord>(id);
  return rec ? rec->getName() : OdString(u"Standard");
}

void textPart(OdDxfSink& out, const OdDbText* t) {
  odDxfTextPart(out, t, styleName(t->textStyle()), false);
}

void vertex(OdDxfSink& out, const OdDbVertex* v) {
  out.str8(100, "AcDbVertex");
  // A 2D vertex carries widths, bulge and tangent, so it is written whole here and returns; the
  // other kinds share the position and flags below.
  if (auto v2 = dynamic_cast<const OdDb2dVertex*>(v)) {
    out.str8(100, "AcDb2dVertex");
    out.pt(10, v2->position());
    if (v2->startWidth() != 0) out.d(40, v2->startWidth());
    if (v2->endWidth() != 0) out.d(41, v2->endWidth());
    if (v2->bulge() != 0) out.d(42, v2->bulge());
    out.i(70, v2->vertexFlags());
    if (v2->tangent() != 0) out.d(50, v2->tangent() * kDeg);
    return;
  }
  const bool face = dynamic_cast<const OdDbFaceRecord*>(v) != nullptr;
  // At most one of these markers is written, and it tells a reader which kind of polyline the
  // vertex belongs to.
  if (dynamic_cast<const OdDb3dPolylineVertex*>(v)) out.str8(100, "AcDb3dPolylineVertex");
  else if (dynamic_cast<const OdDbPolygonMeshVertex*>(v)) out.str8(100, "AcDbPolygonMeshVertex");
  else if (dynamic_cast<const OdDbPolyFaceMeshVertex*>(v)) out.str8(100, "AcDbPolyFaceMeshVertex");
  else if (face) out.str8(100, "AcDbFaceRecord");
  out.pt(10, v->position());
  out.i(70, v->vertexFlags());
  if (face) {
    auto f = static_cast<const OdDbFaceRecord*>(v);
    // Corners are vertex numbers in groups 71 to 74, and 0 is an unused corner: a triangle writes
    // 71, 72 and 73 only. A negative number passes the test and keeps its sign, which marks an
    // invisible edge.
    for (int k = 0; k < 4; ++k)
      if (f->getVertexAt(k) != 0) out.i(71 + k, f->getVertexAt(k));
  }
}

void spline(OdDxfSink& out, const OdDbSpline* s) {
  out.str8(100, "AcDbSpline");
  const OdGeVector3d n = s->normal();
  // A zero normal stands for a spline that lies in no single plane. Group 210 and bit 8 of the
  // flags both hang on this, so they always agree.
  const bool planar = !(n.x == 0 && n.y == 0 && n.z == 0);
  if (planar) out.pt(210, {n.x, n.y, n.z});
  // These values stand when there is no fit data: the tolerance and a fit count of 0 are still
  // written, the tangents are not.
  std::vector<OdGePoint3d> fit;
  int fitDegree = 3;
  double fitTol = 1e-10;
  bool tangents = false;
  OdGeVector3d t0, t1;
  if (s->hasFitData()) s->getFitData(fit, fitDegree, fitTol, tangents, t0, t1);
  int degree = s->degree();
  bool rational, closed, periodic;
  std::vector<OdGePoint3d> ctrl;
  std::vector<double> knots, weights;
  double ctrlTol, knotTol;
  // The flags and both tolerances get their values here, so the call has to come before the groups
  // that use them.
  s->getNurbsData(degree, rational, closed, periodic, ctrl, knots, weights, ctrlTol, knotTol);
  // A closed, rational, planar spline that is not periodic gives 1 + 4 + 8 = 13.
  out.i(70, (closed ? 1 : 0) | (periodic ? 2 : 0) | (rational ? 4 : 0) | (planar ? 8 : 0));
  // Without control points the spline is defined by its fit points, so the degree is theirs.
  out.i(71, ctrl.empty() ? fitDegree : degree);
  // The three counts come ahead of the lists, since each list is just one group code repeated.
  out.i(72, int64_t(knots.size()));
  out.i(73, int64_t(ctrl.size()));
  out.i(74, int64_t(fit.size()));
  out.d(42, knotTol);
  out.d(43, ctrlTol);
  out.d(44, fitTol);
  if (tangents) {
    out.pt(12, {t0.x, t0.y, t0.z});
    out.pt(13, {t1.x, t1.y, t1.z});
  }
  for (double k : knots) out.d(40, k);
  // Weights go out only when bit 4 of the flags announces them.
  if (rational)
    for (double w : weights) out.d(41, w);
  for (const OdGePoint3d& p : ctrl) out.pt(10, p);
  for (const OdGePoint3d& p : fit) out.pt(11, p);
}

void lwpolyline(OdDxfSink& out, const OdDbPolyline* p) {
  out.str8(100, "AcDbPolyline");
  out.i(90, p->numVerts());
  out.i(70, p->isClosed() ? 1 : 0);
  const bool widths = p->hasWidth();
  // One width for the whole polyline goes out once as group 43; otherwise each vertex carries its
  // own 40 and 41. The two forms never appear together.
  if (!widths) out.d(43, p->getConstantWidth());
  if (p->elevation() != 0) out.d(38, p->elevation());
  thickness(out, p->thickness());
  for (unsigned k = 0; k < p->numVerts(); ++k) {
    OdGePoint2d pt;
    p->getPointAt(k, pt);
    // Group 10 opens a vertex, so its widths and bulge have to follow before the next point.
    out.pt2(10, pt);
    if (widths) {
      double sw, ew;
      p->getWidthsAt(k, sw, ew);
      // No width of its own (-1): the polyline's constant width.
      out.d(40, sw < 0 ? p->getConstantWidth() : sw);
      out.d(41, ew < 0 ? p->getConstantWidth() : ew);
    }
    // A bulge of 0 is a straight segment, which is what a reader assumes without the group.
    if (double b = p->getBulgeAt(k); b != 0) out.d(42, b);
  }
  normal(out, p->normal());
}

void mtext(OdDxfSink& out, const OdDbMText* m) {
  out.str8(100, "AcDbMText");
  out.pt(10, m->location());
  out.d(40, m->textHeight());
  out.d(41, m->width());
  out.i(71, m->attachment());
  // A direction of 0 is not set and goes out as 1, left to right.
  out.i(72, m->flowDirection() ? m->flowDirection() : 1);
  // Long contents go in 250-character pieces, all but the last as group 3; a piece never
  // ends inside a surrogate pair.
  const OdString& s = m->contents();
  size_t start = 0;
  // Text of exactly 250 units skips the loop and goes out as group 1 alone; 600 units give 250 and
  // 250 as group 3, then 100 as group 1.
  while (s.size() - start > 250) {
    size_t len = 250;
    // Ending on the first half of a pair, the piece shrinks to 249 units and the whole pair starts
    // the next one.
    if (s[start + len - 1] >= 0xD800 && s[start + len - 1] < 0xDC00) --len;
    out.str(3, std::u16string_view(s).substr(start, len));
    start += len;
  }
  // Group 1 ends the contents and is written even for an empty text.
  out.str(1, std::u16string_view(s).substr(start));
  out.str(7, styleName(m->textStyle()));
  normal(out, m->normal());
  const OdGeVector3d d = m->direction();
  out.pt(11, {d.x, d.y, d.z});
  out.i(73, m->lineSpacingStyle());
  out.d(44, m->lineSpacingFactor());
}

void hatchEdge(OdDxfSink& out, int version, const OdDbHatchEdge& e) {
  // The type has to come first because the codes after it are shared: 40 is a radius for an arc,
  // an axis ratio for an ellipse and a knot for a spline.
  out.i(72, e.type);
  switch (e.type) {
    case OdDbHatchEdge::kLine:
      out.pt2(10, e.start);
      out.pt2(11, e.end);
      break;
    case OdDbHatchEdge::kCirArc:
      out.pt2(10, e.center);
      out.d(40, e.radius);
      out.d(50, e.startAngle * kDeg);
      out.d(51, e.endAngle * kDeg);
      out.i(73, e.ccw ? 1 : 0);
      break;
    case OdDbHatchEdge::kEllArc:
      out.pt2(10, e.center);
      out.pt2(11, e.majorAxis);
      out.d(40, e.ratio);
      // Degrees here, although the ELLIPSE entity writes its limits in radians.
      out.d(50, e.startAngle * kDeg);
      out.d(51, e.endAngle * kDeg);
      out.i(73, e.ccw ? 1 : 0);
      break;
    case OdDbHatchEdge::kSpline: {
      out.i(94, e.degree);
      out.i(73, e.rational ? 1 : 0);
      out.i(74, e.periodic ? 1 : 0);
      // Both counts precede the lists, so that a reader knows where the knots stop and the points
      // start.
      out.i(95, int64_t(e.knots.size()));
      out.i(96, int64_t(e.controlPoints.size()));
      for (double k : e.knots) out.d(40, k);
      for (size_t k = 0; k < e.controlPoints.size(); ++k) {
        out.pt2(10, e.controlPoints[k]);
        // Each weight follows its own control point. A missing one becomes 1, so a rational edge
        // has as many weights as points.
        if (e.rational) out.d(42, k < e.weights.size() ? e.weights[k] : 1.0);
      }
      // Fit data joined spline edges in the 2010 format.
      if (version >= OdDb::vAC29) {
        // The count is written even when it is 0; the tangents go only with fit points.
        out.i(97, int64_t(e.fitPoints.size()));
        for (const OdGePoint2d& p : e.fitPoints) out.pt2(11, p);
        if (!e.fitPoints.empty()) {
          out.pt2(12, e.startTangent);
          out.pt2(13, e.endTangent);
        }
      }
      break;
    }
  }
}

void hatch(OdDxfSink& out, int version, const OdDbHatch* h) {
  out.str8(100, "AcDbHatch");
  // Only z means anything here: the boundary is 2D, and this point gives the height of its plane.
  out.pt(10, {0, 0, h->elevation()});
  const OdGeVector3d n = h->normal();
  // Written even when it is the Z axis, unlike the entities that go through normal().
  out.pt(210, {n.x, n.y, n.z});
  // A gradient is a solid fill with colours.
  const bool solid = h->isSolidFill() || h->isGradient();
  out.str(2, solid ? OdString(u"SOLID") : h->patternName());
  out.i(70, solid ? 1 : 0);
  // Boundary objects are not written, so the hatch cannot claim to follow them.
  out.i(71, 0);
  out.i(91, h->numLoops());
  for (int k = 0; k < h->numLoops(); ++k) {
    const OdDbHatchLoop& loop = h->loopAt(k);
    out.i(92, loop.type);
    // This bit, already written in group 92, tells a reader which of two layouts follows: one list
    // of vertices or a list of separate edges.
    if (loop.type & OdDbHatch::kPolyline) {
      const bool bulges = !loop.bulges.empty();
      // In a polyline loop 72 says whether bulges follow; in an edge it is the edge type.
      out.i(72, bulges ? 1 : 0);
      out.i(73, loop.closed ? 1 : 0);
      out.i(93, int64_t(loop.vertices.size()));
      for (size_t v = 0; v < loop.vertices.size(); ++v) {
        out.pt2(10, loop.vertices[v]);
        // A bulge list shorter than the vertices is filled up with 0, because the flag above
        // promises a group 42 for each vertex.
        if (bulges) out.d(42, v < loop.bulges.size() ? loop.bulges[v] : 0.0);
      }
    } else {
      out.i(93, int64_t(loop.edges.size()));
      for (const OdDbHatchEdge& e : loop.edges) hatchEdge(out, version, e);
    }
    // The loop ends with its number of boundary objects, 0 to match group 71 above. Inside a
    // spline edge the same code counts fit points.
    out.i(97, 0);
  }
  out.i(75, h->hatchStyle());
  out.i(76, h->patternType());
  // Angle, scale and line definitions belong to patterns; a solid fill goes straight on to the
  // seed points.
  if (!solid) {
    out.d(52, h->patternAngle() * kDeg);
    out.d(41, h->patternScale());
    out.i(77, h->patternDouble() ? 1 : 0);
    const OdHatchPattern& lines = h->patternDefinitionLines();
    out.i(78, int64_t(lines.size()));
    for (const OdHatchPatternLine& l : lines) {
      out.d(53, l.m_dLineAngle * kDeg);
      // The base point's two values are adjacent codes, not ten apart.
      out.d(43, l.m_basePoint.x);
      out.d(44, l.m_basePoint.y);
      out.d(45, l.m_patternOffset.x);
      out.d(46, l.m_patternOffset.y);
      // The dash count is needed even when it is 0, which is a continuous line.
      out.i(79, int64_t(l.m_dashes.size()));
      for (double d : l.m_dashes) out.d(49, d);
    }
  }
  const std::vector<OdGePoint2d> seeds = h->seedPoints();
  // After this count, group 10 means a seed point and no longer a loop vertex.
  out.i(98, int64_t(seeds.size()));
  for (const OdGePoint2d& p : seeds) out.pt2(10, p);
  // Older versions get none of this and show the solid fill already written above.
  if (h->isGradient() && version >= OdDb::vAC24) {
    std::vector<OdCmColor> colors;
    std::vector<double> values;
    h->getGradientColors(colors, values);
    out.i(450, 1);
    out.i(451, 0);
    out.i(452, h->gradientOneColorMode() ? 1 : 0);
    out.i(453, int64_t(colors.size()));
    for (size_t k = 0; k < colors.size(); ++k) {
      // A colour takes three groups: its place along the gradient, its index and its full RGB
      // value. A missing place becomes 0.
      out.d(463, k < values.size() ? values[k] : 0.0);
      out.i(63, colors[k].colorIndex());
      const OdCmColor& c = colors[k];
      // Red fills the high byte: 255, 128, 0 gives 16711680 + 32768 + 0 = 16744448.
      out.i(421, (c.red() << 16) | (c.green() << 8) | c.blue());
    }
    // In radians, unlike the pattern angle in group 52.
    out.d(460, h->gradientAngle());
    out.d(461, h->gradientShift());
    out.d(462, h->shadeTintValue());
    out.str(470, h->gradientName());
  }
}

// Unlike styleName() this gives an empty name for a missing record, since no other block could
// stand in for it.
OdString recordName(const OdDbObjectId& id) {
  auto rec = odOpen<OdDbSymbolTableRecord>(id);
  return rec ? rec->getName() : OdString();
}

void vec(OdDxfSink& out, int code, const OdGeVector3d& v) { out.pt(code, {v.x, v.y, v.z}); }

void dimension(OdDxfSink& out, int version, const OdDbDimension* d, const OdString* block) {
  out.str8(100, "AcDbDimension");
  if (version >= OdDb::vAC27) out.i(280, 0);
  // A name passed by the caller wins over the dimension's own block, which serves a dimension that
  // has none.
  out.str(2, block ? *block : recordName(d->dimBlockId()));
  out.pt(10, odDxfDimensionDefPoint(d));
  out.pt(11, d->textPosition());
  // Bit 32 says that the block in group 2 belongs to this dimension alone. It is added here
  // because odDxfDimensionFlags() does not set it.
  out.i(70, odDxfDimensionFlags(d) | 32);
  out.i(71, d->attachment());
  out.d(42, d->measurement());
  out.str(1, d->dimensionText());
  if (d->textRotation() != 0) out.d(53, d->textRotation() * kDeg);
  if (d->horizontalRotation() != 0) out.d(51, d->horizontalRotation() * kDeg);
  normal(out, d->normal());
  out.str(3, styleName(d->dimensionStyle()));
  // Comes last because it opens the subclass of the particular kind, and the common groups have to
  // precede that marker.
  odDxfDimensionKindPart(out, d, false);
}

void leader(OdDxfSink& out, const OdDbLeader* l) {
  out.str8(100, "AcDbLeader");
  out.str(3, styleName(l->dimensionStyle()));
  out.i(71, l->hasArrowHead() ? 1 : 0);
  out.i(72, l->isSplined() ? 1 : 0);
  out.i(73, 3);  // no annotation
  out.i(74, 1);
  out.i(75, 0);
  // Height and width of the annotation, 0 because group 73 says there is none.
  out.d(40, 0.0);
  out.d(41, 0.0);
  out.i(76, l->numVertices());
  for (const OdGePoint3d& p : l->vertices()) out.pt(10, p);
  normal(out, l->normal());
  // A fixed horizontal direction along X, followed by two zero offsets, as there is no annotation
  // to be offset from.
  vec(out, 211, {1, 0, 0});
  vec(out, 212, {0, 0, 0});
  vec(out, 213, {0, 0, 0});
}

void image(OdDxfSink& out, const OdDbRasterImage* im, uint64_t reactor) {
  out.str8(100, "AcDbRasterImage");
  out.i(90, 0);
  OdGePoint3d origin;
  OdGeVector3d u, v;
  im->getOrientation(origin, u, v);
  // The file keeps the size of one pixel; the kit the whole edges.
  const OdGePoint2d px = im->imageSize();
  // A missing or negative size counts as one pixel, so that the divisions below stay defined.
  const double w = px.x > 0 ? px.x : 1, h = px.y > 0 ? px.y : 1;
  out.pt(10, origin);
  // An edge 200 units long over 1000 pixels gives a vector of length 0.2.
  out.pt(11, {u.x / w, u.y / w, u.z / w});
  out.pt(12, {v.x / h, v.y / h, v.z / h});
  out.pt2(13, {w, h});
  out.handle(340, im->imageDefId().isNull() ? 0 : im->imageDefId().getHandle());
  out.i(70, im->displayOptions());
  out.i(280, im->isClipped() ? 1 : 0);
  out.i(281, im->brightness());
  out.i(282, im->contrast());
  out.i(283, im->fade());
  // The handle comes from the caller, who has to write the reactor object under the same one.
  out.handle(360, reactor);
  const std::vector<OdGePoint2d>& clip = im->clipBoundary();
  // Two points are the least that bound an area, as opposite corners of a rectangle; with fewer
  // the full frame is written.
  if (clip.size() >= 2) {
    out.i(71, im->clipBoundaryType());
    out.i(91, int64_t(clip.size()));
    for (const OdGePoint2d& p : clip) out.pt2(14, p);
  } else {
    // The whole picture, corner to corner in pixel space.
    out.i(71, 1);
    out.i(91, 2);
    // Pixel centres lie on whole numbers, so the frame runs half a pixel past them: 640 by 480
    // gives -0.5, -0.5 to 639.5, 479.5.
    out.pt2(14, {-0.5, -0.5});
    out.pt2(14, {w - 0.5, h - 0.5});
  }
}

}  // namespace

const char* odDxfEntityType(const OdDbEntity* e) {
  // Most derived classes first.
  if (dynamic_cast<const OdDbArc*>(e)) return "ARC";
  if (dynamic_cast<const OdDbCircle*>(e)) return "CIRCLE";
  if (dynamic_cast<const OdDbLine*>(e)) return "LINE";
  if (dynamic_cast<const OdDbEllipse*>(e)) return "ELLIPSE";
  if (dynamic_cast<const OdDbSpline*>(e)) return "SPLINE";
  if (dynamic_cast<const OdDbPoint*>(e)) return "POINT";
  if (dynamic_cast<const OdDbTrace*>(e)) return "TRACE";
  if (dynamic_cast<const OdDbSolid*>(e)) return "SOLID";
  if (dynamic_cast<const OdDbFace*>(e)) return "3DFACE";
  if (dynamic_cast<const OdDbXline*>(e)) return "XLINE";
  if (dynamic_cast<const OdDbRay*>(e)) return "RAY";
  if (dynamic_cast<const OdDbPolyline*>(e)) return "LWPOLYLINE";
  // The 2D, 3D, mesh and polyface kinds share this name; the marker and the flags in group 70 tell
  // them apart.
  if (dynamic_cast<const OdDbHeavyPolyline*>(e)) return "POLYLINE";
  if (dynamic_cast<const OdDbVertex*>(e)) return "VERTEX";
  if (dynamic_cast<const OdDbAttributeDefinition*>(e)) return "ATTDEF";
  if (dynamic_cast<const OdDbAttribute*>(e)) return "ATTRIB";
  if (dynamic_cast<const OdDbText*>(e)) return "TEXT";
  if (dynamic_cast<const OdDbMText*>(e)) return "MTEXT";
  if (dynamic_cast<const OdDbBlockReference*>(e)) return "INSERT";
  if (dynamic_cast<const OdDbHatch*>(e)) return "HATCH";
  if (dynamic_cast<const OdDbDimension*>(e)) return "DIMENSION";
  if (dynamic_cast<const OdDbLeader*>(e)) return "LEADER";
  if (dynamic_cast<const OdDbFcf*>(e)) return "TOLERANCE";
  if (dynamic_cast<const OdDbOle2Frame*>(e)) return "OLE2FRAME";
  if (dynamic_cast<const OdDbArcAlignedText*>(e)) return "ARCALIGNEDTEXT";
  if (dynamic_cast<const OdDbRText*>(e)) return "RTEXT";
  // Has to stay ahead of the raster image test, which a wipeout would pass too and so be named
  // IMAGE.
  if (dynamic_cast<const OdDbWipeout*>(e)) return nullptr;
  if (dynamic_cast<const OdDbRasterImage*>(e)) return "IMAGE";
  return nullptr;
}

// Vertices and attributes are entities with records of their own, written after their owner in the
// order returned here. Other kinds give an empty list. The owner announces them with group 66, so
// both have to agree.
std::vector<OdDbEntityPtr> odDxfFollowers(const OdDbEntity* e) {
  std::vector<OdDbEntityPtr> out;
  if (auto p = dynamic_cast<const OdDbHeavyPolyline*>(e)) {
    for (auto it = p->vertexIterator(); !it.done(); it.step()) out.push_back(it.entity());
  } else if (auto r = dynamic_cast<const OdDbBlockReference*>(e)) {
    for (auto it = r->attributeIterator(); !it.done(); it.step()) out.push_back(it.entity());
  }
  return out;
}

// `dimBlock` matters only to dimensions and `imageReactor` only to raster images. Ask
// odDxfEntityType() first: an entity that no branch matches writes nothing, while one without a
// name may still match the branch of its base class.
void odDxfEntityBody(OdDxfSink& out, int version, const OdDbEntity* e, const OdString* dimBlock,
                     uint64_t imageReactor) {
  if (auto a = dynamic_cast<const OdDbArc*>(e)) {
    out.str8(100, "AcDbCircle");
    thickness(out, a->thickness());
    out.pt(10, a->center());
    out.d(40, a->radius());
    normal(out, a->normal());
    // The centre, radius and normal stay under the circle's marker; only the two angles belong to
    // the arc's.
    out.str8(100, "AcDbArc");
    out.d(50, a->startAngle() * kDeg);
    out.d(51, a->endAngle() * kDeg);
  } else if (auto c = dynamic_cast<const OdDbCircle*>(e)) {
    out.str8(100, "AcDbCircle");
    thickness(out, c->thickness());
    out.pt(10, c->center());
    out.d(40, c->radius());
    normal(out, c->normal());
  } else if (auto l = dynamic_cast<const OdDbLine*>(e)) {
    out.str8(100, "AcDbLine");
    thickness(out, l->thickness());
    out.pt(10, l->startPoint());
    out.pt(11, l->endPoint());
    normal(out, l->normal());
  } else if (auto el = dynamic_cast<const OdDbEllipse*>(e)) {
    out.str8(100, "AcDbEllipse");
    out.pt(10, el->center());
    const OdGeVector3d m = el->majorAxis();
    out.pt(11, {m.x, m.y, m.z});
    const OdGeVector3d n = el->normal();
    out.pt(210, {n.x, n.y, n.z});
    out.d(40, el->radiusRatio());
    // Parameters in radians, written as held: a full ellipse runs from 0 to about 6.283185.
    out.d(41, el->startAngle());
    out.d(42, el->endAngle());
  } else if (auto s = dynamic_cast<const OdDbSpline*>(e)) {
    spline(out, s);
  } else if (auto p = dynamic_cast<const OdDbPoint*>(e)) {
    out.str8(100, "AcDbPoint");
    out.pt(10, p->position());
    thickness(out, p->thickness());
    normal(out, p->normal());
  } else if (auto so = dynamic_cast<const OdDbSolid*>(e)) {
    // SOLID and TRACE records both carry this marker.
    out.str8(100, "AcDbTrace");
    for (int k = 0; k < 4; ++k) {
      OdGePoint3d pt;
      so->getPointAt(k, pt);
      out.pt(10 + k, pt);
    }
    thickness(out, so->thickness());
    normal(out, so->normal());
  } else if (auto f = dynamic_cast<const OdDbFace*>(e)) {
    out.str8(100, "AcDbFace");
    for (int k = 0; k < 4; ++k) {
      OdGePoint3d pt;
      f->getVertexAt(k, pt);
      out.pt(10 + k, pt);
    }
    out.i(70, f->invisibleEdgeFlags());
  } else if (auto r = dynamic_cast<const OdDbRay*>(e)) {
    // An xline also passes the ray test, so the marker is chosen by a second cast.
    out.str8(100, dynamic_cast<const OdDbXline*>(e) ? "AcDbXline" : "AcDbRay");
    out.pt(10, r->basePoint());
    const OdGeVector3d d = r->unitDir();
    out.pt(11, {d.x, d.y, d.z});
  } else if (auto lw = dynamic_cast<const OdDbPolyline*>(e)) {
    lwpolyline(out, lw);
  } else if (auto p2 = dynamic_cast<const OdDb2dPolyline*>(e)) {
    out.str8(100, "AcDb2dPolyline");
    // Promises vertex records, which are the ones odDxfFollowers() returns.
    out.i(66, 1);
    // The point only carries the elevation; x and y are 0.
    out.pt(10, {0, 0, p2->elevation()});
    thickness(out, p2->thickness());
    out.i(70, p2->polylineFlags());
    if (p2->defaultStartWidth() != 0) out.d(40, p2->defaultStartWidth());
    if (p2->defaultEndWidth() != 0) out.d(41, p2->defaultEndWidth());
    if (p2->polyType() != OdDb::k2dSimplePoly) out.i(75, p2->polyType());
    normal(out, p2->normal());
  } else if (auto mesh = dynamic_cast<const OdDbPolygonMesh*>(e)) {
    out.str8(100, "AcDbPolygonMesh");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    // Bit 16 makes the record a polygon mesh, as 64 makes a polyface mesh and 8 a 3D polyline
    // below. Setting it here keeps the record right whatever the stored flags hold.
    out.i(70, mesh->polylineFlags() | 16);
    out.i(71, mesh->mSize());
    out.i(72, mesh->nSize());
    out.i(73, mesh->mSurfaceDensity());
    out.i(74, mesh->nSurfaceDensity());
  } else if (auto pf = dynamic_cast<const OdDbPolyFaceMesh*>(e)) {
    out.str8(100, "AcDbPolyFaceMesh");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    out.i(70, pf->polylineFlags() | 64);
    out.i(71, pf->numVertices());
    out.i(72, pf->numFaces());
  } else if (auto p3 = dynamic_cast<const OdDbHeavyPolyline*>(e)) {
    // Takes any heavy polyline not matched above as a 3D one, so a new kind needs its branch
    // before this.
    out.str8(100, "AcDb3dPolyline");
    out.i(66, 1);
    out.pt(10, {0, 0, 0});
    out.i(70, p3->polylineFlags() | 8);
  } else if (auto v = dynamic_cast<const OdDbVertex*>(e)) {
    vertex(out, v);
  } else if (auto ad = dynamic_cast<const OdDbAttributeDefinition*>(e)) {
    // Attributes are texts as well: the shared text groups go first, under their own marker, then
    // the attribute's.
    textPart(out, ad);
    out.str8(100, "AcDbAttributeDefinition");
    if (version >= OdDb::vAC27) out.i(280, 0);
    out.str(3, ad->prompt());
    out.str(2, ad->tag());
    out.i(70, ad->attributeFlags());
    if (ad->verticalMode() != OdDb::kTextBase) out.i(74, ad->verticalMode());
  } else if (auto at = dynamic_cast<const OdDbAttribute*>(e)) {
    textPart(out, at);
    out.str8(100, "AcDbAttribute");
    if (version >= OdDb::vAC27) out.i(280, 0);
    out.str(2, at->tag());
    out.i(70, at->attributeFlags());
    if (at->verticalMode() != OdDb::kTextBase) out.i(74, at->verticalMode());
  } else if (auto t = dynamic_cast<const OdDbText*>(e)) {
    textPart(out, t);
    // The text marker appears a second time, with the vertical mode after it. Here the mode is
    // group 73; attributes use 74.
    out.str8(100, "AcDbText");
    if (t->verticalMode() != OdDb::kTextBase) out.i(73, t->verticalMode());
  } else if (auto m = dynamic_cast<const OdDbMText*>(e)) {
    mtext(out, m);
  } else if (auto at = dynamic_cast<const OdDbArcAlignedText*>(e)) {
    out.str8(100, "AcDbArcAlignedText");
    out.str(1, at->textString());
    out.str(7, styleName(at->textStyle()));
    out.pt(10, at->center());
    out.d(40, at->radius());
    out.d(41, at->xScale());
    out.d(42, at->textSize());
    out.d(43, at->charSpacing());
    out.d(44, at->offsetFromArc());
    out.d(45, at->rightOffset());
    out.d(46, at->leftOffset());
    // This record keeps its angles in radians.
    out.d(50, at->startAngle());
    out.d(51, at->endAngle());
    out.i(70, at->isReversedCharOrder() ? 1 : 0);
    out.i(71, at->textDirection());
    out.i(72, at->alignment());
    out.i(73, at->textPosition());
    normal(out, at->normal());
    // An erased arc gets no link, as its handle would lead to nothing.
    if (!at->arcId().isNull() && !at->arcId().isErased()) out.handle(330, at->arcId().getHandle());
  } else if (auto rt = dynamic_cast<const OdDbRText*>(e)) {
    out.str8(100, "RText");
    out.pt(10, rt->point());
    normal(out, rt->normal());
    out.d(50, rt->rotation());
    out.d(40, rt->height());
    out.str(7, styleName(rt->textStyle()));
    out.i(70, rt->flags());
    out.str(1, rt->contents());
  } else if (auto ole = dynamic_cast<const OdDbOle2Frame*>(e)) {
    out.str8(100, "AcDbOle2Frame");
    out.i(70, ole->oleVersion());
    const OdDbOle2Frame::Rect r = ole->position();
    out.pt(10, r.upLeft);
    out.pt(11, r.lowRight);
    out.i(71, ole->type());
    out.i(72, ole->tileMode());
    const std::vector<uint8_t>& data = ole->data();
    // The total size goes ahead of the chunks, so a reader can tell when it has them all.
    out.i(90, int64_t(data.size()));
    // Chunks of 127 bytes make 254 hexadecimal digits in an ASCII file. 300 bytes go out as 127,
    // 127 and 46; empty data writes no chunk.
    for (size_t k = 0; k < data.size(); k += 127)
      out.bin(310, data.data() + k, std::min<size_t>(127, data.size() - k));
    // Marks the end of the data.
    out.str8(1, "OLE");
  } else if (auto im = dynamic_cast<const OdDbRasterImage*>(e)) {
    image(out, im, imageReactor);
  } else if (auto dim = dynamic_cast<const OdDbDimension*>(e)) {
    dimension(out, version, dim, dimBlock);
  } else if (auto ld = dynamic_cast<const OdDbLeader*>(e)) {
    leader(out, ld);
  } else if (auto fcf = dynamic_cast<const OdDbFcf*>(e)) {
    out.str8(100, "AcDbFcf");
    out.str(3, styleName(fcf->dimensionStyle()));
    out.pt(10, fcf->location());
    out.str(1, fcf->text());
    normal(out, fcf->normal());
    vec(out, 11, fcf->direction());
  } else if (auto h = dynamic_cast<const OdDbHatch*>(e)) {
    hatch(out, version, h);
  } else if (auto br = dynamic_cast<const OdDbBlockReference*>(e)) {
    odDxfInsertPart(out, br, false);
  }
}

// ---- Parts the R12 form shares ----

void odDxfTextPart(OdDxfSink& out, const OdDbText* t, const OdString& style, bool r12) {
  // With `r12` set the thickness is left out along with the marker, so a caller who wants it has
  // to write it.
  if (!r12) {
    out.str8(100, "AcDbText");
    thickness(out, t->thickness());
  }
  out.pt(10, t->position());
  out.d(40, t->height());
  out.str(1, t->textString());
  // Rotation, width factor and slant are left out at 0, 1 and 0, the values a reader assumes.
  if (t->rotation() != 0) out.d(50, t->rotation() * kDeg);
  if (t->widthFactor() != 1) out.d(41, t->widthFactor());
  if (t->oblique() != 0) out.d(51, t->oblique() * kDeg);
  out.str(7, style);
  // Both mirrorings together give 6; plain text gives 0 and no group.
  const int gen = (t->isMirroredInX() ? 2 : 0) | (t->isMirroredInY() ? 4 : 0);
  if (gen) out.i(71, gen);
  if (t->horizontalMode() != OdDb::kTextLeft) out.i(72, t->horizontalMode());
  // Default alignment places the text by group 10 alone; the others need this second point.
  if (!t->isDefaultAlignment()) out.pt(11, t->alignmentPoint());
  normal(out, t->normal());
}

void odDxfInsertPart(OdDxfSink& out, const OdDbBlockReference* br, bool r12) {
  if (!r12) out.str8(100, "AcDbBlockReference");
  // Announces the attribute records that follow the insert, so it must be absent when there are
  // none.
  if (!br->attributes().empty()) out.i(66, 1);
  out.str(2, br->blockName());
  out.pt(10, br->position());
  const OdGeScale3d sc = br->scaleFactors();
  // Each scale factor is left out on its own when it is exactly 1.
  if (sc.sx != 1) out.d(41, sc.sx);
  if (sc.sy != 1) out.d(42, sc.sy);
  if (sc.sz != 1) out.d(43, sc.sz);
  if (br->rotation() != 0) out.d(50, br->rotation() * kDeg);
  // Only a multiple insert has these counts and spacings; a plain one writes none of them.
  if (auto mi = dynamic_cast<const OdDbMInsertBlock*>(br)) {
    out.i(70, mi->columns());
    out.i(71, mi->rows());
    out.d(44, mi->columnSpacing());
    out.d(45, mi->rowSpacing());
  }
  normal(out, br->normal());
}

// Group 10 holds a different point for each kind of dimension. The casts are unchecked and rely on
// kind() matching the object's class; a kind not listed gives a default point.
OdGePoint3d odDxfDimensionDefPoint(const OdDbDimension* d) {
  switch (d->kind()) {
    case OdDbDimension::kRotated:
    case OdDbDimension::kAligned:
      return static_cast<const OdDbAlignedDimension*>(d)->dimLinePoint();
    case OdDbDimension::kAngular2Line:
      // The end of the second line goes to group 10, which is why odDxfDimensionKindPart() writes
      // only its start, in 15, and puts the arc point in 16.
      return static_cast<const OdDb2LineAngularDimension*>(d)->xLine2End();
    case OdDbDimension::kAngular3Point:
      return static_cast<const OdDb3PointAngularDimension*>(d)->arcPoint();
    case OdDbDimension::kDiameter:
      return static_cast<const OdDbDiametricDimension*>(d)->farChordPoint();
    case OdDbDimension::kRadius: return static_cast<const OdDbRadialDimension*>(d)->center();
    case OdDbDimension::kOrdinate: return static_cast<const OdDbOrdinateDimension*>(d)->origin();
  }
  return {};
}

// The kind fills the low bits and the options are added to it. With a kind of 6, measuring along X
// and with moved text, the result is 6 + 64 + 128 = 198, and dimension() makes it 230.
int odDxfDimensionFlags(const OdDbDimension* d) {
  int type = d->kind();
  if (auto o = dynamic_cast<const OdDbOrdinateDimension*>(d); o && o->isUsingXAxis()) type |= 64;
  if (!d->isUsingDefaultTextPosition()) type |= 128;
  return type;
}

void odDxfDimensionKindPart(OdDxfSink& out, const OdDbDimension* d, bool r12) {
  auto marker = [&](const char* subclass) {
    if (!r12) out.str8(100, subclass);
  };
  if (auto a = dynamic_cast<const OdDbAlignedDimension*>(d)) {
    marker("AcDbAlignedDimension");
    out.pt(13, a->xLine1Point());
    out.pt(14, a->xLine2Point());
    // A rotated dimension passes the aligned test too. Its angle is written among the aligned
    // groups, and its own marker closes the record with nothing after it.
    if (auto r = dynamic_cast<const OdDbRotatedDimension*>(d)) out.d(50, r->rotation() * kDeg);
    if (a->oblique() != 0) out.d(52, a->oblique() * kDeg);
    if (dynamic_cast<const OdDbRotatedDimension*>(d)) marker("AcDbRotatedDimension");
  } else if (auto l2 = dynamic_cast<const OdDb2LineAngularDimension*>(d)) {
    marker("AcDb2LineAngularDimension");
    out.pt(13, l2->xLine1Start());
    out.pt(14, l2->xLine1End());
    out.pt(15, l2->xLine2Start());
    out.pt(16, l2->arcPoint());
  } else if (auto p3 = dynamic_cast<const OdDb3PointAngularDimension*>(d)) {
    marker("AcDb3PointAngularDimension");
    out.pt(13, p3->xLine1Point());
    out.pt(14, p3->xLine2Point());
    out.pt(15, p3->centerPoint());
  } else if (auto di = dynamic_cast<const OdDbDiametricDimension*>(d)) {
    marker("AcDbDiametricDimension");
    // The other end of the diameter is already in group 10, from odDxfDimensionDefPoint().
    out.pt(15, di->chordPoint());
    out.d(40, di->leaderLength());
  } else if (auto ra = dynamic_cast<const OdDbRadialDimension*>(d)) {
    marker("AcDbRadialDimension");
    // The centre is in group 10, so this point on the curve completes the radius.
    out.pt(15, ra->chordPoint());
    out.d(40, ra->leaderLength());
  } else if (auto o = dynamic_cast<const OdDbOrdinateDimension*>(d)) {
    marker("AcDbOrdinateDimension");
    // The origin that the ordinate is measured from is in group 10; these are the measured point
    // and the end of its leader.
    out.pt(13, o->definingPoint());
    out.pt(14, o->leaderEndPoint());
  }
}
