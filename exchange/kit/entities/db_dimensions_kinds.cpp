// DXF reading and writing of the dimension kinds: DIMENSION (every kind), LEADER and
// TOLERANCE.

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/od_version.h"

namespace {

// ---- DIMENSION ----

OdDbEntityPtr readDimension(OdDxfEntityIn& in) {
  // The low three bits of group 70 give the kind and the higher bits are flags, so 230 (128 + 64 +
  // 32 + 6) is an ordinate dimension with the x axis and a moved text. A missing group counts as
  // 0, a rotated dimension; 7 has no class and goes to bad().
  const int type = in.intOf(70, 0);
  OdDbDimensionPtr e;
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
  // Set before the groups are read, so that a record without group 3 keeps the standard style and
  // one with it overrides this.
  e->setDimensionStyle(in.db()->getDimStyleStandardId());
  OdGeVector3d n = OdGeVector3d::kZAxis();
  // The points are only collected here. What each one means depends on the kind, and some need the
  // normal, which may come later in the record than they do. A code the record lacks leaves its
  // point at the default value.
  OdGePoint3d p[7];  // codes 10..16
  double oblique = 0, rotation = 0, leader = 0;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 1: e->setDimensionText(in.text(r)); break;
      case 2: e->setDimBlockId(in.blockByName(r.text)); break;
      case 3: e->setDimensionStyle(in.dimStyleByName(r.text)); break;
      case 10: case 11: case 12: case 13: case 14: case 15: case 16:
        p[r.code - 10] = in.point(i);
        break;
      case 40: leader = r.asDouble(); break;
      // The file's angles are scaled by the reader's kDeg on the way in; kindPart and the writers
      // scale them by the writers' kDeg on the way out.
      case 50: rotation = r.asDouble() * in.kDeg; break;
      case 51: e->setHorizontalRotation(r.asDouble() * in.kDeg); break;
      case 52: oblique = r.asDouble() * in.kDeg; break;
      case 53: e->setTextRotation(r.asDouble() * in.kDeg); break;
      case 71: e->setAttachment(r.asInt32()); break;
      case 210: n = in.normal(i); break;
    }
  });
  // Only after the whole record is read is the normal final, so the OCS must not be built any
  // earlier.
  e->setNormal(n);
  OdGeOcs ocs(n);
  // Codes 11, 12 and 16 are in the OCS; the others in world coordinates.
  e->setTextPosition(ocs.toWcs(p[1]));
  e->setDimBlockPosition(ocs.toWcs(p[2]));
  // Bit 128 marks a text moved from its default place. The position from group 11 is stored either
  // way; this only chooses which of the two counts.
  if (type & 128) e->useSetTextPosition();
  else e->useDefaultTextPosition();
  // A rotated dimension is also an aligned one, so this branch takes both and the inner cast adds
  // the rotation. A separate rotated branch further down would never be reached.
  if (auto aligned = odCast<OdDbAlignedDimension>(e)) {
    aligned->setDimLinePoint(p[0]);
    aligned->setXLine1Point(p[3]);
    aligned->setXLine2Point(p[4]);
    aligned->setOblique(oblique);
    if (auto rd = odCast<OdDbRotatedDimension>(e)) rd->setRotation(rotation);
  } else if (auto angular2 = odCast<OdDb2LineAngularDimension>(e)) {
    // The second line is split over distant codes: its start is in group 15, its end in group 10,
    // the definition point that defPoint writes. The arc point comes from group 16 and has to be
    // taken out of the OCS.
    angular2->setXLine1Start(p[3]);
    angular2->setXLine1End(p[4]);
    angular2->setXLine2Start(p[5]);
    angular2->setXLine2End(p[0]);
    angular2->setArcPoint(ocs.toWcs(p[6]));
  } else if (auto angular3 = odCast<OdDb3PointAngularDimension>(e)) {
    // Here group 10 holds the arc point and group 15 the centre, while for the two-line kind group
    // 10 ends the second line.
    angular3->setArcPoint(p[0]);
    angular3->setXLine1Point(p[3]);
    angular3->setXLine2Point(p[4]);
    angular3->setCenterPoint(p[5]);
  } else if (auto diametric = odCast<OdDbDiametricDimension>(e)) {
    // Both ends of the diameter are stored: group 10 has the far one, group 15 the near one. For a
    // radial dimension group 10 is the centre instead.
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
    // Bit 64 is tested for ordinates alone, as flags() sets it for them alone.
    if (type & 64) ordinate->useXAxis();
    else ordinate->useYAxis();
  }
  return e;
}

// The definition point each dimension kind keeps in group 10.
OdGePoint3d defPoint(const OdDbDimension* d) {
  // The casts are unchecked, so kind() must agree with the object's real class. Each case mirrors
  // the use of p[0] in readDimension; a change to one needs the same change in the other.
  switch (d->kind()) {
    case OdDbDimension::kRotated:
    case OdDbDimension::kAligned:
      return static_cast<const OdDbAlignedDimension*>(d)->dimLinePoint();
    case OdDbDimension::kAngular2Line:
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
  // The number of kind() goes into the file as it is, so its values must match the cases of the
  // switch in readDimension. An ordinate (6) on the x axis with a moved text gives 6 + 64 + 128 =
  // 198.
  int type = d->kind();
  if (auto o = dynamic_cast<const OdDbOrdinateDimension*>(d); o && o->isUsingXAxis()) type |= 64;
  if (!d->isUsingDefaultTextPosition()) type |= 128;
  return type;
}

// The groups of the dimension's own kind (extension line points, rotation, leader length).
void kindPart(OdDxfSink& out, const OdDbDimension* d, bool r12) {
  constexpr double kDeg = OdDxfEntityOut::kDeg;
  // R12 records have no subclass markers, so the one function serves both forms by dropping them
  // here.
  auto marker = [&](const char* subclass) {
    if (!r12) out.str8(100, subclass);
  };
  // The aligned test also matches rotated dimensions. These write the aligned marker, their points
  // and angles, and then the rotated marker as a last group.
  if (auto a = dynamic_cast<const OdDbAlignedDimension*>(d)) {
    marker("AcDbAlignedDimension");
    out.pt(13, a->xLine1Point());
    out.pt(14, a->xLine2Point());
    if (auto r = dynamic_cast<const OdDbRotatedDimension*>(d)) out.d(50, r->rotation() * kDeg);
    // Left out when zero, which readDimension takes as the default.
    if (a->oblique() != 0) out.d(52, a->oblique() * kDeg);
    if (dynamic_cast<const OdDbRotatedDimension*>(d)) marker("AcDbRotatedDimension");
  } else if (auto l2 = dynamic_cast<const OdDb2LineAngularDimension*>(d)) {
    marker("AcDb2LineAngularDimension");
    // Three of the four line ends go here; the fourth, the end of the second line, is already
    // group 10 through defPoint.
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

// Writes only what follows the common entity data. The cast relies on the kind table, which pairs
// this function with dimension classes only.
void writeDimension(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto d = static_cast<const OdDbDimension*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbDimension");
  if (o.atLeast(OdDb::vAC27)) out.i(280, 0);
  // A block name supplied by the writer takes precedence over the one the entity refers to.
  out.str(2, o.dimBlock ? *o.dimBlock : odDxfRecordName(d->dimBlockId()));
  out.pt(10, defPoint(d));
  out.pt(11, d->textPosition());
  // Bit 32 is added for this form only. It lies outside the bits readDimension tests (7, 64 and
  // 128), so it does not change what is read back: 198 becomes 230, still kind 6.
  out.i(70, flags(d) | 32);
  out.i(71, d->attachment());
  // Written for other readers of the file; readDimension has no case for group 42.
  out.d(42, d->measurement());
  out.str(1, d->dimensionText());
  if (d->textRotation() != 0) out.d(53, d->textRotation() * o.kDeg);
  if (d->horizontalRotation() != 0) out.d(51, d->horizontalRotation() * o.kDeg);
  odDxfNormal(out, d->normal());
  out.str(3, odDxfRecordName(d->dimensionStyle(), u"Standard"));
  kindPart(out, d, false);
}

// Writes the whole record, from the common data to the xdata, where writeDimension starts after
// the common data. Groups 71, 42 and 51 and bit 32 are not written here.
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
  out.i(70, flags(d));
  out.str(1, d->dimensionText());
  if (d->textRotation() != 0) out.d(53, d->textRotation() * o.kDeg);
  o.normal(d->normal());
  o.xdata(d);
}

// ---- LEADER ----

OdDbEntityPtr readLeader(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbLeader>());
  e->setDimensionStyle(in.db()->getDimStyleStandardId());
  // Each group 10 adds one vertex, so the file order is the order along the leader; the list is
  // handed over once, after the loop.
  std::vector<OdGePoint3d> pts;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 3: e->setDimensionStyle(in.dimStyleByName(r.text)); break;
      case 10: pts.push_back(in.point(i)); break;
      case 71: r.asInt() ? e->enableArrowHead() : e->disableArrowHead(); break;
      // Only 1 means a spline; any other value gives straight segments.
      case 72: r.asInt() == 1 ? e->setToSplineLeader() : e->setToStraightLeader(); break;
      case 210: e->setNormal(in.normal(i)); break;
      case 340:
        // The annotation may stand later in the file, so its handle is given to the reader with a
        // callback. The callback holds its own copy of the entity pointer, as this function's
        // locals are gone once it returns.
        in.later(r.asHandle(), [e](const OdDbObjectId& id) { e->setAnnotationObjId(id); });
        break;
    }
  });
  e->setVertices(std::move(pts));
  return e;
}

void writeLeader(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto l = static_cast<const OdDbLeader*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbLeader");
  out.str(3, odDxfRecordName(l->dimensionStyle(), u"Standard"));
  out.i(71, l->hasArrowHead() ? 1 : 0);
  out.i(72, l->isSplined() ? 1 : 0);
  // Groups 73 to 75, 40 and 41 are constants, not values of the leader. In keeping with the 3, no
  // group 340 is written.
  out.i(73, 3);  // no annotation
  out.i(74, 1);
  out.i(75, 0);
  out.d(40, 0.0);
  out.d(41, 0.0);
  // The count must equal the number of 10 groups that follow.
  out.i(76, l->numVertices());
  for (const OdGePoint3d& p : l->vertices()) out.pt(10, p);
  odDxfNormal(out, l->normal());
  odDxfVector(out, 211, {1, 0, 0});
  odDxfVector(out, 212, {0, 0, 0});
  odDxfVector(out, 213, {0, 0, 0});
}

// ---- TOLERANCE ----

OdDbEntityPtr readTolerance(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbFcf>());
  e->setDimensionStyle(in.db()->getDimStyleStandardId());
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 3: e->setDimensionStyle(in.dimStyleByName(r.text)); break;
      case 10: e->setLocation(in.point(i)); break;
      // Read with the helper for normals, since it is a direction and not a place.
      case 11: e->setDirection(in.normal(i)); break;
      case 1: e->setText(in.text(r)); break;
      case 210: e->setNormal(in.normal(i)); break;
    }
  });
  return e;
}

void writeTolerance(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto f = static_cast<const OdDbFcf*>(ent);
  OdDxfSink& out = o.out;
  out.str8(100, "AcDbFcf");
  out.str(3, odDxfRecordName(f->dimensionStyle(), u"Standard"));
  out.pt(10, f->location());
  out.str(1, f->text());
  odDxfNormal(out, f->normal());
  odDxfVector(out, 11, f->direction());
}

// The functions pick the class themselves, so the seven numbered entries differ only in number and
// class. The first has no number: it serves dimension classes without an entry of their own, which
// reach it through their parents. LEADER and TOLERANCE have no R12 writer, so that form leaves
// them out with a warning.
const OdDbEntityKind kKinds[] = {
    {"DIMENSION", 0, OdDbDimension::desc, readDimension, writeDimension, r12Dimension},
    // One DXF record, seven DWG kinds.
    {"DIMENSION", dwgtype::kOrdinate, OdDbOrdinateDimension::desc, readDimension, writeDimension,
     r12Dimension},
    {"DIMENSION", dwgtype::kRotated, OdDbRotatedDimension::desc, readDimension, writeDimension,
     r12Dimension},
    {"DIMENSION", dwgtype::kAligned, OdDbAlignedDimension::desc, readDimension, writeDimension,
     r12Dimension},
    {"DIMENSION", dwgtype::kAngular3Point, OdDb3PointAngularDimension::desc, readDimension,
     writeDimension, r12Dimension},
    {"DIMENSION", dwgtype::kAngular2Line, OdDb2LineAngularDimension::desc, readDimension,
     writeDimension, r12Dimension},
    {"DIMENSION", dwgtype::kRadius, OdDbRadialDimension::desc, readDimension, writeDimension,
     r12Dimension},
    {"DIMENSION", dwgtype::kDiameter, OdDbDiametricDimension::desc, readDimension, writeDimension,
     r12Dimension},
    {"LEADER", dwgtype::kLeader, OdDbLeader::desc, readLeader, writeLeader},
    {"TOLERANCE", dwgtype::kTolerance, OdDbFcf::desc, readTolerance, writeTolerance},
};

}  // namespace

// The registry keeps pointers into this table, which therefore has to stay static and unchanged.
std::span<const OdDbEntityKind> odDbDimensionKinds() { return kKinds; }
