// The objects a later program leaves in R13 and R14 files (the plot-style name placeholder,
// table styles and their cell style maps), read and kept in the later forms that hold them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_opaque.h"
#include "exchange/kit/db_symtab.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

// The own groups of each live kept object of `kind` as "code=value" but the codes `without`,
// sorted by object; a reference to a table record as its name (as DXF names a text style),
// other references left out (handles differ between files).
std::vector<std::string> keptOf(OdDbDatabase& db, const std::string& kind, const std::vector<int>& without = {}) {
  std::vector<std::string> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
    if (!o || o->isErased() || o->kind() != kind) continue;
    const std::span<const OdDbXrecordItem> all(o->groups());
    std::string text;
    for (const OdDbXrecordItem& g : all.first(odDwgFormOwnGroups(all))) {
      if (std::find(without.begin(), without.end(), g.code) != without.end()) continue;
      if (const OdDbObjectId* id = std::get_if<OdDbObjectId>(&g.value)) {
        if (auto rec = odOpen<OdDbSymbolTableRecord>(*id)) text += std::to_string(g.code) + "=" + odUtf8(rec->getName()) + " ";
      } else {
        text += formsGroupText(g) + " ";
      }
    }
    out.push_back(text);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The entries of the drawing's plot-style name dictionary: key and the file handle of its object.
std::vector<std::pair<std::string, uint64_t>> plotStyleNames(OdDbDatabase& db) {
  std::vector<std::pair<std::string, uint64_t>> out;
  auto dict = odOpen<OdDbDictionary>(db.getPlotStyleNameDictionaryId());
  if (!dict) return out;
  for (auto it = dict->newIterator(); !it.done(); it.next())
    out.emplace_back(odUtf8(it.name()), db.fileHandleOf(it.objectId().getHandle()));
  return out;
}

struct Sample {
  const char* file;
  const char* key;    // the file's key of its plot-style name
  bool tenForm;       // whether its table style has a 2010 form: its rows' fill colours are those
                      // of 2010's cell styles
};
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

constexpr Sample kSamples[] = {{"example_r13.dwg", "NORMAL", false}, {"Leader_r14.dwg", "Normal", true}};

class DwgR13Objects : public ::testing::TestWithParam<Sample> {};

// The plot-style name dictionary (a class of 2000 that these files keep in 2000's fields) keeps
// its one entry on the file's own placeholder, so the saves write the file's, not a second one.
TEST_P(DwgR13Objects, PlotStyleNameStaysTheFilesPlaceholder) {
  OdDbDatabasePtr db = readDwgFixture(GetParam().file);
  ASSERT_TRUE(db);
  const auto names = plotStyleNames(*db);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].second, 0xFu) << names[0].first;
  auto dict = odOpen<OdDbDictionary>(db->getPlotStyleNameDictionaryId());
  EXPECT_FALSE(dict->getAt(odWide(GetParam().key)).isNull());
}

// Table styles and their cell style maps read field for field to the record's end and come back
// equal from DWG and DXF of the later versions (a table style's fields of 2007 and its 2010
// version left aside: they take their usual values there); from the 2010 form, a style comes
// down to the same rows. A style whose rows the 2010 form cannot hold is left out there, named.
TEST_P(DwgR13Objects, TableStylesAndCellStyleMapsComeAlong) {
  const Sample s = GetParam();
  FormsHost host;
  OdDbDatabasePtr db = readDwgFixtureFor(host, s.file);
  ASSERT_TRUE(db);
  const std::vector<int> later = {280, 90, 91, 1};
  const auto styles = keptOf(*db, "TABLESTYLE", later);
  const auto maps = keptOf(*db, "CELLSTYLEMAP");
  ASSERT_EQ(styles.size(), 1u);
  ASSERT_EQ(maps.size(), 1u);
  EXPECT_NE(styles[0].find("100=AcDbTableStyle 3=Standard 70=0 71=0"), std::string::npos) << styles[0];
  EXPECT_NE(maps[0].find("100=AcDbCellStyleMap 90=3 300=CELLSTYLE"), std::string::npos) << maps[0];
  const struct {
    int saveType, version;
  } targets[] = {{OdDb::kDwg, OdDb::vAC23}, {OdDb::kDwg, OdDb::vAC25}, {OdDb::kDwg, OdDb::vAC33},
                 {OdDb::kDxf, OdDb::vAC23}, {OdDb::kDxf, OdDb::vAC27}, {OdDb::kDxf, OdDb::vAC33}};
  for (const auto& t : targets) {
    SCOPED_TRACE((t.saveType == OdDb::kDwg ? "dwg " : "dxf ") + std::to_string(t.version));
    host.all.clear();
    OdDbDatabasePtr back;
    if (t.saveType == OdDb::kDwg) {
      back = formsDwgBack(formsDwgOf(*db, t.version));
    } else {
      const std::vector<uint8_t> text = formsDxfOf(*db, t.version);
      back = odDxfReadBuffer(nullptr, text.data(), text.size());
    }
    ASSERT_TRUE(back);
    const bool tenForm = t.version >= OdDb::vAC29;
    if (tenForm && !s.tenForm) {
      EXPECT_TRUE(keptOf(*back, "TABLESTYLE").empty());
      EXPECT_NE(host.all.find("1 TABLESTYLE"), std::string::npos) << host.all;
      continue;
    }
    EXPECT_EQ(host.all.find("TABLESTYLE"), std::string::npos) << host.all;
    // A 2010 record holds the cell styles itself; they come down to the rows again.
    if (tenForm && t.saveType == OdDb::kDwg) back = formsDwgBack(formsDwgOf(*back, OdDb::vAC23));
    EXPECT_EQ(keptOf(*back, "TABLESTYLE", later), styles);
    if (!tenForm) {
      EXPECT_EQ(keptOf(*back, "CELLSTYLEMAP"), maps);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DwgR13Objects, ::testing::ValuesIn(kSamples));

}  // namespace
