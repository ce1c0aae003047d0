// A drawing opened from DWG is written from its file plus the edits through the kit: what the kit holds of the file (units, page setups, layers, the kinds the kernel
// leaves out) comes back, as another reader sees it, and what the kit or DWG 2000 cannot hold
// is named in the note by kind and count. An unchanged DWG 2000 file is written as it came; a
// file gone or changed since the open gives the rebuild and a note saying so.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "exchange/kit/dwg/dwg_bitwriter.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_point.h"
#include "tests/export/opened_drawing.h"
#include "tests/kit-dwg/dwg_proxy_fixture.h"
#include "tests/kit-dwg/dwg_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace save_test;

const std::string kFixtures = std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures/";
const std::string kCheck = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_dwg_check.py";

// Another DWG reader, to see the saved files with other eyes: ZY_DWGREAD, or the shared one.
std::string dwgread() {
  if (const char* p = std::getenv("ZY_DWGREAD")) return p;
  const std::string shared = "/work/shared/tools/libredwg/dwgread";
  return fs::exists(shared) ? shared : std::string();
}

bool have_tools() { return have_ezdxf() && !dwgread().empty(); }

// What ezdxf reads of a file (a DWG through the other reader).
QJsonObject summary(const std::string& path) {
  return json(run("/usr/bin/python3 '" + kCheck + "' summary '" + path + "' '" + dwgread() + "' 2>&1"));
}

// What the other reader calls an error in a file (its warnings about classes are not).
std::string dwgread_errors(const std::string& path) {
  return run("'" + dwgread() + "' -O DXF -o /dev/null '" + path + "' 2>&1 >/dev/null | grep ERROR || true");
}

class Dwg_Save : public Opened_Drawing {
 protected:
  struct Saved {
    std::string path, note;
  };
  // Opens `src`, moves a line and saves it as DWG of the source's own version: through the
  // kit, never the rebuild, and clean for the other reader.
  Saved save_edited_in_own_version(const std::string& src) {
    Saved s;
    if (!open(src) || !drawing().source()) {
      ADD_FAILURE() << src << " did not open from its file";
      return s;
    }
    const int own = drawing().source()->file().version;
    EXPECT_TRUE(move_a_line());
    s.path = dir.file("edited.dwg");
    EXPECT_TRUE(save(s.path, OdDb::kDwg, own)) << notes();
    s.note = notes();
    EXPECT_EQ(s.note.find("Saved as the system holds the drawing"), std::string::npos) << s.note;
    EXPECT_EQ(dwgread_errors(s.path), "");
    return s;
  }
  size_t model_count() {
    size_t n = 0;
    for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next()) ++n;
    return n;
  }
  // Every kind the saved file has fewer of than the source must be named, and units, page
  // setups and layers must come back as they were. The counts are the other reader's, which
  // counts some kinds its own way: the kind must be named, with the count the kit saw.
  // Files older than 2000 hold no layouts of their own (the other reader shows made-up ones,
  // with the paper-space viewport of R13): those are not compared.
  void expect_kept_or_named(const QJsonObject& before, const QJsonObject& after, const std::string& n,
                            bool pre2000 = false) {
    const QJsonObject had_vars = before["header"].toObject(), has_vars = after["header"].toObject();
    for (auto it = had_vars.begin(); it != had_vars.end(); ++it)
      EXPECT_EQ(compact(QJsonArray{has_vars[it.key()]}), compact(QJsonArray{it.value()})) << it.key().toStdString();
    // Layouts a 2000 file holds are the drawing's; older files' are named when they go.
    if (!pre2000) {
      EXPECT_EQ(compact(after["layouts"]), compact(before["layouts"]));
    }
    // The source's layers as they were (the writer may add one for viewports).
    const QJsonObject had_layers = before["layers"].toObject(), has_layers = after["layers"].toObject();
    for (auto it = had_layers.begin(); it != had_layers.end(); ++it)
      EXPECT_EQ(has_layers[it.key()].toInt(-1), it.value().toInt()) << "layer " << it.key().toStdString();
    for (const char* group : {"objects", "entities"}) {
      const QJsonObject a = before[group].toObject(), b = after[group].toObject();
      for (auto it = a.begin(); it != a.end(); ++it) {
        if (b[it.key()].toInt() >= it.value().toInt()) continue;
        if (pre2000 && it.key() == "VIEWPORT") continue;
        // The other reader's DXF of a material does not load in ezdxf, whose audit then drops
        // the material's extension dictionary and, as its order falls, an XRECORD under it: up
        // to one of each for each of the three default materials, when they are kept, is not
        // counted (the other reader's own listing holds them all).
        if ((it.key() == "XRECORD" || it.key() == "DICTIONARY") && n.find(" MATERIAL") == std::string::npos &&
            it.value().toInt() - b[it.key()].toInt() <= 3)
          continue;
        // Nor do the materials themselves, kept when the note does not name them (our reader
        // reads them back: tests/kit-dwg).
        if (it.key() == "MATERIAL" && n.find(" MATERIAL") == std::string::npos) continue;
        const std::string named = " " + it.key().toStdString();
        const bool found = n.find(named + ",") != std::string::npos ||
                           n.find(named + "\n") != std::string::npos ||
                           n.find(named + " ") != std::string::npos;
        EXPECT_TRUE(found) << it.value().toInt() - b[it.key()].toInt() << named
                           << " lost without a word:\n" << n;
      }
    }
  }
};

struct Sample {
  const char* file;
  int saveType;
};

// One drawing of each version the reader takes, saved unchanged as DWG, and some as DXF.
const Sample kSamples[] = {
    {"example_r13.dwg", OdDb::kDwg}, {"v_r14.dwg", OdDb::kDwg},       {"Leader_2000.dwg", OdDb::kDwg},
    {"Line_2004.dwg", OdDb::kDwg},   {"Text_2007.dwg", OdDb::kDwg},   {"Polyline_2010.dwg", OdDb::kDwg},
    {"Spline_2013.dwg", OdDb::kDwg}, {"circle_2018.dwg", OdDb::kDwg}, {"example_r13.dwg", OdDb::kDxf},
    {"Text_2018.dwg", OdDb::kDxf},
};

TEST_F(Dwg_Save, UnchangedDwgDrawingsKeepWhatTheKitHoldsAndNameTheRest) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  for (const Sample& s : kSamples) {
    const std::string src = kFixtures + s.file;
    SCOPED_TRACE(std::string(s.file) + (s.saveType == OdDb::kDwg ? " as DWG" : " as DXF"));
    ASSERT_TRUE(open(src));
    ASSERT_NE(drawing().source(), nullptr);
    const size_t opened = model_count();
    const std::string out = dir.file(s.saveType == OdDb::kDwg ? "out.dwg" : "out.dxf");
    ASSERT_TRUE(save(out, s.saveType)) << notes();
    const std::string n = notes();
    EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    if (s.saveType == OdDb::kDwg && drawing().source()->file().version == OdDb::vAC23) {
      // Its own form and version, unchanged: the file as it came, with nothing to tell.
      EXPECT_TRUE(slurp(out) == slurp(src)) << "an unchanged DWG 2000 file was not written as it came";
      EXPECT_EQ(n, "");
    } else {
      const int v = drawing().source()->file().version;
      const QJsonObject before = summary(src), after = summary(out);
      expect_kept_or_named(before, after, n, v < OdDb::vAC23);
      // The kinds whose fields the kit knows are written, and the note does not name them.
      // Visual styles go into files of their own form: before 2010, or 2010, or 2013 on.
      for (const char* kind : {"SCALE", "DICTIONARYVAR", "MLEADERSTYLE", "VISUALSTYLE"})
        if ((v < OdDb::vAC29 || std::string(kind) != "VISUALSTYLE") && before["objects"].toObject()[kind].toInt() > 0) {
          EXPECT_EQ(after["objects"].toObject()[kind].toInt(), before["objects"].toObject()[kind].toInt()) << kind;
          EXPECT_EQ(n.find(std::string(" ") + kind), std::string::npos) << kind << " named though kept:\n" << n;
        }
    }
    // Our own reader takes it back whole.
    ASSERT_TRUE(open(out));
    EXPECT_EQ(model_count(), opened);
  }
}

TEST_F(Dwg_Save, AnEditedDwgDiffersByTheEdits) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = kFixtures + "example_r13.dwg";
  const QJsonObject before = summary(src);
  ASSERT_TRUE(open(src));
  // Move a line, erase a point, add a line, colour layer TAVOLO_2 red.
  auto key = [](const GX_Line& l) {
    auto r = [](double v) { return std::round(v * 1e4) / 1e4; };
    QJsonArray a;
    for (const Zy_Pt& p : {l.start(), l.end()})
      for (double v : {p.x, p.y, p.z}) a.append(r(v));
    return compact(a);
  };
  // Lines of the file (the kernel's lines also stand for construction lines).
  std::vector<std::string> listed;
  for (const QJsonValue& v : before["lines"].toArray()) listed.push_back(compact(v));
  std::vector<GX_Line*> lines;
  for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next())
    if (auto* l = dynamic_cast<GX_Line*>(o); l && std::count(listed.begin(), listed.end(), key(*l)))
      lines.push_back(l);
  GX_Object* point = nullptr;
  for (GX_Object* o = drawing().open_obj_list().get_head(); o && !point; o = o->next())
    if (dynamic_cast<GX_Point*>(o)) point = o;
  ASSERT_FALSE(lines.empty());
  ASSERT_NE(point, nullptr);
  const std::string moved_was = key(*lines[0]);
  lines[0]->end(Zy_Pt(lines[0]->end().x + 100, lines[0]->end().y, lines[0]->end().z));
  const std::string moved_is = key(*lines[0]);
  drawing().remove_object(point, drawing().open_obj_list());
  auto* added = new GX_Line(Zy_Pt(1, 2), Zy_Pt(3, 4));
  drawing().add_object(added);
  const std::string added_key = key(*added);
  GX_Layer* layer = drawing().find_layer("TAVOLO_2");
  ASSERT_NE(layer, nullptr);
  layer->color(0x0000FF);

  for (int type : {OdDb::kDwg, OdDb::kDxf}) {
    SCOPED_TRACE(type == OdDb::kDwg ? "as DWG" : "as DXF");
    const std::string out = dir.file(type == OdDb::kDwg ? "edited.dwg" : "edited.dxf");
    ASSERT_TRUE(save(out, type));
    const std::string n = notes();
    EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    const QJsonObject after = summary(out);
    // The lines: exactly the edits.
    std::vector<std::string> want, got;
    for (const QJsonValue& v : before["lines"].toArray()) want.push_back(compact(v));
    want.erase(std::find(want.begin(), want.end(), moved_was));
    want.push_back(moved_is);
    want.push_back(added_key);
    std::sort(want.begin(), want.end());
    for (const QJsonValue& v : after["lines"].toArray()) got.push_back(compact(v));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    // The layer's colour, and everything else as it was or named.
    const QJsonObject layers = before["layers"].toObject();
    EXPECT_NE(after["layers"].toObject()["TAVOLO_2"].toInt(), layers["TAVOLO_2"].toInt());
    const QJsonObject had = before["entities"].toObject(), has = after["entities"].toObject();
    EXPECT_EQ(has["LINE"].toInt(), had["LINE"].toInt() + 1);
    EXPECT_EQ(has["POINT"].toInt(), had["POINT"].toInt() - 1);
    QJsonObject expected = before, expected_layers = layers, expected_entities = had;
    expected_entities["POINT"] = has["POINT"];
    expected["entities"] = expected_entities;
    expected_layers["TAVOLO_2"] = after["layers"].toObject()["TAVOLO_2"];
    expected["layers"] = expected_layers;
    expect_kept_or_named(expected, after, n, true);
  }
}

// Each object a kit reading of `path` holds, by its handle in the file: its kind.
std::map<uint64_t, std::string> kinds_by_file_handle(const std::string& path) {
  const std::string bytes = slurp(path);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  OdDbDatabasePtr db = path.ends_with(".dwg") ? odDwgReadBuffer(nullptr, data, bytes.size())
                                              : odDxfReadBuffer(nullptr, data, bytes.size());
  std::map<uint64_t, std::string> out;
  for (uint64_t h = 1; h < db->handseed(); ++h)
    if (OdDbObjectPtr o = db->getObject(h); o && !o->isErased())
      if (const uint64_t f = db->fileHandleOf(h)) out.emplace(f, odDbKindName(o.get()));
  return out;
}

// An edited drawing saved through the kit, in its own version, in another and as DXF: every
// object the edit did not erase keeps the file's handle (the moved line too), and what was
// added takes a handle past the greatest the file used.
TEST_F(Dwg_Save, AnEditedDwgKeepsTheHandlesOfTheFile) {
  struct Case {
    const char* file;
    int saveType, version;
  };
  const Case cases[] = {
      {"example_r13.dwg", OdDb::kDwg, OdDb::vAC23}, {"example_r13.dwg", OdDb::kDxf, OdDb::vAC23},
      {"Line_2004.dwg", OdDb::kDwg, OdDb::vAC25},   {"Line_2004.dwg", OdDb::kDwg, OdDb::vAC29},
      {"Line_2018.dwg", OdDb::kDwg, OdDb::vAC29},   {"Line_2018.dwg", OdDb::kDxf, OdDb::vAC33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.saveType == OdDb::kDwg ? " as DWG " : " as DXF ") +
                 std::to_string(c.version));
    const std::string src = kFixtures + c.file;
    const std::map<uint64_t, std::string> before = kinds_by_file_handle(src);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(open(src));
    ASSERT_TRUE(move_a_line());
    GX_Object* point = nullptr;
    for (GX_Object* o = drawing().open_obj_list().get_head(); o && !point; o = o->next())
      if (dynamic_cast<GX_Point*>(o)) point = o;
    if (point) drawing().remove_object(point, drawing().open_obj_list());
    drawing().add_object(new GX_Line(Zy_Pt(1, 2), Zy_Pt(3, 4)));
    const std::string out = dir.file(c.saveType == OdDb::kDwg ? "edited.dwg" : "edited.dxf");
    ASSERT_TRUE(save(out, c.saveType, c.version)) << notes();
    EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
    if (c.saveType == OdDb::kDwg && !dwgread().empty()) {
      EXPECT_EQ(dwgread_errors(out), "");
    }
    const std::map<uint64_t, std::string> after = kinds_by_file_handle(out);
    std::vector<std::string> lost, moved;
    for (const auto& [h, kind] : before) {
      auto it = after.find(h);
      if (it == after.end()) lost.push_back(kind);
      else if (it->second != kind) moved.push_back(std::to_string(h) + " " + kind + " -> " + it->second);
    }
    EXPECT_EQ(moved, std::vector<std::string>{});
    // Only the erased point is gone (the save's note names what else the target left out).
    if (point) {
      ASSERT_EQ(std::count(lost.begin(), lost.end(), "POINT"), 1) << ::testing::PrintToString(lost);
      lost.erase(std::find(lost.begin(), lost.end(), "POINT"));
    }
    for (const std::string& kind : lost)
      EXPECT_NE(notes().find(kind), std::string::npos) << kind << " lost:\n" << notes();
    const uint64_t top = before.rbegin()->first;
    size_t lines_added = 0;
    std::vector<std::string> added;
    for (const auto& [h, kind] : after)
      if (!before.count(h)) {
        EXPECT_GT(h, top) << kind << " took a handle inside the file's range";
        lines_added += kind == "LINE";
        added.push_back(kind);
      }
    EXPECT_EQ(lines_added, 1u);
    // No dictionary is added (an empty image dictionary was, on every read).
    EXPECT_EQ(std::count(added.begin(), added.end(), "DICTIONARY"), 0) << ::testing::PrintToString(added);
  }
}

// The root dictionary and the standard ones under it (groups, layouts, multiline and plot
// styles) keep the file's handles through an edited save, so nothing that names them changes;
// and the drawing keeps the dimension styles it had, none added.
TEST_F(Dwg_Save, AnEditedSaveKeepsTheRootDictionariesAndTheDimensionStylesOfTheFile) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string made = dir.file("made_R2018.dxf");
  ASSERT_NE(run("/usr/bin/python3 '" + std::string(ZY_TEST_SOURCE_DIR) +
                "/tests/export/source_save_check.py' make '" + made + "' R2018"),
            "");
  struct Case {
    std::string src;
    int saveType, version;
  };
  const Case cases[] = {
      {kFixtures + "Line_2004.dwg", OdDb::kDwg, OdDb::vAC25}, {kFixtures + "Line_2004.dwg", OdDb::kDwg, OdDb::vAC29},
      {kFixtures + "Line_2004.dwg", OdDb::kDxf, OdDb::vAC33}, {kFixtures + "example_r13.dwg", OdDb::kDwg, OdDb::vAC23},
      {made, OdDb::kDwg, OdDb::vAC29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src + (c.saveType == OdDb::kDwg ? " as DWG " : " as DXF ") + std::to_string(c.version));
    const QJsonObject before = summary(c.src);
    ASSERT_TRUE(open(c.src));
    ASSERT_TRUE(move_a_line());
    const std::string out = dir.file(c.saveType == OdDb::kDwg ? "edited.dwg" : "edited.dxf");
    ASSERT_TRUE(save(out, c.saveType, c.version)) << notes();
    EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
    const QJsonObject after = summary(out);
    const QJsonObject had = before["root"].toObject(), has = after["root"].toObject();
    ASSERT_FALSE(had[""].toString().isEmpty());
    for (const char* key : {"", "ACAD_GROUP", "ACAD_LAYOUT", "ACAD_MLINESTYLE", "ACAD_PLOTSTYLENAME", "ACAD_PLOTSETTINGS"})
      if (had.contains(key)) {
        EXPECT_EQ(has[key].toString().toStdString(), had[key].toString().toStdString()) << "root entry " << key;
      }
    EXPECT_EQ(strings(after["dimstyles"]), strings(before["dimstyles"]));
  }
}

// What a save through the kit leaves out is named once, in the summary line, not again by the
// writer that left it out.
TEST_F(Dwg_Save, EachKindLeftOutIsNamedOnce) {
  for (int type : {OdDb::kDwg, OdDb::kDxf}) {
    SCOPED_TRACE(type == OdDb::kDwg ? "as DWG 2000" : "as DXF 2000");
    // The R13 file's proxy objects and its table's records have no 2000 form.
    ASSERT_TRUE(open(kFixtures + "example_r13.dwg"));
    ASSERT_TRUE(save(dir.file(type == OdDb::kDwg ? "out.dwg" : "out.dxf"), type, OdDb::vAC23)) << notes();
    const std::string n = notes();
    const std::string summary = "Not kept in this form: ";
    const size_t at = n.find(summary);
    ASSERT_NE(at, std::string::npos) << n;
    const std::string line = n.substr(at + summary.size(), n.find('\n', at) - at - summary.size());
    const std::regex counted(R"((\d+) ([A-Z0-9_$]+))");
    size_t kinds = 0;
    for (std::sregex_iterator it(line.begin(), line.end(), counted), end; it != end; ++it, ++kinds) {
      const std::regex word("[^A-Z0-9_$]" + (*it)[2].str() + "[^A-Z0-9_$]");
      const auto times = std::distance(std::sregex_iterator(n.begin(), n.end(), word), std::sregex_iterator());
      EXPECT_EQ(times, 1) << (*it)[2].str() << " named " << times << " times:\n" << n;
    }
    EXPECT_GT(kinds, 0u) << n;
  }
}

// Saved as DWG over its own file, edited and saved again: the second save starts from the file
// the first wrote, and what the first added or moved is changed in place.
TEST_F(Dwg_Save, SavedOverItsOwnFileTheNextSaveStartsFromIt) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("source.dwg");
  fs::copy_file(kFixtures + "Line_2004.dwg", src, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(open(src));
  GX_Line* line = nullptr;
  for (GX_Object* o = drawing().open_obj_list().get_head(); o && !line; o = o->next())
    line = dynamic_cast<GX_Line*>(o);
  ASSERT_NE(line, nullptr);
  line->end(Zy_Pt(7, 8, 0));
  auto* first = new GX_Line(Zy_Pt(1, 2), Zy_Pt(3, 4));
  drawing().add_object(first);
  ASSERT_TRUE(save(src, OdDb::kDwg));
  EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
  line->start(Zy_Pt(2, 3, 0));
  line->end(Zy_Pt(9, 9, 0));
  first->end(Zy_Pt(5, 6, 0));
  drawing().add_object(new GX_Line(Zy_Pt(10, 20), Zy_Pt(30, 40)));
  ASSERT_TRUE(save(src, OdDb::kDwg));
  EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
  const QJsonObject after = summary(src);
  std::vector<std::string> got;
  for (const QJsonValue& v : after["lines"].toArray()) got.push_back(compact(v));
  std::sort(got.begin(), got.end());
  std::vector<std::string> want{compact(QJsonArray{1, 2, 0, 5, 6, 0}), compact(QJsonArray{10, 20, 0, 30, 40, 0}),
                                compact(QJsonArray{2, 3, 0, 9, 9, 0})};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  ASSERT_TRUE(open(src));
  EXPECT_EQ(model_count(), 3u);
}

// A DXF drawing saved as DWG goes through the kit too: units, page setups, layers and the
// kinds the kernel leaves out stay, and what DWG or the kit cannot hold (the file's XRECORDs
// and dictionaries among them) is named.
TEST_F(Dwg_Save, ADxfSavedAsDwgKeepsWhatTheKitHoldsAndNamesTheRest) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string make = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_check.py";
  // The 2018 file has objects of kinds the kit keeps only as DXF groups, one with an XRECORD
  // under it: neither is written to DWG, and both are named.
  for (const char* version : {"R2000", "R2018"}) {
    SCOPED_TRACE(version);
    const std::string src = dir.file(std::string("fixture_") + version + ".dxf");
    ASSERT_NE(run("/usr/bin/python3 '" + make + "' make '" + src + "' " + version), "");
    ASSERT_TRUE(open(src));
    const std::string out = dir.file(std::string("fixture_") + version + ".dwg");
    ASSERT_TRUE(save(out, OdDb::kDwg));
    const std::string n = notes();
    EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    QJsonObject before = summary(src);
    const QJsonObject after = summary(out);
    EXPECT_EQ(after["header"].toObject()["$INSUNITS"].toInt(), 4);
    // The 2000 form writes a layer's true colour as the nearest index, and says so.
    QJsonObject layers = before["layers"].toObject();
    layers.remove("Walls");
    before["layers"] = layers;
    expect_kept_or_named(before, after, n);
  }
}

// A DXF saved as DXF of another version goes through the kit too: the objects of kinds the kit
// does not model come back tag for tag where the target version holds their kind, and are
// named by kind and count where it does not; dictionaries keep their owning and cloning flags.
TEST_F(Dwg_Save, ADxfSavedAsAnotherVersionKeepsTheObjectsTheKitDoesNotModel) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("fixture.dxf");
  const std::string make = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_check.py";
  ASSERT_NE(run("/usr/bin/python3 '" + make + "' make '" + src + "' R2018"), "");
  const QJsonObject before = summary(src);
  const QJsonObject had = before["objects"].toObject();
  for (const char* kind : {"SCALE", "VISUALSTYLE", "MATERIAL", "MLEADERSTYLE", "DICTIONARYVAR"})
    ASSERT_GT(had[kind].toInt(), 0) << kind;
  struct Case {
    int version;
    bool holdsAll;  // the version holds every kind of the file
  };
  for (const Case& c : {Case{OdDb::vAC31, true}, Case{OdDb::vAC23, false}}) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(open(src));
    const std::string out = dir.file("saved.dxf");
    ASSERT_TRUE(save(out, OdDb::kDxf, c.version));
    const std::string n = notes();
    EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    const QJsonObject after = summary(out);
    // Dictionaries owning hard or cloning otherwise than the default (the kit adds plain ones).
    QJsonObject had_flags = before["dictionary_flags"].toObject(), has_flags = after["dictionary_flags"].toObject();
    had_flags.remove("0,1");
    has_flags.remove("0,1");
    // Where the material is left out, its extension dictionary and XRECORD go with it.
    const int under_material = c.holdsAll ? 0 : 1;
    had_flags["1,1"] = had_flags["1,1"].toInt() - under_material;
    EXPECT_EQ(compact(has_flags), compact(had_flags));
    EXPECT_EQ(after["objects"].toObject()["XRECORD"].toInt(), had["XRECORD"].toInt() - under_material);
    EXPECT_EQ(after["objects"].toObject()["DICTIONARYVAR"].toInt(), had["DICTIONARYVAR"].toInt());
    if (c.holdsAll) {
      EXPECT_EQ(compact(after["kept"]), compact(before["kept"]));
    } else {
      // Scale lists and multileader styles go into 2000 files, as later programs write them.
      for (const char* kind : {"SCALE", "MLEADERSTYLE"})
        EXPECT_EQ(after["objects"].toObject()[kind].toInt(), had[kind].toInt()) << kind;
      for (const char* kind : {"VISUALSTYLE", "MATERIAL"})
        EXPECT_NE(n.find(std::to_string(had[kind].toInt()) + " " + kind), std::string::npos)
            << kind << " not named:\n" << n;
    }
    // The kit keeps a layer's true colour, not the index the file gave with it.
    QJsonObject expected = before, layers = before["layers"].toObject();
    layers.remove("Walls");
    expected["layers"] = layers;
    expect_kept_or_named(expected, after, n);
    ASSERT_TRUE(open(out));
  }
}

const std::string kUnmodelled =
    std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit/dxfout/fixtures/unmodelled_2018.dxf";
constexpr const char* kUnmodelledKinds[] = {"MULTILEADER", "HELIX", "MESH", "LIGHT"};

// Entities of kinds the kernel does not show (multileaders, helixes, meshes, lights) come back
// from a DXF 2018 in every DXF that holds their kinds, as ezdxf reads them; a form without
// the kind (DXF 2007 for meshes, DWG 2000, R12) names them by kind and count.
TEST_F(Dwg_Save, EntitiesOfKindsTheKernelDoesNotShowAreKeptOrNamed) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("unmodelled.dxf");
  fs::copy_file(kUnmodelled, src);
  const QJsonObject before = summary(src);
  ASSERT_EQ(before["kept_entities"].toArray().size(), 6);
  struct Case {
    int type, version;
    const char* file;
    std::vector<std::string> named;  // kinds the form lacks
  };
  const Case cases[] = {
      {OdDb::kDxf, OdDb::vAC33, "same.dxf", {}},
      {OdDb::kDxf, OdDb::vAC31, "2013.dxf", {}},
      {OdDb::kDxf, OdDb::vAC27, "2007.dxf", {"MESH"}},
      {OdDb::kDwg, OdDb::vAC23, "2000.dwg", {"HELIX", "MESH", "LIGHT"}},
      {OdDb::kDxf, OdDb::vAC16, "r12.dxf", {"MULTILEADER", "HELIX", "MESH", "LIGHT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(open(src));
    const std::string out = dir.file(c.file);
    ASSERT_TRUE(save(out, c.type, c.version));
    const std::string n = notes();
    const QJsonObject after = summary(out);
    const QJsonObject had = before["entities"].toObject(), has = after["entities"].toObject();
    for (const char* kind : kUnmodelledKinds) {
      SCOPED_TRACE(kind);
      const bool lacks = std::find(c.named.begin(), c.named.end(), kind) != c.named.end();
      EXPECT_EQ(has[kind].toInt(), lacks ? 0 : had[kind].toInt());
      // Named with its count, as "3 HELIX".
      const std::string count = std::to_string(had[kind].toInt()) + " " + kind;
      EXPECT_EQ(n.find(count) != std::string::npos, lacks) << n;
    }
    if (c.named.empty()) {
      EXPECT_EQ(compact(after["kept_entities"]), compact(before["kept_entities"]));
    }
  }
}

// What a save leaves out is counted record by record: an object of the same kind that the
// save adds (here the group dictionary the file lacks) does not stand for one it lost (the
// helix's extension dictionary, which goes with the helix DWG 2000 cannot hold).
TEST_F(Dwg_Save, ALossIsNamedThoughTheSaveAddsAnObjectOfItsKind) {
  std::string text = slurp(kUnmodelled);
  const std::string group_entry = "  3\nACAD_GROUP\n350\nC\n";
  const size_t at = text.find(group_entry);
  ASSERT_NE(at, std::string::npos);
  text.erase(at, group_entry.size());
  const std::string src = dir.file("no_groups.dxf");
  std::ofstream(src, std::ios::binary) << text;
  for (const std::string& file : {kUnmodelled, src}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(open(file));
    ASSERT_TRUE(save(dir.file("out.dwg"), OdDb::kDwg, OdDb::vAC23)) << notes();
    EXPECT_NE(notes().find("1 DICTIONARY"), std::string::npos) << notes();
    EXPECT_NE(notes().find("1 XRECORD"), std::string::npos) << notes();
  }
}

// A layer erased since the open takes the entities on it that the kernel never held, and the
// note names them; what lies under them goes unnamed, as it goes with any erased owner.
TEST_F(Dwg_Save, EntitiesOnALayerErasedGoWithItAndAreNamed) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("unmodelled.dxf");
  fs::copy_file(kUnmodelled, src);
  const QJsonObject before = summary(src);
  for (int version : {OdDb::vAC33, OdDb::vAC31}) {
    SCOPED_TRACE(version);
    ASSERT_TRUE(open(src));
    // The line is all the kernel has on the layer.
    for (GX_Object* o = drawing().open_obj_list().get_head(); o;) {
      GX_Object* next = o->next();
      if (dynamic_cast<GX_Line*>(o)) drawing().remove_object(o, drawing().open_obj_list());
      o = next;
    }
    GX_Layer* springs = drawing().find_layer("Springs");
    ASSERT_NE(springs, nullptr);
    drawing().remove_object(springs, drawing().layer_list());
    const std::string out = dir.file("erased.dxf");
    ASSERT_TRUE(save(out, OdDb::kDxf, version));
    const std::string n = notes();
    EXPECT_NE(n.find("erased since the open: 1 HELIX, 1 MESH"), std::string::npos) << n;
    const QJsonObject after = summary(out);
    const QJsonObject had = before["entities"].toObject(), has = after["entities"].toObject();
    EXPECT_EQ(has["HELIX"].toInt(), had["HELIX"].toInt() - 1);
    EXPECT_EQ(has["MESH"].toInt(), 0);
    EXPECT_EQ(has["LIGHT"].toInt(), had["LIGHT"].toInt());
    EXPECT_EQ(has["MULTILEADER"].toInt(), had["MULTILEADER"].toInt());
    EXPECT_FALSE(after["layers"].toObject().contains("Springs"));
    EXPECT_EQ(after["objects"].toObject()["XRECORD"].toInt(), before["objects"].toObject()["XRECORD"].toInt() - 1);
  }
}

TEST_F(Dwg_Save, ASourceGoneOrChangedGivesTheRebuildAndSaysSo) {
  struct Case {
    const char* name;
    std::function<void(const std::string& src)> spoil;
  };
  const Case cases[] = {
      {"source removed", [](const std::string& s) { fs::remove(s); }},
      {"source rewritten", [](const std::string& s) { std::ofstream(s, std::ios::app) << "tail"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = dir.file("source.dwg");
    fs::copy_file(kFixtures + "Line_2004.dwg", src, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(open(src));
    c.spoil(src);
    const std::string out = dir.file("rebuilt.dwg");
    ASSERT_TRUE(save(out, OdDb::kDwg));
    const std::string n = notes();
    EXPECT_NE(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    EXPECT_NE(n.find("changed or removed since it was opened"), std::string::npos) << n;
    ASSERT_TRUE(open(out));
    EXPECT_EQ(model_count(), 1u);
  }
}

// A drawing from a DWG of 2004 or later, one line moved, saved as DWG in its own version: in
// its own form, a 2007 one (whose container is not written) in the 2010 form with a note
// saying so; the move shows and the rest is as it was, a true colour and a transparency
// among it.
TEST_F(Dwg_Save, AnEdited2004OrLaterDwgIsSavedInItsOwnForm) {
  // Sources of the kit's making in each form it writes, with a circle of a true colour and a
  // transparency beside the sample's line.
  const auto coloured = [&](const char* sample, int version) {
    const std::string made = dir.file(std::string("coloured_") + sample);
    std::vector<uint8_t> bytes = dwgFixtureBytes(sample);
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, bytes.data(), bytes.size());
    auto circle = odNew<OdDbCircle>();
    circle->setDatabaseDefaults(db.get());
    circle->setRadius(7);
    OdCmColor teal;
    teal.setRGB(12, 134, 156);
    circle->setColor(teal);
    circle->setTransparency(0x0200004C);
    odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->appendOdDbEntity(circle);
    // The kernel holds no thickness: the moved line keeps its file's.
    for (const auto& e : entitiesOf(db->getModelSpaceId()))
      if (auto line = odCast<OdDbLine>(e)) line->setThickness(2.5);
    // Nor the summary, which only the file holds.
    OdDbSummaryInfo summary = db->summaryInfo();
    summary.title = u"Pump house";
    summary.author = u"M\u00fcller";
    summary.custom.emplace_back(u"Client", u"Waterworks");
    db->setSummaryInfo(summary);
    OdDwgWriteOptions opt;
    opt.version = version;
    odSaveDwgFile(db.get(), odWide(made), opt);
    return made;
  };
  struct Case {
    std::string file;
    const char* written;  // the tag of the file saved
    bool named;           // the form is not written: the note says so
  };
  const Case cases[] = {{coloured("Line_2004.dwg", OdDb::vAC25), "AC1018", false},
                        {coloured("Line_2010.dwg", OdDb::vAC29), "AC1024", false},
                        {coloured("Line_2013.dwg", OdDb::vAC31), "AC1027", false},
                        {coloured("Line_2018.dwg", OdDb::vAC33), "AC1032", false},
                        {kFixtures + "Line_2004.dwg", "AC1018", false},
                        {kFixtures + "Line_2007.dwg", "AC1024", true},
                        {kFixtures + "Line_2010.dwg", "AC1024", false},
                        {kFixtures + "Line_2013.dwg", "AC1027", false},
                        {kFixtures + "Line_2018.dwg", "AC1032", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<uint8_t> source;
    {
      std::ifstream in(c.file, std::ios::binary);
      source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    OdDbDatabasePtr before = odDwgReadBuffer(nullptr, source.data(), source.size());
    ASSERT_TRUE(open(c.file));
    const int own = drawing().source()->file().version;
    ASSERT_TRUE(move_a_line());
    const std::string out = dir.file("moved.dwg");
    ASSERT_TRUE(save(out, OdDb::kDwg, own)) << notes();
    const std::string n = notes();
    EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    EXPECT_EQ(n.find("2010 form (AC1024)") != std::string::npos, c.named) << n;
    const std::string bytes = slurp(out);
    ASSERT_GT(bytes.size(), 6u);
    EXPECT_EQ(bytes.substr(0, 6), c.written);
    std::vector<std::string> warnings;
    OdDbDatabasePtr after = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()),
                                            bytes.size(), {}, &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(after->summaryInfo(), before->summaryInfo());
    const auto was = entitiesOf(before->getModelSpaceId()), is = entitiesOf(after->getModelSpaceId());
    ASSERT_EQ(is.size(), was.size());
    for (size_t i = 0; i < is.size(); ++i) {
      EXPECT_EQ(is[i]->isA(), was[i]->isA());
      EXPECT_EQ(is[i]->color(), was[i]->color());
      EXPECT_EQ(is[i]->transparency(), was[i]->transparency());
      EXPECT_EQ(is[i]->layer(), was[i]->layer());
      if (auto l = odCast<OdDbLine>(is[i])) {
        auto w = odCast<OdDbLine>(was[i]);
        EXPECT_EQ(l->startPoint(), w->startPoint());
        EXPECT_NEAR(l->endPoint().x, w->endPoint().x + 100, 1e-9);
        EXPECT_NEAR(l->endPoint().y, w->endPoint().y, 1e-9);
        EXPECT_EQ(l->thickness(), w->thickness());
      } else if (auto k = odCast<OdDbCircle>(is[i])) {
        EXPECT_EQ(k->radius(), odCast<OdDbCircle>(was[i])->radius());
        EXPECT_TRUE(k->color().isByColor());
      }
    }
    // Unchanged and saved in its own version, a file is copied as it came.
    ASSERT_TRUE(open(c.file));
    ASSERT_TRUE(save(out, OdDb::kDwg, own));
    EXPECT_TRUE(slurp(out) == slurp(c.file));
  }
}



// Our own reader's count of each object kind the kit keeps as the file's records.
std::map<std::string, size_t> kept_records(const std::string& path) {
  const std::string bytes = slurp(path);
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::map<std::string, size_t> kinds;
  for (uint64_t h = 1; h < db->handseed(); ++h)
    if (auto raw = odCast<OdDbDwgRawObject>(db->getObject(h)); raw && !raw->isErased()) ++kinds[raw->kind()];
  return kinds;
}

// An edited DWG saved in its own version keeps the objects of kinds the kit does not model
// (scales, visual styles, materials, multileader and table styles, variables) as they came:
// both readers find the same kinds and counts, and their groups are the source's.
TEST_F(Dwg_Save, AnEditedDwgKeepsTheObjectsTheKitDoesNotModel) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  // From 2007 the records carry their texts at the end of their data.
  for (const char* file : {"Line_2000.dwg", "Line_2004.dwg", "Line_2010.dwg", "Line_2013.dwg", "Line_2018.dwg"}) {
    SCOPED_TRACE(file);
    const std::string src = kFixtures + file;
    const QJsonObject before = summary(src);
    for (const char* kind : {"SCALE", "VISUALSTYLE", "MLEADERSTYLE", "DICTIONARYVAR", "TABLESTYLE"})
      ASSERT_GT(before["objects"].toObject()[kind].toInt(), 0) << kind;
    const auto [out, n] = save_edited_in_own_version(src);
    ASSERT_FALSE(out.empty());
    const QJsonObject after = summary(out);
    const QJsonObject had = before["objects"].toObject(), has = after["objects"].toObject();
    for (const char* kind : {"SCALE", "VISUALSTYLE", "MATERIAL", "MLEADERSTYLE", "DICTIONARYVAR", "TABLESTYLE",
                             "CELLSTYLEMAP", "ACDBSECTIONVIEWSTYLE", "ACDBDETAILVIEWSTYLE"}) {
      EXPECT_EQ(has[kind].toInt(), had[kind].toInt()) << kind << "\n" << n;
      EXPECT_EQ(n.find(std::string(" ") + kind), std::string::npos) << kind << " named as lost:\n" << n;
    }
    EXPECT_EQ(compact(after["kept"]), compact(before["kept"]));
    // Our reader finds them again, kind for kind.
    const auto ours = kept_records(out);
    EXPECT_EQ(ours, kept_records(src));
    // The other reader skips some kinds (materials): those it reads, it counts as ours.
    for (const auto& [kind, count] : ours) {
      const QString k = QString::fromStdString(kind);
      if (had[k].toInt()) {
        EXPECT_EQ(has[k].toInt(), int(count)) << kind;
      }
    }
  }
}


// A 2007 file is saved in the 2010 form: its kept records of kinds whose own data the 2010
// form encodes alike, or that are written anew in that form (visual, multileader and table
// styles), come back as records for both readers; the table style's cell style map goes into
// it, as the 2010 form has it, and is not named.
TEST_F(Dwg_Save, AnEdited2007DwgKeepsTheRecordsThe2010FormHolds) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = kFixtures + "Line_2007.dwg";
  const QJsonObject before = summary(src);
  const auto source = kept_records(src);
  const auto [out, n] = save_edited_in_own_version(src);
  ASSERT_FALSE(out.empty());
  const QJsonObject had = before["objects"].toObject(), has = summary(out)["objects"].toObject();
  const auto ours = kept_records(out);
  for (const char* kind : {"SCALE", "MATERIAL", "DICTIONARYVAR", "ACDBSECTIONVIEWSTYLE", "ACDBDETAILVIEWSTYLE",
                           "VISUALSTYLE", "MLEADERSTYLE", "TABLESTYLE"}) {
    ASSERT_GT(source.count(kind), 0u) << kind;
    EXPECT_EQ(ours.count(kind) ? ours.at(kind) : 0, source.at(kind)) << kind;
    EXPECT_EQ(has[kind].toInt(), had[kind].toInt()) << kind;
    EXPECT_EQ(n.find(std::string(" ") + kind), std::string::npos) << kind << " named as lost:\n" << n;
  }
  ASSERT_GT(source.count("CELLSTYLEMAP"), 0u);
  EXPECT_EQ(ours.count("CELLSTYLEMAP"), 0u);
  EXPECT_EQ(n.find("CELLSTYLEMAP"), std::string::npos) << n;
}

// A proxy entity and a proxy object of a DWG (made from the sample's multileader and a scale)
// keep their records through an edited save in the file's own version: our reader finds the
// same classes with the same data, and the note names neither. The other reader reads a proxy
// entity's data with its graphics' size, past its record: it finds no more faults in the file
// saved than in the source.
TEST_F(Dwg_Save, AnEditedDwgKeepsItsProxies) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("proxies.dwg");
  const auto proxies = [](const std::string& path) {
    const std::string bytes = slurp(path);
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::multiset<std::tuple<int, std::string, std::vector<uint8_t>>> out;
    const auto data = [](const OdDwgRawRecord& r) {
      DwgBitReader in(r.bytes.data(), r.bytes.size());
      in.setBitPos(r.classBit);
      in.bitLong();
      std::vector<uint8_t> bits;
      for (size_t at = in.bitPos(); at < r.handleBit; ++at) bits.push_back(uint8_t(in.bit()));
      return bits;
    };
    for (uint64_t h = 1; h < db->handseed(); ++h) {
      OdDbObjectPtr o = db->getObject(h);
      if (auto e = odCast<OdDbDwgRawEntity>(o); e && e->record()->type)
        out.emplace(e->record()->type, e->dxfClass().dxfName, data(*e->record()));
      if (auto r = odCast<OdDbDwgRawObject>(o); r && !r->isErased() && r->record()->type)
        out.emplace(r->record()->type, r->kind(), data(*r->record()));
    }
    return out;
  };
  {
    const std::vector<uint8_t> sample = dwgFixtureBytes("Leader_2018.dwg");
    OdDbDatabasePtr db = odDwgReadBuffer(nullptr, sample.data(), sample.size());
    size_t made = 0;
    for (const auto& e : entitiesOf(db->getModelSpaceId()))
      if (auto raw = odCast<OdDbDwgRawEntity>(e)) {
        raw->setRecord(dwgProxyRecordOf(*raw->record(), raw->fileHandle(), 777));
        ++made;
      }
    for (uint64_t h = 1; h < db->handseed() && made < 2; ++h)
      if (auto raw = odCast<OdDbDwgRawObject>(db->getObject(h)); raw && raw->kind() == "SCALE") {
        raw->setRecord(dwgProxyRecordOf(*raw->record(), raw->fileHandle(), 777));
        ++made;
      }
    ASSERT_EQ(made, 2u);
    OdDwgWriteOptions o;
    o.version = OdDb::vAC33;
    const std::vector<uint8_t> image = odDwgFileImage(db.get(), o);
    std::ofstream(src, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  const auto had = proxies(src);
  ASSERT_EQ(had.size(), 2u);
  ASSERT_TRUE(open(src));
  ASSERT_TRUE(move_a_line());
  const std::string out = dir.file("edited.dwg");
  ASSERT_TRUE(save(out, OdDb::kDwg, OdDb::vAC33)) << notes();
  const std::string n = notes();
  EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
  EXPECT_EQ(n.find("MULTILEADER"), std::string::npos) << n;
  EXPECT_EQ(n.find("SCALE"), std::string::npos) << n;
  EXPECT_TRUE(proxies(out) == had);
  const auto faults = [](const std::string& e) { return std::count(e.begin(), e.end(), '\n'); };
  EXPECT_LE(faults(dwgread_errors(out)), faults(dwgread_errors(src))) << dwgread_errors(out);
}


// them: an entity of a kind the kit does not model by the class the file gives it.
std::map<std::string, std::vector<std::string>> entity_order(const std::string& path) {
  const std::string bytes = slurp(path);
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  std::map<std::string, std::vector<std::string>> out;
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  for (auto it = blocks->newIterator(); !it.done(); it.step()) {
    auto btr = odOpen<OdDbBlockTableRecord>(it.getRecordId());
    std::vector<std::string>& kinds = out[odUtf8(btr->getName())];
    for (const auto& e : entitiesOf(it.getRecordId())) kinds.push_back(odDbKindName(e.get()));
  }
  return out;
}

// An edited DWG saved in its own version keeps the entities of kinds the kit does not model
// (the samples' multileader) as their records: the same kind and count in the same block, in
// the same place among its neighbours, with the same groups for the other reader, and none
// named as lost (a 2007 file's written in the 2010 form).
TEST_F(Dwg_Save, AnEditedDwgKeepsTheEntitiesTheKitDoesNotModel) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::pair<const char*, bool> cases[] = {{"Leader_2000.dwg", true}, {"Leader_2004.dwg", true},
                                                {"Leader_2007.dwg", true}, {"Leader_2010.dwg", true},
                                                {"Leader_2013.dwg", true}, {"Leader_2018.dwg", true}};
  for (const auto& [file, kept] : cases) {
    SCOPED_TRACE(file);
    const std::string src = kFixtures + file;
    const QJsonObject before = summary(src);
    ASSERT_GT(before["entities"].toObject()["MULTILEADER"].toInt(), 0);
    const auto [out, n] = save_edited_in_own_version(src);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(n.find("MULTILEADER") == std::string::npos, kept) << n;
    if (!kept) continue;
    const QJsonObject after = summary(out);
    EXPECT_EQ(after["entities"].toObject()["MULTILEADER"].toInt(), before["entities"].toObject()["MULTILEADER"].toInt());
    // A 2007 file's as the 2010 sample of the same drawing holds it (the other reader reads
    // the two forms' last fields apart), but for the graphics (the samples' differ) and the
    // extended data the 2007 file gave it.
    if (std::string(file) == "Leader_2007.dwg") {
      const std::regex graphics(R"(, \[310, \\"[0-9A-F]*\\"\])"),
          xdata(R"(, \[1001, \\"ACAD_MLEADERVER\\"\], \[1070, \\"2\\"\])");
      const std::string got = std::regex_replace(compact(after["kept_entities"]), graphics, "");
      const std::string want = std::regex_replace(compact(summary(kFixtures + "Leader_2010.dwg")["kept_entities"]), graphics, "");
      EXPECT_TRUE(std::regex_search(got, xdata)) << got;
      EXPECT_EQ(std::regex_replace(got, xdata, ""), want);
    } else {
      EXPECT_EQ(compact(after["kept_entities"]), compact(before["kept_entities"]));
    }
    // Every block holds the same kinds in the same order, for both readers.
    EXPECT_EQ(compact(after["order"]), compact(before["order"]));
    EXPECT_EQ(entity_order(out), entity_order(src));
  }
}


// `db` written as a DWG 2018 to `path`.
void write_dwg_2018(OdDbDatabase& db, const std::string& path) {
  OdDwgWriteOptions o;
  o.version = OdDb::vAC33;
  const std::vector<uint8_t> image = odDwgFileImage(&db, o);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

// The shared Leader_2018 sample with a layer "Notes" added, its kept entity (the multileader)
// placed by `place` (which returns how many it placed), written as a DWG 2018 to `path`.
template <class Place>
size_t leader_on_notes(const std::string& path, Place&& place) {
  const std::vector<uint8_t> sample = dwgFixtureBytes("Leader_2018.dwg");
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, sample.data(), sample.size());
  auto layer = odNew<OdDbLayerTableRecord>();
  layer->setName(u"Notes");
  odOpen<OdDbLayerTable>(db->getLayerTableId())->add(layer);
  const size_t placed = place(*db, *layer);
  write_dwg_2018(*db, path);
  return placed;
}

// A layer erased since the open takes a DWG's kept entity (the sample's multileader, moved
// onto a layer of its own) along, and the note names it by kind and count.
TEST_F(Dwg_Save, AKeptDwgEntityGoesWithItsErasedLayerAndIsNamed) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("leader_on_notes.dwg");
  ASSERT_EQ(leader_on_notes(src, [](OdDbDatabase& db, OdDbLayerTableRecord& notes) {
              size_t moved = 0;
              for (const auto& e : entitiesOf(db.getModelSpaceId()))
                if (odCast<OdDbDwgRawEntity>(e)) e->setLayer(notes.objectId()), ++moved;
              return moved;
            }),
            1u);
  const QJsonObject before = summary(src);
  ASSERT_EQ(before["entities"].toObject()["MULTILEADER"].toInt(), 1);
  ASSERT_TRUE(open(src));
  GX_Layer* notes_layer = drawing().find_layer("Notes");
  ASSERT_NE(notes_layer, nullptr);
  drawing().remove_object(notes_layer, drawing().layer_list());
  const std::string out = dir.file("erased.dwg");
  ASSERT_TRUE(save(out, OdDb::kDwg, OdDb::vAC33)) << notes();
  const std::string n = notes();
  EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
  EXPECT_NE(n.find("1 MULTILEADER"), std::string::npos) << n;
  EXPECT_EQ(dwgread_errors(out), "");
  const QJsonObject after = summary(out);
  EXPECT_EQ(after["entities"].toObject()["MULTILEADER"].toInt(), 0);
  EXPECT_FALSE(after["layers"].toObject().contains("Notes"));
  // The rest of the drawing stays: the leader's line among it.
  const QJsonObject had = before["entities"].toObject(), has = after["entities"].toObject();
  for (auto it = had.begin(); it != had.end(); ++it)
    if (it.key() != "MULTILEADER") {
      EXPECT_EQ(has[it.key()].toInt(), it.value().toInt()) << it.key().toStdString();
    }
}

// A DWG's kept entity (a multiline) drawn with a line type erased since the open takes ByLayer,
// as the kernel's own entities are saved then; it stays, and the file names no line type it
// lacks.
TEST_F(Dwg_Save, AKeptDwgEntityOfAnErasedLineTypeTakesByLayer) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string made = dir.file("dashed.dxf");
  ASSERT_EQ(run("/usr/bin/python3 -c \"import ezdxf,sys\n"
                "d=ezdxf.new('R2010',setup=['linetypes'])\n"
                "m=d.modelspace()\n"
                "m.add_mline([(0,0),(10,0)],dxfattribs={'linetype':'DASHED'})\n"
                "m.add_line((0,5),(10,5))\n"
                "d.saveas(sys.argv[1])\" '" + made + "'"),
            "");
  const std::string text = slurp(made);
  OdDbDatabasePtr db = odDxfReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  const std::string src = dir.file("dashed.dwg");
  write_dwg_2018(*db, src);
  const QJsonObject before = summary(src);
  ASSERT_EQ(compact(before["on_layers"]), R"({"model LINE 0":1,"model MLINE 0 DASHED":1})");
  ASSERT_TRUE(open(src));
  GX_Line_Type* dashed = drawing().find_line_type("DASHED");
  ASSERT_NE(dashed, nullptr);
  drawing().remove_object(dashed, drawing().line_type_list());
  const std::string out = dir.file("erased.dwg");
  ASSERT_TRUE(save(out, OdDb::kDwg, OdDb::vAC33)) << notes();
  EXPECT_EQ(notes(), "");
  EXPECT_EQ(dwgread_errors(out), "");
  const QJsonObject after = summary(out);
  EXPECT_EQ(compact(after["on_layers"]), R"({"model LINE 0":1,"model MLINE 0":1})");
  EXPECT_EQ(compact(after["audit"]), "[]");
  // Our reader too: every entity names a line type the file has.
  const std::string bytes = slurp(out);
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_FALSE(odOpen<OdDbLinetypeTable>(back->getLinetypeTableId())->has(u"DASHED"));
  for (const auto& e : entitiesOf(back->getModelSpaceId()))
    EXPECT_TRUE(odOpen<OdDbLinetypeTableRecord>(e->linetypeId()).get()) << odDbKindName(e.get());
}

// A DWG's kept entity (the sample's multileader) in a block, on a layer erased since the open,
// moves to layer 0 as the kernel's own block entities do, its record kept, and the file names
// no layer it lacks.
TEST_F(Dwg_Save, AKeptDwgEntityInABlockMovesToLayerZeroWithItsErasedLayer) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("leader_in_block.dwg");
  ASSERT_EQ(leader_on_notes(src, [](OdDbDatabase& db, OdDbLayerTableRecord& notes) {
              auto holder = odNew<OdDbBlockTableRecord>();
              holder->setName(u"HOLDER");
              odOpen<OdDbBlockTable>(db.getBlockTableId())->add(holder);
              size_t moved = 0;
              for (const auto& e : entitiesOf(db.getModelSpaceId()))
                if (auto raw = odCast<OdDbDwgRawEntity>(e)) {
                  OdSmartPtr<OdDbDwgRawEntity> copy = raw->copy();
                  holder->appendOdDbEntity(copy);
                  copy->setLayer(notes.objectId());
                  raw->erase();
                  ++moved;
                }
              return moved;
            }),
            1u);
  const QJsonObject before = summary(src);
  ASSERT_EQ(before["on_layers"].toObject()["HOLDER MULTILEADER Notes"].toInt(), 1) << compact(before["on_layers"]);
  ASSERT_TRUE(open(src));
  GX_Layer* notes_layer = drawing().find_layer("Notes");
  ASSERT_NE(notes_layer, nullptr);
  ASSERT_TRUE(op.delete_object(notes_layer, false));
  const std::string out = dir.file("erased.dwg");
  ASSERT_TRUE(save(out, OdDb::kDwg, OdDb::vAC33)) << notes();
  EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
  EXPECT_EQ(dwgread_errors(out), "");
  const QJsonObject after = summary(out);
  const QJsonObject on_layers = after["on_layers"].toObject();
  // Its record named the erased layer: it names layer 0 now, and the multileader stays.
  EXPECT_EQ(notes().find("MULTILEADER"), std::string::npos) << notes();
  EXPECT_EQ(on_layers["HOLDER MULTILEADER 0"].toInt(), 1) << compact(on_layers);
  size_t in_holder = 0;
  for (auto it = on_layers.begin(); it != on_layers.end(); ++it) {
    const std::string key = it.key().toStdString();
    EXPECT_FALSE(key.ends_with(" Notes")) << key;
    if (key.starts_with("HOLDER ")) {
      EXPECT_TRUE(key.ends_with(" 0")) << key;
      in_holder += size_t(it.value().toInt());
    }
  }
  EXPECT_EQ(in_holder, 1u) << compact(on_layers);
  EXPECT_FALSE(after["layers"].toObject().contains("Notes"));
  // Our reader too: the kept entity names a layer the file has.
  const std::string bytes = slurp(out);
  OdDbDatabasePtr back = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  auto block = odOpen<OdDbBlockTable>(back->getBlockTableId())->getAt(u"HOLDER");
  size_t on_zero = 0;
  for (const auto& e : entitiesOf(block))
    if (auto layer = odOpen<OdDbLayerTableRecord>(e->layerId()); layer && layer->getName() == u"0") ++on_zero;
  EXPECT_EQ(on_zero, 1u);
}

// The file handles of the objects `db` read from a file (kept records among them).
std::set<uint64_t> file_handles(OdDbDatabase& db) {
  std::set<uint64_t> out;
  for (uint64_t h = 1; h < db.handseed(); ++h)
    if (OdDbObjectPtr o = db.getObject(h); o && !o->isErased())
      if (const uint64_t f = db.fileHandleOf(h) ? db.fileHandleOf(h) : odDwgRawFileHandle(o.get())) out.insert(f);
  return out;
}

// The non-null references past the head of each kept record of `db`, by the record's kind.
std::map<std::string, size_t> kept_references(OdDbDatabase& db, const std::set<uint64_t>& resolvable) {
  std::map<std::string, size_t> out;
  for (uint64_t h = 1; h < db.handseed(); ++h) {
    OdDbObjectPtr o = db.getObject(h);
    std::shared_ptr<const OdDwgRawRecord> r;
    std::string kind;
    if (auto raw = odCast<OdDbDwgRawObject>(o)) r = raw->record(), kind = raw->kind();
    if (auto raw = odCast<OdDbDwgRawEntity>(o)) r = raw->record(), kind = raw->dxfClass().dxfName;
    if (!r || o->isErased()) continue;
    std::vector<OdDwgRawRef> refs;
    EXPECT_TRUE(odDwgRawRefs(*r, odDwgRawFileHandle(o.get()), refs)) << kind;
    for (size_t i = size_t(r->headRefs()); i < refs.size(); ++i)
      if (refs[i].target) {
        EXPECT_TRUE(resolvable.count(refs[i].target)) << kind << " names " << std::hex << refs[i].target;
        ++out[kind];
      }
  }
  return out;
}

// The Leader_2018 sample whose kept records (the multileader style and the multileader) name a
// line type DASHED and a text style "Notes" of their own in place of the line types and text
// styles they named, written as a DWG 2018 to `path`.
void leader_naming_own_styles(const std::string& path) {
  const std::vector<uint8_t> sample = dwgFixtureBytes("Leader_2018.dwg");
  OdDbDatabasePtr db = odDwgReadBuffer(nullptr, sample.data(), sample.size());
  auto dashed = odNew<OdDbLinetypeTableRecord>();
  dashed->setName(u"DASHED");
  odOpen<OdDbLinetypeTable>(db->getLinetypeTableId())->add(dashed);
  auto notes = odNew<OdDbTextStyleTableRecord>();
  notes->setName(u"Notes");
  odOpen<OdDbTextStyleTable>(db->getTextStyleTableId())->add(notes);
  // The new records stand for file handles past the file's, which the records are made to name.
  std::map<uint64_t, uint64_t> instead;  // a file handle named -> the new record's
  uint64_t next = 0x7F000;
  for (const OdDbObjectPtr& rec : {OdDbObjectPtr(dashed), OdDbObjectPtr(notes)}) {
    db->noteFileHandle(rec->objectId().getHandle(), ++next);
    const OdDbObjectId table = rec->ownerId();
    for (const OdDbObjectId& id : odOpen<OdDbSymbolTable>(table)->recordIds())
      if (id != rec->objectId() && id != db->getLinetypeByLayerId() && id != db->getLinetypeByBlockId())
        instead[db->fileHandleOf(id.getHandle())] = next;
  }
  size_t renamed = 0;
  for (uint64_t h = 1; h < db->handseed(); ++h) {
    OdDbObjectPtr o = db->getObject(h);
    std::shared_ptr<const OdDwgRawRecord> r;
    if (auto raw = odCast<OdDbDwgRawObject>(o)) r = raw->record();
    if (auto raw = odCast<OdDbDwgRawEntity>(o)) r = raw->record();
    if (!r) continue;
    const uint64_t self = odDwgRawFileHandle(o.get());
    std::vector<OdDwgRawRef> refs;
    ASSERT_TRUE(odDwgRawRefs(*r, self, refs));
    DwgBitWriter out;
    odDwgRawCopyBits(*r, 0, r->handleBit, out);
    for (size_t i = 0; i < refs.size(); ++i) {
      auto it = i >= size_t(r->headRefs()) ? instead.find(refs[i].target) : instead.end();
      renamed += it != instead.end();
      // Absolute forms only: the file's relative ones are taken by odDwgRawRefs as absolute.
      const uint8_t code = refs[i].code >= 6 ? 4 : refs[i].code;
      out.handle(code, it != instead.end() ? it->second : refs[i].target);
    }
    auto made = std::make_shared<OdDwgRawRecord>(*r);
    made->endBit = out.bitPos();
    made->bytes = out.take();
    if (auto raw = odCast<OdDbDwgRawObject>(o)) raw->setRecord(made);
    if (auto raw = odCast<OdDbDwgRawEntity>(o)) raw->setRecord(made);
  }
  ASSERT_GE(renamed, 2u);
  write_dwg_2018(*db, path);
}

// Kept records naming a line type or text style erased since the open name ByLayer or
// Standard in the file written, as the kernel's own entities then do: they stay, and every
// reference they hold resolves, in DWG and in DXF.
TEST_F(Dwg_Save, KeptRecordsNamingAnErasedTableRecordTakeItsStandIn) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("own_styles.dwg");
  leader_naming_own_styles(src);
  if (HasFatalFailure()) return;
  const std::string bytes = slurp(src);
  OdDbDatabasePtr had = odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const auto had_refs = kept_references(*had, file_handles(*had));
  const QJsonObject before = summary(src);
  struct Erased {
    const char* what;
    std::function<void(GX_Drawing&)> erase;
  };
  const Erased erased[] = {
      {"line type",
       [](GX_Drawing& d) {
         GX_Line_Type* t = d.find_line_type("DASHED");
         ASSERT_NE(t, nullptr);
         d.remove_object(t, d.line_type_list());
       }},
      {"text style",
       [](GX_Drawing& d) {
         GX_Object* t = d.find_text_style("Notes");
         ASSERT_NE(t, nullptr);
         d.remove_object(t, d.text_style_list());
       }},
  };
  for (const Erased& e : erased) {
    for (const int type : {OdDb::kDwg, OdDb::kDxf}) {
      SCOPED_TRACE(std::string(e.what) + (type == OdDb::kDwg ? " to DWG" : " to DXF"));
      ASSERT_TRUE(open(src));
      e.erase(drawing());
      const std::string out = dir.file(type == OdDb::kDwg ? "erased.dwg" : "erased.dxf");
      ASSERT_TRUE(save(out, type, OdDb::vAC33)) << notes();
      EXPECT_EQ(notes().find("MLEADERSTYLE"), std::string::npos) << notes();
      const QJsonObject after = summary(out);
      EXPECT_EQ(compact(after["audit"]), "[]");
      EXPECT_EQ(after["objects"].toObject()["MLEADERSTYLE"].toInt(), before["objects"].toObject()["MLEADERSTYLE"].toInt());
      // DXF has no groups for the multileader's record yet: that goes as its graphics, named.
      if (type != OdDb::kDwg) continue;
      EXPECT_EQ(notes().find("MULTILEADER"), std::string::npos) << notes();
      EXPECT_EQ(after["entities"].toObject()["MULTILEADER"].toInt(), before["entities"].toObject()["MULTILEADER"].toInt());
      EXPECT_EQ(dwgread_errors(out), "");
      // Our reader: each record names as many objects as before, each one the file holds.
      const std::string written = slurp(out);
      OdDbDatabasePtr back =
          odDwgReadBuffer(nullptr, reinterpret_cast<const uint8_t*>(written.data()), written.size());
      EXPECT_EQ(kept_references(*back, file_handles(*back)), had_refs);
    }
  }
}

// The handle of the plot-style name "Normal" in a file, as ezdxf reads it (a DWG through the
// other reader).
std::string normal_plot_style(const std::string& path) {
  return run("/usr/bin/python3 -c \"import ezdxf,subprocess,sys,tempfile\n"
             "p=sys.argv[1]\n"
             "if p.endswith('.dwg'):\n"
             " t=tempfile.mktemp(suffix='.dxf')\n"
             " subprocess.run([sys.argv[2],'-O','DXF','-o',t,p],capture_output=True)\n"
             " p=t\n"
             "d=ezdxf.readfile(p)\n"
             "print(d.rootdict['ACAD_PLOTSTYLENAME'].get('Normal').dxf.handle)\" '" +
             path + "' '" + dwgread() + "' 2>&1");
}

// The plot-style name "Normal" keeps the file's handle in every save through the kit.
TEST_F(Dwg_Save, ThePlotStyleNameKeepsItsHandle) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = kFixtures + "Line_2018.dwg";
  const std::string had = normal_plot_style(src);
  ASSERT_TRUE(std::regex_match(had, std::regex("[0-9A-F]+\n"))) << had;
  struct Case {
    const char* file;
    int type, version;
  };
  for (const Case& c : {Case{"same.dxf", OdDb::kDxf, OdDb::vAC33}, Case{"2000.dwg", OdDb::kDwg, OdDb::vAC23}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(open(src));
    ASSERT_TRUE(save(dir.file(c.file), c.type, c.version)) << notes();
    EXPECT_EQ(normal_plot_style(dir.file(c.file)), had);
  }
  EXPECT_EQ(normal_plot_style(save_edited_in_own_version(src).path), had);
}

// An R14 file a later program saved: its plot-style name keeps the file's placeholder, and its
// table style, cell style map and what lies under them are kept in each later form, so no save
// names a kind left out.
TEST_F(Dwg_Save, AnR14FilesPlaceholderAndTableStyleAreKept) {
  if (!have_tools()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = kFixtures + "Leader_r14.dwg";
  // The file's placeholder (dwgread's DXF of an R14 file makes one of its own, so it is not asked).
  const std::string had = "F\n";
  struct Case {
    const char* file;
    int type, version;
  };
  for (const Case& c : {Case{"2000.dxf", OdDb::kDxf, OdDb::vAC23}, Case{"2018.dxf", OdDb::kDxf, OdDb::vAC33},
                        Case{"2000.dwg", OdDb::kDwg, OdDb::vAC23}, Case{"2018.dwg", OdDb::kDwg, OdDb::vAC33}}) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(open(src));
    ASSERT_TRUE(save(dir.file(c.file), c.type, c.version)) << notes();
    EXPECT_EQ(notes().find("Not kept in this form"), std::string::npos) << notes();
    EXPECT_EQ(normal_plot_style(dir.file(c.file)), had);
  }
}

// A 2018 drawing whose two 3-D solids and region keep their modeler data in the file's data
// storage, which the reader does not read: the open names them, and so does every save that
// does not copy the file, by kind and count.
TEST_F(Dwg_Save, ModelerDataInTheDataStorageIsNamedByKindAndCount) {
  // Of the kit's own making: Line_2018.dwg with two 3-D solids and a region whose records
  // hold no modeler data, as such a file holds them; the other reader reads it cleanly.
  const std::string src = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_dwg_solids_2018.dwg";
  ui.clear();
  ASSERT_TRUE(open(src));
  const std::string opened = notes();
  EXPECT_NE(opened.find("2 3DSOLID read without their modeler data"), std::string::npos) << opened;
  struct Case {
    const char* file;
    int type, version;
    bool edited;
  };
  const Case cases[] = {{"same.dxf", OdDb::kDxf, OdDb::vAC33, false},
                        {"2013.dwg", OdDb::kDwg, OdDb::vAC31, false},
                        {"2000.dwg", OdDb::kDwg, OdDb::vAC23, false},
                        {"edited.dwg", OdDb::kDwg, OdDb::vAC33, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string n;
    if (c.edited) {
      n = save_edited_in_own_version(src).note;
    } else {
      ASSERT_TRUE(open(src));
      ASSERT_TRUE(save(dir.file(c.file), c.type, c.version)) << notes();
      n = notes();
    }
    EXPECT_NE(n.find(" 2 3DSOLID"), std::string::npos) << n;
    EXPECT_NE(n.find(" 1 REGION"), std::string::npos) << n;
  }
  // Unchanged in its own form and version, the file is copied, the storage with it.
  ASSERT_TRUE(open(src));
  const std::string same = dir.file("same.dwg");
  ASSERT_TRUE(save(same, OdDb::kDwg, OdDb::vAC33));
  EXPECT_TRUE(slurp(same) == slurp(src));
}

}  // namespace
