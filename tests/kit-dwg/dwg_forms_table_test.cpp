// Table styles and their cell style maps between DWG records and DXF groups: each file
// version's records read as the groups AutoCAD's DXF export gives, in its order, and go into DXF and into DWG of the versions
// whose records have their form; what another form cannot hold is left out and named.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// Each live kept object's own groups as "code=value" in their order, references left out
// (handles differ between files) but for the text styles DXF names, and the codes `without`;
// sorted by object. Table styles by default.
std::vector<std::string> stylesOf(OdDbDatabase& db, const std::vector<int>& without = {},
                                  const std::string& kind = "TABLESTYLE") {
  std::vector<std::string> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
    if (!o || o->isErased() || o->kind() != kind) continue;
    std::string text;
    for (const OdDbXrecordItem& g : o->groups()) {
      const OdDbObjectId* id = std::get_if<OdDbObjectId>(&g.value);
      if (id && g.code < 10) {
        auto style = odOpen<OdDbSymbolTableRecord>(*id);
        text += std::to_string(g.code) + "=" + (style ? odUtf8(style->getName()) : std::string()) + " ";
      } else if (!id && g.code < 1000 && std::find(without.begin(), without.end(), g.code) == without.end()) {
        text += formsGroupText(g) + " ";
      }
    }
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The fields 2007 added to each row: the data's type, unit and format.
const std::vector<int> k2007Fields = {90, 91, 1};

// The DWG versions the writer writes whose records have the early form.
constexpr int kEarlyForms[] = {OdDb::vAC23, OdDb::vAC25};

struct Sample {
  const char* file;
  int version;
};
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

class DwgTableStyles : public ::testing::TestWithParam<Sample> {};

// A file's table styles and cell style maps read as the groups of AutoCAD's 2007 DXF export of
// the same drawing, in its order (a file before 2007 lacks the rows' data fields), and come back
// the same from DXF of the file's version and from DWG of each version whose records have their
// form.
TEST_P(DwgTableStyles, ReadAsAutocadsExportAndComeBackFromDxfAndDwg) {
  const Sample s = GetParam();
  FormsHost host;
  const std::vector<uint8_t> bytes = dwgFixtureBytes(s.file);
  OdDbDatabasePtr dwg = odDwgReadBuffer(&host, bytes.data(), bytes.size());
  ASSERT_TRUE(dwg);
  OdDbDatabasePtr reference = readDxfFixture("Arc_2007.dxf.gz");
  const std::vector<int> none, older = s.version < OdDb::vAC27 ? k2007Fields : none;
  const auto styles = stylesOf(*dwg);
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_EQ(styles, stylesOf(*reference, older));
  const auto maps = stylesOf(*dwg, none, "CELLSTYLEMAP");
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_EQ(maps, stylesOf(*reference, none, "CELLSTYLEMAP"));

  const std::vector<uint8_t> text = formsDxfOf(*dwg, s.version);
  OdDbDatabasePtr back = odDxfReadBuffer(nullptr, text.data(), text.size());
  EXPECT_EQ(stylesOf(*back), styles);
  EXPECT_EQ(stylesOf(*back, none, "CELLSTYLEMAP"), maps);
  EXPECT_EQ(host.all.find("TABLESTYLE"), std::string::npos) << host.all;
  EXPECT_EQ(host.all.find("CELLSTYLEMAP"), std::string::npos) << host.all;

  for (int version : kEarlyForms) {
    SCOPED_TRACE(version);
    host.all.clear();
    OdDbDatabasePtr again = formsDwgBack(formsDwgOf(*dwg, version));
    // The fields a form lacks hold their usual values in the other.
    const std::vector<int>& differ = version == s.version ? none : k2007Fields;
    EXPECT_EQ(stylesOf(*again, differ), stylesOf(*dwg, differ));
    EXPECT_EQ(stylesOf(*again, none, "CELLSTYLEMAP"), maps);
    EXPECT_EQ(host.all.find("TABLESTYLE"), std::string::npos) << host.all;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DwgTableStyles,
                         ::testing::Values(Sample{"Arc_2000.dwg", OdDb::vAC23}, Sample{"Leader_2000.dwg", OdDb::vAC23},
                                           Sample{"Arc_2004.dwg", OdDb::vAC25}, Sample{"Text_2004.dwg", OdDb::vAC25},
                                           Sample{"Arc_2007.dwg", OdDb::vAC27}, Sample{"Line_2007.dwg", OdDb::vAC27}),
                         [](const auto& s) {
                           std::string name = s.param.file;
                           return name.substr(0, name.find('.'));
                         });

// The table style of a DXF file, or the first one of `db`.
OdDbOpaqueObjectPtr firstStyle(OdDbDatabase& db) {
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto o = odCast<OdDbOpaqueObject>(db.getObject(h)); o && o->kind() == "TABLESTYLE") return o;
  return {};
}

// A DXF file's table style goes into DWG of the versions whose records have its form and reads
// back the same, its text styles found by name and its colours as they were (a fill of none, by
// layer, an index); the 2010 form has no place for the colour of a fill that does not show, so
// there the kit's predicate refuses it (a save's note names what it refuses) and the rest of
// the file is whole.
TEST(DwgTableStyles, DxfGroupsGoIntoTheFormsThatHoldThem) {
  FormsHost host;
  const std::vector<uint8_t> text = dwgFixtureGunzip("Arc_2007.dxf.gz");
  OdDbDatabasePtr dxf = odDxfReadBuffer(&host, text.data(), text.size());
  ASSERT_TRUE(dxf);
  OdDbOpaqueObjectPtr style = firstStyle(*dxf);
  ASSERT_TRUE(style);
  std::vector<OdDbXrecordItem> groups = style->groups();
  std::vector<int64_t> colours = {257, 256, 5};
  for (OdDbXrecordItem& g : groups)
    if (g.code == 63 && !colours.empty()) g.value = colours.back(), colours.pop_back();
  style->setGroups(groups);
  const auto styles = stylesOf(*dxf);
  ASSERT_EQ(styles.size(), 1u);
  EXPECT_NE(styles[0].find("63=5 "), std::string::npos);
  for (int version : {OdDb::vAC23, OdDb::vAC25, OdDb::vAC29, OdDb::vAC31, OdDb::vAC33}) {
    SCOPED_TRACE(version);
    host.all.clear();
    OdDbDatabasePtr back = formsDwgBack(formsDwgOf(*dxf, version));
    ASSERT_TRUE(back);
    EXPECT_EQ(odDwgOpaqueWritable(*style, version), version < OdDb::vAC29);
    if (version >= OdDb::vAC29) {
      EXPECT_TRUE(stylesOf(*back).empty());
      continue;
    }
    EXPECT_EQ(stylesOf(*back, k2007Fields), stylesOf(*dxf, k2007Fields));
    EXPECT_EQ(stylesOf(*back, {}, "CELLSTYLEMAP"), stylesOf(*dxf, {}, "CELLSTYLEMAP"));
    EXPECT_EQ(host.all.find("TABLESTYLE"), std::string::npos) << host.all;
    // Each row's text style is the file's own, not a null reference.
    for (uint64_t h = 1; h < back->handseed(); ++h)
      if (auto raw = odCast<OdDbDwgRawObject>(back->getObject(h)); raw && raw->kind() == "TABLESTYLE") {
        std::vector<OdDwgRawRef> refs;
        ASSERT_TRUE(odDwgRawRefs(*raw->record(), raw->fileHandle(), refs));
        ASSERT_GE(refs.size(), size_t(raw->record()->headRefs()) + 3);
        for (size_t i = size_t(raw->record()->headRefs()); i < refs.size(); ++i) EXPECT_NE(refs[i].target, 0u);
      }
  }
}

// Groups that are not a table style's, field for field, are refused whole: the record is left
// out of the DWG, never written in part.
TEST(DwgTableStyles, GroupsOfTheWrongShapeAreRefused) {
  const std::vector<uint8_t> text = dwgFixtureGunzip("Arc_2007.dxf.gz");
  struct Case {
    const char* name;
    int code;   // the group changed
    int which;  // its n-th occurrence
    bool drop;  // else given a value of another kind, or out of range
  };
  const Case cases[] = {{"a row's height missing", 140, 2, true},
                        {"a border colour out of range", 66, 1, false},
                        {"a margin as text", 40, 0, false},
                        {"a row more", 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormsHost host;
    OdDbDatabasePtr dxf = odDxfReadBuffer(&host, text.data(), text.size());
    OdDbOpaqueObjectPtr style = firstStyle(*dxf);
    ASSERT_TRUE(style);
    std::vector<OdDbXrecordItem> groups = style->groups();
    if (!c.code) {
      // The last row once more: its text style, six cell fields, three data fields and six
      // borders of three.
      const size_t row = 1 + 5 + 3 + 6 * 3, own = odDwgFormOwnGroups(groups);
      const std::vector<OdDbXrecordItem> last(groups.begin() + std::ptrdiff_t(own - row), groups.begin() + std::ptrdiff_t(own));
      groups.insert(groups.begin() + std::ptrdiff_t(own), last.begin(), last.end());
    } else {
      int seen = 0;
      auto it = std::find_if(groups.begin(), groups.end(),
                             [&](const OdDbXrecordItem& g) { return g.code == c.code && seen++ == c.which; });
      ASSERT_NE(it, groups.end());
      if (c.drop) groups.erase(it);
      else if (c.code == 40) it->value = OdString(u"0.06");
      else it->value = int64_t(999);
    }
    style->setGroups(groups);
    for (int version : kEarlyForms) {
      EXPECT_FALSE(odDwgOpaqueWritable(*style, version));
      OdDbDatabasePtr back = formsDwgBack(formsDwgOf(*dxf, version));
      ASSERT_TRUE(back);
      EXPECT_TRUE(stylesOf(*back).empty());
    }
  }
}

// A record that is not a table style, field for field to its end, gets no groups: another
// kind's, one cut short. One of the 2010 form reads as that form, its version first.
TEST(DwgTableStyles, ARecordOfAnotherShapeReadsAsNone) {
  struct Ids : DwgIdResolver {
    OdDbObjectId idOf(uint64_t) const override { return {}; }
  } ids;
  auto first = [](OdDbDatabase& db, const char* kind) {
    OdDbDwgRawObjectPtr found;
    for (uint64_t h = 1; h < db.handseed() && !found; ++h)
      if (auto raw = odCast<OdDbDwgRawObject>(db.getObject(h)); raw && raw->kind() == kind) found = raw;
    return found;
  };
  std::vector<OdDbXrecordItem> groups;
  for (const char* file : {"Arc_2000.dwg", "Arc_2007.dwg"}) {
    SCOPED_TRACE(file);
    OdDbDatabasePtr db = readDwgFixture(file);
    OdDbDwgRawObjectPtr style = first(*db, "TABLESTYLE"), scale = first(*db, "SCALE");
    ASSERT_TRUE(style && scale);
    ASSERT_TRUE(odDwgFormRead("TABLESTYLE", *style->record(), CP_ANSI_1252, style->fileHandle(), ids, groups));
    EXPECT_FALSE(odDwgFormRead("TABLESTYLE", *scale->record(), CP_ANSI_1252, scale->fileHandle(), ids, groups));
    EXPECT_TRUE(groups.empty());
    OdDwgRawRecord cut = *style->record();
    cut.handleBit -= 9;
    EXPECT_FALSE(odDwgFormRead("TABLESTYLE", cut, CP_ANSI_1252, style->fileHandle(), ids, groups));
  }
  for (const char* file : {"Arc_2010.dwg", "Arc_2018.dwg"}) {
    SCOPED_TRACE(file);
    OdDbDatabasePtr db = readDwgFixture(file);
    OdDbDwgRawObjectPtr style = first(*db, "TABLESTYLE");
    ASSERT_TRUE(style);
    ASSERT_TRUE(odDwgFormRead("TABLESTYLE", *style->record(), CP_ANSI_1252, style->fileHandle(), ids, groups));
    ASSERT_GE(groups.size(), 3u);
    EXPECT_EQ(groups[1].code, 280);
    OdDwgRawRecord cut = *style->record();
    cut.handleBit -= 9;
    EXPECT_FALSE(odDwgFormRead("TABLESTYLE", cut, CP_ANSI_1252, style->fileHandle(), ids, groups));
  }
}

}  // namespace
