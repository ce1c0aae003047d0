// Visual styles between DWG records and DXF groups: each file version's records read into
// groups, written into DXF and into DWG of the same and of other versions, and read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_stream.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

using Groups = std::vector<OdDbXrecordItem>;

// Each live visual style's own groups (without its extended data), by name.
std::map<std::string, Groups> stylesOf(OdDbDatabase& db) {
  std::map<std::string, Groups> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
    if (!o || o->isErased() || o->kind() != "VISUALSTYLE") continue;
    const std::span<const OdDbXrecordItem> all(o->groups());
    Groups own(all.begin(), all.begin() + std::ptrdiff_t(odDwgFormOwnGroups(all)));
    std::string name = "?";
    for (const OdDbXrecordItem& g : own)
      if (const OdString* t = std::get_if<OdString>(&g.value); t && g.code == 2) name = odUtf8(*t);
    out[name] = std::move(own);
  }
  return out;
}

// The properties every form has, by code, as numbers: the first group of each code that the
// 2007 form holds once. Opacity and specular levels (40, 41) without their sign, which only
// the 2007 form has.
std::map<int, double> propertiesOf(const Groups& groups) {
  static const std::set<int> kShared = {70, 71, 72, 73, 90, 40, 41, 63, 74, 91, 64, 65, 75, 175, 42,
                                        92, 66, 43, 76, 77, 78, 67, 79, 170, 171, 290, 93, 44, 173};
  std::map<int, double> out;
  for (const OdDbXrecordItem& g : groups) {
    if (!kShared.count(g.code) || out.count(g.code)) continue;
    if (const int64_t* n = std::get_if<int64_t>(&g.value)) out[g.code] = double(*n);
    else if (const double* d = std::get_if<double>(&g.value)) out[g.code] = g.code == 40 || g.code == 41 ? std::fabs(*d) : *d;
  }
  return out;
}

std::map<std::string, std::map<int, double>> propertiesOf(OdDbDatabase& db) {
  std::map<std::string, std::map<int, double>> out;
  for (const auto& [name, groups] : stylesOf(db)) out[name] = propertiesOf(groups);
  return out;
}

// Where the properties of two drawings' styles differ, as "style code: a b" lines.
std::string differences(OdDbDatabase& a, OdDbDatabase& b) {
  auto pa = propertiesOf(a), pb = propertiesOf(b);
  // AutoCAD's DXF gives this style's edge style as 2, where every DWG of the drawing has 10.
  for (auto* p : {&pa, &pb})
    if (auto it = p->find("Shaded with edges"); it != p->end() && it->second[91] == 2) it->second[91] = 10;
  std::ostringstream out;
  for (const auto& [name, props] : pa) {
    auto other = pb.find(name);
    if (other == pb.end()) {
      out << name << ": missing\n";
      continue;
    }
    for (const auto& [code, value] : props)
      if (auto it = other->second.find(code); it == other->second.end() || it->second != value)
        out << name << " " << code << ": " << value << " " << (it == other->second.end() ? -1e300 : it->second) << "\n";
  }
  if (pa.size() != pb.size()) out << pa.size() << " styles against " << pb.size() << "\n";
  return out.str();
}

// The objects under the styles (their extension dictionaries and what those hold), by kind.
std::map<std::string, int> underStyles(OdDbDatabase& db) {
  std::map<std::string, int> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    OdDbObjectPtr o = db.getObject(h);
    if (!o || o->isErased()) continue;
    OdDbObjectPtr owner = o->ownerId().openObject();
    for (int depth = 0; owner && depth < 8; ++depth, owner = owner->ownerId().openObject())
      if (auto style = odCast<OdDbOpaqueObject>(owner); style && style->kind() == "VISUALSTYLE") {
        ++out[odCast<OdDbXrecord>(o) ? "XRECORD" : odCast<OdDbDictionary>(o) ? "DICTIONARY" : "other"];
        break;
      }
  }
  return out;
}

struct Warnings : OdDbHostAppServices {
  std::string all;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { all += odUtf8(text) + "\n"; }
};

// Written by the database's host, which hears the writer's warnings.
OdDbDatabasePtr throughDwg(OdDbDatabase& db, int version) {
  OdDwgWriteOptions opt;
  opt.version = version;
  opt.now = 2460000.5;
  const std::vector<uint8_t> bytes = odDwgFileImage(&db, opt);
  std::vector<std::string> warnings;
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, bytes.data(), bytes.size(), {}, &warnings);
  for (const std::string& w : warnings) ADD_FAILURE() << w;
  return back;
}

OdDbDatabasePtr throughDxf(OdDbDatabase& db, int version) {
  auto mem = OdMemoryStream::createNew();
  OdDxfWriteOptions opt;
  opt.version = version;
  opt.now = 2460000.5;
  odWriteDxf(&db, mem.get(), opt);
  const std::vector<uint8_t> text = mem->contents();
  return odDxfReadBuffer(nullptr, text.data(), text.size());
}

struct File {
  const char* suffix;
  int version;
};
void PrintTo(const File& f, std::ostream* os) { *os << f.suffix; }

class DwgVisualStyles : public ::testing::TestWithParam<File> {};

// AutoCAD's 2007 DXF export of the drawing gives every version's properties. DXF and DWG of
// every version keep them, in the target's form, with what lies under them; a style taken
// into another form and back to its own comes back group for group.
TEST_P(DwgVisualStyles, ReadIntoGroupsAndBackThroughDxfAndEveryDwgVersion) {
  Warnings host;
  const int own = GetParam().version;
  const std::vector<uint8_t> bytes = dwgFixtureBytes(std::string("Arc") + GetParam().suffix + ".dwg");
  OdDbDatabasePtr dwg = odDwgReadBuffer(&host, bytes.data(), bytes.size());
  OdDbDatabasePtr reference = readDxfFixture("Arc_2007.dxf.gz");
  ASSERT_TRUE(dwg && reference);
  const auto styles = stylesOf(*dwg);
  ASSERT_EQ(styles.size(), 24u);
  EXPECT_EQ(differences(*dwg, *reference), "");
  const auto under = underStyles(*dwg);

  // DWG 2007 is not written: a 2007 style comes home through DXF.
  auto home = [&](OdDbDatabase& db) { return own == OdDb::vAC27 ? throughDxf(db, own) : throughDwg(db, own); };
  struct Target {
    bool dxf;
    int version;
  };
  for (Target t : {Target{true, OdDb::vAC23}, Target{true, OdDb::vAC25}, Target{true, OdDb::vAC27},
                   Target{true, OdDb::vAC29}, Target{true, OdDb::vAC31},
                   Target{true, OdDb::vAC33}, Target{false, OdDb::vAC23}, Target{false, OdDb::vAC25},
                   Target{false, OdDb::vAC29}, Target{false, OdDb::vAC31}, Target{false, OdDb::vAC33}}) {
    SCOPED_TRACE((t.dxf ? "DXF " : "DWG ") + std::to_string(t.version));
    host.all.clear();
    OdDbDatabasePtr out = t.dxf ? throughDxf(*dwg, t.version) : throughDwg(*dwg, t.version);
    ASSERT_TRUE(out);
    EXPECT_EQ(host.all.find("VISUALSTYLE"), std::string::npos) << host.all;
    EXPECT_EQ(differences(*out, *reference), "");
    EXPECT_EQ(underStyles(*out), under);
    if (t.version == own) {
      EXPECT_EQ(stylesOf(*out), styles);
    }
    OdDbDatabasePtr back = home(*out);
    ASSERT_TRUE(back);
    EXPECT_EQ(stylesOf(*back), styles);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, DwgVisualStyles,
                         ::testing::Values(File{"_2000", OdDb::vAC23}, File{"_2004", OdDb::vAC25},
                                           File{"_2007", OdDb::vAC27}, File{"_2010", OdDb::vAC29},
                                           File{"_2013", OdDb::vAC31}, File{"_2018", OdDb::vAC33}),
                         [](const auto& f) { return std::string(f.param.suffix + 1); });

// AutoCAD's 2007 DXF export goes into DWG of every version (with DXF's fixed group left out in
// the 2000 to 2007 form) and reads back with the same properties.
TEST(DwgVisualStyles, AutocadsDxfGoesIntoDwgOfEveryForm) {
  Warnings host;
  const std::vector<uint8_t> text = dwgFixtureGunzip("Arc_2007.dxf.gz");
  OdDbDatabasePtr dxf = odDxfReadBuffer(&host, text.data(), text.size());
  ASSERT_TRUE(dxf);
  ASSERT_EQ(stylesOf(*dxf).size(), 24u);
  for (int version : {OdDb::vAC23, OdDb::vAC25, OdDb::vAC29, OdDb::vAC31, OdDb::vAC33}) {
    SCOPED_TRACE(version);
    host.all.clear();
    OdDbDatabasePtr back = throughDwg(*dxf, version);
    ASSERT_TRUE(back);
    EXPECT_EQ(host.all.find("VISUALSTYLE"), std::string::npos) << host.all;
    EXPECT_EQ(differences(*back, *dxf), "");
  }
}

// A value that another form has no place for keeps a style out of that form's files unless
// it holds its usual setting, and the save names the style; the forms that hold it keep it.
TEST(DwgVisualStyles, AValueWithNoPlaceInTheTargetKeepsTheStyleOut) {
  constexpr int k2000 = OdDb::vAC23, k2004 = OdDb::vAC25, k2007 = OdDb::vAC27, k2010 = OdDb::vAC29,
                k2013 = OdDb::vAC31, k2018 = OdDb::vAC33;
  struct Case {
    const char* what;
    const char* fixture;
    int code;    // the first group of the code (after `after` groups of it) gets `value`
    int after;
    OdDbXrecordItem value;
    std::set<int> refused;  // DWG and DXF versions that do not take it
  };
  const Case cases[] = {
      {"a 2013 property off its usual setting", "Arc_2018.dwg", 1, 0, {1, OdString(u"other.tif")},
       {k2000, k2004, k2007, k2010}},
      {"a property that does not apply as usual", "Arc_2018.dwg", 176, 3, {176, int64_t(0)}, {k2000, k2004, k2007}},
      {"a brightness between whole steps", "Arc_2018.dwg", 44, 0, {44, 12.5}, {k2000, k2004, k2007}},
      {"another lighting model of the extension", "Arc_2010.dwg", 177, 0, {177, int64_t(1)}, {k2000, k2004, k2007}},
      {"the edge style applied", "Arc_2007.dxf.gz", 174, 0, {174, int64_t(1)}, {k2010, k2013, k2018}},
      // DWG before 2007 has no place for it either.
      {"2007's double set", "Arc_2007.dxf.gz", 45, 0, {45, 1.5}, {k2000, k2004, k2010, k2013, k2018}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A style read from a DWG record of the target's version, or of 2007 into 2010, is
    // written from its bits: the 2007 cases change AutoCAD's DXF.
    Warnings host;
    const std::string name = c.fixture;
    const bool dxf = name.ends_with(".gz");
    const std::vector<uint8_t> bytes = dxf ? dwgFixtureGunzip(name) : dwgFixtureBytes(name);
    OdDbDatabasePtr db = dxf ? odDxfReadBuffer(&host, bytes.data(), bytes.size())
                             : odDwgReadBuffer(&host, bytes.data(), bytes.size());
    ASSERT_TRUE(db);
    std::vector<OdDbOpaqueObjectPtr> styles;
    for (uint64_t h = 1; h < db->handseed(); ++h)
      if (auto o = odCast<OdDbOpaqueObject>(db->getObject(h)); o && o->kind() == "VISUALSTYLE") styles.push_back(o);
    ASSERT_FALSE(styles.empty());
    Groups changed = styles[0]->groups();
    int seen = 0;
    auto at = std::find_if(changed.begin(), changed.end(),
                           [&](const OdDbXrecordItem& g) { return g.code == c.code && seen++ == c.after; });
    ASSERT_NE(at, changed.end());
    *at = c.value;
    styles[0]->setGroups(std::move(changed));
    for (int version : {k2000, k2004, k2010, k2013, k2018}) {
      EXPECT_EQ(odDwgOpaqueWritable(*styles[0], version), !c.refused.count(version)) << "DWG " << version;
      host.all.clear();
      OdDwgWriteOptions opt;
      opt.version = version;
      opt.now = 2460000.5;
      odDwgFileImage(db.get(), opt);
      // The writer names a DWG record it leaves out; the save's note, what the kit says it
      // cannot write.
      if (!dxf) {
        EXPECT_EQ(host.all.find("1 VISUALSTYLE") != std::string::npos, c.refused.count(version) != 0)
            << "DWG " << version << ": " << host.all;
      }
    }
    for (int version : {k2000, k2004, k2007, k2010, k2013, k2018})
      EXPECT_EQ(odDxfOpaqueWritable(*styles[0], version), !c.refused.count(version)) << "DXF " << version;
  }
}

// Groups that are not those of a form are refused whole, in their own form and in the others,
// and a record is read as a visual style only when it reads as one to its end.
TEST(DwgVisualStyles, AStyleOfTheWrongShapeIsRefused) {
  OdDbDatabasePtr db = readDwgFixture("Arc_2018.dwg");
  OdDbDwgRawObjectPtr style = firstRecordOf(*db, "VISUALSTYLE");
  ASSERT_TRUE(style);
  const Groups good = style->groups();
  ASSERT_TRUE(odDwgOpaqueWritable(*style, OdDb::vAC33));
  auto find = [&](int code) {
    return std::find_if(good.begin(), good.end(), [&](const OdDbXrecordItem& g) { return g.code == code; }) - good.begin();
  };
  struct Case {
    const char* what;
    std::function<void(Groups&)> change;
  };
  const Case cases[] = {
      {"a property left out", [&](Groups& g) { g.erase(g.begin() + find(74)); }},
      {"a flag left out", [&](Groups& g) { g.erase(g.begin() + find(176)); }},
      {"text for a number", [&](Groups& g) { g[size_t(find(71))].value = OdString(u"1"); }},
      {"a group no form has", [&](Groups& g) { g.push_back({95, int64_t(1)}); }},
      {"a true colour that is not a number", [&](Groups& g) { g.insert(g.begin() + find(63) + 1, {421, 1.5}); }},
      {"a level that is not a number", [&](Groups& g) { g[size_t(find(40))].value = OdString(u"x"); }},
  };
  for (const Case& c : cases) {
    Groups changed = good;
    c.change(changed);
    style->setGroups(std::move(changed));
    for (int version : {OdDb::vAC23, OdDb::vAC29, OdDb::vAC33})
      EXPECT_FALSE(odDwgOpaqueWritable(*style, version)) << c.what << " " << version;
    EXPECT_FALSE(odDxfOpaqueWritable(*style, OdDb::vAC27)) << c.what;
  }
  style->setGroups(Groups(good));

  struct Ids : DwgIdResolver {
    OdDbObjectId idOf(uint64_t) const override { return {}; }
  } ids;
  Groups groups;
  ASSERT_TRUE(odDwgFormRead("VISUALSTYLE", *style->record(), CP_ANSI_1252, style->fileHandle(), ids, groups));
  EXPECT_FALSE(odDwgFormRead("MLEADERSTYLE", *style->record(), CP_ANSI_1252, style->fileHandle(), ids, groups));
  OdDwgRawRecord cut = *style->record();
  cut.handleBit -= 3;
  EXPECT_FALSE(odDwgFormRead("VISUALSTYLE", cut, CP_ANSI_1252, style->fileHandle(), ids, groups));
  EXPECT_TRUE(groups.empty());
}

}  // namespace
