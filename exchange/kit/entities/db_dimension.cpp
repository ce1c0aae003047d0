// DIMENSION: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_dimension.h"

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

ODRX_DEFINE_MEMBERS(OdDbDimStyled, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbDimension, OdDbDimStyled)
ODRX_DEFINE_MEMBERS(OdDbAlignedDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbRotatedDimension, OdDbAlignedDimension)
ODRX_DEFINE_MEMBERS(OdDb3PointAngularDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDb2LineAngularDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbRadialDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbDiametricDimension, OdDbDimension)
ODRX_DEFINE_MEMBERS(OdDbOrdinateDimension, OdDbDimension)

namespace {

// Gives 0 to pi, without a direction of turn. A vector of no length has no angle and gives 0. The
// clamp matters for parallel vectors, where rounding can push the cosine just past 1 and acos
// would give NaN.
double angleBetween(const OdGeVector3d& a, const OdGeVector3d& b) {
  const double la = odLength(a), lb = odLength(b);
  if (la < 1e-300 || lb < 1e-300) return 0;
  return std::acos(std::clamp(odDot(a, b) / (la * lb), -1.0, 1.0));
}

// Keeps the index within the colour index range, where 0 is ByBlock and 256 is ByLayer; 300
// becomes 256.
OdCmColor colorOf(int index) {
  OdCmColor c;
  c.setColorIndex(std::clamp(index, 0, 256));
  return c;
}

}  // namespace

// ---- Style values ----

OdDbDimVars OdDbDimStyled::effectiveDimVars() const {
  // Three layers, weakest first: the values a fresh OdDbDimVars has, replaced by the style's, or
  // by the database's when the style cannot be opened, and last the overrides kept in the entity's
  // own ACAD xdata.
  OdDbDimVars base;
  if (auto style = odOpen<OdDbDimStyleTableRecord>(style_)) base = style->vars();
  else if (database()) base = database()->dimVars();
  OdResBufPtr xd = xData(u"ACAD");
  return odDbEffectiveDimVars(base, xd.get(), database());
}

// The overrides are kept as xdata on the entity, not in the style, so other dimensions of the same
// style are not touched.
void OdDbDimStyled::setDimVarOverrides(
    const std::vector<std::pair<OdDimVar, OdDbDimVars::Value>>& overrides) {
  OdResBufPtr chain = odDbDimOverrideXData(overrides);
  setXData(chain.get());
}

// Works out the whole set of effective values for one colour; code needing several should call
// effectiveDimVars() once.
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
  // A box already worked out in this walk ends the call here, before the block is opened, so a
  // dimension shared by nested blocks is not walked again.
  if (OdDbExtentsNesting::recall(this, ext)) return eOk;
  OdDbExtentsNesting nesting;
  auto btr = odOpen<OdDbBlockTableRecord>(block_);
  // Both entered() and step() can cut the walk short. The box then covers the contents seen so
  // far, or falls back to the definition points if there were none.
  if (btr && nesting.entered()) {
    for (OdDbObjectIterator it = btr->newIterator(); !it.done() && nesting.step(); it.step()) {
      OdGeExtents3d e;
      OdDbEntityPtr ent = it.entity();
      // Entities without a valid box are skipped, so one of them does not spoil the result for the
      // rest.
      if (ent && ent->getGeomExtents(e) == eOk) ext.addExt(e);
    }
  }
  if (!ext.isValid()) {
    std::vector<OdGePoint3d> pts;
    definitionPoints(pts);
    // The text position is added for each kind, so the fallback box has at least one point.
    pts.push_back(textPos_);
    for (const OdGePoint3d& p : pts) ext.addPoint(p);
  }
  // Stored after the fallback, so recall() hands out the final box and not an empty one.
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
  // For origins (0, 0) and (3, 4) a rotation of 0 measures 3 and one of 90 degrees measures 4,
  // while an aligned dimension gives 5. The absolute value makes the order of the two origins
  // irrelevant.
  OdGeVector3d dir = ocs.x * std::cos(rotation_) + ocs.y * std::sin(rotation_);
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
  // Measured in space, before anything is projected, so there is an answer even when the lines do
  // not meet.
  double a = angleBetween(d1, d2);
  // Find the lines' intersection in the plane and orient both directions toward the arc.
  OdGeOcs ocs(normal());
  OdGePoint3d p1 = ocs.toOcs(s1_), q1 = ocs.toOcs(e1_), p2 = ocs.toOcs(s2_), q2 = ocs.toOcs(e2_);
  OdGePoint3d arc = ocs.toOcs(arc_);
  const double ux = q1.x - p1.x, uy = q1.y - p1.y, vx = q2.x - p2.x, vy = q2.y - p2.y;
  // The cross product of the two directions. It is zero for parallel lines, which have no
  // intersection, and also when either line has no length.
  const double den = ux * vy - uy * vx;
  if (std::fabs(den) < 1e-300) return a;
  // Solves p1 + t * u = p2 + s * v for t. The lines are taken as endless, so t may lie outside 0
  // to 1. For a line from (0, 0) to (10, 0) and one from (4, 2) to (4, 6), den is 40 and t is 0.4,
  // which puts the crossing at (4, 0).
  const double t = ((p2.x - p1.x) * vy - (p2.y - p1.y) * vx) / den;
  const double cx = p1.x + t * ux, cy = p1.y + t * uy;
  const double ax = arc.x - cx, ay = arc.y - cy;
  // Flip each direction to the side of the arc point, then measure between them.
  double s1 = (ux * ax + uy * ay) >= 0 ? 1 : -1, s2 = (vx * ax + vy * ay) >= 0 ? 1 : -1;
  // Turning one direction round changes an angle of 45 degrees to 135; turning both leaves it as
  // it was.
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
  // Only the offset along one OCS axis counts: a point 3 along x and 4 along y from the origin
  // gives 3 with xAxis_ set and 4 without.
  return std::fabs(odDot(d, xAxis_ ? ocs.x : ocs.y));
}

void OdDbOrdinateDimension::definitionPoints(std::vector<OdGePoint3d>& pts) const {
  pts.insert(pts.end(), {origin_, def_, end_});
}

// ---- DWG fields ----

namespace {

// Puts back the height of a point that the file keeps as x and y only.
OdGePoint3d at(const OdGePoint2d& p, double z) { return {p.x, p.y, z}; }

}  // namespace

// One function both reads and writes: each archive call fills its local when reading and stores it
// when writing, so the sequence of calls is the file's layout and must not be reordered. When
// writing, the locals are filled from the entity first; when reading, they go into the entity at
// the end.
void dwgFields(DwgArchive& ar, OdDbDimension& e, int type, uint64_t madeBlock) {
  if (ar.version() >= OdDb::vAC29) {
    int classVersion = 0;
    ar.rc(classVersion);
  }
  const bool writing = !ar.isReading();
  OdGeVector3d n = e.normal();
  OdGePoint2d textMid, clone;
  double elevation = 0, textRotation = e.textRotation(), horizontal = e.horizontalRotation(),
         insRotation = 0;
  // Bit 0 set: the text at its default place.
  int flag1 = e.isUsingDefaultTextPosition() ? 1 : 0, attach = e.attachment();
  OdString text = e.dimensionText();
  OdGePoint3d insScale{1, 1, 1};
  // The names follow the DXF groups: def is group 10, p13 to p16 are groups 13 to 16. What each
  // means depends on the kind, so filling and unpacking must agree.
  OdGePoint3d def, p13, p14, p15;
  OdGePoint2d p16;
  double oblique = 0, rotation = 0, leader = 0;
  int flag2 = 0;
  if (writing) {
    OdGeOcs ocs(n);
    const OdGePoint3d t = ocs.toOcs(e.textPosition()), c = ocs.toOcs(e.dimBlockPosition());
    textMid = {t.x, t.y};
    clone = {c.x, c.y};
    // One elevation serves the text, the block position and the arc point of a two-line angle. It
    // is the text's height in the OCS; the others give only x and y.
    elevation = t.z;
    // A rotated dimension is an aligned one too, so this branch takes both and the rotation is
    // picked up inside.
    if (auto* al = dynamic_cast<OdDbAlignedDimension*>(&e)) {
      def = al->dimLinePoint(), p13 = al->xLine1Point(), p14 = al->xLine2Point();
      oblique = al->oblique();
      if (auto* r = dynamic_cast<OdDbRotatedDimension*>(&e)) rotation = r->rotation();
    } else if (auto* a2 = dynamic_cast<OdDb2LineAngularDimension*>(&e)) {
      // Four line ends share the slots: def holds the end of the second line, and the arc point
      // goes apart in p16, flattened into the OCS.
      p13 = a2->xLine1Start(), p14 = a2->xLine1End(), p15 = a2->xLine2Start(), def = a2->xLine2End();
      const OdGePoint3d a = ocs.toOcs(a2->arcPoint());
      p16 = {a.x, a.y};
    } else if (auto* a3 = dynamic_cast<OdDb3PointAngularDimension*>(&e)) {
      def = a3->arcPoint(), p13 = a3->xLine1Point(), p14 = a3->xLine2Point(), p15 = a3->centerPoint();
    } else if (auto* dia = dynamic_cast<OdDbDiametricDimension*>(&e)) {
      // For radius and diameter p15 is the chord point; def is the centre for the first and the
      // far chord point for the second.
      def = dia->farChordPoint(), p15 = dia->chordPoint(), leader = dia->leaderLength();
    } else if (auto* rad = dynamic_cast<OdDbRadialDimension*>(&e)) {
      def = rad->center(), p15 = rad->chordPoint(), leader = rad->leaderLength();
    } else if (auto* ord = dynamic_cast<OdDbOrdinateDimension*>(&e)) {
      def = ord->origin(), p13 = ord->definingPoint(), p14 = ord->leaderEndPoint();
      flag2 = ord->isUsingXAxis() ? 1 : 0;
    }
  }
  ar.bd3(n);
  ar.rd2(textMid);
  ar.bd(elevation);
  ar.rc(flag1);
  ar.text(text);
  ar.bd(textRotation);
  ar.bd(horizontal);
  ar.bd3(insScale);
  ar.bd(insRotation);
  if (ar.r2000()) {
    int spacingStyle = 1;
    // Written for other readers of the file. When reading, the value is taken only to keep the
    // place in the stream and then dropped, as measurement() works it out from the points.
    double spacing = 1, measurement = writing ? e.measurement() : 0;
    ar.bs(attach);
    ar.bs(spacingStyle);
    ar.bd(spacing);
    ar.bd(measurement);
  }
  if (ar.r2007()) {
    bool b = false;
    // Three flags written as false. Reading must still consume them, or the fields after them
    // would be taken from the wrong bits.
    ar.b(b);
    ar.b(b);
    ar.b(b);
  }
  ar.rd2(clone);
  // The layout goes by type, but the values are filled and unpacked by the class of e. The caller
  // must pass the type that belongs to the class, or points end up in the wrong slots.
  switch (type) {
    case 20:  // ordinate
      ar.bd3(def);
      ar.bd3(p13);
      ar.bd3(p14);
      ar.rc(flag2);
      break;
    case 21:  // linear (rotated)
      ar.bd3(p13);
      ar.bd3(p14);
      ar.bd3(def);
      ar.bd(oblique);
      ar.bd(rotation);
      break;
    case 22:  // aligned
      ar.bd3(p13);
      ar.bd3(p14);
      ar.bd3(def);
      ar.bd(oblique);
      break;
    case 23:  // three-point angular
      // The arc point comes first here, before the two extension line points and the centre.
      ar.bd3(def);
      ar.bd3(p13);
      ar.bd3(p14);
      ar.bd3(p15);
      break;
    case 24:  // two-line angular
      // The arc point is stored flat, with two coordinates; its height is the shared elevation.
      ar.rd2(p16);
      ar.bd3(p13);
      ar.bd3(p14);
      ar.bd3(p15);
      // The end of the second line comes last, after the other three line ends, although its slot
      // is def.
      ar.bd3(def);
      break;
    case 25:  // radius
      ar.bd3(def);
      ar.bd3(p15);
      ar.bd(leader);
      break;
    default:  // 26, diameter
      // The chord point goes before the far one, the reverse of the order for a radius, where def
      // leads.
      ar.bd3(p15);
      ar.bd3(def);
      ar.bd(leader);
      break;
  }
  OdDbObjectId style = e.dimensionStyle(), block = e.dimBlockId();
  ar.id(style);
  // A block made for this output takes the place of the entity's own block. The entity is not
  // changed, so its dimBlockId() keeps its old value.
  if (writing && madeBlock)
    ar.ref(madeBlock);
  else
    ar.id(block);
  // Nothing has been set on the entity up to here, so a read that failed midway leaves it with its
  // former values.
  if (writing || ar.failed()) return;
  // The same adjusted normal goes to the entity and into the OCS below; using the raw one for
  // either would put the text and the geometry in different planes.
  n = odDwgFileNormal(n);
  e.setNormal(n);
  OdGeOcs ocs(n);
  e.setDimensionText(text);
  e.setTextPosition(ocs.toWcs(at(textMid, elevation)));
  e.setDimBlockPosition(ocs.toWcs(at(clone, elevation)));
  e.setTextRotation(textRotation);
  e.setHorizontalRotation(horizontal);
  // The text flag is applied after the text position, so the file's flag has the last word on
  // whether that position counts.
  e.setAttachment(attach);
  // Bit 0 clear: the user placed the text.
  if (flag1 & 1)
    e.useDefaultTextPosition();
  else
    e.useSetTextPosition();
  // Null references are skipped, so the entity keeps the style and block it had.
  if (!style.isNull()) e.setDimensionStyle(style);
  if (!block.isNull()) e.setDimBlockId(block);
  // The reverse of the filling above, branch for branch. A slot changed in one must be changed in
  // the other.
  if (auto* aligned = dynamic_cast<OdDbAlignedDimension*>(&e)) {
    aligned->setDimLinePoint(def);
    aligned->setXLine1Point(p13);
    aligned->setXLine2Point(p14);
    aligned->setOblique(oblique);
    if (auto* r = dynamic_cast<OdDbRotatedDimension*>(&e)) r->setRotation(rotation);
  } else if (auto* angular2 = dynamic_cast<OdDb2LineAngularDimension*>(&e)) {
    angular2->setXLine1Start(p13);
    angular2->setXLine1End(p14);
    angular2->setXLine2Start(p15);
    angular2->setXLine2End(def);
    angular2->setArcPoint(ocs.toWcs(at(p16, elevation)));
  } else if (auto* angular3 = dynamic_cast<OdDb3PointAngularDimension*>(&e)) {
    angular3->setArcPoint(def);
    angular3->setXLine1Point(p13);
    angular3->setXLine2Point(p14);
    angular3->setCenterPoint(p15);
  } else if (auto* diametric = dynamic_cast<OdDbDiametricDimension*>(&e)) {
    diametric->setFarChordPoint(def);
    diametric->setChordPoint(p15);
    diametric->setLeaderLength(leader);
  } else if (auto* radial = dynamic_cast<OdDbRadialDimension*>(&e)) {
    radial->setCenter(def);
    radial->setChordPoint(p15);
    radial->setLeaderLength(leader);
  } else if (auto* ordinate = dynamic_cast<OdDbOrdinateDimension*>(&e)) {
    ordinate->setOrigin(def);
    ordinate->setDefiningPoint(p13);
    ordinate->setLeaderEndPoint(p14);
    if (flag2 & 1) ordinate->useXAxis();
    else ordinate->useYAxis();
  }
}

// ---- DXF groups and the entries ----

namespace {

OdDbEntityPtr readDimension(OdDxfEntityIn& in) {
  // Looked up ahead of the other groups, because the class must be known before an object can be
  // made. Without group 70 the type is 0, a rotated dimension.
  const int type = in.intOf(70, 0);
  OdDbDimensionPtr e;
  // The low three bits give the kind, the higher ones are flags: 161 is 128 + 32 + 1, an aligned
  // dimension with moved text.
  switch (type & 7) {
    case 0: e = odNew<OdDbRotatedDimension>(); break;
    case 1: e = odNew<OdDbAlignedDimension>(); break;
    case 2: e = odNew<OdDb2LineAngularDimension>(); break;
    case 3: e = odNew<OdDbDiametricDimension>(); break;
    case 4: e = odNew<OdDbRadialDimension>(); break;
    case 5: e = odNew<OdDb3PointAngularDimension>(); break;
    case 6: e = odNew<OdDbOrdinateDimension>(); break;
    default: in.bad();
  }
  in.make(e);
  OdGeVector3d n = OdGeVector3d::kZAxis();
  // Points are only collected in the loop and assigned after it: the normal that some of them need
  // may come later in the file, and their meaning depends on the kind. p[3] is group 13.
  OdGePoint3d p[7];  // codes 10..16
  double oblique = 0, rotation = 0, leader = 0;
  bool styled = false;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 1: e->setDimensionText(in.text(r)); break;
      case 2: e->setDimBlockId(in.blockByName(r.text)); break;
      case 3:
        e->setDimensionStyle(in.dimStyleByName(r.text));
        styled = true;
        break;
      case 10: case 11: case 12: case 13: case 14: case 15: case 16:
        p[r.code - 10] = in.point(i);
        break;
      // Leader length, rotation and oblique angle are gathered for any kind, but only the kinds
      // that have them use them below.
      case 40: leader = r.asDouble(); break;
      case 50: rotation = r.asDouble() * in.kDeg; break;
      case 51: e->setHorizontalRotation(r.asDouble() * in.kDeg); break;
      case 52: oblique = r.asDouble() * in.kDeg; break;
      case 53: e->setTextRotation(r.asDouble() * in.kDeg); break;
      case 71: e->setAttachment(r.asInt32()); break;
      case 210: n = in.normal(i); break;
    }
  });
  // Looked up only without a style of its own: a name look-up a dimension.
  if (!styled) e->setDimensionStyle(in.db()->getDimStyleStandardId());
  e->setNormal(n);
  OdGeOcs ocs(n);
  // Codes 11, 12 and 16 are in the OCS; the others in world coordinates.
  e->setTextPosition(ocs.toWcs(p[1]));
  e->setDimBlockPosition(ocs.toWcs(p[2]));
  // The sense is the reverse of the DWG flag: here a set bit means the user moved the text, there
  // it means the default place.
  if (type & 128) e->useSetTextPosition();
  else e->useDefaultTextPosition();
  // Rotated dimensions come through here as well, being aligned ones by class; the inner cast adds
  // the rotation.
  if (auto aligned = odCast<OdDbAlignedDimension>(e)) {
    aligned->setDimLinePoint(p[0]);
    aligned->setXLine1Point(p[3]);
    aligned->setXLine2Point(p[4]);
    aligned->setOblique(oblique);
    if (auto rd = odCast<OdDbRotatedDimension>(e)) rd->setRotation(rotation);
  } else if (auto angular2 = odCast<OdDb2LineAngularDimension>(e)) {
    angular2->setXLine1Start(p[3]);
    angular2->setXLine1End(p[4]);
    angular2->setXLine2Start(p[5]);
    // Group 10 is the end of the second line for this kind, not a point on the dimension arc; the
    // arc point is group 16.
    angular2->setXLine2End(p[0]);
    angular2->setArcPoint(ocs.toWcs(p[6]));
  } else if (auto angular3 = odCast<OdDb3PointAngularDimension>(e)) {
    angular3->setArcPoint(p[0]);
    angular3->setXLine1Point(p[3]);
    angular3->setXLine2Point(p[4]);
    angular3->setCenterPoint(p[5]);
  } else if (auto diametric = odCast<OdDbDiametricDimension>(e)) {
    diametric->setFarChordPoint(p[0]);
    diametric->setChordPoint(p[5]);
    diametric->setLeaderLength(leader);
  } else if (auto radial = odCast<OdDbRadialDimension>(e)) {
    radial->setCenter(p[0]);
    radial->setChordPoint(p[5]);
    radial->setLeaderLength(leader);
  } else if (auto ordinate = odCast<OdDbOrdinateDimension>(e)) {
    ordinate->setOrigin(p[0]);
    ordinate->setDefiningPoint(p[3]);
    ordinate->setLeaderEndPoint(p[4]);
    // A type of 70 is 64 + 6, an ordinate dimension along x; a plain 6 measures along y.
    if (type & 64) ordinate->useXAxis();
    else ordinate->useYAxis();
  }
  return e;
}

// The definition point each dimension kind keeps in group 10.
OdGePoint3d defPoint(const OdDbDimension* d) {
  switch (d->kind()) {
    case OdDbDimension::kRotated:
    case OdDbDimension::kAligned:
      return static_cast<const OdDbAlignedDimension*>(d)->dimLinePoint();
    case OdDbDimension::kAngular2Line:
      // Must match readDimension(), which takes group 10 back as this same line end.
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

// Group 70: the kind, the ordinate's axis (64) and a moved text (128).
int flags(const OdDbDimension* d) {
  // The values of kind() are used directly as the low bits, so they must stay equal to the cases
  // in readDimension(). An ordinate along x with moved text gives 6 + 64 + 128 = 198.
  int type = d->kind();
  if (auto o = dynamic_cast<const OdDbOrdinateDimension*>(d); o && o->isUsingXAxis()) type |= 64;
  if (!d->isUsingDefaultTextPosition()) type |= 128;
  return type;
}

// The groups of the dimension's own kind (extension line points, rotation, leader length).
void kindPart(OdDxfSink& out, const OdDbDimension* d, bool r12) {
  constexpr double kDeg = OdDxfEntityOut::kDeg;
  auto marker = [&](const char* subclass) {
    // R12 has no subclass markers, so the same groups go out without them.
    if (!r12) out.str8(100, subclass);
  };
  if (auto a = dynamic_cast<const OdDbAlignedDimension*>(d)) {
    marker("AcDbAlignedDimension");
    out.pt(13, a->xLine1Point());
    out.pt(14, a->xLine2Point());
    // The rotation stands under the aligned marker; the rotated marker follows at the end of this
    // part with no groups of its own.
    if (auto r = dynamic_cast<const OdDbRotatedDimension*>(d)) out.d(50, r->rotation() * kDeg);
    // Left out when 0, which is also what readDimension() assumes without the group.
    if (a->oblique() != 0) out.d(52, a->oblique() * kDeg);
    if (dynamic_cast<const OdDbRotatedDimension*>(d)) marker("AcDbRotatedDimension");
  } else if (auto l2 = dynamic_cast<const OdDb2LineAngularDimension*>(d)) {
    // The end of the second line is missing here because defPoint() supplies it for group 10.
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
    out.pt(15, di->chordPoint());
    out.d(40, di->leaderLength());
  } else if (auto ra = dynamic_cast<const OdDbRadialDimension*>(d)) {
    marker("AcDbRadialDimension");
    out.pt(15, ra->chordPoint());
    out.d(40, ra->leaderLength());
  } else if (auto o = dynamic_cast<const OdDbOrdinateDimension*>(d)) {
    marker("AcDbOrdinateDimension");
    out.pt(13, o->definingPoint());
    out.pt(14, o->leaderEndPoint());
  }
}

void writeDimension(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto d = static_cast<const OdDbDimension*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbDimension");
  if (o.atLeast(OdDb::vAC27)) out.i(280, 0);
  // A block name supplied for this output wins over the entity's own block, as in the DWG fields.
  out.str(2, o.dimBlock ? *o.dimBlock : odDxfRecordName(d->dimBlockId()));
  out.pt(10, defPoint(d));
  out.pt(11, d->textPosition());
  // readDimension() looks only at bits 1, 2, 4, 64 and 128, so the added 32 does not change what
  // is read back.
  out.i(70, flags(d) | 32);
  out.i(71, d->attachment());
  // Informative only: readDimension() ignores this group, and the value is worked out from the
  // points again.
  out.d(42, d->measurement());
  out.str(1, d->dimensionText());
  if (d->textRotation() != 0) out.d(53, d->textRotation() * o.kDeg);
  if (d->horizontalRotation() != 0) out.d(51, d->horizontalRotation() * o.kDeg);
  odDxfNormal(out, d->normal());
  // The fallback name covers a dimension whose style gives no name, and agrees with
  // readDimension(), which takes the standard style when group 3 is missing.
  out.str(3, odDxfRecordName(d->dimensionStyle(), u"Standard"));
  kindPart(out, d, false);
}

void r12Dimension(OdDxfR12Out& o, const OdDbEntity* ent) {
  auto d = static_cast<const OdDbDimension*>(ent);
  OdDxfSink& out = o.sink();
  o.common(d, "DIMENSION");
  out.str(2, o.dimBlock(d));
  out.str(3, o.name(d->dimensionStyle(), u"STANDARD"));
  // R12 has the kind's points before the definition point.
  kindPart(out, d, true);
  out.pt(10, defPoint(d));
  out.pt(11, d->textPosition());
  // Goes without the extra bit 32, and the record has no attachment or measurement group either.
  out.i(70, flags(d));
  out.str(1, d->dimensionText());
  if (d->textRotation() != 0) out.d(53, d->textRotation() * o.kDeg);
  o.normal(d->normal());
  o.xdata(d);
}

// Fits dwgFields() to the signature the table expects. The cast is unchecked and relies on the
// rows below pairing this function with dimension classes alone; refs.dimBlock is the made block,
// or 0 for none.
void dwgDimension(DwgArchive& ar, OdDbEntity& e, int type, DwgOwned&, DwgEntityRefs& refs) {
  dwgFields(ar, static_cast<OdDbDimension&>(e), type, refs.dimBlock);
}

// The DXF functions are the same in each row, since readDimension() picks the class from group 70.
// The first row, for the common base class, has DWG type 0 and no DWG function, because only the
// seven concrete kinds have a DWG layout. A new kind needs a row here, a case in the reader and a
// branch in each of the functions that go by class.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "DIMENSION", .dwgType = 0, .desc = OdDbDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension},
    // One DXF record, seven DWG kinds.
    {.dxfName = "DIMENSION", .dwgType = dwgtype::kOrdinate, .desc = OdDbOrdinateDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension,
     .dwgFields = dwgDimension},
    {.dxfName = "DIMENSION", .dwgType = dwgtype::kRotated, .desc = OdDbRotatedDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension,
     .dwgFields = dwgDimension},
    {.dxfName = "DIMENSION", .dwgType = dwgtype::kAligned, .desc = OdDbAlignedDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension,
     .dwgFields = dwgDimension},
    {.dxfName = "DIMENSION", .dwgType = dwgtype::kAngular3Point, .desc = OdDb3PointAngularDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension,
     .dwgFields = dwgDimension},
    {.dxfName = "DIMENSION", .dwgType = dwgtype::kAngular2Line, .desc = OdDb2LineAngularDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension,
     .dwgFields = dwgDimension},
    {.dxfName = "DIMENSION", .dwgType = dwgtype::kRadius, .desc = OdDbRadialDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension,
     .dwgFields = dwgDimension},
    {.dxfName = "DIMENSION", .dwgType = dwgtype::kDiameter, .desc = OdDbDiametricDimension::desc,
     .dxfRead = readDimension, .dxfWrite = writeDimension, .r12Write = r12Dimension,
     .dwgFields = dwgDimension},
};

}  // namespace

// Refers to the static table without copying it, so callers may keep the span.
std::span<const OdDbEntityKind> odDbDimensionKinds() { return kKinds; }
