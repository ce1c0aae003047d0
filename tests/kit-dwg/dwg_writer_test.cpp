// The DWG writer: drawings written as 2000-format DWG read back by our reader into the same
// database, fixed structures checked byte by byte, and failures that leave the old file.

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dwg/dwg_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <tuple>

#include "exchange/kit/db_block_nesting.h"
#include "exchange/kit/dwg/dwg_file.h"
#include "exchange/kit/dwg/dwg_sentinels.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/dxfout/dxf_common.h"
#include "exchange/kit/dxfout/safe_save.h"
#include "tests/kit-dwg/dwg_oracle.h"
#include "tests/kit/dxf_test_util.h"
#include "tests/kit/od_error_of.h"

namespace {

OdDbDatabasePtr readFixture(const std::string& name) {
  return name.ends_with(".gz") ? readDxfFixture(name) : readDwgFixture(name);
}

// A host that keeps the warnings the writer gives it.
struct WarningHost : OdDbHostAppServices {
  std::vector<std::string> warnings;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { warnings.push_back(odUtf8(text)); }
};

OdDbDatabasePtr readImage(const std::vector<uint8_t>& image, std::vector<std::string>* warnings) {
  return odDwgReadBuffer(nullptr, image.data(), image.size(), {}, warnings);
}

// What dwgread says of a written image, saved for it as a file named from `stem`.
void writeImage(const std::string& path, const std::vector<uint8_t>& image) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

DwgreadReport dwgreadImage(const std::string& tool, const std::vector<uint8_t>& image,
                           const std::string& stem) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".dwg"))
          .string();
  writeImage(path, image);
  DwgreadReport report = runDwgread(tool, path);
  std::filesystem::remove(path);
  return report;
}

// The entities of every block, by block name. A proxy stands for what its graphics show, as
// the writer writes it (entities of its own making, where the proxy stood);
// shapes are left out: the file names them by a number only their shape file knows.
std::map<std::string, std::vector<EntitySummary>> spaces(OdDbDatabase& db) {
  std::map<std::string, std::vector<EntitySummary>> out;
  auto blocks = odOpen<OdDbBlockTable>(db.getBlockTableId());
  for (auto it = blocks->newIterator(); !it.done(); it.step()) {
    auto b = odOpen<OdDbBlockTableRecord>(it.getRecordId());
    std::vector<EntitySummary>& list = out[odUtf8(b->getName())];
    for (const OdDbEntityPtr& e : entitiesOf(it.getRecordId())) {
      // A proxy is written as what its graphics show, where it stood.
      if (auto p = odCast<OdDbProxyEntity>(e)) {
        for (const OdDbEntityPtr& part : p->explodeGraphics()) list.push_back(summarize(part.get()));
        continue;
      }
      if (odCast<OdDbShape>(e)) continue;
      list.push_back(summarize(e.get()));
      // A gradient is written as a solid fill in its first colour.
      if (auto h = odCast<OdDbHatch>(e); h && h->isGradient()) {
        std::vector<OdCmColor> colors;
        std::vector<double> values;
        h->getGradientColors(colors, values);
        if (!colors.empty()) list.back().numbers[0] = colors.front().colorIndex();
      }
    }
  }
  return out;
}

std::vector<std::string> recordNames(const OdDbObjectId& table) {
  std::vector<std::string> out;
  auto t = odOpen<OdDbSymbolTable>(table);
  for (auto it = t->newIterator(); !it.done(); it.step())
    out.push_back(odUtf8(it.getRecord()->getName()));
  return out;
}

// The blocks of `b` that the writer made for dimensions of `a` without one: anonymous and
// empty, one for each such dimension.
std::set<std::string> madeDimBlocks(OdDbDatabase& a, OdDbDatabase& b) {
  size_t blockless = 0;
  for (const OdDbObjectId& id : odOpen<OdDbBlockTable>(a.getBlockTableId())->recordIds())
    for (const OdDbEntityPtr& e : entitiesOf(id))
      if (auto d = odCast<OdDbDimension>(e); d && !odOpen<OdDbBlockTableRecord>(d->dimBlockId()))
        ++blockless;
  const std::vector<std::string> before = recordNames(a.getBlockTableId());
  std::set<std::string> made;
  for (const OdDbObjectId& id : odOpen<OdDbBlockTable>(b.getBlockTableId())->recordIds()) {
    auto r = odOpen<OdDbBlockTableRecord>(id);
    const std::string name = odUtf8(r->getName());
    if (name.starts_with("*D") && std::find(before.begin(), before.end(), name) == before.end() &&
        r->isAnonymous() && entitiesOf(id).empty())
      made.insert(name);
  }
  EXPECT_EQ(made.size(), blockless);
  return made;
}

void expectSameDatabase(OdDbDatabase& a, OdDbDatabase& b) {
  const std::set<std::string> made = madeDimBlocks(a, b);
  for (auto table : {&OdDbDatabase::getLayerTableId, &OdDbDatabase::getTextStyleTableId,
                     &OdDbDatabase::getLinetypeTableId, &OdDbDatabase::getDimStyleTableId,
                     &OdDbDatabase::getBlockTableId, &OdDbDatabase::getRegAppTableId,
                     &OdDbDatabase::getViewTableId, &OdDbDatabase::getUCSTableId}) {
    std::vector<std::string> names = recordNames((b.*table)());
    std::erase_if(names, [&](const std::string& n) { return made.count(n) != 0; });
    EXPECT_EQ(recordNames((a.*table)()), names);
  }
  auto x = spaces(a), y = spaces(b);
  for (const std::string& n : made) y.erase(n);
  ASSERT_EQ(x.size(), y.size());
  for (const auto& [name, list] : x) {
    const std::vector<EntitySummary>& other = y[name];
    ASSERT_EQ(list.size(), other.size()) << name << " " << [&] {
      std::string classes;
      for (const EntitySummary& e : list) classes += e.cls + " ";
      return classes;
    }();
    for (size_t i = 0; i < list.size(); ++i) {
      SCOPED_TRACE(name + " entity " + std::to_string(i) + " " + list[i].cls);
      EXPECT_EQ(list[i].cls, other[i].cls);
      EXPECT_EQ(list[i].texts, other[i].texts);
      ASSERT_EQ(list[i].numbers.size(), other[i].numbers.size());
      for (size_t k = 0; k < list[i].numbers.size(); ++k)
        EXPECT_NEAR(list[i].numbers[k], other[i].numbers[k],
                    1e-9 * std::max(1.0, std::fabs(list[i].numbers[k])));
    }
  }
}

// The forms the writer writes.
constexpr int kWritten[] = {OdDb::vAC23, OdDb::vAC25, OdDb::vAC29, OdDb::vAC31, OdDb::vAC33};

OdDwgWriteOptions inForm(int version) {
  OdDwgWriteOptions opt;
  opt.version = version;
  return opt;
}

class DwgRoundTrip : public ::testing::TestWithParam<std::tuple<std::string, int>> {};

TEST_P(DwgRoundTrip, ReadsBackIntoTheSameDatabase) {
  const auto& [name, version] = GetParam();
  OdDbDatabasePtr db = readFixture(name);
  // Entities a DXF keeps of kinds the kit does not model have no DWG form: the writer names
  // them and leaves them out.
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  for (auto it = blocks->newIterator(); !it.done(); it.step())
    for (const OdDbEntityPtr& e : entitiesOf(it.getRecordId()))
      if (odCast<OdDbOpaqueEntity>(e)) e->erase();
  const std::vector<uint8_t> image = odDwgFileImage(db.get(), inForm(version));
  EXPECT_EQ(std::string(image.begin(), image.begin() + 6), OdDb::tagFromVersion(version));
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(image, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  expectSameDatabase(*db, *back);
}

// Every drawing of the fixtures folder: the samples of each version and the DXF exports.
std::vector<std::string> allFixtures() {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(ZY_TEST_SOURCE_DIR) +
                                                               "/tests/kit-dwg/fixtures")) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".dwg") || name.ends_with(".dxf.gz")) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}
const std::vector<std::string> kFixtures = allFixtures();

// The given drawings, then every fixture, then every DXF python3-ezdxf wrote (when it could).
std::vector<std::pair<std::string, OdDbDatabasePtr>> withEveryFixture(
    std::vector<std::pair<std::string, OdDbDatabasePtr>> drawings) {
  for (const std::string& f : kFixtures) drawings.emplace_back(f, readFixture(f));
  if (const std::string& ezdxf = dxftest::fixtureDir(); !ezdxf.empty())
    for (const auto& entry : std::filesystem::directory_iterator(ezdxf))
      if (entry.path().extension() == ".dxf")
        drawings.emplace_back(entry.path().filename().string(),
                              odDxfReadFile(nullptr, odWide(entry.path().string())));
  return drawings;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DwgRoundTrip,
                         ::testing::Combine(::testing::ValuesIn(kFixtures),
                                            ::testing::ValuesIn(kWritten)),
                         [](const auto& param) {
                           std::string n = std::get<0>(param.param);
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n + "_as_" + OdDb::tagFromVersion(std::get<1>(param.param));
                         });

// The DXF fixtures of every kind and version that python3-ezdxf writes.
TEST(DwgWriter, EveryEzdxfFixtureReadsBackIntoTheSameDatabase) {
  const std::string& dir = dxftest::fixtureDir();
  if (dir.empty()) GTEST_SKIP() << "python3-ezdxf not available";
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".dxf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    OdDbDatabasePtr db = odDxfReadFile(nullptr, odWide(entry.path().string()));
    std::vector<std::string> warnings;
    OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), {}), &warnings);
    for (const std::string& w : warnings) ADD_FAILURE() << w;
    expectSameDatabase(*db, *back);
    ++n;
  }
  EXPECT_GT(n, 0u);
}

// ---- A drawing with every table and the properties the kit keeps ----

template <class T>
OdSmartPtr<T> firstOf(OdDbDatabase& db, const OdDbObjectId& block) {
  for (const OdDbEntityPtr& e : entitiesOf(block))
    if (auto t = odCast<T>(e)) return t;
  return {};
}

template <class Rec, class Table>
OdSmartPtr<Rec> addRecord(OdDbDatabase& db, const OdDbObjectId& table, const OdString& name) {
  auto rec = odNew<Rec>();
  rec->setName(name);
  odOpen<Table>(table)->add(rec);
  return rec;
}

OdDbDatabasePtr richDrawing() {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  OdDbDatabase& d = *db;
  auto dashed =
      addRecord<OdDbLinetypeTableRecord, OdDbLinetypeTable>(d, d.getLinetypeTableId(), u"GAS");
  dashed->setComments(u"Gas line ---- GAS ----");
  dashed->setPatternLength(1.5);
  dashed->setNumDashes(3);
  dashed->setDashLengthAt(0, 1.0);
  dashed->setDashLengthAt(1, -0.25);
  dashed->setDashLengthAt(2, -0.25);
  dashed->setTextAt(1, u"GAS");
  dashed->setShapeStyleAt(1, d.getTextStyleStandardId());
  dashed->setShapeScaleAt(1, 0.1);
  auto layer = addRecord<OdDbLayerTableRecord, OdDbLayerTable>(d, d.getLayerTableId(), u"Walls");
  OdCmColor red;
  red.setColorIndex(1);
  layer->setColor(red);
  layer->setLinetypeObjectId(dashed->objectId());
  layer->setLineWeight(OdDb::kLnWt050);
  layer->setIsLocked(true);
  layer->setIsPlottable(false);
  auto off = addRecord<OdDbLayerTableRecord, OdDbLayerTable>(d, d.getLayerTableId(), u"Hidden");
  off->setIsOff(true);
  off->setIsFrozen(true);
  auto style =
      addRecord<OdDbTextStyleTableRecord, OdDbTextStyleTable>(d, d.getTextStyleTableId(), u"Notes");
  style->setFont(u"Arial", true, false, 0, 34);
  style->setXScale(0.8);
  style->setObliquingAngle(0.2);
  auto dim =
      addRecord<OdDbDimStyleTableRecord, OdDbDimStyleTable>(d, d.getDimStyleTableId(), u"Plans");
  OdDbDimVars vars = dim->vars();
  vars.set(OdDimVar::DIMTXT, 3.5);
  vars.set(OdDimVar::DIMSCALE, 50.0);
  vars.set(OdDimVar::DIMTXSTY, style->objectId());
  dim->vars() = vars;
  addRecord<OdDbViewTableRecord, OdDbViewTable>(d, d.getViewTableId(), u"Front");
  auto ucs = addRecord<OdDbUCSTableRecord, OdDbUCSTable>(d, d.getUCSTableId(), u"Tilted");
  ucs->setOrigin({1, 2, 3});
  ucs->setAxes({0, 1, 0}, {-1, 0, 0});
  d.registerApp(u"ZYAPP");
  d.setLTSCALE(2.5);
  d.setUSERR1(4711);
  d.setDIMFIT(3);
  d.setSysVar(u"CLAYER", OdResBuf::newRb(8, OdString(u"Walls")).get());

  // A block with an attribute definition, referenced with its attribute.
  auto block = addRecord<OdDbBlockTableRecord, OdDbBlockTable>(d, d.getBlockTableId(), u"Door");
  block->setOrigin({1, 1, 0});
  block->setComments(u"A door");
  auto attdef = odNew<OdDbAttributeDefinition>();
  attdef->setDatabaseDefaults(db.get());
  attdef->setTag(u"WIDTH");
  attdef->setPrompt(u"Width?");
  attdef->setTextString(u"900");
  block->appendOdDbEntity(attdef);
  auto inBlock = odNew<OdDbLine>();
  inBlock->setDatabaseDefaults(db.get());
  inBlock->setEndPoint({0.9, 0, 0});
  block->appendOdDbEntity(inBlock);

  auto ms = odOpen<OdDbBlockTableRecord>(d.getModelSpaceId());
  auto add = [&](const OdDbEntityPtr& e) {
    e->setDatabaseDefaults(db.get());
    ms->appendOdDbEntity(e);
    return e;
  };
  auto line = odNew<OdDbLine>();
  add(line);
  line->setStartPoint({1, 2, 0});
  line->setEndPoint({4, 6, 1.5});
  line->setLayer(layer->objectId());
  line->setColorIndex(3);
  line->setLinetype(dashed->objectId());
  line->setLineWeight(OdDb::kLnWt035);
  line->setLinetypeScale(0.5);
  line->setVisibility(OdDb::kInvisible);
  OdResBufPtr xd = OdResBuf::newRb(1001, OdString(u"ZYAPP"));
  OdResBuf* t = xd.get();
  for (OdResBufPtr rb :
       {OdResBuf::newRb(1000, OdString(u"caf\u00E9")), OdResBuf::newRb(1002, OdString(u"{")),
        OdResBuf::newRb(1070, int32_t(-12)), OdResBuf::newRb(1071, int32_t(123456789)),
        OdResBuf::newRb(1040, 2.75), OdResBuf::newRb(1010, OdGePoint3d{1, 2, 3}),
        OdResBuf::newRb(1005, OdString(u"1F")),
        OdResBuf::newRb(1004, std::vector<uint8_t>{1, 2, 255}),
        OdResBuf::newRb(1002, OdString(u"}"))})
    t = t->setNext(rb).get();
  line->setXData(xd.get());
  OdDbEntityHyperlinkPE::append(line.get(), {u"https://example.org/plan", u"Plan", u"Sheet 2"});

  auto circle = odNew<OdDbCircle>();
  add(circle);
  circle->setNormal({0, 1, 0});
  circle->setCenter({5, 5, 5});
  circle->setRadius(2);
  auto text = odNew<OdDbText>();
  add(text);
  text->setTextString(u"Room 12");
  text->setTextStyle(style->objectId());
  text->setPosition({10, 10, 0});
  text->setHeight(2.5);
  text->setRotation(0.5);
  text->setHorizontalMode(OdDb::kTextCenter);
  text->setAlignmentPoint({12, 10, 0});
  auto ref = odNew<OdDbBlockReference>();
  add(ref);
  ref->setBlockTableRecord(block->objectId());
  ref->setPosition({20, 0, 0});
  ref->setScaleFactors({2, 2, 1});
  ref->setRotation(0.25);
  auto att = odNew<OdDbAttribute>();
  att->setDatabaseDefaults(db.get());
  att->setTag(u"WIDTH");
  att->setTextString(u"1000");
  att->setPosition({20, 0, 0});
  ref->appendAttribute(att);
  auto pl = odNew<OdDb2dPolyline>();
  add(pl);
  for (int i = 0; i < 3; ++i) {
    auto v = odNew<OdDb2dVertex>();
    v->setPosition({double(i), double(i * i), 0});
    v->setBulge(i == 1 ? 0.5 : 0);
    v->setStartWidth(0.1 * i);
    v->setEndWidth(0.2);
    pl->appendVertex(v);
  }
  auto lw = odNew<OdDbPolyline>();
  add(lw);
  lw->addVertexAt(0, {0, 0}, 0.25);
  lw->addVertexAt(1, {5, 0}, 0);
  lw->addVertexAt(2, {5, 5}, 0);
  lw->setClosed(true);
  lw->setElevation(2);
  auto hatch = odNew<OdDbHatch>();
  add(hatch);
  hatch->setPattern(OdDbHatch::kPreDefined, u"ANSI31");
  hatch->setPatternScale(2);
  hatch->appendLoop(OdDbHatch::kPolyline | OdDbHatch::kExternal,
                    std::vector<OdGePoint2d>{{0, 0}, {4, 0}, {4, 3}}, std::vector<double>{});
  auto mtext = odNew<OdDbMText>();
  add(mtext);
  mtext->setContents(u"First\\PSecond");
  mtext->setLocation({0, 20, 0});
  mtext->setTextHeight(1.8);
  mtext->setWidth(30);
  auto rot = odNew<OdDbRotatedDimension>();
  add(rot);
  rot->setXLine1Point({0, 0, 0});
  rot->setXLine2Point({10, 0, 0});
  rot->setDimLinePoint({5, -3, 0});
  rot->setDimensionStyle(dim->objectId());
  rot->setDimensionText(u"<> mm");

  // A group of the line and the circle.
  auto group = odNew<OdDbGroup>();
  group->setDescription(u"Pair");
  odOpen<OdDbDictionary>(d.getGroupDictionaryId())->setAt(u"PAIR", group);
  group->append(line->objectId());
  group->append(circle->objectId());

  // A second layout with a point on its paper.
  auto layoutId = d.createLayout(u"Details");
  auto layout = odOpen<OdDbLayout>(layoutId);
  auto paper = odOpen<OdDbBlockTableRecord>(layout->getBlockTableRecordId());
  auto pt = odNew<OdDbPoint>();
  pt->setDatabaseDefaults(db.get());
  pt->setPosition({7, 8, 0});
  paper->appendOdDbEntity(pt);
  return db;
}

TEST(DwgWriter, TablesEntitiesAndTheirPropertiesReadBack) {
  OdDbDatabasePtr db = richDrawing();
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), {}), &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  expectSameDatabase(*db, *back);
  OdDbDatabase& b = *back;

  auto layer =
      odOpen<OdDbLayerTableRecord>(odOpen<OdDbLayerTable>(b.getLayerTableId())->getAt(u"Walls"));
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->colorIndex(), 1);
  EXPECT_EQ(odOpen<OdDbSymbolTableRecord>(layer->linetypeObjectId())->getName(), u"GAS");
  EXPECT_EQ(layer->lineWeight(), OdDb::kLnWt050);
  EXPECT_TRUE(layer->isLocked());
  EXPECT_FALSE(layer->isPlottable());
  auto hidden =
      odOpen<OdDbLayerTableRecord>(odOpen<OdDbLayerTable>(b.getLayerTableId())->getAt(u"Hidden"));
  EXPECT_TRUE(hidden->isOff());
  EXPECT_TRUE(hidden->isFrozen());
  auto gas = odOpen<OdDbLinetypeTableRecord>(
      odOpen<OdDbLinetypeTable>(b.getLinetypeTableId())->getAt(u"GAS"));
  ASSERT_TRUE(gas);
  EXPECT_EQ(gas->comments(), u"Gas line ---- GAS ----");
  ASSERT_EQ(gas->numDashes(), 3);
  EXPECT_EQ(gas->dashLengthAt(1), -0.25);
  EXPECT_EQ(gas->textAt(1), u"GAS");
  EXPECT_EQ(gas->shapeScaleAt(1), 0.1);
  EXPECT_EQ(gas->shapeStyleAt(1), b.getTextStyleStandardId());
  auto notes = odOpen<OdDbTextStyleTableRecord>(
      odOpen<OdDbTextStyleTable>(b.getTextStyleTableId())->getAt(u"Notes"));
  OdString face;
  bool bold = false, italic = true;
  int charset = -1, pitch = 0;
  notes->font(face, bold, italic, charset, pitch);
  EXPECT_EQ(face, u"Arial");
  EXPECT_TRUE(bold);
  EXPECT_FALSE(italic);
  EXPECT_EQ(pitch, 34);
  EXPECT_EQ(notes->xScale(), 0.8);
  EXPECT_EQ(notes->obliquingAngle(), 0.2);
  auto plans = odOpen<OdDbDimStyleTableRecord>(
      odOpen<OdDbDimStyleTable>(b.getDimStyleTableId())->getAt(u"Plans"));
  EXPECT_EQ(plans->vars().getDouble(OdDimVar::DIMTXT), 3.5);
  EXPECT_EQ(plans->vars().getDouble(OdDimVar::DIMSCALE), 50.0);
  EXPECT_EQ(plans->vars().getId(OdDimVar::DIMTXSTY), notes->objectId());
  auto ucs = odOpen<OdDbUCSTableRecord>(odOpen<OdDbUCSTable>(b.getUCSTableId())->getAt(u"Tilted"));
  EXPECT_EQ(ucs->origin(), (OdGePoint3d{1, 2, 3}));
  EXPECT_EQ(ucs->xAxis(), (OdGeVector3d{0, 1, 0}));

  EXPECT_EQ(b.getLTSCALE(), 2.5);
  EXPECT_EQ(b.getUSERR1(), 4711);
  EXPECT_EQ(b.getDIMFIT(), 3);
  EXPECT_EQ(b.getMEASUREMENT(), 1);
  EXPECT_EQ(b.getSysVar(u"CLAYER")->getString(), u"Walls");
  EXPECT_EQ(b.getTDCREATE(), db->getTDCREATE());

  auto block =
      odOpen<OdDbBlockTableRecord>(odOpen<OdDbBlockTable>(b.getBlockTableId())->getAt(u"Door"));
  ASSERT_TRUE(block);
  EXPECT_EQ(block->origin(), (OdGePoint3d{1, 1, 0}));
  EXPECT_EQ(block->comments(), u"A door");
  auto attdef = firstOf<OdDbAttributeDefinition>(b, block->objectId());
  ASSERT_TRUE(attdef);
  EXPECT_EQ(attdef->prompt(), u"Width?");

  const OdDbObjectId model = b.getModelSpaceId();
  auto line = firstOf<OdDbLine>(b, model);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->layer(), u"Walls");
  EXPECT_EQ(line->colorIndex(), 3);
  EXPECT_EQ(line->linetype(), u"GAS");
  EXPECT_EQ(line->lineWeight(), OdDb::kLnWt035);
  EXPECT_EQ(line->linetypeScale(), 0.5);
  EXPECT_EQ(line->visibility(), OdDb::kInvisible);
  std::vector<std::string> items;
  for (OdResBufPtr rb = line->xData(u"ZYAPP"); rb; rb = rb->next()) {
    std::string v = std::to_string(rb->restype()) + "=";
    if (rb->holdsString()) v += odUtf8(rb->getString());
    else if (rb->holdsInt()) v += std::to_string(rb->getInt32());
    else if (rb->holdsDouble()) v += std::to_string(rb->getDouble());
    else if (rb->restype() == 1010) v += std::to_string(rb->getPoint3d().z);
    else v += std::to_string(rb->getBinaryChunk().size());
    items.push_back(v);
  }
  EXPECT_EQ(items, (std::vector<std::string>{"1001=ZYAPP", "1000=caf\xC3\xA9", "1002={", "1070=-12",
                                             "1071=123456789", "1040=2.750000", "1010=3.000000",
                                             "1005=1F", "1004=3", "1002=}"}));
  const OdDbHyperlinkCollection links = OdDbEntityHyperlinkPE::getHyperlinkCollection(line.get());
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].description, u"Plan");
  EXPECT_EQ(links[0].subLocation, u"Sheet 2");
  auto circle = firstOf<OdDbCircle>(b, model);
  EXPECT_EQ(circle->normal(), (OdGeVector3d{0, 1, 0}));
  EXPECT_NEAR(circle->center().y, 5, 1e-12);
  auto text = firstOf<OdDbText>(b, model);
  EXPECT_EQ(odOpen<OdDbSymbolTableRecord>(text->textStyle())->getName(), u"Notes");
  EXPECT_EQ(text->horizontalMode(), OdDb::kTextCenter);
  EXPECT_EQ(text->alignmentPoint(), (OdGePoint3d{12, 10, 0}));
  auto ref = firstOf<OdDbBlockReference>(b, model);
  ASSERT_EQ(ref->attributes().size(), 1u);
  EXPECT_EQ(ref->attributes()[0]->textString(), u"1000");
  auto pl = firstOf<OdDb2dPolyline>(b, model);
  std::vector<std::array<double, 3>> verts;
  for (auto it = pl->vertexIterator(); !it.done(); it.step()) {
    auto v = odCast<OdDb2dVertex>(it.entity());
    verts.push_back({v->bulge(), v->startWidth(), v->endWidth()});
  }
  EXPECT_EQ(verts,
            (std::vector<std::array<double, 3>>{{0, 0, 0.2}, {0.5, 0.1, 0.2}, {0, 0.2, 0.2}}));
  auto hatch = firstOf<OdDbHatch>(b, model);
  EXPECT_EQ(hatch->patternName(), u"ANSI31");
  EXPECT_EQ(hatch->numLoops(), 1);
  EXPECT_EQ(hatch->patternScale(), 2);
  auto dimension = firstOf<OdDbRotatedDimension>(b, model);
  ASSERT_TRUE(dimension);
  EXPECT_EQ(dimension->dimLinePoint(), (OdGePoint3d{5, -3, 0}));
  EXPECT_EQ(odOpen<OdDbSymbolTableRecord>(dimension->dimensionStyle())->getName(), u"Plans");

  auto group = odOpen<OdDbGroup>(odOpen<OdDbDictionary>(b.getGroupDictionaryId())->getAt(u"PAIR"));
  ASSERT_TRUE(group);
  EXPECT_EQ(group->description(), u"Pair");
  EXPECT_EQ(group->numEntities(), 2u);
  auto details = odOpen<OdDbLayout>(b.findLayoutNamed(u"Details"));
  ASSERT_TRUE(details);
  EXPECT_EQ(entityCounts(details->getBlockTableRecordId()).count("OdDbPoint"), 1u);
}

// The DXF writer shows everything the database holds.
std::vector<uint8_t> asDxf(OdDbDatabase* db) {
  OdDxfWriteOptions dxf;
  dxf.now = 2460000.5;
  OdMemoryStreamPtr out = OdMemoryStream::createNew();
  odWriteDxf(db, out.get(), dxf);
  out->rewind();
  return odReadWholeStream(out.get());
}

TEST(DwgWriter, WritingLeavesTheDrawingAsItWas) {
  OdDbDatabasePtr db = richDrawing();
  const std::vector<uint8_t> before = asDxf(db.get());
  odDwgFileImage(db.get(), {});
  EXPECT_EQ(asDxf(db.get()), before);
}

// A drawing read from a file whose handles do not all fit DWG (a handle given twice) keeps
// every file handle that fits, a block's entities theirs whatever their order (which the
// reading keeps): only a clashing record takes a new handle past the file's.
TEST(DwgWriter, FileHandlesThatFitAreKeptAndOnlyTheClashingTakeNewOnes) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 0);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  std::vector<uint64_t> lines;  // database handles, in model space's order (x = 0, 1, ...)
  for (int i = 0; i < 5; ++i) {
    auto line = odNew<OdDbLine>();
    line->setDatabaseDefaults(db.get());
    line->setStartPoint({double(i), 0, 0});
    line->setEndPoint({double(i), 1, 0});
    lines.push_back(ms->appendOdDbEntity(line).getHandle());
  }
  // The file's handles: the other objects' their own, the lines' past them; the fourth line
  // comes after a higher one, the fifth shares the first's.
  const uint64_t files[] = {0x500, 0x510, 0x530, 0x520, 0x500};
  std::vector<std::pair<uint64_t, uint64_t>> pairs;
  for (uint64_t h = 1; h < db->handseed(); ++h) {
    const auto at = std::find(lines.begin(), lines.end(), h);
    pairs.emplace_back(h, at == lines.end() ? h : files[at - lines.begin()]);
  }
  db->setFileHandles(pairs);
  for (int version : {OdDb::vAC23, OdDb::vAC25}) {
    SCOPED_TRACE(version);
    OdDwgWriteOptions o;
    o.version = version;
    std::vector<std::string> warnings;
    OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), o), &warnings);
    for (const std::string& w : warnings) ADD_FAILURE() << w;
    std::vector<uint64_t> written;
    std::vector<double> order;
    for (const OdDbEntityPtr& e : entitiesOf(back->getModelSpaceId()))
      if (auto line = odCast<OdDbLine>(e)) {
        order.push_back(line->startPoint().x);
        written.push_back(back->fileHandleOf(e->objectId().getHandle()));
      }
    EXPECT_EQ(order, (std::vector<double>{0, 1, 2, 3, 4}));
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(std::vector<uint64_t>(written.begin(), written.begin() + 4),
              (std::vector<uint64_t>{0x500, 0x510, 0x530, 0x520}));
    EXPECT_GT(written[4], 0x530u);
    // The other objects keep theirs (but the plot style placeholder, which the reader does not
    // tell by its handle).
    std::set<uint64_t> kept;
    for (uint64_t h = 1; h < back->handseed(); ++h)
      if (OdDbObjectPtr obj = back->getObject(h); obj && !odCast<OdDbLine>(obj)) kept.insert(back->fileHandleOf(h));
    for (uint64_t h = 1; h < db->handseed(); ++h)
      if (std::find(lines.begin(), lines.end(), h) == lines.end() && !odCast<OdDbPlaceHolder>(db->getObject(h))) {
        EXPECT_TRUE(kept.count(h)) << odDbKindName(db->getObject(h).get()) << " " << h;
      }
  }
}

// The root dictionary and the standard dictionaries under it are read with the handles the file
// gave them, so that a save writes them under those again.
TEST(DwgReader, TheRootDictionariesAndGroupsKeepTheFileHandles) {
  OdDbDatabasePtr db = richDrawing();
  OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), {}), nullptr);
  auto nod = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  auto backNod = odOpen<OdDbDictionary>(back->getNamedObjectsDictionaryId());
  EXPECT_EQ(back->fileHandleOf(backNod->objectId().getHandle()), nod->objectId().getHandle());
  for (const char16_t* key : {u"ACAD_GROUP", u"ACAD_LAYOUT", u"ACAD_MLINESTYLE", u"ACAD_PLOTSTYLENAME"}) {
    SCOPED_TRACE(odUtf8(key));
    ASSERT_FALSE(backNod->getAt(key).isNull());
    EXPECT_EQ(back->fileHandleOf(backNod->getAt(key).getHandle()), nod->getAt(key).getHandle());
  }
  // So do the groups under them.
  auto groups = odOpen<OdDbDictionary>(db->getGroupDictionaryId());
  auto backGroups = odOpen<OdDbDictionary>(back->getGroupDictionaryId());
  ASSERT_FALSE(backGroups->getAt(u"PAIR").isNull());
  EXPECT_EQ(back->fileHandleOf(backGroups->getAt(u"PAIR").getHandle()), groups->getAt(u"PAIR").getHandle());
}

// A chain of blocks deeper than walks draw, as a DWG: the reader keeps the blocks a walk can
// reach, and leaves out the rest with the references to them, in one warning.
TEST(DwgReader, BlocksNestedDeeperThanWalksDrawAreLeftOutAsRead) {
  const int kMax = OdDbBlockNesting::kMaxDepth, n = kMax + 8;
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  OdDbDatabase& d = *db;
  std::vector<OdDbBlockTableRecordPtr> chain;
  for (int i = 0; i < n; ++i)
    chain.push_back(addRecord<OdDbBlockTableRecord, OdDbBlockTable>(d, d.getBlockTableId(),
                                                                    odWide("B" + std::to_string(i))));
  auto refer = [&](OdDbBlockTableRecord& from, const OdDbBlockTableRecord& to) {
    auto ref = odNew<OdDbBlockReference>();
    ref->setDatabaseDefaults(db.get());
    from.appendOdDbEntity(ref);
    ref->setBlockTableRecord(to.objectId());
  };
  for (int i = 0; i + 1 < n; ++i) refer(*chain[size_t(i)], *chain[size_t(i) + 1]);
  auto line = odNew<OdDbLine>();
  line->setDatabaseDefaults(db.get());
  chain.back()->appendOdDbEntity(line);
  refer(*odOpen<OdDbBlockTableRecord>(d.getModelSpaceId()), *chain[0]);

  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), {}), &warnings);
  auto table = odOpen<OdDbBlockTable>(back->getBlockTableId());
  std::string kept;
  for (int i = 0; i < n; ++i) kept += table->has(odWide("B" + std::to_string(i))) ? '1' : '0';
  EXPECT_EQ(kept, std::string(size_t(kMax), '1') + "00000000");
  // B31, the last kept, lost its reference to B32; B30 still refers to B31.
  EXPECT_TRUE(entitiesOf(table->getAt(odWide("B" + std::to_string(kMax - 1)))).empty());
  EXPECT_EQ(entitiesOf(table->getAt(odWide("B" + std::to_string(kMax - 2)))).size(), 1u);
  EXPECT_EQ(std::count(warnings.begin(), warnings.end(), OdDbBlockNesting::warning(8)), 1);
  EXPECT_EQ(std::count(back->readWarnings().begin(), back->readWarnings().end(),
                       odWide("DWG: " + OdDbBlockNesting::warning(8))),
            1);
}

// What the 2000 form cannot hold is written as far as it can be and the host is told: kinds
// without a record, texts longer than a length field counts.
TEST(DwgWriter, WhatTheFormatCannotHoldIsReportedToTheHost) {
  WarningHost host;
  OdDbDatabasePtr db = host.createDatabase(true, 1);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto proxy = odNew<OdDbProxyEntity>();
  proxy->setDatabaseDefaults(db.get());
  proxy->setOriginalClassName(u"MULTILEADER");
  ms->appendOdDbEntity(proxy);
  auto shape = odNew<OdDbShape>();
  shape->setDatabaseDefaults(db.get());
  shape->setName(u"BOX");
  ms->appendOdDbEntity(shape);
  // Texts the form has no record for are written as texts that look the same.
  auto arcText = odNew<OdDbArcAlignedText>();
  arcText->setDatabaseDefaults(db.get());
  arcText->setTextString(u"A B");
  arcText->setCenter({10, 0, 0});
  arcText->setRadius(5);
  arcText->setStartAngle(0);
  arcText->setEndAngle(M_PI);
  arcText->setAlignment(OdDbArcAlignedText::kLeft);
  arcText->setTextPosition(1);
  ms->appendOdDbEntity(arcText);
  auto remote = odNew<OdDbRText>();
  remote->setDatabaseDefaults(db.get());
  remote->setContents(u"$(getvar, \"dwgname\")");
  remote->setPoint({1, 2, 0});
  remote->setHeight(2.5);
  ms->appendOdDbEntity(remote);
  auto longText = odNew<OdDbMText>();
  longText->setDatabaseDefaults(db.get());
  longText->setContents(OdString(70000, u'x'));
  ms->appendOdDbEntity(longText);
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), {}), &warnings);
  EXPECT_TRUE(warnings.empty());
  ASSERT_EQ(host.warnings.size(), 3u);
  EXPECT_NE(host.warnings[0].find("left out: 1 MULTILEADER (proxy), 1 SHAPE"), std::string::npos)
      << host.warnings[0];
  EXPECT_NE(host.warnings[1].find("1 ARCALIGNEDTEXT, 1 RTEXT"), std::string::npos)
      << host.warnings[1];
  EXPECT_NE(host.warnings[2].find("1 text or extended data longer than the format holds was cut"), std::string::npos) << host.warnings[2];
  const std::vector<OdDbEntityPtr> e = entitiesOf(back->getModelSpaceId());
  // In the drawing's order: the stand-ins where their entities stood.
  ASSERT_EQ(e.size(), 4u);
  ASSERT_TRUE(odCast<OdDbMText>(e[3]));
  EXPECT_EQ(odCast<OdDbMText>(e[3])->contents(), OdString(65535, u'x'));
  // The arc text's letters stand on the arc's top half, read left to right, upright there.
  auto a = odCast<OdDbText>(e[0]), b = odCast<OdDbText>(e[1]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->textString(), u"A");
  EXPECT_EQ(b->textString(), u"B");
  EXPECT_NEAR(std::hypot(a->position().x - 10, a->position().y), 5, 1e-9);
  EXPECT_LT(a->position().x, b->position().x);
  EXPECT_GT(a->position().y, 0);
  auto r = odCast<OdDbText>(e[2]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->textString(), u"$(getvar, \"dwgname\")");
  EXPECT_EQ(r->position(), OdGePoint3d(1, 2, 0));
  EXPECT_EQ(r->height(), 2.5);
}

// A proxy keeps its look: the 2000 form has no record for it that other readers take, so it
// is written as the lines, fills and texts its graphics show (here a multileader's, from a
// real drawing: its leader lines, filled arrowhead and text), in the proxy's layer and
// colour unless the graphics set one. A proxy without graphics has nothing to show and is
// left out; the messages say which was which.
TEST(DwgWriter, ProxiesAreWrittenAsWhatTheirGraphicsShow) {
  OdDbDatabasePtr source = readDwgFixture("Leader_2000.dwg");
  std::vector<uint8_t> graphics;
  for (const OdDbEntityPtr& e : entitiesOf(source->getModelSpaceId()))
    if (auto p = odCast<OdDbProxyEntity>(e)) graphics = p->graphicsData();
  ASSERT_FALSE(graphics.empty());
  WarningHost host;
  OdDbDatabasePtr db = host.createDatabase(true, 1);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto layer = odNew<OdDbLayerTableRecord>();
  layer->setName(u"Notes");
  const OdDbObjectId notes = odOpen<OdDbLayerTable>(db->getLayerTableId())->add(layer.get());
  auto proxy = [&](std::vector<uint8_t> g) {
    auto p = odNew<OdDbProxyEntity>();
    p->setDatabaseDefaults(db.get());
    p->setOriginalClassName(u"MULTILEADER");
    p->setGraphicsData(std::move(g));
    p->setLayer(notes);
    ms->appendOdDbEntity(p);
  };
  proxy(graphics);
  proxy({});
  std::vector<uint8_t> cut(graphics.begin(), graphics.begin() + 220);  // damaged midway
  proxy(cut);
  const std::vector<uint8_t> image = odDwgFileImage(db.get(), {});
  ASSERT_EQ(host.warnings.size(), 2u);
  EXPECT_NE(host.warnings[0].find("left out: 1 MULTILEADER (proxy)"), std::string::npos)
      << host.warnings[0];
  EXPECT_NE(host.warnings[1].find("their graphics show: 2 MULTILEADER (proxy)"),
            std::string::npos)
      << host.warnings[1];
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(image, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  std::map<std::string, int> kinds;
  OdSmartPtr<OdDbText> text;
  for (const OdDbEntityPtr& e : entitiesOf(back->getModelSpaceId())) {
    ++kinds[e->isA()->name()];
    EXPECT_EQ(e->layer(), u"Notes");
    if (auto t = odCast<OdDbText>(e)) text = t;
  }
  // The whole multileader: text, arrowhead and two leader lines; what the damaged copy holds
  // before its cut: the text alone.
  EXPECT_EQ(kinds, (std::map<std::string, int>{{"OdDbLine", 2}, {"OdDbSolid", 1}, {"OdDbText", 2}}));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->textString(), u"LEADER");
  EXPECT_NEAR(text->height(), 0.18, 1e-12);
  EXPECT_NEAR(text->position().x, 16.76, 0.01);
  const std::string tool = dwgreadPath();
  if (tool.empty()) GTEST_SKIP() << "dwgread is not installed beside the checkout";
  DwgreadReport report = dwgreadImage(tool, image, "dwg_writer_proxy");
  ASSERT_TRUE(report.ran);
  for (const std::string& err : report.errors) ADD_FAILURE() << err;
  EXPECT_EQ(report.entities["TEXT"], 2);
  EXPECT_EQ(report.entities["SOLID"], 1);
  // The first and the last entity of model space are proxies: the block record links the
  // pieces written for them, not an empty handle.
  char model[32];
  std::snprintf(model, sizeof model, "%llX",
                static_cast<unsigned long long>(db->getModelSpaceId().getHandle()));
  ASSERT_TRUE(report.blockLinks.count(model)) << model;
  EXPECT_NE(report.blockLinks[model].first, "0");
  EXPECT_NE(report.blockLinks[model].second, "0");
}

// An OLE frame's corners live in its item header, and binary modeler data runs to its end
// record: both read back as written (in the 2010 form: binary data has none before 2007), and
// the native reader reads the file without errors.
TEST(DwgWriter, OleFramesAndBinarySolidsReadBackWhole) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto ole = odNew<OdDbOle2Frame>();
  ole->setDatabaseDefaults(db.get());
  std::vector<uint8_t> item(0x80, 0);
  item[0] = 0x80, item[1] = 0x55;
  for (int b : {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}) item.push_back(uint8_t(b));
  item.resize(item.size() + 504, 0);
  ole->setData(item);  // the header's corners are zero: the frame is what counts
  ole->setType(2);
  ole->setPosition({30, -19, 0}, {35, -22, 0});
  ms->appendOdDbEntity(ole);
  auto solid = odNew<OdDb3dSolid>();
  solid->setDatabaseDefaults(db.get());
  std::string sab = "ACIS BinaryFile";
  sab += std::string("\x15\x00\x00\x00\x07\x0d" "body\x0c\x01", 13);
  sab += std::string("\x0e\x03" "End\x0e\x02of\x0e\x04" "ACIS\x0d\x04" "data", 21);
  solid->setModelerVersion(2);
  solid->setBinaryData(std::vector<uint8_t>(sab.begin(), sab.end()));
  ms->appendOdDbEntity(solid);
  auto region = odNew<OdDbRegion>();
  region->setDatabaseDefaults(db.get());
  region->setModelerVersion(1);
  region->setAcisData({u"400 0 1 0", u"body $-1 $1 $-1 $-1 #", u"End-of-ACIS-data"});
  ms->appendOdDbEntity(region);
  OdDwgWriteOptions opt;
  opt.version = OdDb::vAC29;
  const std::vector<uint8_t> image = odDwgFileImage(db.get(), opt);
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(image, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  const std::vector<OdDbEntityPtr> e = entitiesOf(back->getModelSpaceId());
  ASSERT_EQ(e.size(), 3u);
  auto o = odCast<OdDbOle2Frame>(e[0]);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->position().upLeft, OdGePoint3d(30, -19, 0));
  EXPECT_EQ(o->position().lowRight, OdGePoint3d(35, -22, 0));
  EXPECT_EQ(o->position().lowLeft, OdGePoint3d(30, -22, 0));
  auto s3 = odCast<OdDb3dSolid>(e[1]);
  ASSERT_TRUE(s3);
  EXPECT_EQ(s3->modelerVersion(), 2);
  EXPECT_EQ(s3->binaryData(), std::vector<uint8_t>(sab.begin(), sab.end()));
  auto r = odCast<OdDbRegion>(e[2]);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->acisData(), region->acisData());
  const std::string tool = dwgreadPath();
  if (tool.empty()) return;
  const DwgreadReport report = dwgreadImage(tool, image, "dwg_writer_ole");
  for (const std::string& err : report.errors) ADD_FAILURE() << err;
}

// Rewrites the type number of the `nth` record of type `from` in a written file (a short
// stored as "one byte follows" and the byte), and the record's checksum with it.
void retype(std::vector<uint8_t>& f, int from, int to, int nth = 0) {
  DwgFile file(f.data(), f.size());
  for (const DwgObjectLocation& loc : file.objectMap()) {
    const size_t offset = size_t(loc.offset);
    DwgBitReader obj(f.data() + offset, f.size() - offset);
    const uint32_t size = obj.modularShort();
    const size_t body = offset + obj.bytePos();
    if (f[body] >> 6 != 1 || ((f[body] & 0x3F) << 2 | f[body + 1] >> 6) != from || nth--) continue;
    f[body] = uint8_t((f[body] & 0xC0) | to >> 2);
    f[body + 1] = uint8_t((f[body + 1] & 0x3F) | (to & 3) << 6);
    const uint16_t crc = odDwgCrc16(0xC0C1, f.data() + offset, body + size - offset);
    f[body + size] = uint8_t(crc), f[body + size + 1] = uint8_t(crc >> 8);
    return;
  }
  ADD_FAILURE() << "no record of type " << from;
}

// What the reader leaves out is told: a kind it does not build (a shape, which names its
// glyph by a number only its shape file knows) by name and count, a value the drawing
// refuses (a 3-D vertex in a 2-D polyline) by what was lost.
TEST(DwgReader, WhatIsLeftOutIsNamedInTheWarnings) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 0);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto pt = odNew<OdDbPoint>();
  pt->setDatabaseDefaults(db.get());
  ms->appendOdDbEntity(pt);
  auto pl = odNew<OdDb2dPolyline>();
  pl->setDatabaseDefaults(db.get());
  ms->appendOdDbEntity(pl);
  for (double x : {0.0, 1.0, 2.0}) {
    auto v = odNew<OdDb2dVertex>();
    v->setPosition({x, 0, 0});
    pl->appendVertex(v);
  }
  std::vector<uint8_t> f = odDwgFileImage(db.get(), {});
  retype(f, 27, 33);
  retype(f, 10, 11, 1);
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(f, &warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("1 polyline vertices of the wrong kind left out"), std::string::npos)
      << warnings[0];
  // The repair reaches the database's list; the kind not read, its list of what was left out.
  ASSERT_EQ(back->readWarnings().size(), 1u);
  EXPECT_EQ(back->kindsNotRead(), (OdDbDatabase::KindCounts{{"SHAPE", 1}}));
  const std::vector<OdDbEntityPtr> e = entitiesOf(back->getModelSpaceId());
  ASSERT_EQ(e.size(), 1u);
  int n = 0;
  for (auto it = odCast<OdDb2dPolyline>(e[0])->vertexIterator(); !it.done(); it.step()) ++n;
  EXPECT_EQ(n, 2);
}

// The 2000 form has no gradients: a gradient fill is written as a solid fill in its first
// colour (the nearest index, as for every true colour), which the native reader reads cleanly.
TEST(DwgWriter, GradientsAreSolidFillsInTheirFirstColour) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  auto hatch = odNew<OdDbHatch>();
  hatch->setDatabaseDefaults(db.get());
  hatch->appendLoop(OdDbHatch::kPolyline | OdDbHatch::kExternal,
                    std::vector<OdGePoint2d>{{0, 0}, {4, 0}, {4, 3}}, std::vector<double>{});
  hatch->setGradient(OdDbHatch::kPreDefinedGradient, u"LINEAR");
  OdCmColor red, blue;
  red.setRGB(250, 2, 1);
  blue.setRGB(0, 0, 255);
  hatch->setGradientColors({red, blue}, {0, 1});
  ms->appendOdDbEntity(hatch);
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), {}), &warnings);
  EXPECT_TRUE(warnings.empty());
  const std::vector<OdDbEntityPtr> e = entitiesOf(back->getModelSpaceId());
  ASSERT_EQ(e.size(), 1u);
  auto h = odCast<OdDbHatch>(e[0]);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->isSolidFill());
  EXPECT_FALSE(h->isGradient());
  EXPECT_EQ(h->colorIndex(), 1);  // red
  EXPECT_EQ(h->numLoops(), 1);
}

// ---- Fixed structures, byte by byte ----

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

bool bytesAt(const std::vector<uint8_t>& b, size_t at, const uint8_t (&want)[16]) {
  return at + 16 <= b.size() && std::equal(want, want + 16, b.begin() + ptrdiff_t(at));
}

TEST(DwgWriter, FixedStructuresFollowTheFormat) {
  OdDbDatabasePtr db = richDrawing();
  // Enough objects for the map to need more than one section.
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  for (int i = 0; i < 1500; ++i) {
    auto l = odNew<OdDbLine>();
    l->setDatabaseDefaults(db.get());
    l->setEndPoint({double(i), 1, 0});
    ms->appendOdDbEntity(l);
  }
  const std::vector<uint8_t> f = odDwgFileImage(db.get(), {});
  // File header: version, five zeros, maintenance release, code page, five locators.
  ASSERT_GT(f.size(), 0x58u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 6), "AC1015");
  EXPECT_TRUE(std::all_of(f.begin() + 6, f.begin() + 11, [](uint8_t c) { return c == 0; }));
  OdString page;
  EXPECT_EQ(f[0x13] | f[0x14] << 8, odDxfFileCodePage(db.get(), page));
  ASSERT_EQ(le32(f, 0x15), 5u);
  const size_t end = 0x19 + 5 * 9;
  EXPECT_EQ(f[end] | f[end + 1] << 8, odDwgCrc16(0, f.data(), end) ^ 0x3CC4);
  EXPECT_TRUE(bytesAt(f, end + 2, kDwgHeaderEnd));
  struct Locator {
    uint32_t offset, size;
  } loc[5];
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f[0x19 + size_t(i) * 9], i);
    loc[i] = {le32(f, 0x19 + size_t(i) * 9 + 1), le32(f, 0x19 + size_t(i) * 9 + 5)};
    EXPECT_LE(size_t(loc[i].offset) + loc[i].size, f.size()) << i;
  }
  // Header variables and classes: sentinel, size, data, checksum of size and data, sentinel.
  for (auto [i, start, stop] :
       {std::tuple{0, &kDwgVarsStart, &kDwgVarsEnd}, {1, &kDwgClassesStart, &kDwgClassesEnd}}) {
    const size_t at = loc[i].offset, n = le32(f, at + 16);
    EXPECT_TRUE(bytesAt(f, at, *start)) << i;
    EXPECT_EQ(loc[i].size, 16 + 4 + n + 2 + 16) << i;
    EXPECT_EQ(f[at + 20 + n] | f[at + 21 + n] << 8, odDwgCrc16(0xC0C1, f.data() + at + 16, n + 4));
    EXPECT_TRUE(bytesAt(f, at + 22 + n, *stop)) << i;
  }
  // The map: sections of at most 2032 bytes with big-endian sizes and checksums, the last
  // one empty; handles rising, each offset at an object whose own checksum holds.
  size_t at = loc[2].offset, sections = 0, objects = 0;
  uint64_t lastHandle = 0;
  for (;;) {
    const size_t n = size_t(f[at]) << 8 | f[at + 1];
    ASSERT_LE(n, 2032u);
    EXPECT_EQ(size_t(f[at + n]) << 8 | f[at + n + 1], odDwgCrc16(0xC0C1, f.data() + at, n));
    ++sections;
    if (n == 2) break;
    DwgBitReader r(f.data() + at + 2, n - 2);
    uint64_t handle = 0;
    int64_t offset = 0;
    while (r.bitsLeft() >= 8) {
      handle += r.modularCharUnsigned();
      offset += r.modularChar();
      ASSERT_FALSE(r.failed());
      EXPECT_GT(handle, lastHandle);
      lastHandle = handle;
      DwgBitReader obj(f.data() + offset, f.size() - size_t(offset));
      const uint32_t size = obj.modularShort();
      const size_t body = size_t(offset) + obj.bytePos();
      EXPECT_EQ(f[body + size] | f[body + size + 1] << 8,
                odDwgCrc16(0xC0C1, f.data() + offset, body + size - size_t(offset)));
      ++objects;
    }
    at += n + 2;
  }
  EXPECT_EQ(at + 4 - loc[2].offset, loc[2].size);
  EXPECT_GE(sections, 3u);
  EXPECT_GT(objects, 1500u);
  // No section 3; the template section: an empty description's 16-bit length, then the
  // measurement in 16 bits (metric here).
  EXPECT_EQ(loc[3].offset, 0u);
  EXPECT_EQ(loc[4].size, 4u);
  EXPECT_EQ(le32(f, loc[4].offset), 0x10000u);
  // Our reader finds all of it without a warning.
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(f, &warnings);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(entitiesOf(back->getModelSpaceId()).size(), entitiesOf(db->getModelSpaceId()).size());
}

TEST(DwgWriter, ThePreviewIsSavedWithTheDrawing) {
  OdDbDatabasePtr db = richDrawing();
  std::vector<uint8_t> dib(40 + 16 * 4, 0x5A);
  dib[0] = 40;  // a bitmap information header's own size
  OdDwgWriteOptions opt;
  opt.thumbnail = [&](OdDbDatabase* d) {
    EXPECT_EQ(d, db.get());
    return dib;
  };
  OdDwgPreview preview;
  // Only when asked for, and only when the hook gives a picture.
  EXPECT_FALSE(odDwgReadPreview(odDwgFileImage(db.get(), opt).data(),
                                odDwgFileImage(db.get(), opt).size(), preview));
  opt.saveThumbnail = true;
  for (const int version : kWritten) {
    SCOPED_TRACE(version);
    opt.version = version;
    const std::vector<uint8_t> image = odDwgFileImage(db.get(), opt);
    ASSERT_TRUE(odDwgReadPreview(image.data(), image.size(), preview));
    EXPECT_EQ(preview.bitmap, dib);
    EXPECT_TRUE(preview.metafile.empty());
    std::vector<std::string> warnings;
    readImage(image, &warnings);
    EXPECT_TRUE(warnings.empty());
    const std::string tool = dwgreadPath();
    if (tool.empty()) continue;
    const DwgreadReport report = dwgreadImage(tool, image, "dwg_writer_preview");
    for (const std::string& e : report.errors) ADD_FAILURE() << e;
  }
  opt.thumbnail = [](OdDbDatabase*) { return std::vector<uint8_t>(); };
  const std::vector<uint8_t> none = odDwgFileImage(db.get(), opt);
  EXPECT_FALSE(odDwgReadPreview(none.data(), none.size(), preview));
}

TEST(DwgWriter, OtherVersionsAndSaveTypesAreRefused) {
  OdDbDatabasePtr db = richDrawing();
  for (int v : kWritten) EXPECT_TRUE(odDwgCanWrite(OdDb::kDwg, v));
  // 2007 has a container of its own, which the writer does not write.
  for (int v : std::initializer_list<int>{OdDb::vAC16, OdDb::vAC19, OdDb::vAC21, OdDb::vAC24,
                                          OdDb::vAC26, OdDb::vAC27, 0, 99}) {
    SCOPED_TRACE(v);
    EXPECT_FALSE(odDwgCanWrite(OdDb::kDwg, v));
    OdDwgWriteOptions opt;
    opt.version = v;
    OdMemoryStreamPtr out = OdMemoryStream::createNew();
    EXPECT_EQ(odErrorOf([&] { odWriteDwg(db.get(), out.get(), opt); }), eInvalidDwgVersion);
    EXPECT_EQ(out->length(), 0u);
  }
  EXPECT_FALSE(odDwgCanWrite(OdDb::kDxf, OdDb::vAC23));
}

// ---- Saving to files ----

struct TempDir {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("dwg_writer_" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
  size_t entries() const {
    return size_t(std::distance(std::filesystem::directory_iterator(path), {}));
  }
};

std::vector<uint8_t> fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void putFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(DwgWriter, SavedFilesReplaceTheOldOneOnlyWhenWholeOtherwiseItStays) {
  TempDir dir;
  const std::filesystem::path target = dir.path / "plan.dwg";
  const std::vector<uint8_t> previous = {'o', 'l', 'd'};
  OdDbDatabasePtr db = richDrawing();
  OdDwgWriteOptions opt;
  opt.now = 2460000.5;
  putFile(target, previous);
  odSaveDwgFile(db.get(), odWide(target.string()), opt);
  EXPECT_EQ(fileBytes(target), odDwgFileImage(db.get(), opt));
  EXPECT_EQ(dir.entries(), 1u);

  OdDbDatabasePtr bad = richDrawing();
  auto vp = odNew<OdDbViewport>();
  vp->setWidth(NAN);
  odOpen<OdDbBlockTableRecord>(bad->getModelSpaceId())->appendOdDbEntity(vp);
  struct Case {
    const char* what;
    std::function<void()> save;
    int code;
  } cases[] = {
      {"a value that is not a number",
       [&] { odSaveDwgFile(bad.get(), odWide(target.string()), opt); }, eInvalidInput},
      {"unsupported version",
       [&] {
         OdDwgWriteOptions v;
         v.version = OdDb::vAC27;
         odSaveDwgFile(db.get(), odWide(target.string()), v);
       },
       eInvalidDwgVersion},
      {"a folder as target", [&] { odSaveDwgFile(db.get(), odWide(dir.path.string()), opt); },
       eCantOpenFile},
      {"a full disk",
       [&] {
         const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
         if (fd < 0) odThrow(eFileWriteError);  // no /dev/full here: the same outcome
         OdStreamBufPtr s = odNew<OdPosixWriteStream>(fd, "/dev/full", true);
         odWriteDwg(db.get(), s.get(), opt);
       },
       eFileWriteError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    putFile(target, previous);
    EXPECT_EQ(odErrorOf(c.save), c.code);
    EXPECT_EQ(fileBytes(target), previous);
    EXPECT_EQ(dir.entries(), 1u);
  }
}

// Every file we write reads in the independent reader, with the per-kind counts ours has.
TEST(DwgWriter, IndependentReaderReadsEveryFileWithTheSameCounts) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dwg_writer_oracle_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  std::map<std::string, std::map<std::string, int>> ours;
  const auto drawings = withEveryFixture({{"rich", richDrawing()}});
  for (const auto& [name, db] : drawings) {
    const std::vector<uint8_t> image = odDwgFileImage(db.get(), {});
    const std::string path = (dir / (name + ".dwg")).string();
    writeImage(path, image);
    paths.push_back(path);
    std::map<std::string, int> counts = oracleCountsOf(readImage(image, nullptr).get());
    // Tables and dimension kinds the kit keeps as block references are written as such.
    for (const char* kind : {"ACAD_TABLE", "ARC_DIMENSION"})
      if (counts.count(kind)) counts["INSERT"] += counts[kind], counts.erase(kind);
    ours[path] = counts;
  }
  std::map<std::string, std::map<std::string, int>> theirs;
  std::map<std::string, std::vector<int>> errors;
  std::string out;
  const int status = runDwgOracle(paths, theirs, out, &errors);
  std::filesystem::remove_all(dir);
  if (status == 77) GTEST_SKIP() << "node or the oracle package is not installed";
  ASSERT_EQ(status, 0) << out;
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    EXPECT_EQ(theirs[p].count("ERROR"), 0u);
    EXPECT_TRUE(errors[p].empty()) << "error code " << errors[p].front();
    for (const auto& [kind, n] : theirs[p]) EXPECT_EQ(ours[p][kind], n) << kind;
    // Nothing of ours is missing there either, but for the kinds the oracle does not convert.
    static const std::set<std::string> kNotConverted = {"REGION", "BODY", "3DSOLID", "MINSERT",
                                                        "TRACE"};
    for (const auto& [kind, n] : ours[p])
      if (!kind.empty() && n && !kNotConverted.count(kind)) {
        EXPECT_EQ(theirs[p][kind], n) << kind;
      }
  }
}

// Every file we write reads in LibreDWG's own reader without an error line, and the header
// variables the drawing keeps read there as they read from the source.
TEST(DwgWriter, NativeReaderReadsEveryWrittenFileWithoutErrorsAndTheSameHeader) {
  const std::string tool = dwgreadPath();
  if (tool.empty()) GTEST_SKIP() << "dwgread is not installed beside the checkout";
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dwg_writer_native_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The variables a drawing keeps through the kit (extents and dates are the writer's own).
  static const char* const kKept[] = {
      "MEASUREMENT", "INSUNITS",   "LUNITS",    "LUPREC",    "AUNITS",   "AUPREC",   "ANGBASE",
      "ANGDIR",      "LTSCALE",    "CELTSCALE", "PSLTSCALE", "TEXTSIZE", "PDMODE",   "PDSIZE",
      "ORTHOMODE",   "FILLMODE",   "MIRRTEXT",  "TILEMODE",  "ATTMODE",  "PLINEWID", "PLINEGEN",
      "SPLINESEGS",  "SPLINETYPE", "LIMMIN",    "LIMMAX",    "INSBASE",  "DIMSCALE", "DIMASZ",
      "DIMTXT",      "DIMEXO",     "DIMEXE",    "DIMGAP",    "DIMDEC",   "DIMTAD",   "LWDISPLAY"};
  OdDbDatabasePtr metric = richDrawing();
  metric->setMEASUREMENT(1);
  // Every kind ezdxf writes too (images, multilines, OLE frames, solids, dimensions ...).
  const auto drawings = withEveryFixture({{"metric", metric}});
  std::map<std::string, int> firstForm;
  for (const auto& [name, db] : drawings) {
    // Entities kept as the file's records go as records where the version holds them (their
    // own, a 2007 file's multileader in 2010 too), as their graphics in the others.
    auto keptIn = [&db = db](int version) {
      for (uint64_t h = 1; h < db->handseed(); ++h)
        if (auto raw = odCast<OdDbDwgRawEntity>(db->getObject(h)); raw && odDwgRawWritable(*raw, version)) return true;
      return false;
    };
    firstForm.clear();
    for (const int version : kWritten) {
      SCOPED_TRACE(name + " as " + OdDb::tagFromVersion(version));
      const std::vector<uint8_t> image = odDwgFileImage(db.get(), inForm(version));
      const std::string path =
          (dir / (name + "." + OdDb::tagFromVersion(version) + ".dwg")).string();
      writeImage(path, image);
      const DwgreadReport ours = runDwgread(tool, path);
      ASSERT_TRUE(ours.ran);
      for (const std::string& e : ours.errors) ADD_FAILURE() << e;
      // Every form gives it the same entities.
      if (!keptIn(version)) {
        if (firstForm.empty()) firstForm = ours.entities;
        EXPECT_EQ(ours.entities, firstForm);
      }
      // It reads the measurement from the template section of the 2000 form only.
      const bool measured = version == OdDb::vAC23;
      if (measured) {
        EXPECT_EQ(ours.header.count("MEASUREMENT") ? ours.header.at("MEASUREMENT") : "",
                  std::to_string(db->getMEASUREMENT()));
      }
      if (!name.ends_with(".dwg")) continue;
      const DwgreadReport source = runDwgread(tool, dwgFixturePath(name));
      for (const char* var : kKept) {
        auto a = source.header.find(var), b = ours.header.find(var);
        if (a == source.header.end() || (!measured && std::string(var) == "MEASUREMENT"))
          continue;
        ASSERT_NE(b, ours.header.end()) << var;
        EXPECT_EQ(a->second, b->second) << var;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

// Other readers drop a dimension whose block is missing, so one without a block is written
// with an empty anonymous block of its own, named clear of the drawing's blocks, in model
// space and inside a block alike; a dimension that has its block keeps it. The drawing
// itself is left as it was.
TEST(DwgWriter, DimensionsWithoutABlockGetAnEmptyBlockOfTheirOwn) {
  OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  auto block = [&](const char16_t* name) {
    auto b = odNew<OdDbBlockTableRecord>();
    b->setName(name);
    blocks->add(b.get());
    return b;
  };
  auto taken = block(u"*D1");  // a dimension's block the drawing has
  auto line = odNew<OdDbLine>();
  line->setDatabaseDefaults(db.get());
  line->setEndPoint({10, 0, 0});
  taken->appendOdDbEntity(line);
  auto part = block(u"PART");
  auto dimension = [&](OdDbBlockTableRecord* owner, double y, const OdDbObjectId& dimBlock) {
    auto d = odNew<OdDbRotatedDimension>();
    d->setDatabaseDefaults(db.get());
    owner->appendOdDbEntity(d);
    d->setXLine1Point({0, y, 0});
    d->setXLine2Point({10, y, 0});
    d->setDimLinePoint({5, y - 3, 0});
    if (!dimBlock.isNull()) d->setDimBlockId(dimBlock);
    return d;
  };
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  dimension(ms.get(), 0, taken->objectId());
  auto loose = dimension(ms.get(), 20, {});
  dimension(part.get(), 40, {});
  const std::vector<uint8_t> image = odDwgFileImage(db.get(), {});
  EXPECT_TRUE(loose->dimBlockId().isNull());
  EXPECT_EQ(recordNames(db->getBlockTableId()).size(), 4u);

  std::vector<std::string> warnings;
  OdDbDatabasePtr back = readImage(image, &warnings);
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  std::vector<std::string> names;  // each dimension's block, in model space then PART
  auto backBlocks = odOpen<OdDbBlockTable>(back->getBlockTableId());
  for (const OdDbObjectId& owner : {back->getModelSpaceId(), backBlocks->getAt(u"PART")})
    for (const OdDbEntityPtr& e : entitiesOf(owner)) {
      auto d = odCast<OdDbDimension>(e);
      ASSERT_TRUE(d);
      auto b = odOpen<OdDbBlockTableRecord>(d->dimBlockId());
      ASSERT_TRUE(b) << names.size();
      names.push_back(odUtf8(b->getName()));
      EXPECT_TRUE(b->isAnonymous());
      EXPECT_EQ(entitiesOf(b->objectId()).size(), names.size() == 1 ? 1u : 0u) << names.back();
    }
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "*D1");
  EXPECT_TRUE(names[1].starts_with("*D") && names[2].starts_with("*D"));
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 3u);

  const std::string tool = dwgreadPath();
  if (tool.empty()) GTEST_SKIP() << "dwgread is not installed beside the checkout";
  DwgreadReport report = dwgreadImage(tool, image, "dwg_writer_dimblock");
  ASSERT_TRUE(report.ran);
  for (const std::string& err : report.errors) ADD_FAILURE() << err;
  EXPECT_EQ(report.entities["DIMENSION_LINEAR"], 3);
  ASSERT_EQ(report.dimensionBlocks.size(), 3u);
  for (const std::string& h : report.dimensionBlocks)
    EXPECT_TRUE(report.blockRecords.count(h)) << "no block record " << h;
}

}  // namespace

// A modeler entity a 2013 or later file holds without data keeps it in the file's data
// storage, which is not read: the reader names each such kind by count, and a DXF cannot
// take an entity with nothing to write. An older file's empty solid is only empty.
TEST(DwgReader, ModelerEntitiesWithTheirDataInTheStorageAreNamed) {
  for (const int version : {int(OdDb::vAC23), int(OdDb::vAC31), int(OdDb::vAC33)}) {
    SCOPED_TRACE(version);
    OdDbDatabasePtr db = odNew<OdDbDatabase>(nullptr, true, 1);
    auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
    for (OdSmartPtr<OdDbModelerEntity> e : {OdSmartPtr<OdDbModelerEntity>(odNew<OdDb3dSolid>()),
                                            OdSmartPtr<OdDbModelerEntity>(odNew<OdDb3dSolid>()),
                                            OdSmartPtr<OdDbModelerEntity>(odNew<OdDbRegion>())}) {
      e->setDatabaseDefaults(db.get());
      ms->appendOdDbEntity(e);
    }
    OdDwgWriteOptions o;
    o.version = version;
    std::vector<std::string> warnings;
    OdDbDatabasePtr back = readImage(odDwgFileImage(db.get(), o), &warnings);
    std::string all;
    for (const std::string& w : warnings) all += w + "\n";
    const bool storage = version >= OdDb::vAC31;
    EXPECT_EQ(all.find("2 3DSOLID read without their modeler data") != std::string::npos, storage) << all;
    EXPECT_EQ(all.find("1 REGION read without their modeler data") != std::string::npos, storage) << all;
    const std::vector<OdDbEntityPtr> e = entitiesOf(back->getModelSpaceId());
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(odDbKindOf(e[0].get())->dxfWritable(e[0].get(), OdDb::vAC33), !storage);
  }
}

// The members of a group (the sample's five images) name it as their reactor in every form
// written, DWG and DXF, so that a program erasing one tells the group; what is in no group
// names none.
TEST(DwgWriter, GroupMembersNameTheirGroup) {
  OdDbDatabasePtr db = readDwgFixture("Leader_2018.dwg");
  ASSERT_TRUE(db);
  auto groups = odOpen<OdDbDictionary>(db->getGroupDictionaryId());
  ASSERT_TRUE(groups);
  OdDbObjectId groupId;
  for (OdDbDictionaryIterator it = groups->newIterator(); !it.done(); it.next()) groupId = it.objectId();
  auto group = odOpen<OdDbGroup>(groupId);
  ASSERT_TRUE(group);
  ASSERT_EQ(group->numEntities(), 5u);
  OdDbObjectId loose;  // an entity in no group
  const OdDbObjectIdArray& members = group->allEntityIds();
  for (const OdDbEntityPtr& e : entitiesOf(db->getModelSpaceId()))
    if (!odCast<OdDbProxyEntity>(e) && std::find(members.begin(), members.end(), e->objectId()) == members.end())
      loose = e->objectId();
  ASSERT_FALSE(loose.isNull());
  auto hex = [](uint64_t h) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(h));
    return std::string(buf);
  };
  // DWG, as dwgread lists each object's reactors.
  const std::string tool = dwgreadPath();
  for (int version : {int(OdDb::vAC23), int(OdDb::vAC33)}) {
    SCOPED_TRACE("DWG " + std::to_string(version));
    if (tool.empty()) break;
    const OdDbWrittenHandles written = odDwgWrittenHandles(*db);
    const std::vector<uint8_t> image = odDwgFileImage(db.get(), inForm(version));
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("dwg_group_reactors_" + std::to_string(::getpid()) + ".dwg")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    const DwgreadReport report = runDwgread(tool, path);
    std::filesystem::remove(path);
    ASSERT_TRUE(report.ran);
    const std::string of = hex(written(groupId.getHandle()));
    for (const OdDbObjectId& member : members) {
      auto it = report.reactors.find(hex(written(member.getHandle())));
      ASSERT_NE(it, report.reactors.end()) << hex(written(member.getHandle()));
      EXPECT_EQ(it->second, std::vector<std::string>{of});
    }
    EXPECT_EQ(report.reactors.count(hex(written(loose.getHandle()))), 0u);
  }
  // DXF: the reactors' group follows the entity's handle.
  for (int version : {int(OdDb::vAC23), int(OdDb::vAC33)}) {
    SCOPED_TRACE("DXF " + std::to_string(version));
    OdDxfWriteOptions opt;
    opt.version = version;
    auto mem = OdMemoryStream::createNew(1 << 16);
    odWriteDxf(db.get(), mem.get(), opt);
    const std::vector<uint8_t> bytes = mem->contents();
    std::string text(bytes.begin(), bytes.end());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    const OdDbWrittenHandles written = odDbWrittenHandles(*db);
    const std::string named = "\n102\n{ACAD_REACTORS\n330\n" + hex(written(groupId.getHandle())) + "\n102\n}\n";
    // What follows the line of `id`'s handle.
    auto after = [&](const OdDbObjectId& id) {
      const std::string h = "\n  5\n" + hex(written(id.getHandle()));
      const size_t at = text.find(h + "\n");
      return at == std::string::npos ? std::string() : text.substr(at + h.size(), named.size());
    };
    for (const OdDbObjectId& member : members) EXPECT_EQ(after(member), named);
    EXPECT_EQ(after(loose).rfind("\n102\n{ACAD_REACTORS", 0), std::string::npos) << after(loose);
  }
}

// The model layout names the active viewport record as the viewport it was last shown in, as
// AutoCAD's files do; written anew in every form, the native reader finds that record there.
TEST(DwgWriter, TheModelLayoutNamesTheActiveViewportRecord) {
  const std::string tool = dwgreadPath();
  if (tool.empty()) GTEST_SKIP() << "dwgread is not installed beside the checkout";
  OdDbDatabasePtr db = readDwgFixture("Leader_2004.dwg");
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("dwg_model_viewport_" + std::to_string(::getpid()) + ".dwg"))
                               .string();
  for (const int version : kWritten) {
    SCOPED_TRACE(OdDb::tagFromVersion(version));
    writeImage(path, odDwgFileImage(db.get(), inForm(version)));
    std::string text;
    if (FILE* pipe = popen(("'" + tool + "' -v3 '" + path + "' 2>&1").c_str(), "r")) {
      char buf[65536];
      while (size_t n = fread(buf, 1, sizeof buf, pipe)) text.append(buf, n);
      pclose(pipe);
    }
    // The handle of the "*Active" record, and the last viewport of the layout "Model".
    std::string kind, handle, active, modelLast;
    bool model = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Add ")) {
        kind = line.substr(0, line.find(" ["));
        kind = kind.substr(kind.rfind(' ') + 1);
        model = false;
      } else if (line.starts_with("handle: ")) {
        handle = line.substr(line.rfind('.', line.find(" [")) + 1);
        handle.resize(handle.find(" ["));
      } else if (kind == "VPORT" && line.starts_with("name: \"*Active\"")) {
        active = handle;
      } else if (kind == "LAYOUT" && line.starts_with("layout_name: \"Model\"")) {
        model = true;
      } else if (model && line.starts_with("active_viewport: ")) {
        modelLast = line.substr(line.find("abs:") + 4);
        modelLast.resize(modelLast.find(" ["));
      }
    }
    ASSERT_FALSE(active.empty()) << text.substr(0, 2000);
    EXPECT_EQ(modelLast, active);
  }
  std::filesystem::remove(path);
}
