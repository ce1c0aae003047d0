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

constexpr int kNever = 1000;

// Variables beyond what a new drawing has, by the first version whose DWG holds them and the
// first whose DXF does (the same when not given), and whether R12's DXF holds them.
struct Var {
  const char* name;
  int since;
  OdResBufPtr value;
  int dxfSince = 0;
  bool r12 = false;
  bool heldIn(int saveType, int version) const {
    if (saveType == OdDb::kDxf && version <= OdDb::vAC16) return r12;
    return version >= (saveType == OdDb::kDxf && dxfSince ? dxfSince : since);
  }
};
std::vector<Var> changedVars() {
  auto i = [](int code, int v) { return OdResBuf::newRb(code, int32_t(v)); };
  auto d = [](double v) { return OdResBuf::newRb(40, v); };
  auto name = [](int code, const char16_t* n) { return OdResBuf::newRb(code, OdString(n)); };
  return {
      // Every form: dimension switches the styles do not hold, the named coordinate system.
      {"DIMASO", 0, i(70, 0), 0, true},
      {"DIMSHO", 0, i(70, 0), 0, true},
      {"UCSNAME", 0, name(2, u"Site"), 0, true},
      // Kept from 2000 and 2007 on, 2010 on; DWG's alone; up to R14's alone.
      {"UCSBASE", OdDb::vAC23, name(2, u"Site")},
      {"PUCSORTHOREF", OdDb::vAC23, name(2, u"Site")},
      {"DIMFXL", OdDb::vAC27, d(2.5)},
      {"DIMJOGANG", OdDb::vAC27, d(0.5)},
      {"DIMTFILL", OdDb::vAC27, i(70, 2)},
      {"DIMTFILLCLR", OdDb::vAC27, i(70, 5)},
      {"DIMLTYPE", OdDb::vAC27, name(6, u"Continuous")},
      {"DIMLTEX2", OdDb::vAC27, name(6, u"Continuous")},
      {"DIMTXTDIRECTION", OdDb::vAC29, i(70, 1)},
      {"DIMMZF", OdDb::vAC29, d(10), kNever},
      {"DIMALTMZS", OdDb::vAC29, name(1, u"cm"), kNever},
      {"ISOLINES", 0, i(70, 8), kNever},
      {"OSMODE", kNever, i(70, 37), 0, true},
      {"ATTDIA", kNever, i(70, 1), 0, true},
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

// The material a drawing lists under `name`; null when it has none.
OdDbObjectId material(OdDbDatabase* db, const char16_t* name) {
  auto nod = odOpen<OdDbDictionary>(db->getNamedObjectsDictionaryId());
  auto materials = nod ? odOpen<OdDbDictionary>(nod->getAt(u"ACAD_MATERIAL")) : nullptr;
  return materials ? materials->getAt(name) : OdDbObjectId();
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

  // The universal creation date is the file's one, not the time of reading.
  EXPECT_NEAR(db->getSysVar(u"TDUCREATE")->getDouble(), db->getSysVar(u"TDCREATE")->getDouble(), 1e-9);

  auto ucs = odNew<OdDbUCSTableRecord>();
  ucs->setName(u"Site");
  ucs->setOrigin({10, 20, 0});
  odOpen<OdDbUCSTable>(db->getUCSTableId())->add(ucs);
  const std::vector<Var> vars = changedVars();
  for (const Var& v : vars) db->setSysVar(odWide(v.name), v.value.get());
  // The current material, by reference: the one a new drawing does not make current.
  const OdDbObjectId byBlock = material(db.get(), u"ByBlock");
  if (c.version >= OdDb::vAC27) {
    ASSERT_FALSE(byBlock.isNull());
  }
  if (!byBlock.isNull()) {
    ASSERT_TRUE(db->headerVarIsDefault(u"CMATERIAL"));
    ASSERT_TRUE(db->setHeaderVarId(u"CMATERIAL", byBlock));
  }
  notes.all.clear();
  OdDbDatabasePtr back = writtenAndRead(db.get(), c.saveType, c.version);
  ASSERT_TRUE(back);
  EXPECT_EQ(odUtf8(back->getSysVar(u"DWGCODEPAGE")->getString()), "ANSI_1252");

  std::vector<std::string> unkept;
  if (!byBlock.isNull() && c.version < OdDb::vAC27) unkept.push_back("CMATERIAL");
  if (!byBlock.isNull() && c.version >= OdDb::vAC27) {
    EXPECT_FALSE(material(back.get(), u"ByBlock").isNull());
    EXPECT_TRUE(back->headerVarId(u"CMATERIAL") == material(back.get(), u"ByBlock"));
  }
  for (const Var& v : vars) {
    SCOPED_TRACE(v.name);
    if (v.heldIn(c.saveType, c.version)) {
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
  // each one it names held by the source beyond a new drawing's value and not as it was after
  // (missing, or a clip frame "shown, not plotted" only shown).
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
    EXPECT_FALSE(sameValue(back->getSysVar(odWide(n)).get(), db->getSysVar(odWide(n)).get())) << n;
  }
}

// DXF 2004 and 2007 hold the clip frame as on or off (290), later forms as 0, 1 or 2 (280).
TEST(HeaderCarry, ClipFrameTakesEachFormsCode) {
  struct Row {
    int version;
    int frame;
    const char* written;
    int back;
    bool named;
  };
  const Row rows[] = {
      {OdDb::vAC25, 2, "290 1", 1, true},
      {OdDb::vAC27, 1, "290 1", 1, false},
      {OdDb::vAC25, 0, "290 0", 0, false},
      {OdDb::vAC29, 2, "280 2", 2, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(OdDb::tagFromVersion(r.version) + std::string(" frame ") + std::to_string(r.frame));
    Notes notes;
    const std::vector<uint8_t> bytes = dwgFixtureBytes("Line_2018.dwg");
    OdDbDatabasePtr db = odDwgReadBuffer(&notes, bytes.data(), bytes.size(), {});
    ASSERT_TRUE(db);
    db->setSysVar(u"XCLIPFRAME", OdResBuf::newRb(280, int32_t(r.frame)).get());
    notes.all.clear();
    OdDxfWriteOptions opt;
    opt.version = r.version;
    auto mem = OdMemoryStream::createNew(1 << 16);
    odWriteDxf(db.get(), mem.get(), opt);
    const std::vector<uint8_t> text = mem->contents();
    // The code and value after the variable's name, each line trimmed.
    const std::vector<std::string> lines = dxfTrimmedLines(text);
    const auto at = std::find(lines.begin(), lines.end(), "$XCLIPFRAME");
    ASSERT_LT(at + 2, lines.end());
    EXPECT_EQ(at[1] + " " + at[2], r.written);
    OdDbDatabasePtr back = odDxfReadBuffer(nullptr, text.data(), text.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getSysVar(u"XCLIPFRAME")->getInt32(), r.back);
    const size_t note = notes.all.find("not kept in this form:");
    const bool named = note != std::string::npos &&
                       notes.all.find("XCLIPFRAME", note) < notes.all.find('\n', note);
    EXPECT_EQ(named, r.named) << notes.all;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, HeaderCarry,
    ::testing::Values(Case{"Line_2018.dwg", OdDb::kDxf, OdDb::vAC33},
                      Case{"Arc_2007.dwg", OdDb::kDxf, OdDb::vAC23},
                      Case{"Text_2004.dwg", OdDb::kDxf, OdDb::vAC25},
                      Case{"circle_2013.dwg", OdDb::kDwg, OdDb::vAC23},
                      Case{"Polyline_2000.dwg", OdDb::kDwg, OdDb::vAC31},
                      Case{"Ellipse_2010.dwg", OdDb::kDwg, OdDb::vAC25},
                      Case{"Leader_2018.dwg", OdDb::kDwg, OdDb::vAC33},
                      Case{"Spline_2010.dwg", OdDb::kDxf, OdDb::vAC29},
                      Case{"Arc_2007.dwg", OdDb::kDxf, OdDb::vAC16}));

}  // namespace
