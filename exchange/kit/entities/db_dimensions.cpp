/*
 * Computes what dimension-like entities derive from their stored data: effective style values,
 * measured lengths or angles, and bounding extents. Style values are worked out anew on each
 * request from a base set plus the entity's extended data, so nothing here has to be refreshed
 * after an edit. Measurements use only the points, the normal and the rotation or axis choice, not
 * the display block. Extents of a dimension prefer that block and fall back to the points each
 * kind supplies through definitionPoints.
 */
#include "exchange/kit/entities/db_dimensions.h"

#include "exchange/kit/db_database.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbDimStyled, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbDimension, OdDbDimStyled)
ODRX_DEFINE_MEMBERS(OdDbAlignedDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbRotatedDimension, OdDbAlignedDimension)
ODRX_DEFINE_MEMBERS(OdDb3PointAngularDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDb2LineAngularDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbRadialDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbDiametricDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbOrdinateDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbLeader, OdDbDimStyled)
ODRX_DEFINE_MEMBERS(OdDbFcf, OdDbDimStyled)

namespace {

// Result is in 0..pi, with no sign or turning direction. A zero-length vector gives 0 instead of a
// division by zero, and the clamp keeps a cosine rounded just past 1 from making acos return NaN.
double angleBetween(const OdGeVector3d& a, const OdGeVector3d& b) {
  const double la = odLength(a), lb = odLength(b);
  if (la < 1e-300 || lb < 1e-300) return 0;
  return std::acos(std::clamp(odDot(a, b) / (la * lb), -1.0, 1.0));
}

// Limits the index to 0..256, the color index range including ByBlock (0) and ByLayer (256); 300
// becomes 256 and -5 becomes 0.
OdCmColor colorOf(int index) {
  OdCmColor c;
  c.setColorIndex(std::clamp(index, 0, 256));
  return c;
}

}  // namespace

// ---- Style values ----

OdDbDimVars OdDbDimStyled::effectiveDimVars() const {
  OdDbDimVars base;
  // An entity with neither a style that opens nor a database starts from a default-constructed
  // set.
  if (auto style = odOpen<OdDbDimStyleTableRecord>(style_)) base = style->vars();
  else if (database()) base = database()->dimVars();
  OdResBufPtr xd = xData(u"ACAD");
  return odDbEffectiveDimVars(base, xd.get(), database());
}

void OdDbDimStyled::setDimVarOverrides(
    const std::vector<std::pair<OdDimVar, OdDbDimVars::Value>>& overrides) {
  OdResBufPtr chain = odDbDimOverrideXData(overrides);
  setXData(chain.get());
}

OdCmColor OdDbDimStyled::dimclrd() const {
  return colorOf(effectiveDimVars().getInt(OdDimVar::DIMCLRD));
}

OdCmColor OdDbDimStyled::dimclrt() const {
  return colorOf(effectiveDimVars().getInt(OdDimVar::DIMCLRT));
}

// ---- Dimensions ----

int OdDbDimension::getGeomExtents(OdGeExtents3d& ext) const {
  // The display block's contents when present; the definition points otherwise. A
  // dimension met again in the same walk gives what it gave before.
  ext = {};
  if (OdDbExtentsNesting::recall(this, ext)) return eOk;
  OdDbExtentsNesting nesting;
  auto btr = odOpen<OdDbBlockTableRecord>(block_);
  // The walk is skipped when nesting was not entered and can end early when step() refuses, which
  // bounds blocks that contain further dimensions.
  if (btr && nesting.entered()) {
    for (OdDbObjectIterator it = btr->newIterator(); !it.done() && nesting.step(); it.step()) {
      OdGeExtents3d e;
      OdDbEntityPtr ent = it.entity();
      if (ent && ent->getGeomExtents(e) == eOk) ext.addExt(e);
    }
  }
  // Reached also when the block opens but none of its entities yields extents. The text position
  // is added even if the default position is in use.
  if (!ext.isValid()) {
    std::vector<OdGePoint3d> pts;
    definitionPoints(pts);
    pts.push_back(textPos_);
    for (const OdGePoint3d& p : pts) ext.addPoint(p);
  }
  OdDbExtentsNesting::remember(this, ext);
  return eOk;
}

double OdDbAlignedDimension::measurement() const { return odDistance(x1_, x2_); }

void OdDbAlignedDimension::definitionPoints(std::vector<OdGePoint3d>& pts) const {
  pts.insert(pts.end(), {x1_, x2_, dimLine_});
}

double OdDbRotatedDimension::measurement() const {
  // The distance between the extension line origins along the dimension line's direction,
  // which the rotation gives in the OCS of the normal.
  OdGeOcs ocs(normal());
  OdGeVector3d dir = ocs.x * std::cos(rotation_) + ocs.y * std::sin(rotation_);
  // Projects onto the unit direction: origins (0,0) and (3,4) measure 3 at rotation 0 and 4 at
  // pi/2, where the aligned kind gives 5.
  return std::fabs(odDot(xLine2Point() - xLine1Point(), dir));
}

double OdDb3PointAngularDimension::measurement() const {
  return angleBetween(x1_ - center_, x2_ - center_);
}

void OdDb3PointAngularDimension::definitionPoints(std::vector<OdGePoint3d>& pts) const {
  pts.insert(pts.end(), {arc_, x1_, x2_, center_});
}

double OdDb2LineAngularDimension::measurement() const {
  // The angle between the lines on the side the arc point lies.
  OdGeVector3d d1 = e1_ - s1_, d2 = e2_ - s2_;
  double a = angleBetween(d1, d2);
  // Find the lines' intersection in the plane and orient both directions toward the arc.
  OdGeOcs ocs(normal());
  OdGePoint3d p1 = ocs.toOcs(s1_), q1 = ocs.toOcs(e1_), p2 = ocs.toOcs(s2_), q2 = ocs.toOcs(e2_);
  OdGePoint3d arc = ocs.toOcs(arc_);
  const double ux = q1.x - p1.x, uy = q1.y - p1.y, vx = q2.x - p2.x, vy = q2.y - p2.y;
  const double den = ux * vy - uy * vx;
  // A zero determinant means parallel lines or a line without length in this plane; there is no
  // crossing to divide for, so the angle of the directions as drawn is returned.
  if (std::fabs(den) < 1e-300) return a;
  // The crossing is p1 + t * u; t may lie outside 0..1, because the lines count as endless.
  const double t = ((p2.x - p1.x) * vy - (p2.y - p1.y) * vx) / den;
  const double cx = p1.x + t * ux, cy = p1.y + t * uy;
  const double ax = arc.x - cx, ay = arc.y - cy;
  // Flip each direction to the side of the arc point, then measure between them.
  double s1 = (ux * ax + uy * ay) >= 0 ? 1 : -1, s2 = (vx * ax + vy * ay) >= 0 ? 1 : -1;
  return angleBetween({ux * s1, uy * s1, 0}, {vx * s2, vy * s2, 0});
}

void OdDb2LineAngularDimension::definitionPoints(std::vector<OdGePoint3d>& pts) const {
  pts.insert(pts.end(), {arc_, s1_, e1_, s2_, e2_});
}

double OdDbRadialDimension::measurement() const { return odDistance(center_, chord_); }

void OdDbRadialDimension::definitionPoints(std::vector<OdGePoint3d>& pts) const {
  pts.insert(pts.end(), {center_, chord_});
}

double OdDbDiametricDimension::measurement() const { return odDistance(chord_, far_); }

void OdDbDiametricDimension::definitionPoints(std::vector<OdGePoint3d>& pts) const {
  pts.insert(pts.end(), {chord_, far_});
}

double OdDbOrdinateDimension::measurement() const {
  OdGeOcs ocs(normal());
  OdGeVector3d d = def_ - origin_;
  // An offset of (-3,4) from the origin measures 3 on the X axis and 4 on the Y axis; the sign is
  // dropped.
  return std::fabs(odDot(d, xAxis_ ? ocs.x : ocs.y));
}

void OdDbOrdinateDimension::definitionPoints(std::vector<OdGePoint3d>& pts) const {
  pts.insert(pts.end(), {origin_, def_, end_});
}

// ---- Leader and tolerance ----

OdGePoint3d OdDbLeader::vertexAt(int i) const {
  odCheckIndex(i, numVertices());
  return verts_[i];
}

int OdDbLeader::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : verts_) ext.addPoint(p);
  // A leader without vertices reports eInvalidExtents.
  return ext.isValid() ? eOk : eInvalidExtents;
}

int OdDbFcf::getGeomExtents(OdGeExtents3d& ext) const {
  // One text line per "^J" separated row, each cell about two text heights.
  double h = 0.18;
  try {
    h = dimtxt() * dimscale();
  } catch (const OdError&) {
  }
  size_t rows = 1, chars = 0, cur = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    // The extra increment skips the "J" of the separator. The last row has no separator after it,
    // so its length is compared after the loop.
    if (text_.compare(i, 2, u"^J") == 0) rows++, chars = std::max(chars, cur), cur = 0, ++i;
    else ++cur;
  }
  chars = std::max(chars, cur);
  OdGeVector3d y = odCross(normal_, dir_);
  ext = {};
  ext.addPoint(loc_);
  // An estimate from character count, not font metrics: "AB^JABCD" has 2 rows and 4 characters at
  // most, so the box runs 4.4h along dir_ and 4h below loc_.
  ext.addPoint(loc_ + dir_ * (0.6 * h * double(chars) + 2 * h) + y * (-2.0 * h * double(rows)));
  ext.addPoint(loc_ + y * (h));
  return eOk;
}
