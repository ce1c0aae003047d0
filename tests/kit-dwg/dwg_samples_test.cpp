// The sample drawings read from DWG against their DXF exports and against known values.

#include <gtest/gtest.h>

#include <sstream>

#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_symtab.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Numbers agree to the precision a DXF export keeps (16 significant digits), angles within
// one full turn of each other.
bool near(double a, double b) {
  if (std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a))) return true;
  const double turns = (a - b) / (2 * kPi);
  return std::fabs(turns - std::round(turns)) < 1e-12 && std::fabs(turns) > 0.5;
}

// Proxies stand for kinds a file's program did not know, which differ between a DWG and
// its DXF export; they are compared apart.
bool isProxy(const OdDbEntityPtr& e) { return !odCast<OdDbProxyEntity>(e).isNull(); }

struct Pair {
  std::string dwg, dxf;
};
void PrintTo(const Pair& p, std::ostream* os) { *os << p.dwg; }

// Every version's save of the seven drawings the 2007 folder has DXF exports of. The 2010
// leader drawing holds more than the others (the independent reader checks it).
std::vector<Pair> samplePairs() {
  std::vector<Pair> out;
  for (std::string v : {"_2000", "_2004", "_2007", "_2010", "_2013", "_2018"})
    for (std::string kind : {"Arc", "circle", "Line", "Text", "Polyline", "Ellipse", "Leader"})
      if (kind + v != "Leader_2010") out.push_back({kind + v + ".dwg", kind + "_2007.dxf.gz"});
  out.push_back({"Leader_r14.dwg", "Leader_r14.dxf.gz"});
  out.push_back({"example_r13.dwg", "example_r13.dxf.gz"});
  return out;
}

class DwgAgainstDxf : public ::testing::TestWithParam<Pair> {};

TEST_P(DwgAgainstDxf, ModelSpaceMatchesEntityByEntity) {
  std::vector<std::string> warnings;
  OdDbDatabasePtr dwg = readDwgFixture(GetParam().dwg, &warnings);
  OdDbDatabasePtr dxf = readDxfFixture(GetParam().dxf);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  std::vector<OdDbEntityPtr> a = entitiesOf(dwg->getModelSpaceId());
  std::vector<OdDbEntityPtr> b = entitiesOf(dxf->getModelSpaceId());
  std::erase_if(a, isProxy);
  std::erase_if(b, isProxy);
  // Entities of kinds the kit does not model are kept from DXF only.
  std::erase_if(b, [](const OdDbEntityPtr& e) { return bool(odCast<OdDbOpaqueEntity>(e)); });
  ASSERT_EQ(a.size(), b.size());
  // Both files list the entities in the order they were drawn.
  for (size_t i = 0; i < a.size(); ++i) {
    EntitySummary x = summarize(a[i].get()), y = summarize(b[i].get());
    SCOPED_TRACE(GetParam().dwg + std::string(" entity ") + std::to_string(i) + " " + y.cls);
    EXPECT_EQ(x.cls, y.cls);
    EXPECT_EQ(x.texts, y.texts);
    ASSERT_EQ(x.numbers.size(), y.numbers.size());
    for (size_t k = 0; k < x.numbers.size(); ++k)
      EXPECT_TRUE(near(x.numbers[k], y.numbers[k]))
          << k << ": " << x.numbers[k] << " vs " << y.numbers[k];
  }
}

TEST_P(DwgAgainstDxf, TablesMatchByName) {
  OdDbDatabasePtr dwg = readDwgFixture(GetParam().dwg);
  OdDbDatabasePtr dxf = readDxfFixture(GetParam().dxf);
  auto names = [](const OdDbObjectId& table) {
    std::vector<std::string> out;
    auto t = odOpen<OdDbSymbolTable>(table);
    for (auto it = t->newIterator(); !it.done(); it.step())
      out.push_back(odUtf8(it.getRecord()->getName()));
    std::sort(out.begin(), out.end());
    return out;
  };
  for (auto table : {&OdDbDatabase::getLayerTableId, &OdDbDatabase::getTextStyleTableId,
                     &OdDbDatabase::getLinetypeTableId, &OdDbDatabase::getDimStyleTableId})
    EXPECT_EQ(names(((*dwg).*table)()), names(((*dxf).*table)()));
  // Layer properties the import uses.
  auto layers = odOpen<OdDbLayerTable>(dwg->getLayerTableId());
  auto other = odOpen<OdDbLayerTable>(dxf->getLayerTableId());
  for (auto it = layers->newIterator(); !it.done(); it.step()) {
    auto l = odCast<OdDbLayerTableRecord>(it.getRecord());
    auto m = odOpen<OdDbLayerTableRecord>(other->getAt(l->getName()));
    ASSERT_TRUE(m);
    EXPECT_EQ(l->colorIndex(), m->colorIndex()) << odUtf8(l->getName());
    EXPECT_EQ(l->isOff(), m->isOff());
    EXPECT_EQ(l->isFrozen(), m->isFrozen());
    EXPECT_EQ(odUtf8(odOpen<OdDbSymbolTableRecord>(l->linetypeObjectId())->getName()),
              odUtf8(odOpen<OdDbSymbolTableRecord>(m->linetypeObjectId())->getName()));
  }
  // Linetype patterns.
  auto lts = odOpen<OdDbLinetypeTable>(dwg->getLinetypeTableId());
  auto otherLts = odOpen<OdDbLinetypeTable>(dxf->getLinetypeTableId());
  for (auto it = lts->newIterator(); !it.done(); it.step()) {
    auto a = odCast<OdDbLinetypeTableRecord>(it.getRecord());
    auto b = odOpen<OdDbLinetypeTableRecord>(otherLts->getAt(a->getName()));
    ASSERT_TRUE(b);
    EXPECT_EQ(a->numDashes(), b->numDashes()) << odUtf8(a->getName());
    EXPECT_NEAR(a->patternLength(), b->patternLength(), 1e-12) << odUtf8(a->getName());
    EXPECT_EQ(odUtf8(a->comments()), odUtf8(b->comments())) << odUtf8(a->getName());
  }
  EXPECT_EQ(dwg->getLTSCALE(), dxf->getLTSCALE());
  EXPECT_EQ(dwg->getDIMFIT(), dxf->getDIMFIT());
  // R13 DXF files do not state the measurement nor the metric values; the DWG does.
  if (dxf->originalFileVersion() <= OdDb::vAC19) return;
  EXPECT_EQ(dwg->getMEASUREMENT(), dxf->getMEASUREMENT());
  // Header variables from the start, the middle and the end of their data: each version adds
  // some, and from 2007 their texts and references are in streams of their own.
  for (const char16_t* name :
       {u"LUNITS", u"LUPREC", u"PDMODE", u"INSUNITS", u"CELWEIGHT", u"PSTYLEMODE", u"TEXTSIZE",
        u"FILLETRAD", u"CECOLOR", u"CLAYER", u"TEXTSTYLE", u"CELTYPE", u"DIMSTYLE"}) {
    OdResBufPtr x = dwg->getSysVar(name), y = dxf->getSysVar(name);
    ASSERT_TRUE(x && y) << odUtf8(name);
    if (x->holdsDouble())
      EXPECT_EQ(x->getDouble(), y->getDouble()) << odUtf8(name);
    else if (x->holdsInt())
      EXPECT_EQ(x->getInt32(), y->getInt32()) << odUtf8(name);
    else
      EXPECT_EQ(odUtf8(x->getString()), odUtf8(y->getString())) << odUtf8(name);
  }
  // Dimension styles field by field: each version adds fields in the middle of the record.
  auto styles = odOpen<OdDbDimStyleTable>(dwg->getDimStyleTableId());
  auto otherStyles = odOpen<OdDbDimStyleTable>(dxf->getDimStyleTableId());
  for (auto it = styles->newIterator(); !it.done(); it.step()) {
    auto a = odCast<OdDbDimStyleTableRecord>(it.getRecord());
    auto b = odOpen<OdDbDimStyleTableRecord>(otherStyles->getAt(a->getName()));
    ASSERT_TRUE(b);
    SCOPED_TRACE(odUtf8(a->getName()));
    for (OdDimVar k : {OdDimVar::DIMASZ, OdDimVar::DIMTXT, OdDimVar::DIMGAP, OdDimVar::DIMSCALE})
      EXPECT_EQ(a->vars().getDouble(k), b->vars().getDouble(k));
    for (OdDimVar k : {OdDimVar::DIMLWD, OdDimVar::DIMLWE, OdDimVar::DIMATFIT, OdDimVar::DIMTAD,
                       OdDimVar::DIMDEC, OdDimVar::DIMCLRT})
      EXPECT_EQ(a->vars().getInt(k), b->vars().getInt(k));
  }
}

TEST_P(DwgAgainstDxf, LayoutsAndPaperSpaceMatch) {
  OdDbDatabasePtr dwg = readDwgFixture(GetParam().dwg);
  OdDbDatabasePtr dxf = readDxfFixture(GetParam().dxf);
  auto layouts = [](OdDbDatabase& db) {
    std::map<std::string, std::pair<int, size_t>> out;  // tab order, viewports
    auto dict = odOpen<OdDbDictionary>(db.getLayoutDictionaryId());
    for (auto it = dict->newIterator(); !it.done(); it.next())
      if (auto l = odOpen<OdDbLayout>(it.objectId()))
        out[odUtf8(l->getLayoutName())] = {l->getTabOrder(), l->getViewportArray().size()};
    return out;
  };
  // A DXF before 2000 holds no layouts but its first paper space's: the DWG's further ones
  // are those whose paper spaces it holds as further blocks (an empty one it leaves out).
  auto got = layouts(*dwg);
  const auto want = layouts(*dxf);
  auto blocks = odOpen<OdDbBlockTable>(dxf->getBlockTableId());
  auto dict = odOpen<OdDbDictionary>(dwg->getLayoutDictionaryId());
  for (auto it = dict->newIterator(); !it.done(); it.next()) {
    auto l = odOpen<OdDbLayout>(it.objectId());
    const std::string name = odUtf8(l->getLayoutName());
    if (want.count(name)) continue;
    auto btr = odOpen<OdDbBlockTableRecord>(l->getBlockTableRecordId());
    ASSERT_TRUE(btr) << name;
    EXPECT_TRUE(blocks->has(btr->getName()) || entityCounts(btr->objectId()).empty()) << name;
    got.erase(name);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(entityCounts(dwg->getPaperSpaceId()), entityCounts(dxf->getPaperSpaceId()));
}

INSTANTIATE_TEST_SUITE_P(Samples, DwgAgainstDxf, ::testing::ValuesIn(samplePairs()),
                         [](const auto& test_info) {
                           std::string n = test_info.param.dwg;
                           return n.substr(0, n.find('.'));
                         });

TEST(DwgSamples, KnownValuesOfTheKinds) {
  // The same drawings saved by later versions read the same.
  for (const std::string v : {"_2000", "_2004", "_2007", "_2010", "_2013", "_2018"}) {
    SCOPED_TRACE(v);
    auto arc =
        odCast<OdDbArc>(entitiesOf(readDwgFixture("Arc" + v + ".dwg")->getModelSpaceId()).at(0));
    ASSERT_TRUE(arc);
    EXPECT_NEAR(arc->center().x, -18.19331722931173, 1e-12);
    EXPECT_NEAR(arc->center().y, 6.686516981032791, 1e-12);
    EXPECT_NEAR(arc->radius(), 8.293098252883261, 1e-12);
    EXPECT_NEAR(arc->startAngle(), 114.7302621727979 * kPi / 180, 1e-12);
    EXPECT_NEAR(arc->endAngle(), 87.01847499919583 * kPi / 180, 1e-12);
    auto sp = odCast<OdDbSpline>(
        entitiesOf(readDwgFixture("Spline" + v + ".dwg")->getModelSpaceId()).at(0));
    ASSERT_TRUE(sp);
    EXPECT_EQ(sp->degree(), 3);
    ASSERT_EQ(sp->numFitPoints(), 3);
    EXPECT_NEAR(sp->fitPoints()[0].x, 28.059004438447758, 1e-12);
    EXPECT_NEAR(sp->fitPoints()[1].y, 6.221494050501278, 1e-12);
    EXPECT_NEAR(sp->fitPoints()[2].x, 26.2586590607834, 1e-12);
  }
  {
    OdDbDatabasePtr db = readDwgFixture("v_r14.dwg");
    std::vector<OdDbEntityPtr> all = entitiesOf(db->getModelSpaceId());
    auto it = std::find_if(all.begin(), all.end(), [](auto& e) { return odCast<OdDbText>(e); });
    ASSERT_NE(it, all.end());
    auto text = odCast<OdDbText>(*it);
    EXPECT_FALSE(text->textString().empty());
    EXPECT_GT(text->height(), 0);
    EXPECT_FALSE(text->textStyle().isNull());
  }
}

TEST(DwgSamples, MeasurementComesFromItsOwnSection) {
  // The R13 sample is metric (its dimension sizes say so too) though its DXF export is silent.
  OdDbDatabasePtr db = readDwgFixture("example_r13.dwg");
  EXPECT_EQ(db->getMEASUREMENT(), 1);
  EXPECT_EQ(db->dimVars().getDouble(OdDimVar::DIMASZ), 2.5);
}

TEST(DwgSamples, ReportsTheFileVersion) {
  EXPECT_EQ(readDwgFixture("example_r13.dwg")->originalFileVersion(), OdDb::vAC19);
  EXPECT_EQ(readDwgFixture("v_r14.dwg")->originalFileVersion(), OdDb::vAC21);
  EXPECT_EQ(readDwgFixture("Line_2000.dwg")->originalFileVersion(), OdDb::vAC23);
  EXPECT_EQ(readDwgFixture("Line_2004.dwg")->originalFileVersion(), OdDb::vAC25);
  EXPECT_EQ(readDwgFixture("Line_2007.dwg")->originalFileVersion(), OdDb::vAC27);
  EXPECT_EQ(readDwgFixture("Line_2010.dwg")->originalFileVersion(), OdDb::vAC29);
  EXPECT_EQ(readDwgFixture("Line_2013.dwg")->originalFileVersion(), OdDb::vAC31);
  EXPECT_EQ(readDwgFixture("Line_2018.dwg")->originalFileVersion(), OdDb::vAC33);
}

// A DXF text's objects by handle, each as its groups ("code value", trimmed).
std::map<std::string, std::vector<std::pair<int, std::string>>> dxfObjects(const std::vector<uint8_t>& text) {
  const std::vector<std::string> lines = dxfTrimmedLines(text);
  std::map<std::string, std::vector<std::pair<int, std::string>>> out;
  std::vector<std::pair<int, std::string>> cur;
  std::string handle;
  auto flush = [&] {
    if (!handle.empty()) out[handle] = cur;
    cur.clear(), handle.clear();
  };
  for (size_t i = 0; i + 1 < lines.size(); i += 2) {
    const int code = std::atoi(lines[i].c_str());
    if (code == 0) flush();
    if ((code == 5 || code == 105) && handle.empty()) handle = lines[i + 1];
    cur.emplace_back(code, lines[i + 1]);
  }
  flush();
  return out;
}

// Groups of `codes` in order (1000: every group of other applications' data), numbers as
// numbers.
std::vector<std::string> picked(const std::vector<std::pair<int, std::string>>& groups, const std::vector<int>& codes) {
  std::vector<std::string> out;
  for (const auto& [code, value] : groups) {
    const bool take = std::any_of(codes.begin(), codes.end(), [&](int c) { return c == 1000 ? code >= 1000 : c == code; });
    if (!take) continue;
    char* end = nullptr;
    const double d = std::strtod(value.c_str(), &end);
    const bool number = !value.empty() && end && *end == 0 && code != 1000 && code != 1001 && code != 1002;
    out.push_back(std::to_string(code) + " " + (number ? std::to_string(d) : value));
  }
  return out;
}

// Saved as DXF, each version's sample holds what AutoCAD's DXF export of the drawing holds of
// what the kit rebuilds from its own records rather than keeping: other applications' data
// on table records and dictionaries, and the model layout's extents as the file had them
// (not worked out anew) and its last active view.
TEST(DwgSamples, SavedAsDxfHoldsWhatAutoCadsExportHolds) {
  struct Case {
    const char* handle;
    std::vector<int> codes;
    bool onlyTo2010 = false;  // the later saves have no such object
    bool from2007 = false;    // what only the saves from 2007 hold
  };
  const Case cases[] = {
      {"DC", {1000}},                  // STYLE Annotative: AcadAnnotative, then the face
      {"E1", {1000}},                  // DIMSTYLE Annotative: AcadAnnotative, DIMJAG, DIMTALN
      {"94", {1000}},                  // VPORT *Active: the navigation display
      // and its drawing aids, lens, clipping, coordinate system, grid and lighting
      {"94", {13, 23, 14, 24, 15, 25, 42, 43, 44, 50, 71, 73, 74, 75, 76, 77, 78, 281, 65, 110, 120, 130,
              111, 121, 131, 112, 122, 132, 79, 146}},
      {"94", {348, 60, 61, 292, 282, 141, 142, 63, 421}, false, true},
      {"AcDsRecords", {1000}, true},   // DICTIONARY of the data store
      {"22", {14, 24, 15, 25, 331}},   // LAYOUT Model
  };
  const auto autocad = dxfObjects(dwgFixtureGunzip("Line_2007.dxf.gz"));
  for (const std::string v : {"_2000", "_2004", "_2007", "_2010", "_2013", "_2018"}) {
    OdDbDatabasePtr db = readDwgFixture("Line" + v + ".dwg");
    OdDxfWriteOptions opt;
    opt.version = OdDb::vAC33;
    auto mem = OdMemoryStream::createNew(1 << 16);
    odWriteDxf(db.get(), mem.get(), opt);
    const auto saved = dxfObjects(mem->contents());
    // An object by its handle, or the dictionary listing an entry of that name.
    auto find = [](const auto& objects, const std::string& key) -> const std::vector<std::pair<int, std::string>>* {
      if (auto it = objects.find(key); it != objects.end()) return &it->second;
      for (const auto& [h, groups] : objects)
        if (std::find(groups.begin(), groups.end(), std::pair<int, std::string>(3, key)) != groups.end())
          return &groups;
      return nullptr;
    };
    for (const Case& c : cases) {
      if (c.onlyTo2010 && (v == "_2013" || v == "_2018")) continue;
      if (c.from2007 && (v == "_2000" || v == "_2004")) continue;
      SCOPED_TRACE("Line" + v + " " + c.handle);
      const auto *want = find(autocad, c.handle), *got = find(saved, c.handle);
      ASSERT_TRUE(want && got);
      EXPECT_FALSE(picked(*want, c.codes).empty());
      EXPECT_EQ(picked(*got, c.codes), picked(*want, c.codes));
    }
  }
  // A style given another face names that one, not the face the file's data named.
  OdDbDatabasePtr db = readDwgFixture("Line_2007.dwg");
  auto styles = odOpen<OdDbTextStyleTable>(db->getTextStyleTableId());
  ASSERT_TRUE(styles);
  auto style = odOpen<OdDbTextStyleTableRecord>(styles->getAt(u"Annotative"));
  ASSERT_TRUE(style);
  style->setFont(u"Times New Roman", false, false, 0, 34);
  OdDxfWriteOptions opt;
  opt.version = OdDb::vAC33;
  auto mem = OdMemoryStream::createNew(1 << 16);
  odWriteDxf(db.get(), mem.get(), opt);
  const auto xdata = picked(dxfObjects(mem->contents()).at("DC"), {1000});
  EXPECT_EQ(std::count(xdata.begin(), xdata.end(), "1000 Times New Roman"), 1);
  EXPECT_EQ(std::count(xdata.begin(), xdata.end(), "1000 Arial"), 0);
  EXPECT_EQ(std::count(xdata.begin(), xdata.end(), "1001 AcadAnnotative"), 1);
}

}  // namespace

TEST(DwgSamples, PreviewOfTheLaterVersions) {
  // The 2018 sample stores no picture.
  for (const char* name : {"Line_2007.dwg", "Line_2010.dwg", "Line_2013.dwg"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = dwgFixtureBytes(name);
    OdDwgPreview preview;
    ASSERT_TRUE(odDwgReadPreview(bytes.data(), bytes.size(), preview));
    // A device-independent bitmap or a PNG.
    const bool bmp = !preview.bitmap.empty() && preview.bitmap[0] == 0x28;
    const bool png = preview.png.size() > 8 && preview.png[1] == 'P' && preview.png[2] == 'N';
    EXPECT_TRUE(bmp || png);
  }
}
