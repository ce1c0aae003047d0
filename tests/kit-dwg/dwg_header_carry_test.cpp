// A DWG's header variables saved as DXF or as DWG of another version: what the target form
// holds comes back as the source had it, and what it has no place for is named in the notes.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/kit/od_version.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

struct Notes : OdDbHostAppServices {
  std::string all;
  using OdDbHostAppServices::warning;
  void warning(const OdString& text) override { all += odUtf8(text) + "\n"; }
};

// Variables beyond what a new drawing has, by the first version whose DWG and DXF hold them.
struct Var {
  const char* name;
  int since;
  OdResBufPtr value;
};
std::vector<Var> changedVars() {
  auto i = [](int code, int v) { return OdResBuf::newRb(code, int32_t(v)); };
  auto d = [](double v) { return OdResBuf::newRb(40, v); };
  return {
      {"UCSORTHOVIEW", OdDb::vAC23, i(70, 3)},
      {"UCSORGTOP", OdDb::vAC23, OdResBuf::newRb(10, OdGePoint3d{1, 2, 3})},
      {"PUCSORGBACK", OdDb::vAC23, OdResBuf::newRb(10, OdGePoint3d{-4, 5, 6})},
      {"FINGERPRINTGUID", OdDb::vAC23,
       OdResBuf::newRb(2, OdString(u"{0A1B2C3D-0000-4000-8000-123456789ABC}"))},
      {"SORTENTS", OdDb::vAC25, i(280, 96)},
      {"DIMASSOC", OdDb::vAC25, i(280, 1)},
      {"HALOGAP", OdDb::vAC25, i(280, 7)},
      {"OBSCOLOR", OdDb::vAC25, i(70, 5)},
      {"PROJECTNAME", OdDb::vAC25, OdResBuf::newRb(1, OdString(u"Site B"))},
      {"CAMERADISPLAY", OdDb::vAC27, i(290, 1)},
      {"LENSLENGTH", OdDb::vAC27, d(35)},
      {"LOFTANG1", OdDb::vAC27, d(0.75)},
      {"LOFTPARAM", OdDb::vAC27, i(70, 3)},
      {"LATITUDE", OdDb::vAC27, d(52.52)},
      {"LONGITUDE", OdDb::vAC27, d(13.405)},
      {"TIMEZONE", OdDb::vAC27, i(70, 1000)},
      {"REALWORLDSCALE", OdDb::vAC27, i(290, 0)},
      {"INTERFERECOLOR", OdDb::vAC27, i(62, 3)},
      {"SHADOWPLANELOCATION", OdDb::vAC27, d(-2.5)},
  };
}

bool sameValue(const OdResBuf* a, const OdResBuf* b) {
  if (a->holdsString() || b->holdsString())
    return a->holdsString() && b->holdsString() && a->getString() == b->getString();
  if (a->holdsInt() || b->holdsInt())
    return a->holdsInt() && b->holdsInt() && a->getInt32() == b->getInt32();
  if (a->holdsDouble() && b->holdsDouble()) return a->getDouble() == b->getDouble();
  return a->getPoint3d() == b->getPoint3d();
}

struct Case {
  const char* source;
  int saveType;
  int version;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.source << (c.saveType == OdDb::kDwg ? " to DWG " : " to DXF ")
      << OdDb::tagFromVersion(c.version);
}

class HeaderCarry : public ::testing::TestWithParam<Case> {};

TEST_P(HeaderCarry, HeldVariablesComeBackAndTheRestAreNamed) {
  const Case& c = GetParam();
  Notes notes;
  const std::vector<uint8_t> bytes = dwgFixtureBytes(c.source);
  OdDbDatabasePtr db = odDwgReadBuffer(&notes, bytes.data(), bytes.size(), {});
  ASSERT_TRUE(db);
  // The source's own code page and fingerprint are what it was read with.
  EXPECT_EQ(odUtf8(db->getSysVar(u"DWGCODEPAGE")->getString()), "ANSI_1252");
  EXPECT_FALSE(db->getSysVar(u"FINGERPRINTGUID")->getString().empty());

  const std::vector<Var> vars = changedVars();
  for (const Var& v : vars) db->setSysVar(odWide(v.name), v.value.get());
  notes.all.clear();
  OdDbDatabasePtr back = writtenAndRead(db.get(), c.saveType, c.version);
  ASSERT_TRUE(back);
  EXPECT_EQ(odUtf8(back->getSysVar(u"DWGCODEPAGE")->getString()), "ANSI_1252");

  std::vector<std::string> unkept;
  for (const Var& v : vars) {
    SCOPED_TRACE(v.name);
    if (c.version >= v.since) {
      EXPECT_TRUE(sameValue(back->getSysVar(odWide(v.name)).get(), v.value.get()));
    } else {
      unkept.push_back(v.name);
      EXPECT_TRUE(back->headerVarIsDefault(odWide(v.name)));
    }
  }
  if (unkept.empty()) {
    EXPECT_EQ(notes.all.find("header variable"), std::string::npos) << notes.all;
    return;
  }
  // One note, "N header variables not kept in this form: A, B, ...": ours among them, and
  // each one it names held by the source beyond a new drawing's value and missing after.
  const std::string head = " header variables not kept in this form: ";
  const size_t at = notes.all.find(head);
  ASSERT_NE(at, std::string::npos) << notes.all;
  const size_t from = at + head.size();
  const size_t count = std::stoul(notes.all.substr(notes.all.rfind(' ', at - 1) + 1));
  std::vector<std::string> named;
  std::stringstream line(notes.all.substr(from, notes.all.find('\n', from) - from));
  for (std::string n; std::getline(line >> std::ws, n, ',');) named.push_back(n);
  EXPECT_EQ(named.size(), count);
  for (const std::string& n : unkept)
    EXPECT_NE(std::find(named.begin(), named.end(), n), named.end()) << n << " in " << notes.all;
  for (const std::string& n : named) {
    EXPECT_FALSE(db->headerVarIsDefault(odWide(n))) << n;
    EXPECT_TRUE(back->headerVarIsDefault(odWide(n))) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HeaderCarry,
    ::testing::Values(Case{"Line_2018.dwg", OdDb::kDxf, OdDb::vAC33},
                      Case{"Arc_2007.dwg", OdDb::kDxf, OdDb::vAC23},
                      Case{"Text_2004.dwg", OdDb::kDxf, OdDb::vAC25},
                      Case{"circle_2013.dwg", OdDb::kDwg, OdDb::vAC23},
                      Case{"Polyline_2000.dwg", OdDb::kDwg, OdDb::vAC31},
                      Case{"Ellipse_2010.dwg", OdDb::kDwg, OdDb::vAC25}));

}  // namespace
