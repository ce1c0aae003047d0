// Materials, the sun, wipeout variables and view styles between DWG records and DXF groups:
// each sample version's records read into groups, written into DXF and into DWG of every
// version and read back; AutoCAD's DXF written as DWG; groups of the wrong shape refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "tests/kit-dwg/dwg_forms_util.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

using Groups = std::vector<OdDbXrecordItem>;

constexpr const char* kKinds[] = {"MATERIAL", "SUN", "WIPEOUTVARIABLES", "ACDBSECTIONVIEWSTYLE",
                                  "ACDBDETAILVIEWSTYLE"};

// A group as text, a reference by whether it is null (handles change).
std::string groupText(const OdDbXrecordItem& g) {
  if (const OdDbObjectId* id = std::get_if<OdDbObjectId>(&g.value))
    return std::to_string(g.code) + (id->isNull() ? "=null" : "=id");
  return formsGroupText(g);
}

// A record's own groups as text.
std::string textOf(std::span<const OdDbXrecordItem> groups) {
  std::string out;
  for (const OdDbXrecordItem& g : groups.first(odDwgFormOwnGroups(groups)))
    out += groupText(g) + " ";
  return out;
}

// Each live object of the kinds, as "KIND: groups", in handle order; those without groups
// (records the tables did not read) as "KIND: -".
std::map<std::string, std::vector<std::string>> recordsOf(OdDbDatabase& db) {
  std::map<std::string, std::vector<std::string>> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
    if (!o || o->isErased() ||
        std::find(std::begin(kKinds), std::end(kKinds), o->kind()) == std::end(kKinds))
      continue;
    out[o->kind()].push_back(o->groups().empty() ? "-" : textOf(o->groups()));
  }
  return out;
}

OdDbDatabasePtr throughDwg(OdDbDatabase& db, int version, FormsHost& host) {
  return formsThroughDwg(db, version, host);
}

OdDbDatabasePtr throughDxf(OdDbDatabase& db, int version) {
  const std::vector<uint8_t> text = formsDxfOf(db, version);
  return odDxfReadBuffer(nullptr, text.data(), text.size());
}

constexpr int kVersions[] = {OdDb::vAC23, OdDb::vAC25, OdDb::vAC29, OdDb::vAC31, OdDb::vAC33};

// The DWG version the writer gives a file of `version` back in: its own, or the nearest of
// the same form.
int home(int version) {
  return version < OdDb::vAC23 ? OdDb::vAC23 : version == OdDb::vAC27 ? OdDb::vAC29 : version;
}

// The records that were read into groups.
std::map<std::string, std::vector<std::string>> readOnly(
    std::map<std::string, std::vector<std::string>> records) {
  for (auto it = records.begin(); it != records.end();) {
    std::erase(it->second, "-");
    it = it->second.empty() ? records.erase(it) : std::next(it);
  }
  return records;
}

struct Sample {
  const char* file;
  int version;
  int materials, suns, wipeoutVariables;
};
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

class DwgObjectForms : public ::testing::TestWithParam<Sample> {};

// Every record of the kinds reads into groups, goes through DXF of
// its version unchanged, and through DWG of each version and back into its own unchanged; a
// version that cannot hold it names it.
TEST_P(DwgObjectForms, SampleRecordsGoThroughDxfAndEveryDwgVersion) {
  const Sample& s = GetParam();
  FormsHost host;
  const std::vector<uint8_t> bytes = dwgFixtureBytes(s.file);
  OdDbDatabasePtr dwg = odDwgReadBuffer(&host, bytes.data(), bytes.size());
  ASSERT_TRUE(dwg);
  const auto records = recordsOf(*dwg);
  const std::map<std::string, size_t> counts = {{"MATERIAL", s.materials},
                                                {"SUN", s.suns},
                                                {"WIPEOUTVARIABLES", s.wipeoutVariables},
                                                {"ACDBSECTIONVIEWSTYLE", 1},
                                                {"ACDBDETAILVIEWSTYLE", 1}};
  for (const auto& [kind, n] : counts) {
    SCOPED_TRACE(kind);
    const auto it = records.find(kind);
    ASSERT_EQ(it == records.end() ? 0 : it->second.size(), n);
    if (!n) continue;
    EXPECT_EQ(std::count(it->second.begin(), it->second.end(), "-"), 0);
  }

  EXPECT_EQ(recordsOf(*throughDxf(*dwg, std::max(s.version, int(OdDb::vAC23)))), readOnly(records));
  for (int version : kVersions) {
    SCOPED_TRACE(version);
    OdDbDatabasePtr there = throughDwg(*dwg, version, host);
    ASSERT_TRUE(there);
    OdDbDatabasePtr back = throughDwg(*there, home(s.version), host);
    ASSERT_TRUE(back);
    const auto again = recordsOf(*back);
    for (const auto& [kind, n] : counts) {
      if (!n) continue;
      SCOPED_TRACE(kind);
      EXPECT_EQ(again.count(kind) ? again.at(kind) : std::vector<std::string>(), records.at(kind));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, DwgObjectForms,
                         ::testing::Values(Sample{"Leader_2000.dwg", OdDb::vAC23, 3, 0, 0},
                                           Sample{"Leader_2004.dwg", OdDb::vAC25, 3, 0, 0},
                                           Sample{"Leader_2007.dwg", OdDb::vAC27, 3, 0, 0},
                                           Sample{"Leader_2010.dwg", OdDb::vAC29, 3, 0, 0},
                                           Sample{"Leader_2013.dwg", OdDb::vAC31, 3, 0, 0},
                                           Sample{"Leader_2018.dwg", OdDb::vAC33, 3, 0, 0},
                                           Sample{"example_r13.dwg", OdDb::vAC21, 4, 1, 1}),
                         [](const auto& f) {
                           std::string name = f.param.file;
                           return name.substr(0, name.find('.'));
                         });

// Each live object of a kind's own groups, by the first text they hold (a name).
std::map<std::string, Groups> groupsOf(OdDbDatabase& db, std::string_view kind) {
  std::map<std::string, Groups> out;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto o = odCast<OdDbOpaqueObject>(db.getObject(h));
        o && !o->isErased() && o->kind() == kind) {
      const std::span<const OdDbXrecordItem> all(o->groups());
      Groups own(all.begin(), all.begin() + std::ptrdiff_t(odDwgFormOwnGroups(all)));
      std::string name;
      for (size_t i = 1; i < own.size() && name.empty(); ++i)
        if (const OdString* t = std::get_if<OdString>(&own[i].value)) name = odUtf8(*t);
      out[name] = std::move(own);
    }
  return out;
}

// The groups of `dxf` that `back` does not give alike: each code's values in order, for the
// codes `dxf` has (AutoCAD's DXF leaves out a material's parts at their usual values) and
// files of `version` hold (a material's channels came in 2007).
std::string missing(const Groups& dxf, const Groups& back, int version) {
  static const int kSince2007[] = {148, 149, 468, 93, 94, 282};
  std::map<int, std::vector<std::string>> want, got;
  for (const OdDbXrecordItem& g : dxf)
    if (version >= OdDb::vAC27 ||
        std::find(std::begin(kSince2007), std::end(kSince2007), g.code) == std::end(kSince2007))
      want[g.code].push_back(groupText(g));
  for (const OdDbXrecordItem& g : back) got[g.code].push_back(groupText(g));
  std::string out;
  for (const auto& [code, values] : want)
    if (got[code] != values) out += std::to_string(code) + " ";
  return out;
}

// AutoCAD's DXF exports of the samples: their materials, view styles and wipeout variables
// written as DWG of each version that holds them read back with every group the DXF gave, and
// the parts it left out at their usual values.
TEST(DwgObjectFormsFromDxf, AutocadsDxfGoesIntoDwg) {
  struct Case {
    const char* file;
    const char* kind;
    size_t count;
  };
  const Case cases[] = {
      {"Leader_2007.dxf.gz", "MATERIAL", 3},
      {"Leader_2007.dxf.gz", "ACDBSECTIONVIEWSTYLE", 1},
      {"Leader_2007.dxf.gz", "ACDBDETAILVIEWSTYLE", 1},
      {"example_r13.dxf.gz", "MATERIAL", 4},
      {"example_r13.dxf.gz", "WIPEOUTVARIABLES", 1},
  };
  FormsHost host;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.kind);
    const std::vector<uint8_t> text = dwgFixtureGunzip(c.file);
    OdDbDatabasePtr dxf = odDxfReadBuffer(&host, text.data(), text.size());
    ASSERT_TRUE(dxf);
    const auto given = groupsOf(*dxf, c.kind);
    ASSERT_EQ(given.size(), c.count);
    for (int version : kVersions) {
      SCOPED_TRACE(version);
      OdDbDatabasePtr back = throughDwg(*dxf, version, host);
      ASSERT_TRUE(back);
      auto got = groupsOf(*back, c.kind);
      ASSERT_EQ(got.size(), c.count);
      // 2018 gives a view style a display name and flags: for one of an older form, its
      // description and none.
      if (version >= OdDb::vAC33 &&
          std::string_view(c.kind).find("VIEWSTYLE") != std::string_view::npos)
        for (auto& [name, groups] : got) {
          ASSERT_GT(groups.size(), 6u);
          EXPECT_EQ(groupText(groups[4]) + " " + groupText(groups[5]), "300=" + name + " 90=0");
          groups.erase(groups.begin() + 4, groups.begin() + 6);
        }
      for (const auto& [name, groups] : given)
        EXPECT_EQ(missing(groups, got[name], version), "") << textOf(got[name]);
    }
  }
  // A material DXF gives by its name alone has the usual parts: factors and opacity 1, gloss
  // one half, the identity matrix.
  const std::vector<uint8_t> text = dwgFixtureGunzip("Leader_2007.dxf.gz");
  OdDbDatabasePtr dxf = odDxfReadBuffer(&host, text.data(), text.size());
  OdDbDatabasePtr back = throughDwg(*dxf, OdDb::vAC33, host);
  const std::string byBlock = textOf(groupsOf(*back, "MATERIAL")["ByBlock"]);
  for (const char* part :
       {" 40=1 ", " 44=0.5 ", " 140=1 ", " 145=1 ", " 43=1 43=0 43=0 43=0 43=0 43=1 ", " 72=1 3= "})
    EXPECT_NE(byBlock.find(part), std::string::npos) << part << " in " << byBlock;
}

// Groups that are not those of their kind's form are refused whole: parts the table does not
// describe (a procedural map, a colour method past 1), a group of no field, a field missing or
// of another type, a view style's part out of DXF's order. A record reads only as its kind.
TEST(DwgObjectFormsShape, AWrongShapeIsRefused) {
  OdDbDatabasePtr db = readDwgFixture("Leader_2018.dwg");
  OdDbDatabasePtr r13 = readDwgFixture("example_r13.dwg");
  ASSERT_TRUE(db && r13);
  auto first = [](OdDbDatabase& in, std::string_view kind) {
    OdDbOpaqueObjectPtr found;
    for (uint64_t h = 1; h < in.handseed() && !found; ++h)
      if (auto o = odCast<OdDbOpaqueObject>(in.getObject(h));
          o && !o->isErased() && o->kind() == kind)
        found = o;
    return found;
  };
  auto at = [](const Groups& g, int code, int nth = 0) {
    for (size_t i = 0; i < g.size(); ++i)
      if (g[i].code == code && nth-- == 0) return i;
    ADD_FAILURE() << "no group " << code;
    return size_t(0);
  };
  struct Case {
    const char* what;
    OdDbOpaqueObjectPtr object;
    std::function<void(Groups&)> change;
  };
  OdDbOpaqueObjectPtr material = first(*db, "MATERIAL"), detail = first(*db, "ACDBDETAILVIEWSTYLE"),
                      section = first(*db, "ACDBSECTIONVIEWSTYLE"), sun = first(*r13, "SUN");
  ASSERT_TRUE(material && detail && section && sun);
  const Case cases[] = {
      {"a procedural diffuse map", material, [&](Groups& g) { g[at(g, 72)].value = int64_t(2); }},
      {"a colour method past 1", material, [&](Groups& g) { g[at(g, 70)].value = int64_t(2); }},
      {"a colour without its method", material,
       [&](Groups& g) {
         g.insert(g.begin() + std::ptrdiff_t(at(g, 40)) + 1, {90, int64_t(5)});
       }},
      {"a group no field has", material,
       [&](Groups& g) {
         g.push_back({460, 0.5});
       }},
      {"text for a number", material, [&](Groups& g) { g[at(g, 140)].value = OdString(u"1"); }},
      {"a marker of another part", detail, [&](Groups& g) { g[at(g, 71, 1)].value = int64_t(3); }},
      {"a size left out", detail,
       [&](Groups& g) { g.erase(g.begin() + std::ptrdiff_t(at(g, 40, 1))); }},
      {"a section's groups", detail, [&](Groups& g) { g = section->groups(); }},
      {"an angle fewer than counted", section, [&](Groups& g) { g.pop_back(); }},
      {"a date left out", sun, [&](Groups& g) { g.erase(g.begin() + std::ptrdiff_t(at(g, 91))); }},
  };
  for (const Case& c : cases) {
    const Groups good = c.object->groups();
    ASSERT_TRUE(odDwgOpaqueWritable(*c.object, OdDb::vAC33)) << c.what;
    Groups changed = good;
    c.change(changed);
    c.object->setGroups(std::move(changed));
    EXPECT_FALSE(odDwgOpaqueWritable(*c.object, OdDb::vAC33)) << c.what;
    c.object->setGroups(Groups(good));
  }

  struct Ids : DwgIdResolver {
    OdDbObjectId idOf(uint64_t) const override { return {}; }
  } ids;
  auto raw = odCast<OdDbDwgRawObject>(material);
  ASSERT_TRUE(raw && raw->record());
  Groups groups;
  ASSERT_TRUE(
      odDwgFormRead("MATERIAL", *raw->record(), CP_ANSI_1252, raw->fileHandle(), ids, groups));
  for (const char* kind : {"SUN", "WIPEOUTVARIABLES", "ACDBDETAILVIEWSTYLE"})
    EXPECT_FALSE(odDwgFormRead(kind, *raw->record(), CP_ANSI_1252, raw->fileHandle(), ids, groups))
        << kind;
  OdDwgRawRecord cut = *raw->record();
  cut.handleBit -= 3;
  EXPECT_FALSE(odDwgFormRead("MATERIAL", cut, CP_ANSI_1252, raw->fileHandle(), ids, groups));
  EXPECT_TRUE(groups.empty());
}

}  // namespace
