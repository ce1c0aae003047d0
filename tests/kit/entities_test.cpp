// Entity classes on their own: the object coordinate system, extents per kind, computed
// values (explode, effective dimension values, measurements), and the checks setters make.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "exchange/kit/db_database.h"
#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_dimensions.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_other_entities.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/od_error_of.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void expectBox(const OdGeExtents3d& e, OdGePoint3d lo, OdGePoint3d hi, double tol = 1e-9) {
  EXPECT_NEAR(e.min.x, lo.x, tol);
  EXPECT_NEAR(e.min.y, lo.y, tol);
  EXPECT_NEAR(e.min.z, lo.z, tol);
  EXPECT_NEAR(e.max.x, hi.x, tol);
  EXPECT_NEAR(e.max.y, hi.y, tol);
  EXPECT_NEAR(e.max.z, hi.z, tol);
}

}  // namespace

TEST(Ocs, ArbitraryAxisRuleAndRoundTrip) {
  struct Case {
    OdGeVector3d normal, xAxis;
  } cases[] = {
      {{0, 0, 1}, {1, 0, 0}},
      {{0, 0, -1}, {-1, 0, 0}},
      {{1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, {-1, 0, 0}},
      {{0.01, 0, 1}, {1, 0, 0}},  // near z: world y is the helper axis
  };
  for (const Case& c : cases) {
    OdGeOcs ocs(c.normal);
    EXPECT_NEAR(odDot(ocs.x, c.xAxis), 1, 1e-3);
    EXPECT_NEAR(odDot(ocs.x, ocs.y), 0, 1e-12);
    OdGePoint3d p{1.5, -2, 3};
    OdGePoint3d back = ocs.toOcs(ocs.toWcs(p));
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    EXPECT_NEAR(back.z, p.z, 1e-12);
  }
}

TEST(Entities, ExtentsPerKind) {
  auto circle = odNew<OdDbCircle>();
  circle->setRadius(2);
  circle->setNormal({0, 1, 0});  // standing up: no height in y
  OdGeExtents3d e;
  ASSERT_EQ(circle->getGeomExtents(e), eOk);
  expectBox(e, {-2, 0, -2}, {2, 0, 2});

  auto arc = odNew<OdDbArc>();
  arc->setRadius(1);
  arc->setStartAngle(350 * kPi / 180);
  arc->setEndAngle(10 * kPi / 180);  // crosses angle 0
  arc->getGeomExtents(e);
  EXPECT_NEAR(e.max.x, 1, 1e-12);
  EXPECT_NEAR(e.max.y, std::sin(10 * kPi / 180), 1e-12);

  auto ell = odNew<OdDbEllipse>();
  ell->set({0, 0, 0}, {0, 0, 1}, {4, 0, 0}, 0.5, 0, kPi);
  ell->getGeomExtents(e);
  expectBox(e, {-4, 0, 0}, {4, 2, 0}, 1e-3);

  auto lw = odNew<OdDbPolyline>();
  lw->addVertexAt(0, {0, 0}, 1);  // half circle to (2, 0) below the chord
  lw->addVertexAt(1, {2, 0});
  lw->setElevation(3);
  lw->getGeomExtents(e);
  expectBox(e, {0, -1, 3}, {2, 0, 3});

  auto text = odNew<OdDbText>();
  text->setTextString(u"abcd");
  text->setHeight(2);
  text->getGeomExtents(e);
  EXPECT_GT(e.max.x, 2);
  EXPECT_NEAR(e.max.y, 2, 1e-12);

  auto mt = odNew<OdDbMText>();
  mt->setContents(u"ab\\Pcd");
  mt->setTextHeight(1);
  mt->setAttachment(OdDbMText::kBottomRight);
  mt->getGeomExtents(e);
  EXPECT_NEAR(e.max.x, 0, 1e-12);  // anchored at its bottom right corner
  EXPECT_NEAR(e.min.y, 0, 1e-12);
  EXPECT_GT(mt->actualHeight(), 1);

  auto image = odNew<OdDbRasterImage>();
  image->setOrientation({1, 1, 0}, {4, 0, 0}, {0, 3, 0});
  image->getGeomExtents(e);
  expectBox(e, {1, 1, 0}, {5, 4, 0});
  EXPECT_EQ(odNew<OdDbRay>()->getGeomExtents(e), eInvalidExtents);
}

// The size a paragraph is estimated at from its plain text's lines (stored sizes win).
TEST(Entities, MTextEstimatedSize) {
  struct Case {
    const char16_t* contents;
    double height, width;
    double w, h;
  };
  const Case cases[] = {
      {u"ab\\Pcd", 1, 0, 1.2, 1 + 5.0 / 3.0},
      {u"{\\fArial|b0;abcdef}\\Pg", 2, 0, 7.2, 2 * (1 + 5.0 / 3.0)},
      // Ten characters wrap to two lines of five at width 3, the second paragraph to one.
      {u"abcdefghij\\Pxy", 1, 3, 3, 1 + 2 * 5.0 / 3.0},
      // Reads 11/2, a blank and a backslash: six characters on one line.
      {u"1\\S1^2;\\~\\\\", 1, 0, 3.6, 1},
  };
  for (const Case& c : cases) {
    auto mt = odNew<OdDbMText>();
    mt->setContents(c.contents);
    mt->setTextHeight(c.height);
    mt->setWidth(c.width);
    SCOPED_TRACE(testing::PrintToString(std::u16string(c.contents)));
    EXPECT_NEAR(mt->actualWidth(), c.w, 1e-12);
    EXPECT_NEAR(mt->actualHeight(), c.h, 1e-12);
  }
  auto mt = odNew<OdDbMText>();
  mt->setContents(u"abc");
  mt->setActualSize(5, 7);
  EXPECT_EQ(mt->actualWidth(), 5);
  EXPECT_EQ(mt->actualHeight(), 7);
}

TEST(Entities, MeasurementsAndExplode) {
  auto rot = odNew<OdDbRotatedDimension>();
  rot->setXLine1Point({0, 0, 0});
  rot->setXLine2Point({3, 4, 0});
  rot->setRotation(kPi / 2);
  EXPECT_NEAR(rot->measurement(), 4, 1e-12);
  auto ang = odNew<OdDb2LineAngularDimension>();
  ang->setXLine1Start({0, 0, 0});
  ang->setXLine1End({1, 0, 0});
  ang->setXLine2Start({0, 0, 0});
  ang->setXLine2End({-1, 1, 0});
  ang->setArcPoint({0, 1, 0});
  EXPECT_NEAR(ang->measurement(), 3 * kPi / 4, 1e-12);
  ang->setArcPoint({-1, -0.1, 0});  // the other side of line 1: the supplement
  EXPECT_NEAR(ang->measurement(), kPi / 4, 1e-12);

  auto mesh = odNew<OdDbPolyFaceMesh>();
  for (OdGePoint3d p : {OdGePoint3d{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}) {
    auto v = odNew<OdDbPolyFaceMeshVertex>();
    v->setPosition(p);
    mesh->appendVertex(v);
  }
  auto good = odNew<OdDbFaceRecord>();
  for (int i : {0, 1, 2}) good->setVertexAt(i, i == 1 ? -2 : i + 1);
  auto bad = odNew<OdDbFaceRecord>();
  for (int i : {0, 1, 2}) bad->setVertexAt(i, 7);  // no such vertex
  mesh->appendVertex(good);
  mesh->appendVertex(bad);
  auto faces = mesh->explode();
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_FALSE(faces[0]->isEdgeVisibleAt(1));
  OdGePoint3d p;
  faces[0]->getVertexAt(3, p);
  EXPECT_EQ(p, (OdGePoint3d{1, 1, 0}));
  EXPECT_EQ(odErrorOf([&] { mesh->appendVertex(odNew<OdDb2dVertex>()); }), eInvalidInput);
}

TEST(Entities, EffectiveDimensionValuesAndReferences) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 0);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto dim = odNew<OdDbAlignedDimension>();
  dim->setDatabaseDefaults(db.get());
  dim->setDimensionStyle(db->getDimStyleStandardId());
  ms->appendOdDbEntity(dim);
  auto style = odOpen<OdDbDimStyleTableRecord>(db->getDimStyleStandardId());
  EXPECT_DOUBLE_EQ(dim->dimasz(), style->dimasz());
  dim->setDimVarOverrides({{OdDimVar::DIMASZ, 0.25}, {OdDimVar::DIMCLRD, int32_t(5)}});
  EXPECT_DOUBLE_EQ(dim->dimasz(), 0.25);
  EXPECT_EQ(dim->dimclrd().colorIndex(), 5);
  EXPECT_NE(style->dimasz(), 0.25);

  // A reference maps block coordinates: less the block origin, scaled, rotated, moved.
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  auto btr = odNew<OdDbBlockTableRecord>();
  btr->setName(u"B");
  btr->setOrigin({1, 0, 0});
  blocks->add(btr);
  auto line = odNew<OdDbLine>();
  line->setDatabaseDefaults(db.get());
  line->setEndPoint({2, 0, 0});
  btr->appendOdDbEntity(line);
  auto ref = odNew<OdDbBlockReference>();
  ref->setDatabaseDefaults(db.get());
  ref->setBlockTableRecord(btr->objectId());
  ref->setPosition({10, 0, 0});
  ref->setScaleFactors({2, 2, 1});
  ref->setRotation(kPi / 2);
  OdGePoint3d p = ref->blockToWorld({2, 0, 0});
  EXPECT_NEAR(p.x, 10, 1e-12);
  EXPECT_NEAR(p.y, 2, 1e-12);
  auto att = odNew<OdDbAttribute>();
  ref->appendAttribute(att);
  ref->setColorIndex(3);
  EXPECT_EQ(att->colorIndex(), 3);  // sub-entities follow
  ref->setColorIndex(4, false);
  EXPECT_EQ(att->colorIndex(), 3);
  EXPECT_EQ(odErrorOf([&] { ref->setScaleFactors({0, 1, 1}); }), eInvalidInput);
}

TEST(Entities, SettersRefuseBadValues) {
  auto spline = odNew<OdDbSpline>();
  auto circle = odNew<OdDbCircle>();
  auto mt = odNew<OdDbMText>();
  auto solid = odNew<OdDbSolid>();
  auto hatch = odNew<OdDbHatch>();
  auto image = odNew<OdDbRasterImage>();
  auto ell = odNew<OdDbEllipse>();
  const std::vector<OdGePoint3d> four(4);
  std::vector<OdDbHatchEdge> edges;
  struct Case {
    const char* what;
    std::function<void()> fn;
    int code;
  } cases[] = {
      {"knot count", [&] { spline->setNurbsData(3, false, false, false, four, {0, 0, 0, 1}, {}); }, eInvalidInput},
      {"knots decrease", [&] { spline->setNurbsData(1, false, false, false, four, {0, 1, 0.5, 2, 3, 4}, {}); }, eInvalidInput},
      {"weights count", [&] { spline->setNurbsData(3, true, false, false, four, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 1}); }, eInvalidInput},
      {"weight zero", [&] { spline->setNurbsData(3, true, false, false, four, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 0, 1, 1}); }, eInvalidInput},
      {"radius", [&] { circle->setRadius(-1); }, eInvalidInput},
      {"radius nan", [&] { circle->setRadius(std::nan("")); }, eInvalidInput},
      {"attachment", [&] { mt->setAttachment(10); }, eInvalidInput},
      {"spacing", [&] { mt->setLineSpacingFactor(5); }, eInvalidInput},
      {"corner", [&] { solid->setPointAt(4, {}); }, eInvalidIndex},
      {"loop", [&] { hatch->getLoopAt(0, edges); }, eInvalidIndex},
      {"bulges", [&] { hatch->appendLoop(0, std::vector<OdGePoint2d>(3), std::vector<double>(2)); }, eInvalidInput},
      {"gradient", [&] { hatch->setGradientColors({OdCmColor()}, {}); }, eInvalidInput},
      {"clip", [&] { image->setClipBoundary(OdDbRasterImage::kPoly, {{0, 0}}); }, eInvalidInput},
      {"parallel", [&] { image->setOrientation({}, {1, 0, 0}, {2, 0, 0}); }, eInvalidInput},
      {"ratio", [&] { ell->set({}, {0, 0, 1}, {1, 0, 0}, 2); }, eInvalidInput},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(odErrorOf(c.fn), c.code);
  }
  spline->setNurbsData(3, true, false, false, four, {0, 0, 0, 0, 1, 1, 1, 1}, {1, 2, 2, 1});
  EXPECT_TRUE(spline->isRational());
}

TEST(Entities, MTextPlainText) {
  struct Case {
    const char16_t* contents;
    const char16_t* text;
  } cases[] = {
      {u"a\\Pb", u"a\nb"},
      {u"{\\fArial|b1;bold} x", u"bold x"},
      {u"\\H2.5x;big\\~gap", u"big gap"},
      {u"\\S1^2;", u"1/2"},
      {u"\\\\ \\{ \\}", u"\\ { }"},
      {u"\\Lunder\\l", u"under"},
      {u"end\\", u"end\\"},
  };
  for (const Case& c : cases) {
    auto mt = odNew<OdDbMText>();
    mt->setContents(c.contents);
    EXPECT_EQ(mt->text(), c.text);
  }
}

TEST(Entities, RegionExplodesItsAcisEdges) {
  // A half disc (a straight edge and an arc edge) and a separate full ellipse.
  const std::vector<OdString> sat = {
      u"700 0 1 0",
      u"@33 Autodesk AutoCAD 19 ACIS 7.0 NT @24 Mon Dec 14 10:00:00 2026",
      u"1 9.9999999999999995e-007 1e-010",
      u"body $-1 -1 $-1 $1 $-1 $-1 #",
      u"lump $-1 -1 $-1 $-1 $2 $0 #",
      u"shell $-1 -1 $-1 $-1 $-1 $3 $-1 $1 #",
      u"face $-1 -1 $-1 $-1 $4 $2 $-1 $-1 forward single #",
      u"loop $-1 -1 $-1 $-1 $5 $3 #",
      u"coedge $-1 -1 $-1 $6 $6 $-1 $7 forward $4 $-1 #",
      u"coedge $-1 -1 $-1 $5 $5 $-1 $8 forward $4 $-1 #",
      u"edge $-1 -1 $-1 $9 -1 $10 1 $5 $11 forward @7 unknown #",
      u"edge $-1 -1 $-1 $10 0 $9 3.14159 $6 $12 forward @7 unknown #",
      u"vertex $-1 -1 $-1 $7 $13 #",
      u"vertex $-1 -1 $-1 $7 $14 #",
      u"straight-curve $-1 -1 $-1 -1 0 0 1 0 0 I I #",
      u"ellipse-curve $-1 -1 $-1 0 0 0 0 0 1 1 0 0 1 I I #",
      u"point $-1 -1 $-1 -1 0 0 #",
      u"point $-1 -1 $-1 1 0 0 #",
      u"edge $-1 -1 $-1 $16 0 $16 6.28 $-1 $17 reversed @7 unknown #",
      u"vertex $-1 -1 $-1 $15 $18 #",
      u"ellipse-curve $-1 -1 $-1 5 5 0 0 0 1 2 0 0 0.5 I I #",
      u"point $-1 -1 $-1 7 5 0 #",
      u"End-of-ACIS-data",
  };
  auto region = odNew<OdDbRegion>();
  region->setColorIndex(2);
  region->setAcisData(sat);
  std::vector<OdDbEntityPtr> parts = region->explode();
  ASSERT_EQ(parts.size(), 3u);
  auto line = odCast<OdDbLine>(parts[0]);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->startPoint(), (OdGePoint3d{-1, 0, 0}));
  EXPECT_EQ(line->endPoint(), (OdGePoint3d{1, 0, 0}));
  EXPECT_EQ(line->colorIndex(), 2);
  auto arc = odCast<OdDbArc>(parts[1]);
  ASSERT_TRUE(arc);
  EXPECT_NEAR(arc->startAngle(), 0, 1e-12);  // from (1,0) counter-clockwise to (-1,0)
  EXPECT_NEAR(arc->endAngle(), kPi, 1e-12);
  auto ell = odCast<OdDbEllipse>(parts[2]);
  ASSERT_TRUE(ell);
  EXPECT_TRUE(ell->isClosed());
  EXPECT_DOUBLE_EQ(ell->radiusRatio(), 0.5);

  // DXF files of 2000 to 2010 keep the text with each character c stored as 159 - c.
  std::vector<OdString> stored;
  for (const OdString& l : sat) {
    OdString e;
    for (char16_t c : l) e += c == u' ' ? c : char16_t(159 - c);
    stored.push_back(e);
  }
  EXPECT_EQ(odAcisDecodeDxfLines(stored), sat);
  EXPECT_EQ(odAcisDecodeDxfLines(sat), sat);
  // Damaged data explodes to fewer pieces, not to an error.
  std::vector<OdString> cut(sat.begin(), sat.begin() + 12);
  EXPECT_LT(odAcisEdgeCurves(cut).size(), 3u);
  EXPECT_TRUE(odAcisEdgeCurves({u"x", u"y", u"z", u"edge $99 $98 $97 $96 $95 #"}).empty());
}

namespace {

// A proxy graphics stream built record by record.
struct GraphicsBuilder {
  std::vector<uint8_t> bytes, record;
  uint32_t count = 0;
  GraphicsBuilder& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) record.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  GraphicsBuilder& real(double v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    record.insert(record.end(), p, p + 8);
    return *this;
  }
  GraphicsBuilder& pt(double x, double y, double z = 0) { return real(x).real(y).real(z); }
  // A text ending in a zero, in bytes or UTF-16 units, padded with zeros to four bytes.
  GraphicsBuilder& text(const std::string& t) {
    record.insert(record.end(), t.begin(), t.end());
    record.push_back(0);
    return pad();
  }
  GraphicsBuilder& wide(const std::u16string& t) {
    for (char16_t c : t) record.insert(record.end(), {uint8_t(c), uint8_t(c >> 8)});
    record.insert(record.end(), {0, 0});
    return pad();
  }
  GraphicsBuilder& pad() {
    while (record.size() % 4) record.push_back(0);
    return *this;
  }
  // Closes the record of `type` built since the last one, its size declared as `size` when given.
  GraphicsBuilder& end(uint32_t type, uint32_t size = 0) {
    const uint32_t n = size ? size : uint32_t(record.size() + 8);
    for (uint32_t v : {n, type})
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    bytes.insert(bytes.end(), record.begin(), record.end());
    record.clear();
    ++count;
    return *this;
  }
  std::vector<uint8_t> take() {
    std::vector<uint8_t> out;
    for (uint32_t v : {uint32_t(bytes.size() + 8), count})
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  }
};

}  // namespace

// A proxy's graphics become the entities they show: colours and fills carry to the records
// after them, a pushed transform moves the records inside it, arcs sweep either way, and
// reading stops at a record that claims more than the stream holds.
TEST(Entities, ProxyGraphicsExplodeIntoWhatTheyShow) {
  GraphicsBuilder g;
  g.u32(1).end(14);                                               // colour 1
  g.pt(1, 2).real(3).pt(0, 0, 1).end(2);                          // circle
  g.pt(0, 0).real(2).pt(0, 0, 1).pt(0, 1).real(-M_PI / 2).end(4);  // arc, clockwise from 90°
  g.u32(1).end(20);                                               // fill on
  for (double v : {1.0, 0.0, 0.0, 10.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0})
    g.real(v);
  g.end(29);                                                      // move by (10, 0)
  g.u32(3).pt(0, 0).pt(1, 0).pt(0, 1).end(7);                     // filled triangle
  g.end(31);                                                      // back
  g.u32(0).end(20);                                               // fill off
  g.u32(4).pt(0, 0).pt(1, 0).pt(1, 1).pt(0, 1).end(7);            // outline
  g.u32(2).pt(0, 0).pt(5, 5).end(6);                              // line
  g.u32(1000).end(6, 4096);                                       // claims more than there is
  g.u32(2).pt(0, 0).pt(1, 1).end(6);                              // never reached
  auto proxy = odNew<OdDbProxyEntity>();
  proxy->setColorIndex(5);
  proxy->setGraphicsData(g.take());
  const std::vector<OdDbEntityPtr> e = proxy->explodeGraphics();
  ASSERT_EQ(e.size(), 5u);
  auto circle = odCast<OdDbCircle>(e[0]);
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->center(), OdGePoint3d(1, 2, 0));
  EXPECT_EQ(circle->radius(), 3);
  EXPECT_EQ(circle->colorIndex(), 1);
  auto arc = odCast<OdDbArc>(e[1]);
  ASSERT_TRUE(arc);
  EXPECT_NEAR(arc->startAngle(), 0, 1e-12);
  EXPECT_NEAR(arc->endAngle(), M_PI / 2, 1e-12);
  auto solid = odCast<OdDbSolid>(e[2]);
  ASSERT_TRUE(solid);
  OdGePoint3d p;
  solid->getPointAt(1, p);
  EXPECT_EQ(p, OdGePoint3d(11, 0, 0));
  auto outline = odCast<OdDbPolyline>(e[3]);
  ASSERT_TRUE(outline);
  EXPECT_TRUE(outline->isClosed());
  EXPECT_EQ(outline->numVerts(), 4u);
  auto line = odCast<OdDbLine>(e[4]);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->endPoint(), OdGePoint3d(5, 5, 0));
  // Without a colour of its own a record takes the proxy's.
  GraphicsBuilder plain;
  plain.u32(2).pt(0, 0).pt(1, 1).end(6);
  proxy->setGraphicsData(plain.take());
  ASSERT_EQ(proxy->explodeGraphics().size(), 1u);
  EXPECT_EQ(proxy->explodeGraphics()[0]->colorIndex(), 5);
  // A polyline given with its plane's normal (later programs' multileaders draw their lines
  // so) shows as one too.
  GraphicsBuilder normal;
  normal.u32(2).pt(0, 0).pt(3, 4).pt(0, 0, 1).end(32);
  proxy->setGraphicsData(normal.take());
  ASSERT_EQ(proxy->explodeGraphics().size(), 1u);
  auto leg = odCast<OdDbLine>(proxy->explodeGraphics()[0]);
  ASSERT_TRUE(leg);
  EXPECT_EQ(leg->endPoint(), OdGePoint3d(3, 4, 0));
  proxy->setGraphicsData({1, 2, 3});
  EXPECT_TRUE(proxy->explodeGraphics().empty());
  // A transform that takes a point past any number: that record shows nothing, as a value no
  // writer can store would otherwise make the drawing unsavable.
  GraphicsBuilder huge;
  for (double v : {1e300, 0.0, 0.0, 0.0, 0.0, 1e300, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0})
    huge.real(v);
  huge.end(29);
  huge.u32(2).pt(0, 0).pt(1e10, 0).end(6);
  huge.end(31);
  huge.u32(2).pt(0, 0).pt(1, 1).end(6);
  proxy->setGraphicsData(huge.take());
  const std::vector<OdDbEntityPtr> kept = proxy->explodeGraphics();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(odCast<OdDbLine>(kept[0])->endPoint(), OdGePoint3d(1, 1, 0));
}

// Texts in each of the four forms a proxy's graphics give them (bytes or UTF-16, with their
// sizes ahead of the text or after it) show as texts at their place, height and angle, every
// character kept; the record after each is read where it starts.
TEST(Entities, ProxyGraphicsTextsShowInEveryForm) {
  struct Case {
    uint32_t type;
    bool wide, sizesFirst;
    std::u16string text;
  };
  for (const Case& c : {Case{10, false, true, u"Abc"}, Case{11, false, false, u"Abcd"},
                        Case{36, true, true, u"Stra\u00dfe \u03a9"}, Case{38, true, false, u"\u03a9"},
                        Case{38, true, false, u"Ab"}}) {
    SCOPED_TRACE(c.type);
    GraphicsBuilder g;
    g.pt(1, 2).pt(0, 0, 1).pt(0, 1);  // at (1, 2), upright along y
    if (c.sizesFirst) g.real(2.5).real(0.8).real(0);
    c.wide ? g.wide(c.text) : g.text(odUtf8(c.text));
    if (!c.sizesFirst) {
      g.u32(uint32_t(c.text.size())).u32(0).real(2.5).real(0.8).real(0).real(1);
      for (int k = 0; k < 5 + (c.wide ? 4 : 0); ++k) g.u32(0);
      c.wide ? g.wide(u"Arial").wide(u"").wide(u"") : g.text("").text("");
    }
    g.end(c.type);
    g.u32(2).pt(0, 0).pt(5, 5).end(6);
    auto proxy = odNew<OdDbProxyEntity>();
    proxy->setGraphicsData(g.take());
    const std::vector<OdDbEntityPtr> e = proxy->explodeGraphics();
    ASSERT_EQ(e.size(), 2u);
    auto t = odCast<OdDbText>(e[0]);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->textString(), c.text);
    EXPECT_EQ(t->position(), OdGePoint3d(1, 2, 0));
    EXPECT_DOUBLE_EQ(t->height(), 2.5);
    EXPECT_DOUBLE_EQ(t->widthFactor(), 0.8);
    EXPECT_NEAR(t->rotation(), M_PI / 2, 1e-12);
    auto line = odCast<OdDbLine>(e[1]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->endPoint(), OdGePoint3d(5, 5, 0));
  }
  // A wide text with no zero unit before the record ends shows nothing.
  GraphicsBuilder cut;
  cut.pt(0, 0).pt(0, 0, 1).pt(1, 0).real(1).real(1).real(0);
  cut.record.insert(cut.record.end(), {'A', 0, 'B', 0});
  cut.end(36);
  auto proxy = odNew<OdDbProxyEntity>();
  proxy->setGraphicsData(cut.take());
  EXPECT_TRUE(proxy->explodeGraphics().empty());
}
