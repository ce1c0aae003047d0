// The kit's DWF writer and reader on kit databases: what a database's model space becomes in
// each form the writer offers and what the reader makes of it again, the package's structure,
// and streams and packages that are damaged or hostile.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwf/dwf_export.h"
#include "exchange/kit/dwf/dwf_import.h"
#include "exchange/kit/dwf/dwf_limits.h"
#include "exchange/kit/dwf/dwf_w2d.h"
#include "exchange/kit/dwf/dwf_zip.h"
#include "exchange/kit/entities/db_block_reference.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"
#include "exchange/services/drawing_host_services.h"

namespace {

// Builds kit databases in memory, turns them into DWF bytes with bytes(), reads those into a new
// database with readBack() and compares the entities found there class by class through of().
// Further tests skip the writer and give the reader streams and zip packages put together by hand.
// For these, readInto() uses errorOf() to turn a thrown OdError into its code, so that a test can
// check both the error and what reached the database. An exception of another type passes through
// errorOf() and fails the test.
int errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const OdError& e) {
    return e.code();
  }
  return eOk;
}

class Dwf_Kit : public ::testing::Test {
 protected:
  Dwf_Kit() : db(host.createDatabase(true, 1)) {}

  // Applies the database defaults, then appends to model space. The entity is returned so that a
  // caller can set its layer or colour afterwards, when the defaults can no longer replace them. A
  // null `into` means the fixture's own database.
  template <class T>
  OdSmartPtr<T> add(const OdSmartPtr<T>& e, OdDbDatabase* into = nullptr) {
    OdDbDatabase& d = into ? *into : *db;
    e->setDatabaseDefaults(&d);
    odOpen<OdDbBlockTableRecord>(d.getModelSpaceId())->appendOdDbEntity(e.get());
    return e;
  }
  // Takes the name as UTF-8 and the colour as an index, and returns the id that an entity's
  // setLayer() expects.
  OdDbObjectId layer(const char* name, int colour) {
    auto rec = odNew<OdDbLayerTableRecord>();
    rec->setName(odWide(name));
    OdCmColor c;
    c.setColorIndex(colour);
    rec->setColor(c);
    return odOpen<OdDbLayerTable>(db->getLayerTableId())->add(rec);
  }
  std::string bytes(int format, int version) {
    OdDwfExportParams p;
    p.database = db.get();
    p.format = format, p.version = version;
    return odDwfBytes(p);
  }
  // Does not catch: an OdError from the reader fails the test at once. Files that are expected to
  // fail go through readInto() instead.
  OdDbDatabasePtr readBack(const std::string& file) {
    OdDbDatabasePtr out = host.createDatabase(true, 1);
    OdDwfImportParams p;
    p.database = out.get();
    odImportDwfBuffer(p, reinterpret_cast<const uint8_t*>(file.data()), file.size());
    return out;
  }
  // Keeps the iterator's order, which the tests rely on when they pick an entity by its index.
  static std::vector<OdDbEntityPtr> model(OdDbDatabase* d) {
    std::vector<OdDbEntityPtr> out;
    auto ms = odOpen<OdDbBlockTableRecord>(d->getModelSpaceId());
    for (auto it = ms->newIterator(); !it.done(); it.step()) out.push_back(it.entity());
    return out;
  }
  // Matches the exact class, so an entity of a derived class is left out of the result and of the
  // counts made from it.
  template <class T>
  static std::vector<OdSmartPtr<T>> of(OdDbDatabase* d) {
    std::vector<OdSmartPtr<T>> out;
    for (const OdDbEntityPtr& e : model(d))
      if (e->isA() == T::desc()) out.push_back(odCast<T>(e));
    return out;
  }

  // Declared before `db`, whose initialiser calls it: members are built in this order and
  // destroyed in reverse, so the host also outlives the database.
  DrawingHostServices host;
  OdDbDatabasePtr db;
};

// The logical grid spans 2^30 over the drawing's extents; a few steps of it is the
// precision a round trip keeps.
constexpr double kTol = 1e-5;

// Leaves z out of the comparison. As a measure of the tolerance: extents about 137 units wide, as
// in the next test, give a grid step near 1.3e-7, so kTol allows nearly 80 steps.
void expectNear(const OdGePoint3d& a, const OdGePoint3d& b) {
  EXPECT_NEAR(a.x, b.x, kTol);
  EXPECT_NEAR(a.y, b.y, kTol);
}

TEST_F(Dwf_Kit, EveryFormAndVersionGivesTheGeometryBack) {
  // The name ends in a character outside ASCII, given as UTF-8 bytes, so names are tested beyond
  // plain text in each form.
  const OdDbObjectId walls = layer("Walls \xe5\xa2\x99", 3);
  auto line = odNew<OdDbLine>();
  line->setStartPoint({-10, 5, 0}), line->setEndPoint({120.5, 40.25, 0});
  // The colour is left by layer here, while the circle below gets one of its own; the two cases
  // are told apart after reading.
  add(line)->setLayer(walls);
  auto circle = odNew<OdDbCircle>();
  circle->setCenter({50, 50, 0}), circle->setRadius(12.5);
  add(circle)->setColorIndex(1);
  auto arc = odNew<OdDbArc>();
  arc->setCenter({0, 0, 0}), arc->setRadius(20);
  arc->setStartAngle(0.25), arc->setEndAngle(2.5);
  add(arc);
  auto ellipse = odNew<OdDbEllipse>();
  // The major axis (10, 5) is tilted, so the rotation of the ellipse has to survive as well as its
  // size.
  ellipse->set({80, 10, 0}, {0, 0, 1}, {10, 5, 0}, 0.4, 0.5, 4.0);
  add(ellipse);
  auto pl = odNew<OdDbPolyline>();
  for (OdGePoint2d p : {OdGePoint2d{0, 0}, {30, 0}, {30, 20}, {0, 20}})
    pl->addVertexAt(pl->numVerts(), p);
  // Closed by the flag and not by repeating the first point, which is why four vertices and not
  // five are expected back.
  pl->setClosed(true);
  add(pl);
  auto text = odNew<OdDbText>();
  text->setPosition({5, 60, 0}), text->setHeight(2.5), text->setRotation(0.5);
  text->setTextString(u"Plan 1 \u5e73\u9762");
  add(text);
  auto fill = odNew<OdDbHatch>();
  fill->setPattern(OdDbHatch::kPreDefined, u"SOLID");
  fill->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline,
                   {{100, 100}, {110, 100}, {105, 108}}, {});
  add(fill);

  // All nine pairs of three forms and three versions. Each pass reads into a new database, so the
  // counts of one hold for it alone.
  for (const auto& [format, version] : std::vector<std::pair<int, int>>{
           {0, 42}, {1, 42}, {2, 42}, {0, 55}, {1, 55}, {2, 55}, {0, 600}, {1, 600}, {2, 600}}) {
    SCOPED_TRACE("format " + std::to_string(format) + ", version " + std::to_string(version));
    OdDbDatabasePtr back = readBack(bytes(format, version));
    EXPECT_TRUE(back->readWarnings().empty());

    auto lines = of<OdDbLine>(back.get());
    ASSERT_EQ(lines.size(), 1u);
    expectNear(lines[0]->startPoint(), {-10, 5, 0});
    expectNear(lines[0]->endPoint(), {120.5, 40.25, 0});
    EXPECT_EQ(odUtf8(lines[0]->layer()), "Walls \xe5\xa2\x99");
    EXPECT_EQ(lines[0]->colorIndex(), 3);  // by layer, resolved to the layer's colour

    auto circles = of<OdDbCircle>(back.get());
    ASSERT_EQ(circles.size(), 1u);
    expectNear(circles[0]->center(), {50, 50, 0});
    EXPECT_NEAR(circles[0]->radius(), 12.5, kTol);
    EXPECT_EQ(circles[0]->colorIndex(), 1);

    auto arcs = of<OdDbArc>(back.get());
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0]->radius(), 20, kTol);
    EXPECT_NEAR(arcs[0]->startAngle(), 0.25, 1e-4);  // angles keep 1/65536 of a turn
    EXPECT_NEAR(arcs[0]->endAngle(), 2.5, 1e-4);

    auto ellipses = of<OdDbEllipse>(back.get());
    ASSERT_EQ(ellipses.size(), 1u);
    expectNear(ellipses[0]->center(), {80, 10, 0});
    // Wider than kTol because the tilt is an angle too: half a step of 1/65536 turn is about
    // 4.8e-5 radians and moves the tip of this axis, 11.18 long, by about 5e-4.
    EXPECT_NEAR(ellipses[0]->majorAxis().x, 10, 1e-3);
    EXPECT_NEAR(ellipses[0]->majorAxis().y, 5, 1e-3);
    EXPECT_NEAR(ellipses[0]->radiusRatio(), 0.4, 1e-6);
    EXPECT_NEAR(ellipses[0]->startAngle(), 0.5, 1e-4);
    EXPECT_NEAR(ellipses[0]->endAngle(), 4.0, 1e-4);

    auto pls = of<OdDbPolyline>(back.get());
    ASSERT_EQ(pls.size(), 1u);
    EXPECT_TRUE(pls[0]->isClosed());
    ASSERT_EQ(pls[0]->numVerts(), 4u);
    OdGePoint3d v;
    // Vertex 2 is the corner opposite the start, so this also shows that the points keep their
    // order.
    pls[0]->getPointAt(2, v);
    expectNear(v, {30, 20, 0});

    auto texts = of<OdDbText>(back.get());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->textString(), u"Plan 1 \u5e73\u9762");
    expectNear(texts[0]->position(), {5, 60, 0});
    EXPECT_NEAR(texts[0]->height(), 2.5, kTol);
    EXPECT_NEAR(texts[0]->rotation(), 0.5, 1e-4);

    auto fills = of<OdDbHatch>(back.get());
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(fills[0]->isSolidFill());
    EXPECT_EQ(fills[0]->loopAt(0).vertices.size(), 3u);
  }
}

TEST_F(Dwf_Kit, BlockReferencesAndArraysArePlacedAndBulgesFollowTheirArcs) {
  auto block = odNew<OdDbBlockTableRecord>();
  block->setName(u"B");
  // An origin away from zero shows whether it is subtracted before the reference is scaled and
  // turned.
  block->setOrigin({1, 1, 0});
  const OdDbObjectId blockId = odOpen<OdDbBlockTable>(db->getBlockTableId())->add(block);
  auto inner = odNew<OdDbLine>();
  inner->setStartPoint({1, 1, 0}), inner->setEndPoint({3, 1, 0});
  // The line belongs to the block and not to model space, so the two steps of add() are done by
  // hand.
  inner->setDatabaseDefaults(db.get());
  odOpen<OdDbBlockTableRecord>(blockId)->appendOdDbEntity(inner.get());
  auto ref = odNew<OdDbBlockReference>();
  ref->setBlockTableRecord(blockId);
  ref->setPosition({10, 10, 0});
  ref->setScaleFactors({2, 2, 2});
  ref->setRotation(M_PI / 2);
  add(ref);
  // A half circle from (0,0) to (10,0) bulging below the chord.
  auto pl = odNew<OdDbPolyline>();
  // A bulge is the tangent of a quarter of the arc's angle: tan(45 degrees) is 1, a half circle,
  // and a positive value runs counterclockwise.
  pl->addVertexAt(0, {0, 0}, 1.0);
  pl->addVertexAt(1, {10, 0});
  add(pl);

  // Two rows of three, 5 apart up and 7 across.
  auto array = odNew<OdDbMInsertBlock>();
  array->setBlockTableRecord(blockId);
  array->setPosition({100, 0, 0});
  array->setRows(2), array->setColumns(3);
  array->setRowSpacing(5), array->setColumnSpacing(7);
  add(array);

  OdDbDatabasePtr back = readBack(bytes(1, 600));
  auto lines = of<OdDbLine>(back.get());
  // One line from the plain reference and 2 x 3 from the array.
  ASSERT_EQ(lines.size(), 7u);
  // The block's line less its origin runs from (0,0) to (2,0). Scaled by 2 it ends at (4,0),
  // turned by 90 degrees at (0,4), and moved to (10,10) at (10,14).
  expectNear(lines[0]->startPoint(), {10, 10, 0});
  expectNear(lines[0]->endPoint(), {10, 14, 0});
  for (int k = 0; k < 6; ++k) {
    // The cells come row by row, columns first: k = 4 is column 1 of row 1, so its line starts at
    // (107, 5).
    const double x = 100 + 7 * (k % 3), y = 5 * (k / 3);
    expectNear(lines[size_t(k) + 1]->startPoint(), {x, y, 0});
    expectNear(lines[size_t(k) + 1]->endPoint(), {x + 2, y, 0});
  }
  auto pls = of<OdDbPolyline>(back.get());
  ASSERT_EQ(pls.size(), 1u);
  // The bulge comes back as a chain of straight pieces. Without this count a single chord would
  // pass the loop below, since both its ends lie on the circle at y = 0.
  ASSERT_GT(pls[0]->numVerts(), 8u);
  for (unsigned i = 0; i < pls[0]->numVerts(); ++i) {
    OdGePoint3d p;
    pls[0]->getPointAt(i, p);
    // The circle through both ends has its centre at (5,0) and radius 5; the check of y then keeps
    // the points on the lower half.
    EXPECT_NEAR(std::hypot(p.x - 5, p.y), 5, 1e-4);
    EXPECT_LE(p.y, 1e-6);
  }
}

TEST_F(Dwf_Kit, CurvesStayOnTheirCurvesUnderMirrorsAndUnevenScales) {
  auto block = odNew<OdDbBlockTableRecord>();
  block->setName(u"Q");
  const OdDbObjectId blockId = odOpen<OdDbBlockTable>(db->getBlockTableId())->add(block);
  auto quarter = odNew<OdDbArc>();
  quarter->setRadius(1), quarter->setStartAngle(0), quarter->setEndAngle(M_PI / 2);
  quarter->setDatabaseDefaults(db.get());
  odOpen<OdDbBlockTableRecord>(blockId)->appendOdDbEntity(quarter.get());
  const auto place = [&](OdGePoint3d at, OdGeScale3d scale) {
    auto ref = odNew<OdDbBlockReference>();
    ref->setBlockTableRecord(blockId);
    ref->setPosition(at);
    ref->setScaleFactors(scale);
    add(ref);
  };
  place({10, 0, 0}, {-1, 1, 1});  // mirrored: the quarter from 90 to 180 degrees
  place({20, 0, 0}, {2, 1, 1});   // stretched: no longer a circle
  auto mtext = odNew<OdDbMText>();
  // "\P" is the paragraph break of MText, so this content holds two lines.
  mtext->setLocation({0, 30, 0}), mtext->setTextHeight(2), mtext->setContents(u"one\\Ptwo");
  add(mtext);

  OdDbDatabasePtr back = readBack(bytes(1, 55));
  auto arcs = of<OdDbArc>(back.get());
  // One arc from two references: the unevenly scaled one is no longer circular and comes back as a
  // polyline.
  ASSERT_EQ(arcs.size(), 1u);
  expectNear(arcs[0]->center(), {10, 0, 0});
  // Mirroring in x takes an angle a to 180 - a degrees: the start at 0 goes to 180 and the end
  // stays at 90. The ends must therefore trade places for the arc to remain counterclockwise from
  // 90 to 180.
  EXPECT_NEAR(arcs[0]->startAngle(), M_PI / 2, 1e-4);
  EXPECT_NEAR(arcs[0]->endAngle(), M_PI, 1e-4);
  auto pls = of<OdDbPolyline>(back.get());
  ASSERT_EQ(pls.size(), 1u);
  for (unsigned i = 0; i < pls[0]->numVerts(); ++i) {
    OdGePoint3d p;
    pls[0]->getPointAt(i, p);
    // Scaling x by 2 about 20 makes the unit circle an ellipse; undoing that for each vertex must
    // give a distance of 1 again.
    EXPECT_NEAR(std::pow((p.x - 20) / 2, 2) + p.y * p.y, 1, 1e-4);
  }
  auto texts = of<OdDbText>(back.get());
  // Each MText line becomes a text of its own, the second placed lower.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0]->textString(), u"one");
  EXPECT_EQ(texts[1]->textString(), u"two");
  EXPECT_LT(texts[1]->position().y, texts[0]->position().y);
}

TEST_F(Dwf_Kit, PatternHatchesArePlottedAsTheirClippedDashes) {
  // A 10 x 10 square with a hole, lines every unit at half-unit heights, dash 1 gap 1.
  auto h = odNew<OdDbHatch>();
  h->setPattern(OdDbHatch::kUserDefined, u"_USER");
  h->appendLoop(OdDbHatch::kExternal | OdDbHatch::kPolyline, {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
                {});
  // The inner loop lies within the outer one and lacks the external flag, which makes it the hole.
  h->appendLoop(OdDbHatch::kPolyline, {{4, 4}, {6, 4}, {6, 6}, {4, 6}}, {});
  OdHatchPatternLine line;
  // The base point and the offset put the rows at y = 0.5, 1.5 and so on to 9.5. A negative dash
  // length is a gap, so dashes start at x = 0, 2, 4, 6 and 8.
  line.m_basePoint = {0, 0.5};
  line.m_patternOffset = {0, 1};
  line.m_dashes = {1, -1};
  h->setPatternDefinitionLines({line});
  add(h);
  OdDbDatabasePtr back = readBack(bytes(0, 600));
  auto lines = of<OdDbLine>(back.get());
  // Ten rows of five dashes, less the two rows through the hole, which lose the dash at x 4..5.
  EXPECT_EQ(lines.size(), 48u);
  for (const auto& l : lines) {
    const OdGePoint3d a = l->startPoint(), b = l->endPoint();
    EXPECT_NEAR(a.y, b.y, kTol);
    EXPECT_NEAR(b.x - a.x, 1, kTol);
    // Rows 4.5 and 5.5 cross the hole, and there no dash may start at x = 4. The next one starts
    // at 6, right on the hole's edge, and stays.
    EXPECT_FALSE(a.y > 4 && a.y < 6 && a.x > 3.5 && a.x < 5.5);
  }
  // The boundary loops clip the pattern but are not drawn themselves.
  EXPECT_TRUE(of<OdDbPolyline>(back.get()).empty());
}

TEST_F(Dwf_Kit, HiddenLayersAreNotPlotted) {
  const OdDbObjectId off = layer("Off", 2);
  // Switched off through the record in the layer table; the line itself stays an ordinary entity
  // in model space, so it is the writer that has to leave it out.
  odOpen<OdDbLayerTableRecord>(off)->setIsOff(true);
  auto line = odNew<OdDbLine>();
  line->setEndPoint({1, 1, 0});
  add(line)->setLayer(off);
  auto shown = odNew<OdDbLine>();
  shown->setEndPoint({2, 0, 0});
  add(shown);
  EXPECT_EQ(of<OdDbLine>(readBack(bytes(2, 55)).get()).size(), 1u);
}

TEST_F(Dwf_Kit, ThePackageIsAZipWithManifestDescriptorAndStream) {
  auto line = odNew<OdDbLine>();
  line->setEndPoint({1, 1, 0});
  add(line);
  const std::string file = bytes(0, 600);
  // A package begins with twelve characters of version text, and the zip data follows them.
  ASSERT_EQ(file.compare(0, 12, "(DWF V06.00)"), 0);
  OdZipReader zip(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  ASSERT_TRUE(zip.has("manifest.xml"));
  const std::vector<uint8_t> m = zip.read("manifest.xml");
  const std::string manifest(m.begin(), m.end());
  EXPECT_NE(manifest.find("<dwf:Manifest"), std::string::npos);
  const std::string descriptorName = "com.autodesk.dwf.ePlot_Model/descriptor.xml";
  // The reader finds a sheet by following the manifest to its descriptor, so the name given there
  // must match the entry.
  EXPECT_NE(manifest.find("href=\"" + descriptorName + "\""), std::string::npos);
  const std::vector<uint8_t> d = zip.read(descriptorName);
  const std::string descriptor(d.begin(), d.end());
  EXPECT_NE(descriptor.find("mime=\"application/x-w2d\""), std::string::npos);
  EXPECT_NE(descriptor.find("width=\"914.4\""), std::string::npos);  // 36 inches
  const std::vector<uint8_t> w = zip.read("com.autodesk.dwf.ePlot_Model/Model.w2d");
  // Inside a version 6 package the stream opens with a W2D header of its own, not with the DWF
  // one.
  EXPECT_EQ(std::string(w.begin(), w.begin() + 12), "(W2D V06.00)");

  // The archive is whole as unzip sees it, offsets counted from the version header.
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "no unzip";
  // Reached just where unzip exists. The skip leaves the test at this point, so the checks above
  // have already counted.
  const std::string path = ::testing::TempDir() + "pkg_" + std::to_string(::getpid()) + ".dwf";
  std::ofstream(path, std::ios::binary) << file;
  // unzip also returns a nonzero status for warnings, such as extra bytes ahead of the archive, so
  // zero asks for more than readable entries.
  EXPECT_EQ(std::system(("unzip -tqq '" + path + "' >/dev/null 2>&1").c_str()), 0);
  std::filesystem::remove(path);
}

TEST_F(Dwf_Kit, ASavedFileReplacesTheOldOneOnlyWhenComplete) {
  const std::string path = ::testing::TempDir() + "save_" + std::to_string(::getpid()) + ".dwf";
  // The temporary stream is closed at the end of this statement, so the old content is on disk
  // before the export starts.
  std::ofstream(path) << "old";
  OdDwfExportParams p;
  p.database = db.get();
  p.fileName = odWide(path);
  // The refusal has to come before the file on disk is touched, which the text read back below
  // proves.
  p.version = 7;  // a version the writer lacks: refused, the old file kept
  EXPECT_EQ(errorOf([&] { odExportDwf(p); }), eInvalidDwgVersion);
  std::ifstream in(path);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "old");
  p.version = 55;
  EXPECT_EQ(errorOf([&] { odExportDwf(p); }), eOk);
  EXPECT_GT(std::filesystem::file_size(path), 24u);
  std::filesystem::remove(path);
}

// ---- hostile input ----

OdDbDatabasePtr readInto(DrawingHostServices& host, const std::string& file, int* error) {
  // Made outside the guarded call, so that what was added before an error can still be inspected.
  // The code goes out through `error`.
  OdDbDatabasePtr out = host.createDatabase(true, 1);
  OdDwfImportParams p;
  p.database = out.get();
  *error = errorOf(
      [&] { odImportDwfBuffer(p, reinterpret_cast<const uint8_t*>(file.data()), file.size()); });
  return out;
}

// Lowest byte first: le32(5) is 05 00 00 00. The string is built from a list of characters, so
// zero bytes count towards its length.
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST_F(Dwf_Kit, DamagedStreamsKeepWhatCameBeforeTheDamage) {
  // A sound line comes first, so there is something to keep in every case.
  const std::string head = "(DWF V00.55)L 0,0 100,100\n";
  struct Case {
    const char* what;
    std::string tail;
  };
  // Each tail follows the sound line. The binary line opcode takes four 32-bit numbers, as the
  // last case supplies them, so "cut short" with one number ends in the middle of the record. The
  // explicit length 4 keeps the zero byte that would otherwise end the literal.
  const Case cases[] = {
      {"no trailer", ""},
      {"unknown opcode", std::string("\x7f") + "L 1,1 2,2 (EndOfDWF)"},
      {"binary line cut short", "l" + le32(5)},
      {"polyline count beyond the bytes", std::string("p\xff") + le32(1)},
      {"extended count beyond the bytes", std::string("p\x00\xff\xff", 4)},
      {"text longer than the stream",
       std::string("\x18") + le32(0) + le32(10) + le32(0) + le32(0) + "\xff"},
      {"ASCII polyline count absurd", "P 999999999999 1,1"},
      {"number too large", "L 99999999999,0 0,0"},
      {"extended binary size beyond the bytes", "{" + le32(0x7fffffff)},
      {"unclosed extended opcode", "(Layer 1 \"a"},
      {"layer number out of range", "(Layer 40000 x)(EndOfDWF)"},
      {"point outside logical space", "l" + le32(0x7fffffff) + le32(0) + le32(0) + le32(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    OdDbDatabasePtr back = readInto(host, head + c.tail, &error);
    // Damage inside a stream is a warning and not an error, unlike damage to the package around
    // it.
    EXPECT_EQ(error, eOk);
    EXPECT_FALSE(back->readWarnings().empty());
    // At least one, because a tail may contribute a line as well.
    EXPECT_GE(of<OdDbLine>(back.get()).size(), 1u);
  }
}

// A few bytes of stream make a whole primitive, so the budget is in bytes of what is built:
// 10^7 lines in a 311 KB file once reached 4.5 GB. The lines that fit are all kept.
TEST_F(Dwf_Kit, AStreamBuildsNoMoreThanItsByteBudget) {
  OdW2dDocument many;
  // Counts the fixed cost per primitive without its points, so the lines are over the budget even
  // before their points are charged.
  const size_t lines = DwfReadLimits::kMaxBuiltBytes / DwfReadLimits::kBytesPerPrim + 1000;
  many.prims.resize(lines);
  for (size_t i = 0; i < lines; ++i) many.prims[i].pts = {{0, 0}, {int32_t(i % 1000), 7}};
  const std::string stream = odW2dWrite(many, OdW2dEncoding::kCompactBinary, "(DWF V00.55)");
  // Frees the input document before reading, so that two very large documents are not held at
  // once.
  many = {};
  OdW2dDocument back;
  odW2dRead(reinterpret_cast<const uint8_t*>(stream.data()), stream.size(), back);
  size_t built = 0;
  for (const OdW2dPrim& p : back.prims) built += odW2dBuiltBytes(p);
  EXPECT_LE(built, DwfReadLimits::kMaxBuiltBytes);
  const size_t perLine = DwfReadLimits::kBytesPerPrim + 2 * DwfReadLimits::kBytesPerPoint;
  // The lines all cost the same, so the number kept is a whole division: reading stops at the
  // first line that no longer fits, not some way before it.
  EXPECT_EQ(back.prims.size(), DwfReadLimits::kMaxBuiltBytes / perLine);
  // One warning for the whole stream, not one for each line dropped.
  ASSERT_EQ(back.warnings.size(), 1u);
  EXPECT_NE(back.warnings[0].find("512 MB"), std::string::npos) << back.warnings[0];
}

TEST_F(Dwf_Kit, FilesThatAreNotDwfOrHaveNothingToReadFailWithTheirError) {
  const std::string noStream = odZipWrite("(DWF V06.00)", {{"manifest.xml", "<dwf:Manifest/>"}});
  // The stream inside is well formed, so the entry's name is what has to cause the refusal.
  const std::string traversal =
      odZipWrite("(DWF V06.00)", {{"../evil.w2d", "(W2D V06.00)L 0,0 1,1(EndOfDWF)"}});
  // An entry whose directory says it inflates to 2 GiB is refused before it is inflated.
  std::string huge = odZipWrite("(DWF V06.00)", {{"a.w2d", "(W2D V06.00)(EndOfDWF)"}});
  // This signature starts an entry of the zip's central directory. The uncompressed size is stored
  // 24 bytes into it, lowest byte first, so 00 00 00 80 reads as 0x80000000, or 2 GiB.
  const size_t dirAt = huge.find("PK\x01\x02");
  ASSERT_NE(dirAt, std::string::npos);
  huge.replace(dirAt + 24, 4, std::string("\x00\x00\x00\x80", 4));
  std::vector<std::pair<std::string, std::string>> entries;
  // The `<=` makes one entry more than the cap allows.
  for (size_t i = 0; i <= DwfReadLimits::kMaxEntries; ++i)
    entries.push_back({std::to_string(i), ""});
  const std::string crowded = odZipWrite("(DWF V06.00)", entries);
  // A zip keeps its directory at the end, so dropping the second half loses it.
  std::string cut = odZipWrite("(DWF V06.00)", {{"a.w2d", std::string(5000, 'L')}});
  cut.resize(cut.size() / 2);
  struct Case {
    const char* what;
    std::string file;
    int error;
  };
  // Three outcomes are kept apart: content without a valid DWF header is an unknown type, a
  // package that is broken or lacks a usable stream is an invalid drawing, and going over a limit
  // is reported as out of memory.
  const Case cases[] = {
      {"empty", "", eUnknownFileType},
      {"DXF", "  0\nSECTION\n", eUnknownFileType},
      {"bad version digits", "(DWF V0x.55)", eUnknownFileType},
      {"package without a stream", noStream, eInvalidDrawingFile},
      {"entry reaching outside the package", traversal, eInvalidDrawingFile},
      {"package cut in half", cut, eInvalidDrawingFile},
      {"entry declaring more than the cap", huge, eOutOfMemory},
      {"more entries than the cap", crowded, eOutOfMemory},
      {"header and garbage for a package", "(DWF V06.00)PK\x03\x04garbage", eInvalidDrawingFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int error = 0;
    OdDbDatabasePtr back = readInto(host, c.file, &error);
    EXPECT_EQ(error, c.error);
    // A refused file must not leave part of its content in the database.
    EXPECT_TRUE(model(back.get()).empty());
  }
}

TEST_F(Dwf_Kit, ZipEntryNamesMustStayInsideThePackage) {
  // Refused are absolute paths, parent steps at the start or further in, drive letters,
  // backslashes and the empty name. Dots inside a longer part, as in "a..b", are no parent step
  // and stay allowed.
  for (const char* bad : {"/etc/passwd", "../a", "a/../../b", "c:evil", "a\\..\\b", ""})
    EXPECT_FALSE(odZipSafeName(bad)) << bad;
  for (const char* good : {"manifest.xml", "a/b.w2d", "a..b/c"})
    EXPECT_TRUE(odZipSafeName(good)) << good;
}

TEST_F(Dwf_Kit, ThePackagesSheetsAreFoundThroughTheirDescriptors) {
  // Two sheets in the manifest's order, the second's stream named beside its descriptor.
  const std::string manifest =
      "<dwf:Manifest><dwf:Section><dwf:Resource role=\"descriptor\" href=\"b/descriptor.xml\"/>"
      "</dwf:Section><dwf:Section><dwf:Resource role=\"descriptor\" href=\"a/descriptor.xml\"/>"
      "</dwf:Section></dwf:Manifest>";
  const auto descriptor = [](const char* href) {
    return std::string(
               "<ePlot:Page><ePlot:GraphicResource role=\"2d streaming graphics\" "
               "mime=\"application/x-w2d\" href=\"") +
           href + "\"/></ePlot:Page>";
  };
  // The zip lists `a` first but the manifest lists `b` first, so a reader going by the order of
  // entries would return the sheets the wrong way round. Descriptor `a` gives its stream's full
  // path in the package, while `b` gives a bare name that must be looked up in its own folder.
  const std::string file =
      odZipWrite("(DWF V06.00)", {{"manifest.xml", manifest},
                                  {"a/descriptor.xml", descriptor("a/one.w2d")},
                                  {"a/one.w2d", "(W2D V06.00)L 0,0 10,0\n(EndOfDWF)"},
                                  {"b/descriptor.xml", descriptor("two.w2d")},
                                  {"b/two.w2d", "(W2D V06.00)R 5,5,5 0,65536\n(EndOfDWF)"}});
  const auto sheet = [&](int n, int* error) {
    OdDbDatabasePtr out = host.createDatabase(true, 1);
    OdDwfImportParams p;
    p.database = out.get();
    p.layoutNumber = n;
    *error = errorOf(
        [&] { odImportDwfBuffer(p, reinterpret_cast<const uint8_t*>(file.data()), file.size()); });
    return out;
  };
  int error = 0;
  // -1 gives the first sheet of the manifest, the one in `b`. Its R record sweeps from 0 to 65536,
  // a full turn, and so becomes a circle and not an arc.
  EXPECT_EQ(of<OdDbCircle>(sheet(-1, &error).get()).size(), 1u);
  EXPECT_EQ(error, eOk);
  // Numbers count from zero, so 1 is the second sheet and 2 is already past the end.
  EXPECT_EQ(of<OdDbLine>(sheet(1, &error).get()).size(), 1u);
  EXPECT_EQ(error, eOk);
  EXPECT_TRUE(model(sheet(2, &error).get()).empty());
  EXPECT_EQ(error, eInvalidIndex);
}

// Packages that would make the reader repeat work: a descriptor the manifest lists
// thousands of times is read once (not until the size cap ends it), and a long reference
// full of "&amp;" decodes in one pass.
TEST_F(Dwf_Kit, RepeatedDescriptorsAndEscapesAreReadOnce) {
  std::string manifest = "<dwf:Manifest>";
  // The reference decodes to "d&.xml", the name the entry has in the package below.
  for (int i = 0; i < 5000; ++i)
    manifest += "<dwf:Resource role=\"descriptor\" href=\"d&amp;.xml\"/>";
  manifest += "</dwf:Manifest>";
  // The spaces and the 40000 escapes of five characters make the descriptor over 400,000 bytes
  // long. Inflating it for each of the 5000 listings would come to some 2 GB, although the
  // repeated content keeps the zip small.
  const std::string descriptor =
      "<ePlot:Page><ePlot:GraphicResource mime=\"application/x-w2d\" href=\"one.w2d\"/>" +
      std::string(200000, ' ') + "<x href=\"" + [] {
        std::string amps;
        for (int i = 0; i < 40000; ++i) amps += "&amp;";
        return amps;
      }() + "\" mime=\"application/x-w2d\"/></ePlot:Page>";
  const std::string file =
      odZipWrite("(DWF V06.00)", {{"manifest.xml", manifest},
                                  {"d&.xml", descriptor},
                                  {"one.w2d", "(W2D V06.00)L 0,0 10,0\n(EndOfDWF)"}});
  OdDbDatabasePtr out = host.createDatabase(true, 1);
  OdDwfImportParams p;
  p.database = out.get();
  EXPECT_EQ(errorOf([&] {
              odImportDwfBuffer(p, reinterpret_cast<const uint8_t*>(file.data()), file.size());
            }),
            eOk);
  // A single line shows that the repeated listings did not add the sheet's content again.
  EXPECT_EQ(of<OdDbLine>(out.get()).size(), 1u);
}

TEST_F(Dwf_Kit, AUnitsTransformThatCannotBeUsedIsIgnored) {
  // The first matrix has no inverse. The second has one, but its determinant of 1e-600 underflows
  // to zero. The third has a determinant of about 1, so a test of the determinant alone would
  // accept it.
  for (const char* units :
       {"(0,0,0,0)(0,0,0,0)(0,0,1,0)(0,0,0,1)", "(1e-300,0,0,0)(0,1e-300,0,0)(0,0,1,0)(0,0,0,1)",
        "(1e300,0,0,0)(0,1e-300,0,0)(0,0,1,0)(0,0,0,1)"}) {
    SCOPED_TRACE(units);
    int error = 0;
    // The centre is far out on purpose: 1e9 times the inverse scale 1e300 is beyond the largest
    // double and would turn infinite, while the radius of 5 would still be finite.
    OdDbDatabasePtr back = readInto(host,
                                    std::string("(DWF V00.55)(Units m (") + units +
                                        "))R 1000000000,1000000000,5 0,65536\n(EndOfDWF)",
                                    &error);
    EXPECT_EQ(error, eOk);
    auto circles = of<OdDbCircle>(back.get());
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_TRUE(std::isfinite(circles[0]->radius()) && circles[0]->radius() > 0);
    EXPECT_TRUE(std::isfinite(circles[0]->center().x) && std::isfinite(circles[0]->center().y));
  }
}

TEST_F(Dwf_Kit, AForeignStreamWithoutUnitsIsFittedIntoThePage) {
  // Colour map entry 1 changed from the standard red: the colour comes as a true colour.
  std::string s = "(DWF V00.55)(ColorMap 2 255,255,255,255 0,0,200,255)c\x01";
  // The literal is split after \x05 because the A of the font name is a hex digit and would be
  // read as part of the escape. The length 8 counts both opening bytes, the five letters and the
  // closing one.
  s += std::string(
           "\x06\x05"
           "Arial\x01",
           8) +
       le32(134) + le32(34);  // a font, skipped
  s += "(Layer 3 \"Bad:Name\")(Viewport x (1 2))P 3 0,0 1000,0 1000,500\n(EndOfDWF)";
  int error = 0;
  OdDbDatabasePtr back = readInto(host, s, &error);
  ASSERT_EQ(error, eOk);
  // Skipping the font and the viewport must not count as damage.
  EXPECT_TRUE(back->readWarnings().empty());
  auto pls = of<OdDbPolyline>(back.get());
  ASSERT_EQ(pls.size(), 1u);
  OdGePoint3d p;
  pls[0]->getPointAt(1, p);
  // The drawing is 1000 units wide, so the scale is 0.297 and the second vertex lands on the
  // page's right edge.
  expectNear(p, {297, 0, 0});  // 1000 logical units across a 297 mm page
  // A colon is not allowed in a layer name and is replaced by an underscore.
  EXPECT_EQ(odUtf8(pls[0]->layer()), "Bad_Name");
  EXPECT_TRUE(pls[0]->color().isByColor());
  EXPECT_EQ(pls[0]->color().blue(), 200);
}

}  // namespace
