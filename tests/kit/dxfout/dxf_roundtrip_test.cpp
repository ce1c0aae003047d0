// What was read is written back: text in the code page the header declares, layouts, paper
// viewports and zero-radius circles, through our reader and through python3-ezdxf, in every
// version and both encodings.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "exchange/kit/db_objects.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_texts.h"
#include "tests/kit/dxfout/dxf_test_util.h"

using namespace dxftest;

namespace {

// Parses an in-memory file with no host services, so the tests that use it judge a read by the
// resulting database alone.
OdDbDatabasePtr readBack(const std::vector<uint8_t>& bytes) {
  return odDxfReadBuffer(nullptr, bytes.data(), bytes.size());
}

// Walks the block in its own order and returns the first entity that casts to T, which includes
// classes derived from T. The result is null when nothing matches, so a caller has to test it
// before using it.
template <class T>
OdSmartPtr<T> firstIn(const OdDbDatabasePtr& db, const OdDbObjectId& block) {
  auto btr = odOpen<OdDbBlockTableRecord>(block);
  for (auto it = btr->newIterator(); !it.done(); it.step())
    if (auto e = odCast<T>(it.entity())) return e;
  return {};
}

struct Form {
  int version;
  OdDb::SaveType type;
  const char* name;
};

// The releases before 2007 keep text in the drawing's code page, which is why the code page test
// runs over these six forms only. From 2007 on the text is UTF-8 and the page no longer limits it.
const Form kPre2007[] = {{OdDb::vAC16, OdDb::kDxf, "R12 ascii"}, {OdDb::vAC16, OdDb::kDxb, "R12 binary"},
                         {OdDb::vAC23, OdDb::kDxf, "2000 ascii"}, {OdDb::vAC23, OdDb::kDxb, "2000 binary"},
                         {OdDb::vAC25, OdDb::kDxf, "2004 ascii"}, {OdDb::vAC25, OdDb::kDxb, "2004 binary"}};

}  // namespace

// One drawing is built per code page and saved in six forms. Each save is read by our reader and
// then, where ezdxf is installed, by that library too, so a mistake shared by our writer and
// reader still shows.
TEST(DxfRoundTrip, TextInTheDeclaredCodePageReadsBackEverywhere) {
  // The three strings are chosen so that no page here holds them all. 1252 has the western signs
  // but no Cyrillic or Chinese, 1251 lacks é and the Chinese, and 936 has the Chinese but lacks ß.
  // Every save therefore mixes plain page bytes with escaped characters.
  const OdString western = u"Temp 25\u00B0C, caf\u00E9, \u00D812, \u00B10.1, Gr\u00F6\u00DFe";
  const OdString cyrillic = u"\u0421\u0442\u0435\u043D\u0430";  // Стена
  const OdString chinese = u"\u5899\u4F53";                      // 墙体
  TempDir dir;
  for (const char* page : {"ANSI_1252", "ANSI_1251", "ANSI_936"}) {
    Host host;
    auto db = host.createDatabase(true, 1);
    db->setSysVar(u"DWGCODEPAGE", OdResBuf::newRb(3, odWide(page)).get());
    // The first name is the four letters "Temp" plus ß, a short layer name with one character
    // outside ASCII. Layer names take another path through the file than entity text, so both are
    // tested.
    std::vector<OdString> names = {western.substr(0, 4) + u"\u00DF", cyrillic, chinese};
    for (const OdString& n : names) {
      auto layer = odNew<OdDbLayerTableRecord>();
      layer->setName(n);
      odOpen<OdDbLayerTable>(db->getLayerTableId())->add(layer);
    }
    auto text = odNew<OdDbText>();
    text->setDatabaseDefaults(db.get());
    // Joining all three strings in one value makes the writer switch between page bytes and
    // escapes inside a single group.
    text->setTextString(western + u" " + cyrillic + u" " + chinese);
    odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(text);
    for (const Form& f : kPre2007) {
      SCOPED_TRACE(std::string(page) + " " + f.name);
      OdDxfWriteOptions opt;
      opt.version = f.version;
      opt.saveType = f.type;
      const std::vector<uint8_t> bytes = writeToBytes(db.get(), opt);
      OdDbDatabasePtr back = readBack(bytes);
      // The reader needs the declared page to turn bytes into characters, so the page name itself
      // has to survive before the texts can be expected to.
      EXPECT_EQ(back->getSysVar(u"DWGCODEPAGE")->getString(), odWide(page));
      auto t = firstIn<OdDbText>(back, back->getModelSpaceId());
      // Stops the test on a null pointer, since the next line dereferences it.
      ASSERT_TRUE(t);
      EXPECT_EQ(t->textString(), text->textString());
      auto layers = odOpen<OdDbLayerTable>(back->getLayerTableId());
      for (const OdString& n : names) EXPECT_FALSE(layers->getAt(n).isNull()) << odUtf8(n);
      // Without ezdxf only the second half of this pass is skipped; the checks with our own reader
      // above have already run.
      if (ezdxfPython().empty()) continue;
      const auto path = dir.file("text.dxf");
      writeFile(path, bytes);
      bool ok = false;
      QJsonObject s = audit(path, {}, ok);
      EXPECT_TRUE(ok);
      // Characters the page lacks come as "\U+XXXX", the format's own escape: resolved here.
      auto decoded = [](const QJsonValue& v) {
        return odDxfDecodeText(v.toString().toStdString(), CP_ANSI_1252, true);
      };
      // Names are decoded before the search. In the 1252 file the Cyrillic layer may arrive as a
      // row of \U+ escapes and would never equal the original string otherwise.
      std::vector<OdString> ls;
      for (const auto& l : s["layers"].toArray()) ls.push_back(decoded(l));
      for (const OdString& n : names)
        EXPECT_NE(std::find(ls.begin(), ls.end(), n), ls.end()) << odUtf8(n);
      // Guards the loop below: with no TEXT entity in the summary its comparison would never run
      // and the test would pass without checking anything.
      bool found = false;
      for (const auto& e : s["entities"].toArray()) {
        QJsonObject o = e.toObject();
        if (o["type"].toString() != "TEXT") continue;
        found = true;
        EXPECT_EQ(odUtf8(decoded(o["dxf"].toObject()["text"])), odUtf8(text->textString()));
      }
      EXPECT_TRUE(found);
    }
  }
}

namespace {

// Viewports per layout name, and zero-radius curves, of a database.
struct Shape {
  std::map<std::string, int> viewports;  // every layout, 0 where it has none
  int zeroCircles = 0, zeroArcs = 0;
};

// Goes through the layout dictionary rather than the block table, so a layout without viewports
// still gets an entry. Zero-radius curves are counted in model space only, which is where the test
// puts them.
Shape shapeOf(const OdDbDatabasePtr& db) {
  Shape s;
  auto dict = odOpen<OdDbDictionary>(db->getLayoutDictionaryId());
  for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next()) {
    auto layout = odOpen<OdDbLayout>(it.objectId());
    // The model layout is entered as 0 without asking for its viewports, so the map can be
    // compared directly with one that counts paper viewports alone.
    s.viewports[odUtf8(layout->getLayoutName())] =
        layout->modelType() ? 0 : int(layout->getViewportArray().size());
  }
  auto ms = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId());
  for (auto it = ms->newIterator(); !it.done(); it.step()) {
    auto c = odCast<OdDbCircle>(it.entity());
    // An arc also casts to OdDbCircle here, so the arc test has to decide which counter rises.
    // Without it the arc would count as a second circle, giving 2 and 0 instead of 1 and 1.
    // Comparing with exactly 0 is right because the radius was set to that literal.
    if (c && c->radius() == 0) ++(odCast<OdDbArc>(c) ? s.zeroArcs : s.zeroCircles);
  }
  return s;
}

}  // namespace

// Works in two stages. The drawing built here is saved once as 2000 and read back, and that read
// database, not the built one, is then saved in every version and encoding. What is tested is
// therefore the saving of a drawing that came from a file.
TEST(DxfRoundTrip, LayoutsViewportsAndZeroRadiusCurvesSurvive) {
  // The source: a second paper layout, two viewports on the first, zero-radius curves.
  Host host;
  auto src = host.createDatabase(true, 1);
  src->createLayout(u"Sheet 2");
  auto vp = odNew<OdDbViewport>();
  vp->setDatabaseDefaults(src.get());
  vp->setCenterPoint({50, 50, 0});
  vp->setNumber(2);
  vp->setViewHeight(40);
  vp->setViewCenter({7, 8});
  // Paper space here is the block of Layout1. One viewport is added to it, yet two are expected
  // below, because each paper layout is expected to have one of its own: 2 for Layout1 and 1 for
  // Sheet 2.
  odOpen<OdDbBlockTableRecord>(src->getPaperSpaceId())->appendOdDbEntity(vp);
  for (bool arc : {false, true}) {
    // Both branches of the conditional need one type, so the new arc is first put in a circle
    // pointer. The setters below then serve both kinds.
    OdSmartPtr<OdDbCircle> c = arc ? OdSmartPtr<OdDbCircle>(odNew<OdDbArc>()) : odNew<OdDbCircle>();
    c->setDatabaseDefaults(src.get());
    c->setCenter({3, 4, 0});
    c->setRadius(0);
    odOpen<OdDbBlockTableRecord>(src->getModelSpaceId())->appendOdDbEntity(c);
  }
  OdDxfWriteOptions first;
  first.version = OdDb::vAC23;
  OdDbDatabasePtr read = readBack(writeToBytes(src.get(), first));
  // Serves as the baseline for every later save. It is checked against literal numbers first, so a
  // loss in this first round cannot become the expected result of the others.
  const Shape want = shapeOf(read);
  EXPECT_EQ(want.viewports, (std::map<std::string, int>{{"Model", 0}, {"Layout1", 2}, {"Sheet 2", 1}}));
  EXPECT_EQ(want.zeroCircles, 1);
  EXPECT_EQ(want.zeroArcs, 1);

  TempDir dir;
  const std::pair<int, const char*> versions[] = {{OdDb::vAC16, "AC1009"}, {OdDb::vAC23, "AC1015"},
                                                  {OdDb::vAC25, "AC1018"}, {OdDb::vAC27, "AC1021"},
                                                  {OdDb::vAC29, "AC1024"}, {OdDb::vAC31, "AC1027"},
                                                  {OdDb::vAC33, "AC1032"}};
  for (auto [version, tag] : versions) {
    for (OdDb::SaveType type : {OdDb::kDxf, OdDb::kDxb}) {
      SCOPED_TRACE(std::string(tag) + (type == OdDb::kDxb ? " binary" : " ascii"));
      OdDxfWriteOptions opt;
      opt.version = version;
      opt.saveType = type;
      const std::vector<uint8_t> bytes = writeToBytes(read.get(), opt);
      const Shape got = shapeOf(readBack(bytes));
      // R12 has one paper space and no layouts: the current sheet's viewports stay.
      std::map<std::string, int> expected = want.viewports;
      // Leaves Model with 0 and Layout1 with 2 as the expected map for R12.
      if (version == OdDb::vAC16) expected.erase("Sheet 2");
      EXPECT_EQ(got.viewports, expected);
      EXPECT_EQ(got.zeroCircles, 1);
      EXPECT_EQ(got.zeroArcs, 1);
      if (ezdxfPython().empty()) continue;
      const auto path = dir.file("layouts.dxf");
      writeFile(path, bytes);
      bool ok = false;
      QJsonObject s = audit(path, {}, ok);
      EXPECT_TRUE(ok) << QJsonDocument(s["errors"].toArray()).toJson().toStdString();
      // Each layout starts at 0 so that the map has the same keys as the one from shapeOf. A
      // viewport reported on a layout that was not listed adds a key of its own and fails the
      // comparison.
      std::map<std::string, int> theirs;
      for (const auto& l : s["layouts"].toArray()) theirs[l.toString().toStdString()] = 0;
      // ezdxf reports arcs and circles as separate types; both go into one counter, so one of each
      // makes 2.
      int circles = 0;
      for (const auto& e : s["entities"].toArray()) {
        QJsonObject o = e.toObject();
        if (o["type"].toString() == "VIEWPORT") ++theirs[o["layout"].toString().toStdString()];
        if ((o["type"].toString() == "CIRCLE" || o["type"].toString() == "ARC") &&
            o["dxf"].toObject()["radius"].toDouble() == 0)
          ++circles;
      }
      EXPECT_EQ(theirs, expected);
      EXPECT_EQ(circles, 2);
    }
  }
}

// The smallest input with geometry: an entities section holding one line from (0,0) to (1,1), with
// no header, tables or layouts. The reader still supplies Model and Layout1, and neither may gain
// a viewport on reading or on saving.
TEST(DxfRoundTrip, ADrawingWithoutPaperGainsNoViewport) {
  const std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n";
  OdDbDatabasePtr db = odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  EXPECT_EQ(shapeOf(db).viewports, (std::map<std::string, int>{{"Model", 0}, {"Layout1", 0}}));
  OdDxfWriteOptions opt;
  opt.version = OdDb::vAC23;
  // Searches the whole file rather than its entities. The name of the VPORT table does not contain
  // the word, so the table does not disturb the search.
  EXPECT_EQ(toString(writeToBytes(db.get(), opt)).find("VIEWPORT"), std::string::npos);
}

namespace {

// What a save must keep: layout names, per layout the entities of kinds the writer has a
// record for, layer names and line texts.
struct Kept {
  std::map<std::string, int> layouts;
  std::set<std::string> layers;
  // A multiset, because drawings repeat texts: losing one of two equal strings changes it, where a
  // set would stay the same.
  std::multiset<std::string> texts;
  bool operator==(const Kept&) const = default;
};

// Takes the comparable content of a database, so that the same function can be run before and
// after a save. Only the blocks that belong to layouts are walked; texts inside other blocks are
// not collected.
Kept keptOf(const OdDbDatabasePtr& db) {
  Kept k;
  auto dict = odOpen<OdDbDictionary>(db->getLayoutDictionaryId());
  for (OdDbDictionaryIterator it = dict->newIterator(); !it.done(); it.next()) {
    auto layout = odOpen<OdDbLayout>(it.objectId());
    // Taking the reference creates the entry at 0, so an empty layout is compared as well.
    int& n = k.layouts[odUtf8(layout->getLayoutName())];
    auto btr = odOpen<OdDbBlockTableRecord>(layout->getBlockTableRecordId());
    for (auto e = btr->newIterator(); !e.done(); e.step()) {
      OdDbEntityPtr ent = e.entity();
      const OdDbEntityKind* kind = odDbKindOf(ent.get());
      // Entities the writer leaves out cannot come back, so counting them would make the two sides
      // differ for every file that has one.
      if (!kind || !kind->dxfWrite) continue;
      ++n;
      if (auto t = odCast<OdDbText>(ent)) k.texts.insert(odUtf8(t->textString()));
    }
  }
  auto layers = odOpen<OdDbLayerTable>(db->getLayerTableId());
  for (auto it = layers->newIterator(); !it.done(); it.step())
    k.layers.insert(odUtf8(odOpen<OdDbLayerTableRecord>(it.getRecordId())->getName()));
  return k;
}

}  // namespace

// Uses whatever drawings the installed packages bring, so the set of files differs between
// machines. Expected values cannot be literals for that reason; each file is compared with itself
// after one save.
TEST(DxfRoundTrip, RealFilesNoOneHereWroteKeepTextLayoutsAndViewports) {
  std::vector<std::filesystem::path> files;
  for (const char* root : {"/usr/share/librecad", "/usr/lib/python3/dist-packages/ezdxf"}) {
    std::error_code ec;
    if (!std::filesystem::exists(root, ec)) continue;
    // The error_code forms report an unreadable folder through ec, which ends the walk of that
    // root instead of throwing out of the test.
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::end(it); it.increment(ec)) {
      std::string ext = it->path().extension().string();
      // The cast matters because tolower is undefined for negative values, which a plain char
      // outside ASCII can have. Lowering the case lets .DXF match too.
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ext == ".dxf" && it->is_regular_file()) files.push_back(it->path());
    }
  }
  if (files.empty()) GTEST_SKIP() << "no librecad-data or python3-ezdxf files on this machine";
  for (const auto& f : files) {
    SCOPED_TRACE(f.string());
    OdDbDatabasePtr db = odDxfReadFile(nullptr, odWide(f.string()));
    const int version = db->originalFileVersion();
    OdDxfWriteOptions opt;
    // Written in the file's own form (R12 stays R12; others as 2000 before 2007, else 2018).
    opt.version = version == OdDb::vAC16 ? OdDb::vAC16 : version < OdDb::vAC27 ? OdDb::vAC23 : OdDb::vAC33;
    OdDbDatabasePtr back = readBack(writeToBytes(db.get(), opt));
    const Kept before = keptOf(db), after = keptOf(back);
    EXPECT_EQ(after.layouts, before.layouts);
    EXPECT_EQ(after.layers, before.layers);
    EXPECT_EQ(after.texts, before.texts);
  }
}
