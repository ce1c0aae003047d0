// The DXF reader on damaged files other programs open: one bad entity, decimal commas, cuts at
// every kind of place, stray section ends and fragments. For each, what is kept and what the
// host is told.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/od_error.h"
#include "tests/kit/dxf_test_util.h"

using namespace dxftest;

namespace {

// Builds DXF text from group code and value pairs, each on a line of its own, so n groups make 2n
// lines. The line numbers expected from the reader below rest on this. Values go out exactly as
// given, which lets a test write a malformed number or leave a record short.
std::string dxf(std::initializer_list<std::pair<int, const char*>> groups) {
  std::string out;
  for (const auto& [code, value] : groups) out += std::to_string(code) + "\n" + value + "\n";
  return out;
}

// Stands in for the host application and keeps the warnings in the order they come, so a test can
// check both their number and their text.
struct Host : OdDbHostAppServices {
  using OdDbHostAppServices::warning;
  std::vector<std::string> warnings;
  void warning(const OdString& text) override { warnings.push_back(odUtf8(text)); }
  // Matches any part of any warning, so a test need not fix the whole wording. It says nothing of
  // how many warnings there were; tests that care check the size as well.
  bool told(const std::string& part) const {
    for (const std::string& w : warnings)
      if (w.find(part) != std::string::npos) return true;
    return false;
  }
};

// Reads with the reader's default limits. The tests that set smaller caps call odDxfReadBuffer
// themselves, since the limits are a further argument.
OdDbDatabasePtr read(Host& host, const std::string& text) {
  return odDxfReadBuffer(&host, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Counts what the block record's own iterator yields. A polyline counts as one here however many
// vertices it has, so the totals below are of top-level entities.
size_t count(const OdDbDatabasePtr& db, const OdDbObjectId& block) {
  size_t n = 0;
  auto btr = odOpen<OdDbBlockTableRecord>(block);
  for (auto it = btr->newIterator(); !it.done(); it.step()) ++n;
  return n;
}

const std::string kHead = dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"},
                               {0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"},
                               {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
// Goes after the record under test: the circle shows that the reader found its way to the next
// record, and the last two groups close the section and file that kHead left open.
const std::string kTail = dxf({{0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "2"},
                               {0, "ENDSEC"}, {0, "EOF"}});

}  // namespace

TEST(DxfRepair, OneBadEntityNeverRefusesTheFile) {
  // Each middle entity sits between a good line and a good circle; both always survive.
  struct Case {
    const char* what;
    std::string entity;
    // Tells whether the middle entity itself survives. It is separate from the warning: an ellipse
    // with swapped axes, or a point whose extended data is dropped, is kept and still reported.
    bool kept;
    const char* told;  // part of the one warning; null: read whole
  } cases[] = {
      {"ellipse ratio 3.5", dxf({{0, "ELLIPSE"}, {10, "0"}, {20, "0"}, {11, "2"}, {21, "0"},
                                 {40, "3.5"}, {41, "0"}, {42, "6.283185307179586"}}),
       true, "ELLIPSE with an axis ratio above 1 read with its axes swapped (line 25)"},
      {"ellipse ratio 0", dxf({{0, "ELLIPSE"}, {11, "2"}, {21, "0"}, {40, "0"}}), false,
       "axis ratio of 0 or below left out"},
      {"ellipse ratio negative", dxf({{0, "ELLIPSE"}, {11, "2"}, {21, "0"}, {40, "-0.5"}}), false,
       "axis ratio of 0 or below left out"},
      {"circle radius 0", dxf({{0, "CIRCLE"}, {10, "3"}, {20, "3"}, {40, "0"}}), true, nullptr},
      {"arc radius 0", dxf({{0, "ARC"}, {10, "3"}, {20, "3"}, {40, "0"}, {50, "0"}, {51, "90"}}),
       true, nullptr},
      {"circle radius negative", dxf({{0, "CIRCLE"}, {40, "-1"}}), false, "negative radius"},
      {"not a number", dxf({{0, "LINE"}, {10, "1x5"}}), false, "LINE records with data"},
      {"nan", dxf({{0, "LINE"}, {10, "nan"}}), false, "LINE records"},
      {"infinite", dxf({{0, "CIRCLE"}, {40, "1e999"}}), false, "CIRCLE records"},
      {"huge count", dxf({{0, "HATCH"}, {91, "2000000000"}, {92, "2"}}), false, "HATCH records"},
      {"negative count", dxf({{0, "HATCH"}, {91, "1"}, {92, "2"}, {72, "0"}, {73, "1"},
                              {93, "-4"}}), false, "HATCH records"},
      {"edge of unknown type", dxf({{0, "HATCH"}, {91, "1"}, {92, "0"}, {93, "1"}, {72, "9"}}),
       false, "HATCH records"},
      {"spline degree", dxf({{0, "SPLINE"}, {71, "99"}, {10, "0"}, {20, "0"}}), false,
       "SPLINE records"},
      {"bulge before vertex", dxf({{0, "LWPOLYLINE"}, {42, "1"}}), false, "LWPOLYLINE records"},
      {"bad hex", dxf({{0, "OLE2FRAME"}, {310, "0G"}}), false, "OLE2FRAME records"},
      {"image without size", dxf({{0, "IMAGE"}, {13, "0"}, {23, "0"}}), false, "IMAGE records"},
      {"xdata without app", dxf({{0, "POINT"}, {10, "1"}, {20, "1"}, {1000, "x"}}), true,
       "malformed extended data left out"},
      {"polyline with a bad vertex",
       dxf({{0, "POLYLINE"}, {66, "1"}, {70, "8"}, {0, "VERTEX"}, {10, "1"}, {20, "1"},
            {0, "VERTEX"}, {10, "?"}, {0, "VERTEX"}, {10, "2"}, {20, "2"}, {0, "SEQEND"}}),
       true, "VERTEX records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    OdDbDatabasePtr db;
    // The database is declared outside because the macro runs its statement in a scope of its own,
    // and the checks below need the result.
    ASSERT_NO_THROW(db = read(host, kHead + c.entity + kTail));
    // Two entities are the line and circle around the case; the third is the entity under test. In
    // the bad vertex case the polyline still counts as one, as only the vertex is lost.
    EXPECT_EQ(count(db, db->getModelSpaceId()), c.kept ? 3u : 2u);
    EXPECT_TRUE(first<OdDbLine>(db));
    if (c.told) {
      // This has to stop the test on failure, since the next check prints the first warning and
      // there must be one to print.
      ASSERT_EQ(host.warnings.size(), 1u);
      EXPECT_TRUE(host.told(c.told)) << host.warnings[0];
      EXPECT_EQ(db->readState(), OdDbDatabase::kReadWithRepairs);
      // The database carries the warning too, so code that has only the database can still learn
      // of the repair.
      EXPECT_EQ(db->readWarnings().size(), 1u);
    } else {
      // A radius of zero is accepted as it stands: no warning, and the state stays that of a file
      // read whole.
      EXPECT_TRUE(host.warnings.empty());
      EXPECT_EQ(db->readState(), OdDbDatabase::kReadWhole);
    }
  }
}

// Entities past the reader's cap are left out, vertices and attributes counted with them,
// and the host is told once; the cap is the reader's, so a small one shows it.
TEST(DxfRepair, EntitiesPastTheCapAreLeftOutWithOneWarning) {
  // After the line in kHead come a polyline with three vertices, a second line and the circle of
  // kTail. With a cap of 3, two vertices, the line and the circle fall past it.
  const std::string text = kHead +
                           dxf({{0, "POLYLINE"},
                                {66, "1"},
                                {70, "0"},
                                {0, "VERTEX"},
                                {10, "1"},
                                {20, "1"},
                                {0, "VERTEX"},
                                {10, "2"},
                                {20, "2"},
                                {0, "VERTEX"},
                                {10, "3"},
                                {20, "3"},
                                {0, "SEQEND"},
                                {0, "LINE"},
                                {11, "5"}}) +
                           kTail;
  DxfReadLimits limits;
  limits.maxEntities = 3;  // the line, the polyline and its first vertex
  Host host;
  OdDbDatabasePtr db =
      odDxfReadBuffer(&host, reinterpret_cast<const uint8_t*>(text.data()), text.size(), limits);
  // Model space holds the first line and the polyline. The vertex that used up the third place
  // belongs to the polyline, so it is not counted here.
  EXPECT_EQ(count(db, db->getModelSpaceId()), 2u);
  auto pl = first<OdDb2dPolyline>(db);
  ASSERT_TRUE(pl);
  size_t vertices = 0;
  for (auto it = pl->vertexIterator(); !it.done(); it.step()) ++vertices;
  // The cap can fall within a polyline; the polyline then stays with the vertices read so far
  // instead of being dropped whole.
  EXPECT_EQ(vertices, 1u);
  ASSERT_EQ(host.warnings.size(), 1u);
  EXPECT_TRUE(host.told("entities past the first 3 left out")) << host.warnings[0];
  // Four records are left out, and the warning gives one of them and then "3 more". SEQEND is not
  // among them, as it only closes the polyline.
  EXPECT_TRUE(host.told("and 3 more")) << host.warnings[0];
  EXPECT_EQ(db->readState(), OdDbDatabase::kReadWithRepairs);
  // The default cap reads the same file whole.
  Host whole;
  OdDbDatabasePtr all = read(whole, text);
  // All four are there: line, polyline, line and circle. This shows that the losses above come
  // from the cap and not from the text.
  EXPECT_EQ(count(all, all->getModelSpaceId()), 4u);
  EXPECT_TRUE(whole.warnings.empty());
}

// A record holds at most the reader's group cap: a hatch of more loops than that keeps the
// loops held whole, and the host is told once; a small cap shows it.
TEST(DxfRepair, RecordsPastTheGroupCapAreCutShort) {
  // Group 91 announces 50 loops, so when the record is cut short the count promises more loops
  // than there is data for. The reader has to keep the loops it has and not refuse the hatch.
  std::string hatch = dxf({{0, "HATCH"}, {2, "SOLID"}, {70, "1"}, {71, "0"}, {91, "50"}});
  for (int k = 0; k < 50; ++k)
    hatch += dxf({{92, "2"}, {72, "0"}, {73, "1"}, {93, "3"}, {10, "0"}, {20, "0"},
                  {10, "1"}, {20, "0"}, {10, "0"}, {20, "1"}, {97, "0"}});
  hatch += dxf({{75, "0"}, {76, "1"}, {98, "0"}});
  const std::string text = kHead + hatch + kTail;
  // Zero stands for the default limits. A cap of 200 cuts inside the 18th loop, as 4 + 17 * 11 =
  // 191 groups come before it; 224 cuts exactly after the 20th.
  for (size_t cap : {size_t(0), size_t(200), size_t(4 + 11 * 20)}) {
    SCOPED_TRACE(cap);
    DxfReadLimits limits;
    if (cap) limits.maxRecordGroups = cap;
    Host host;
    OdDbDatabasePtr db =
        odDxfReadBuffer(&host, reinterpret_cast<const uint8_t*>(text.data()), text.size(), limits);
    // The circle after the hatch is still read, so the cut ends only the one record and the reader
    // goes on to the next.
    EXPECT_EQ(count(db, db->getModelSpaceId()), 3u);  // line, hatch, circle
    auto h = first<OdDbHatch>(db);
    ASSERT_TRUE(h);
    // Four groups before the loops (2, 70, 71, 91), eleven to a loop; the loop the cut
    // ends in or at may lack a coordinate, so it is left out.
    EXPECT_EQ(h->numLoops(), cap ? int((cap - 5) / 11) : 50);
    if (cap) {
      ASSERT_EQ(host.warnings.size(), 1u);
      EXPECT_TRUE(host.told("records past " + std::to_string(cap) + " groups cut short"))
          << host.warnings[0];
      EXPECT_EQ(db->readState(), OdDbDatabase::kReadWithRepairs);
    } else {
      EXPECT_TRUE(host.warnings.empty());
    }
  }
}

TEST(DxfRepair, SwappedEllipseIsTheSameCurve) {
  // Major axis (2,0), ratio 3.5: the curve reaches 7 along y. Read as major (0,7), ratio 1/3.5.
  for (const auto& [s, t] : {std::pair{"0", "6.283185307179586"}, std::pair{"0.5", "2.5"},
                             std::pair{"5", "1"}}) {
    // The three ranges are a full turn, an arc within half a turn, and one whose start (5) is
    // above its end (1), so that it runs through zero.
    SCOPED_TRACE(s);
    Host host;
    OdDbDatabasePtr db = read(host, kHead + dxf({{0, "ELLIPSE"}, {10, "1"}, {20, "1"}, {11, "2"},
                                                 {21, "0"}, {40, "3.5"}, {41, s}, {42, t}}) + kTail);
    auto e = first<OdDbEllipse>(db);
    ASSERT_TRUE(e);
    EXPECT_NEAR(e->majorAxis().x, 0, 1e-12);
    EXPECT_NEAR(e->majorAxis().y, 7, 1e-12);
    // The new major axis is 2 * 3.5 = 7 long and the old one, of length 2, becomes the minor, so
    // the ratio is 2 / 7, which is 1 / 3.5.
    EXPECT_NEAR(e->radiusRatio(), 1 / 3.5, 1e-12);
    // Start and end points are where the file's parameters put them on the file's curve.
    auto fileCurve = [](double p) { return OdGePoint3d{1 + 2 * std::cos(p), 1 + 7 * std::sin(p), 0}; };
    // Points are compared, not angles, because parameters count from the major axis and the swap
    // turns that by a quarter. The file's parameter 0 is the point (3, 1), which after the swap
    // lies at an end of the minor axis.
    for (const auto& [param, mine] : {std::pair{std::stod(s), e->startAngle()},
                                      std::pair{std::stod(t), e->endAngle()}}) {
      const OdGePoint3d a = fileCurve(param), b = e->pointAtParam(mine);
      EXPECT_NEAR(a.x, b.x, 1e-9);
      EXPECT_NEAR(a.y, b.y, 1e-9);
    }
  }
}

TEST(DxfRepair, DecimalCommasReadAsPointsWithOneWarning) {
  // The commas stand in a header variable and in entity coordinates, so both ways of reading a
  // real are covered.
  Host host;
  OdDbDatabasePtr db = read(host, dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"},
                                       {9, "$LTSCALE"}, {40, "2,5"}, {0, "ENDSEC"},
                                       {0, "SECTION"}, {2, "ENTITIES"},
                                       {0, "LINE"}, {10, "-6,63671875"}, {20, "0"}, {11, "1"},
                                       {21, "1,0"}, {0, "ENDSEC"}, {0, "EOF"}}));
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 2.5);
  auto line = first<OdDbLine>(db);
  ASSERT_TRUE(line);
  EXPECT_DOUBLE_EQ(line->startPoint().x, -6.63671875);
  EXPECT_DOUBLE_EQ(line->endPoint().y, 1.0);
  ASSERT_EQ(host.warnings.size(), 1u);
  // The whole text is compared, as the count matters: 2,5 and -6,63671875 and 1,0 make 3 values in
  // a single warning, not one warning each.
  EXPECT_EQ(host.warnings[0],
            "DXF: reals written with a decimal comma read with a decimal point (3 values)");
  // Two commas, or a comma beside a point, are no decimal numbers: the entity is left out.
  for (const char* v : {"1,000,5", "1.000,5"}) {
    Host h2;
    OdDbDatabasePtr d2 = read(h2, kHead + dxf({{0, "POINT"}, {10, v}, {20, "0"}}) + kTail);
    EXPECT_FALSE(first<OdDbPoint>(d2)) << v;
  }
}

TEST(DxfRepair, CutFilesKeepWhatCameBeforeTheCut) {
  const std::string whole = dxf({
      {0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {9, "$LTSCALE"}, {40, "2.0"},
      {9, "$INSUNITS"}, {70, "4"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"},
      {0, "LAYER"}, {2, "WALLS"}, {62, "3"}, {0, "LAYER"}, {2, "DOORS"}, {62, "4"},
      {0, "ENDTAB"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "B"}, {10, "0"}, {20, "0"},
      {0, "LINE"}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"},
      {0, "CIRCLE"}, {10, "0"}, {20, "0"}, {40, "1"}, {0, "ENDBLK"}, {0, "ENDSEC"},
      {0, "SECTION"}, {2, "ENTITIES"},
      {0, "LINE"}, {8, "WALLS"}, {10, "0"}, {20, "0"}, {11, "5"}, {21, "5"},
      {0, "CIRCLE"}, {8, "DOORS"}, {10, "1"}, {20, "1"}, {40, "2"},
      {0, "ARC"}, {10, "1"}, {20, "1"}, {40, "3"}, {50, "0"}, {51, "90"},
      {0, "ENDSEC"}, {0, "EOF"}});
  // Returns the text up to the nth occurrence of the marker, without the marker. From the second
  // search on it starts one character further, or it would find the same place again. Markers
  // include line ends so that "40\n2\n" can't match the "40\n2.0\n" of the header.
  auto cutBefore = [&](const std::string& marker, int nth = 1) {
    size_t at = 0;
    for (int k = 0; k < nth; ++k) at = whole.find(marker, at + (k ? 1 : 0));
    return whole.substr(0, at);
  };
  // The record the cut falls in, or that it follows (it may have lost groups), is left out.
  struct Case {
    const char* what;
    std::string text;
    // A value of 1.0 is what a new database has when the variable was never read; 2.0 shows that
    // the header came through before the cut.
    double ltscale;
    bool doors, blockB;
    // In the "between entities" case the circle is complete, yet only the line counts: without the
    // next record's start the reader can't know that no groups were lost. After the last section,
    // ENDSEC closes the arc, so all three stay.
    size_t blockEntities, modelEntities;
  } cases[] = {
      {"inside a header variable", cutBefore("2.0\n"), 1.0, false, false, 0, 0},
      {"inside a table", cutBefore("62\n4\n"), 2.0, false, false, 0, 0},
      {"inside a block", cutBefore("40\n1\n"), 2.0, true, true, 1, 0},
      {"inside an entity", cutBefore("40\n2\n"), 2.0, true, true, 2, 1},
      {"between entities", cutBefore("0\nARC\n"), 2.0, true, true, 2, 1},
      {"after the last section", cutBefore("0\nEOF\n"), 2.0, true, true, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    OdDbDatabasePtr db;
    ASSERT_NO_THROW(db = read(host, c.text));
    // Even a file that lacks nothing but its EOF record counts as repaired, and the host is told
    // that it ends early.
    EXPECT_EQ(db->readState(), OdDbDatabase::kReadWithRepairs);
    EXPECT_TRUE(host.told("ends")) << (host.warnings.empty() ? "" : host.warnings[0]);
    EXPECT_DOUBLE_EQ(db->getLTSCALE(), c.ltscale);
    auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
    EXPECT_EQ(!layers->getAt(u"DOORS").isNull(), c.doors);
    auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
    const OdDbObjectId b = blocks->getAt(u"B");
    EXPECT_EQ(!b.isNull(), c.blockB);
    if (!b.isNull()) {
      // Block B exists although its ENDBLK was cut off, and it keeps the line that came before the
      // unfinished circle.
      EXPECT_EQ(count(db, b), c.blockEntities);
    }
    EXPECT_EQ(count(db, db->getModelSpaceId()), c.modelEntities);
  }
}

TEST(DxfRepair, StraySectionEndsAndFragments) {
  struct Case {
    const char* what;
    std::string text;
    size_t entities;
    // Null means that the reader must be silent: a stray ENDSEC alone loses nothing and is not
    // worth a warning. Records found outside a section are reported, whether read or skipped.
    const char* told;
  } cases[] = {
      {"header with a stray ENDSEC",
       dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"},
            {9, "$LTSCALE"}, {40, "3.0"}, {0, "ENDSEC"}}) +
           dxf({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {11, "1"}, {0, "ENDSEC"}, {0, "EOF"}}),
       1, nullptr},
      {"fragment starting with ENDSEC",
       dxf({{0, "ENDSEC"}, {0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {11, "1"},
            {0, "POINT"}, {0, "ENDSEC"}, {0, "EOF"}}),
       2, nullptr},
      {"fragment starting inside ENTITIES",
       dxf({{0, "LINE"}, {11, "1"}, {0, "CIRCLE"}, {40, "1"}, {0, "ENDSEC"}, {0, "EOF"}}), 2,
       "entities outside any section read into model space"},
      {"fragment starting inside TABLES",
       dxf({{0, "LAYER"}, {2, "X"}, {0, "ENDTAB"}, {0, "ENDSEC"}, {0, "SECTION"},
            {2, "ENTITIES"}, {0, "LINE"}, {11, "1"}, {0, "ENDSEC"}, {0, "EOF"}}),
       1, "records outside any section skipped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host;
    OdDbDatabasePtr db;
    ASSERT_NO_THROW(db = read(host, c.text));
    // Fragments that begin with entities have them put in model space, while a table record such
    // as LAYER is skipped there, leaving just the line of the later section.
    EXPECT_EQ(count(db, db->getModelSpaceId()), c.entities);
    if (c.told) {
      EXPECT_TRUE(host.told(c.told)) << (host.warnings.empty() ? "" : host.warnings[0]);
    } else {
      EXPECT_TRUE(host.warnings.empty()) << host.warnings[0];
    }
  }
  // The first case is read again to show that a header variable after the stray ENDSEC still takes
  // effect; the loop checks only entities and warnings.
  Host host;
  OdDbDatabasePtr db = read(host, cases[0].text);
  EXPECT_DOUBLE_EQ(db->getLTSCALE(), 3.0);
}

TEST(DxfRepair, ErrorsNameTheBadRecord) {
  // Line 5 holds "$ACADVER"; the value that fails comes on line 6, the next record on line 7.
  const std::string text = dxf({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC9999"},
                                {9, "$LTSCALE"}, {40, "1"}, {0, "ENDSEC"}, {0, "EOF"}});
  try {
    // An unknown version refuses the whole file with an exception, unlike a bad entity. No host is
    // given, so the error itself has to carry the place.
    odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    FAIL();
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidDwgVersion);
    // The position travels in the file name field. The number is that of the line with the group
    // code: the 9 before "$ACADVER" is the fifth line, just as 25 below is the line of the
    // record's 0.
    EXPECT_EQ(e.fileName(), "line 5");
  }
  // A skipped entity's warning names its own record's line (25), not the next one's.
  Host host;
  read(host, kHead + dxf({{0, "LINE"}, {10, "x"}}) + kTail);
  EXPECT_TRUE(host.told("(line 25)")) << host.warnings[0];
}
