// Dictionaries, XRECORDs and extension dictionaries: what a DWG holds of them read into the
// kit, and written back as DWG 2000 and as DXF, compared record by record with LibreDWG's
// reading of the same file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "exchange/kit/db_file_objects.h"
#include "exchange/kit/db_xrecord.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxfout/dxf_writer.h"
#include "exchange/kit/od_stream.h"
#include "tests/kit-dwg/dwg_oracle.h"

namespace {

// What the OBJECTS section of DXF text holds of the kinds compared: each XRECORD as its
// group codes in order (the cloning flag and extended data left out), the dictionaries' keys,
// and the records that point at an extension dictionary. `kept` leaves out what lies under an
// object of a kind the kit does not model (what its DXF holds; the save's note names the rest),
// but for table styles when `tableStyles` (files of 2000 to 2007, whose fields the kit knows).
// `handles` lists the XRECORDs the kit reads: all but those under an object it neither reads
// nor keeps as its record (draw orders, image reactors). Under an owner
// the DXF does not show (LibreDWG leaves out objects it cannot decode) they count as read.
struct ObjectsSummary {
  std::multiset<std::string> xrecords;
  std::set<std::string> handles;
  std::multiset<std::string> dictionaryKeys;
  size_t dictionaries = 0, extensionDictionaries = 0;
  std::set<std::string> objects;  // the handles of the OBJECTS section
};

// Objects of other kinds that `shown` (our DXF's objects) holds are kept too: kinds the kit
// keeps as records with DXF groups.
std::string upper(std::string h) {
  std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return h;
}

ObjectsSummary summarizeDxf(const std::string& text, bool kept = false, const std::set<std::string>& shown = {}) {
  struct Rec {
    std::string kind, section, codes, owner, handle;
    bool xdict = false;
    std::vector<std::string> keys;
  };
  std::map<std::string, Rec> byHandle;
  std::vector<Rec> all;
  std::istringstream in(text);
  std::string code, value, section, handle;
  Rec cur;
  int braces = 0;
  bool inXrecord = false, skipCloning = false;
  auto trim = [](std::string& t) {
    while (!t.empty() && (t.back() == '\r' || t.back() == ' ')) t.pop_back();
    t.erase(0, t.find_first_not_of(' '));
  };
  auto close = [&] {
    if (!cur.kind.empty()) {
      all.push_back(cur);
      if (!handle.empty()) byHandle[handle] = cur;
    }
    cur = Rec();
    handle.clear();
    braces = 0;
    inXrecord = false;
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    trim(code), trim(value);
    if (code == "0") {
      close();
      cur.kind = value;
      cur.section = section;
      continue;
    }
    if (code == "2" && cur.kind == "SECTION") section = value;
    if (code == "102") {
      if (value == "{ACAD_XDICTIONARY") cur.xdict = true;
      if (!inXrecord) braces += value.starts_with("{") ? 1 : -1;
    }
    if ((code == "5" || (code == "105" && cur.kind == "DIMSTYLE")) && handle.empty()) handle = cur.handle = value;
    if (code == "330" && !braces && cur.owner.empty()) cur.owner = value;
    if (cur.section == "OBJECTS" && code == "3") cur.keys.push_back(value);
    if (cur.kind != "XRECORD") continue;
    if (code == "100" && value == "AcDbXrecord") {
      inXrecord = skipCloning = true;
      continue;
    }
    if (!inXrecord) continue;
    if (skipCloning && code == "280") {
      skipCloning = false;
      continue;
    }
    skipCloning = false;
    if (code == "1001") inXrecord = false;  // the record's extended data
    else cur.codes += code + ",";
  }
  close();
  static const std::set<std::string> kitKinds = {"DICTIONARY", "ACDBDICTIONARYWDFLT", "XRECORD",
                                                 "LAYOUT", "GROUP", "MLINESTYLE", "IMAGEDEF",
                                                 "RASTERVARIABLES", "ACDBPLACEHOLDER"};
  static const std::set<std::string> notRead = {"SORTENTSTABLE", "IMAGEDEF_REACTOR"};
  auto held = [&](const Rec& r, bool asRecords) {
    // Up through the dictionaries to the first object that is not one.
    const Rec* at = &r;
    for (int depth = 0; depth < 100; ++depth) {
      const bool dict = at->kind == "DICTIONARY" || at->kind == "ACDBDICTIONARYWDFLT" || at->kind == "XRECORD";
      if (!dict)
        return at->section != "OBJECTS" ||
               (asRecords ? !notRead.count(at->kind) : kitKinds.count(at->kind) > 0 || shown.count(upper(at->handle)));
      auto o = byHandle.find(at->owner);
      // The root has no owner; an owner the file does not show is not held in DXF.
      if (o == byHandle.end()) return asRecords || at->owner.empty() || at->owner == "0" || shown.count(upper(at->owner));
      at = &o->second;
    }
    return false;
  };
  ObjectsSummary s;
  for (const Rec& r : all) {
    if (r.kind == "XRECORD" && held(r, true)) s.handles.insert(upper(r.handle));
    if (r.section == "OBJECTS" && !r.handle.empty()) s.objects.insert(upper(r.handle));
    if (kept && !held(r, false)) continue;
    if (r.kind == "XRECORD") s.xrecords.insert(r.codes);
    if (r.kind == "DICTIONARY" || r.kind == "ACDBDICTIONARYWDFLT") ++s.dictionaries;
    if (r.xdict) ++s.extensionDictionaries;
    // The extension dictionary of an object this DXF leaves out and ours shows.
    else if (r.kind == "DICTIONARY" && !byHandle.count(r.owner) && shown.count(upper(r.owner))) ++s.extensionDictionaries;
    if (r.kind == "DICTIONARY" || r.kind == "ACDBDICTIONARYWDFLT") s.dictionaryKeys.insert(r.keys.begin(), r.keys.end());
  }
  return s;
}

// What one multiset holds beyond the other, for a short message.
std::string beyond(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
  std::vector<std::string> d;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(d));
  std::string out;
  for (size_t i = 0; i < d.size() && i < 5; ++i) out += "[" + d[i].substr(0, 80) + "] ";
  return std::to_string(d.size()) + ": " + out;
}

std::string dxfText(OdDbDatabase* db, int version = OdDb::vAC23) {
  OdDxfWriteOptions opt;
  opt.version = version;
  auto mem = OdMemoryStream::createNew(1 << 16);
  odWriteDxf(db, mem.get(), opt);
  const std::vector<uint8_t> b = mem->contents();
  return {b.begin(), b.end()};
}

// LibreDWG's DXF of a DWG file image; empty when the tool is not there or fails.
std::string theirDxf(const std::vector<uint8_t>& image, const std::string& stem) {
  const std::string tool = dwgreadPath();
  if (tool.empty()) return {};
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("kit_xrecord_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / (stem + ".dwg")).string(), out = (dir / (stem + ".dxf")).string();
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), long(image.size()));
  const std::string cmd = "'" + tool + "' -O DXF -o '" + out + "' '" + in + "' >/dev/null 2>&1";
  const int rc = std::system(cmd.c_str());
  std::ifstream f(out, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  fs::remove_all(dir);
  return rc == 0 ? text : std::string();
}

size_t countOf(OdDbDatabase& db, const std::function<bool(const OdDbObject*)>& is) {
  size_t n = 0;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (OdDbObjectPtr o = db.getObject(h); o && !o->isErased() && is(o.get())) ++n;
  return n;
}
bool isXrecord(const OdDbObject* o) { return dynamic_cast<const OdDbXrecord*>(o) != nullptr; }
// A DWG record kept as its bits that has no DXF groups for DXF of `version` (with `dwg`: that
// DWG of `version` does not take), or what lies under one: written to DWG of its own version
// only.
bool inRecord(const OdDbObject* o, int version = OdDb::vAC23, bool dwg = false) {
  OdDbObjectPtr at(const_cast<OdDbObject*>(o));
  for (int depth = 0; at && depth < 64; ++depth, at = at->ownerId().openObject())
    if (auto raw = odCast<OdDbDwgRawObject>(at);
        raw && !(dwg ? odDwgRawWritable(*raw, version) : odDxfOpaqueWritable(*raw, version)))
      return true;
  return false;
}
bool hasXdict(const OdDbObject* o) { return !o->extensionDictionary().isNull(); }
bool hasXdictOutsideRecords(const OdDbObject* o) { return hasXdict(o) && !inRecord(o); }
auto xdictsOutsideRecords(int version) {
  return [version](const OdDbObject* o) { return hasXdict(o) && !inRecord(o, version); };
}
auto xdictsIn(bool records) { return records ? hasXdict : hasXdictOutsideRecords; }
bool hasXdictOutsideDwg2000(const OdDbObject* o) { return hasXdict(o) && !inRecord(o, OdDb::vAC23, true); }

// The file handles of the XRECORDs read, in DXF's upper-case hex.
std::set<std::string> xrecordHandles(OdDbDatabase& db) {
  std::set<std::string> out;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (OdDbObjectPtr o = db.getObject(h); o && !o->isErased() && isXrecord(o.get())) {
      char t[20];
      std::snprintf(t, sizeof t, "%llX", static_cast<unsigned long long>(db.fileHandleOf(h)));
      out.insert(t);
    }
  return out;
}

// Every XRECORD's values as text, sorted (readers file them in their own order); a reference
// as whether it names something (handles differ between files). Without `records` (a target
// that does not hold the kept DWG records) those under them are left aside and a reference to
// one is null.
std::vector<std::string> xrecordValues(OdDbDatabase& db, bool records, int version = OdDb::vAC23, bool dwg = false) {
  std::vector<std::string> out;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (auto x = odCast<OdDbXrecord>(db.getObject(h)); x && (records || !inRecord(x.get(), version, dwg))) {
      std::ostringstream t;
      t.precision(17);
      for (const OdDbXrecordItem& i : x->items()) {
        t << i.code << "=";
        if (auto* v = std::get_if<OdString>(&i.value)) t << odUtf8(*v);
        else if (auto* n = std::get_if<int64_t>(&i.value)) t << *n;
        else if (auto* d = std::get_if<double>(&i.value)) t << *d;
        else if (auto* p = std::get_if<OdGePoint3d>(&i.value)) t << p->x << "," << p->y << "," << p->z;
        else if (auto* b = std::get_if<std::vector<uint8_t>>(&i.value)) t << b->size() << "B";
        else {
          const OdDbObjectId& id = std::get<OdDbObjectId>(i.value);
          const OdDbObjectPtr to = id.isNull() ? OdDbObjectPtr() : id.openObject();
          const bool gone = !to || (!records && inRecord(to.get(), version, dwg));
          t << (gone ? "null" : "ref");
        }
        t << " ";
      }
      out.push_back(t.str());
    }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// The values of every kind a group code can hold go into DWG bytes and come back the same,
// in the 2000 form (texts in the code page) and the 2007 one (UTF-16); bytes cut anywhere
// give the values before the cut and say so.
TEST(DwgXrecord, ValuesOfEveryKindRoundTripThroughTheBytes) {
  const std::vector<OdDbXrecordItem> items = {
      {1, OdString(u"Stra\u00dfe")},  {2, OdString()},
      {10, OdGePoint3d{1.5, -2, 3}},  {40, 0.25},
      {70, int64_t(-3)},              {90, int64_t(100000)},
      {160, int64_t(1) << 40},        {280, int64_t(7)},
      {290, int64_t(1)},              {310, std::vector<uint8_t>{0, 1, 2, 255}},
      {340, OdDbObjectId(nullptr, 0x2A)}, {102, OdString(u"{APP")},
      {300, OdString(u"x")},          {71, int64_t(5)},
      {1000, OdString(u"DSTYLE")},    {1070, int64_t(340)},  // as older programs left them
  };
  auto same = [](const OdDbObjectId& id) { return id.getHandle(); };
  for (int version : {int(OdDb::vAC23), int(OdDb::vAC27)}) {
    SCOPED_TRACE(version);
    const std::vector<uint8_t> b = odDwgXrecordBytes(items, version, CP_ANSI_1252, same);
    bool cut = true;
    EXPECT_EQ(odDwgXrecordItems(b, version, CP_ANSI_1252, cut), items);
    EXPECT_FALSE(cut);
    for (size_t n = 0; n < b.size(); ++n) {
      const std::vector<uint8_t> part(b.begin(), b.begin() + long(n));
      const std::vector<OdDbXrecordItem> got = odDwgXrecordItems(part, version, CP_ANSI_1252, cut);
      ASSERT_LE(got.size(), items.size());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), items.begin()));
      // Not cut: the part ends where a value does.
      if (!cut) {
        EXPECT_EQ(odDwgXrecordBytes(got, version, CP_ANSI_1252, same), part) << n;
      }
    }
  }
}

// Each version of the sample: our reading holds every XRECORD LibreDWG finds (those under
// objects kept as their records among them), and the DXF we write from it shows those under
// objects the kit models with the same group codes in the same order, and the extension
// dictionaries, as LibreDWG's DXF does.
class DwgXrecordSample : public ::testing::TestWithParam<std::string> {};

TEST_P(DwgXrecordSample, ReadAsAnotherReaderReadsThem) {
  const std::vector<uint8_t> bytes = dwgFixtureBytes(GetParam());
  const std::string theirs = theirDxf(bytes, "source");
  if (theirs.empty()) GTEST_SKIP() << "LibreDWG's dwgread is not there";
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
  const ObjectsSummary ours = summarizeDxf(dxfText(db.get()));
  const ObjectsSummary want = summarizeDxf(theirs, true, ours.objects);
  ASSERT_GT(want.xrecords.size(), 0u);
  EXPECT_EQ(xrecordHandles(*db), want.handles);
  // LibreDWG's DXF of an R14 file leaves its table style out, which ours writes: the style's
  // extension dictionary is not counted then.
  const bool theirStyles = theirs.find("  0\r\nTABLESTYLE\r\n") != std::string::npos;
  const size_t unshown = theirStyles ? 0 : countOf(*db, [](const OdDbObject* o) {
    auto kept = dynamic_cast<const OdDbOpaqueObject*>(o);
    return kept && kept->kind() == "TABLESTYLE" && hasXdictOutsideRecords(o);
  });
  EXPECT_EQ(countOf(*db, hasXdictOutsideRecords) - unshown, want.extensionDictionaries);
  EXPECT_EQ(beyond(ours.xrecords, want.xrecords), "0: ");
  EXPECT_EQ(beyond(want.xrecords, ours.xrecords), "0: ");
  EXPECT_EQ(ours.extensionDictionaries - unshown, want.extensionDictionaries);
  // Every key LibreDWG lists under a dictionary whose entry we keep.
  for (const char* key : {"DWGPROPS", "ACAD_CIP_PREVIOUS_PRODUCT_INFO", "ACAD_XREC_ROOT"})
    EXPECT_EQ(ours.dictionaryKeys.count(key), want.dictionaryKeys.count(key)) << key;
}

// The 2000 form we write and the DXF we write keep them: LibreDWG reads the same records from
// our DWG, and our reader reads back the same values from both. Those under objects kept as
// their DWG records go to DWG of their own version only.
TEST_P(DwgXrecordSample, WrittenAsDwg2000AndDxfKeepsThem) {
  const std::vector<uint8_t> bytes = dwgFixtureBytes(GetParam());
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
  const auto values = xrecordValues(*db, false);
  ASSERT_FALSE(values.empty());
  // What DWG 2000 holds: the DXF's, less the records DXF takes and the 2000 form does not.
  OdDbDatabasePtr held = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
  for (uint64_t h = 1; h < held->handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawObject>(held->getObject(h));
        raw && !raw->isErased() && odDxfOpaqueWritable(*raw, OdDb::vAC23) && !odDwgRawWritable(*raw, OdDb::vAC23))
      raw->erase();
  const ObjectsSummary source = summarizeDxf(dxfText(held.get()));

  const std::vector<uint8_t> image = odDwgFileImage(db.get(), {});
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, image.data(), image.size());
  const bool records = db->originalFileVersion() == OdDb::vAC23;
  // What the DWG 2000 save keeps (visual styles of every form among it) comes back.
  EXPECT_EQ(xrecordValues(*back, records), xrecordValues(*db, records, OdDb::vAC23, true));
  EXPECT_EQ(countOf(*back, xdictsIn(records)),
            countOf(*db, records ? hasXdict : hasXdictOutsideDwg2000));
  // DXF 2000 lists the visual styles of a 2000 file, which the save made the later ones, and
  // the entries of their extension dictionaries.
  std::multiset<std::string> keys = summarizeDxf(dxfText(back.get())).dictionaryKeys;
  auto drop = [&](const std::string& key) {
    if (keys.count(key) > source.dictionaryKeys.count(key)) keys.erase(keys.find(key));
  };
  for (uint64_t h = 1; h < db->handseed(); ++h)
    if (auto style = odCast<OdDbOpaqueObject>(db->getObject(h)); style && style->kind() == "VISUALSTYLE") {
      for (const OdDbXrecordItem& g : style->groups())
        if (const OdString* name = std::get_if<OdString>(&g.value); name && g.code == 2) drop(odUtf8(*name));
      if (auto xdict = odOpen<OdDbDictionary>(style->extensionDictionary()))
        for (OdDbDictionaryIterator it = xdict->newIterator(); !it.done(); it.next()) drop(odUtf8(it.name()));
    }
  EXPECT_EQ(keys, source.dictionaryKeys);
  if (const std::string theirs = theirDxf(image, "written"); !theirs.empty()) {
    const ObjectsSummary got = summarizeDxf(theirs, true, source.objects);
    EXPECT_EQ(beyond(got.xrecords, source.xrecords), "0: ");
    EXPECT_EQ(beyond(source.xrecords, got.xrecords), "0: ");
    EXPECT_EQ(got.extensionDictionaries, source.extensionDictionaries);
  }

  for (int version : {int(OdDb::vAC23), int(OdDb::vAC33)}) {
    const std::string text = dxfText(db.get(), version);
    OdDbDatabasePtr fromDxf =
        odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(xrecordValues(*fromDxf, false), xrecordValues(*db, false, version)) << version;
    EXPECT_EQ(countOf(*fromDxf, hasXdictOutsideRecords), countOf(*db, xdictsOutsideRecords(version))) << version;
    // Written again in the same version: the same dictionaries.
    EXPECT_EQ(summarizeDxf(dxfText(fromDxf.get(), version)).dictionaryKeys, summarizeDxf(text).dictionaryKeys)
        << version;
  }
}

INSTANTIATE_TEST_SUITE_P(Leader, DwgXrecordSample,
                         ::testing::Values("Leader_r14.dwg", "Leader_2000.dwg", "Leader_2004.dwg",
                                           "Leader_2007.dwg", "Leader_2010.dwg", "Leader_2013.dwg",
                                           "Leader_2018.dwg"),
                         [](const auto& p) { return p.param.substr(7, p.param.size() - 11); });
