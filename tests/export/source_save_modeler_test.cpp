// A DWG holding kinds the system does not show (a region, a 3-D solid, a body, a multiline, a
// wipeout), opened, one line moved and saved: every one of them is still there, as our reader
// and another one see the file, with its modeler text, and a text keeps its thickness.

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "exchange/kit/dwg/dwg_reader.h"
#include "exchange/kit/dwg/dwg_writer.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_mline.h"
#include "exchange/kit/entities/db_modeler_entity.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/db_database.h"
#include "exchange/kit/db_objects.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_line.h"
#include "tests/export/opened_drawing.h"

namespace {

namespace fs = std::filesystem;
using namespace save_test;

const std::string kFixture = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_modeler_fixture.py";
const std::string kCheck = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_dwg_check.py";

const char* const kKinds[] = {"REGION", "3DSOLID", "BODY", "MLINE", "WIPEOUT", "LINE", "TEXT"};

std::string dwgread() {
  if (const char* p = std::getenv("ZY_DWGREAD")) return p;
  const std::string shared = "/work/shared/tools/libredwg/dwgread";
  return fs::exists(shared) ? shared : std::string();
}

OdDbDatabasePtr read_kit(const std::string& path) {
  const std::string bytes = slurp(path);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return path.ends_with(".dwg") ? odDwgReadBuffer(nullptr, data, bytes.size())
                                : odDxfReadBuffer(nullptr, data, bytes.size());
}

// What the fixture gives each modeler entity.
const std::vector<OdString> kSat = {u"400 0 1 0", u"body $-1 -1 $-1 $1 $-1 $2 #", u"End-of-ACIS-data"};

// The fixture's multiline hangs below its vertices: its lines lie 0 and 1 down the miter (more
// at a bend).
bool top_justified(const OdDbMline& m) {
  if (m.segments().size() != m.vertices().size() || m.segments().empty()) return false;
  for (const OdDbMline::Segment& s : m.segments())
    if (s.params.size() != 2 || s.params[0].empty() || s.params[1].empty() || s.params[0][0] != 0 ||
        s.params[1][0] > -1)
      return false;
  return true;
}

// Model space by kind, as our reader sees the file. Not counted: a text whose thickness is
// not the fixture's, a modeler entity whose text is not, a multiline whose lines moved.
std::map<std::string, int> kit_kinds(const std::string& path) {
  std::map<std::string, int> kinds;
  OdDbDatabasePtr db = read_kit(path);
  for (auto it = odOpen<OdDbBlockTableRecord>(db->getModelSpaceId())->newIterator(); !it.done(); it.step()) {
    OdDbEntityPtr e = it.entity();
    if (auto t = odCast<OdDbText>(e); t && t->thickness() != 1.5) continue;
    if (auto m = odCast<OdDbModelerEntity>(e); m && m->acisData() != kSat) continue;
    if (auto m = odCast<OdDbMline>(e); m && !top_justified(*m)) continue;
    ++kinds[odDbKindName(e.get())];
  }
  return kinds;
}

// The same as another reader sees it (a DWG through dwgread, then ezdxf).
std::map<std::string, int> other_kinds(const std::string& path) {
  const QJsonObject s = json(run("/usr/bin/python3 '" + kCheck + "' summary '" + path + "' '" + dwgread() + "' 2>&1"));
  std::map<std::string, int> kinds;
  const QJsonObject e = s["entities"].toObject();
  for (auto it = e.begin(); it != e.end(); ++it) kinds[it.key().toStdString()] = it.value().toInt();
  return kinds;
}

// The fixture's custom multiline style as our reader holds it, or "" when it has none.
std::string kit_style(const std::string& path) {
  OdDbDatabasePtr db = read_kit(path);
  auto dict = odOpen<OdDbDictionary>(db->getMLStyleDictionaryId());
  auto m = dict ? odOpen<OdDbMlineStyle>(dict->getAt(u"Triple")) : OdSmartPtr<OdDbMlineStyle>();
  if (!m) return {};
  char b[160];
  std::snprintf(b, sizeof b, "%d %d %.6f %.6f", m->flags(), m->fillColor(), m->startAngle(), m->endAngle());
  std::string out = odUtf8(m->description()) + " " + b;
  for (const OdDbMlineStyle::Line& l : m->lines()) {
    std::snprintf(b, sizeof b, " | %.6f %d ", l.offset, l.color);
    out += b + odUtf8(odUpperAscii(l.linetype));
  }
  return out;
}

using Modeler_Save = Opened_Drawing;

struct Target {
  int source_version;
  int save_type;
  const char* file;
};

// DWG to DWG in the file's own version, and to DXF.
const Target kTargets[] = {{OdDb::vAC23, OdDb::kDwg, "edited.dwg"},
                           {OdDb::vAC25, OdDb::kDwg, "edited.dwg"},
                           {OdDb::vAC23, OdDb::kDxf, "edited.dxf"}};

TEST_F(Modeler_Save, AnEditedDwgKeepsTheKindsTheSystemDoesNotShow) {
  if (!have_ezdxf() || dwgread().empty()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string dxf = dir.file("bodies.dxf");
  ASSERT_EQ(run("/usr/bin/python3 '" + kFixture + "' '" + dxf + "' && echo ok"), "ok\n");
  for (const Target& t : kTargets) {
    SCOPED_TRACE(std::string(t.file) + " from " + std::to_string(t.source_version));
    const std::string src = dir.file("bodies.dwg");
    {
      OdDwgWriteOptions opt;
      opt.version = t.source_version;
      odSaveDwgFile(read_kit(dxf).get(), odWide(src), opt);
    }
    const std::map<std::string, int> had = kit_kinds(src);
    for (const char* kind : kKinds) ASSERT_EQ(had.count(kind) ? had.at(kind) : 0, kind == std::string("LINE") ? 2 : 1) << kind;
    // The other reader agrees with ours on the source.
    const std::map<std::string, int> other_had = other_kinds(src);
    for (const char* kind : kKinds) ASSERT_EQ(other_had.count(kind) ? other_had.at(kind) : 0, had.at(kind)) << kind;

    ASSERT_TRUE(open(src));
    ASSERT_TRUE(move_a_line());
    const std::string out = dir.file(t.file);
    ASSERT_TRUE(save(out, t.save_type, t.source_version)) << notes();
    const std::string n = notes();
    EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    const std::map<std::string, int> has = kit_kinds(out), other_has = other_kinds(out);
    for (const char* kind : kKinds) {
      EXPECT_EQ(has.count(kind) ? has.at(kind) : 0, had.at(kind)) << kind << "\n" << n;
      EXPECT_EQ(other_has.count(kind) ? other_has.at(kind) : 0, had.at(kind)) << kind << " as the other reader sees it\n" << n;
    }
  }
}

// A multiline of a custom style, opened (from DXF, and from a DWG the kit wrote of it), a line
// moved, saved on each route that keeps multilines: the style comes back whole (lines,
// offsets, colours, line types, fill, angles) and the multiline still names it.
TEST_F(Modeler_Save, AMultilineKeepsItsCustomStyleOnEveryRoute) {
  if (!have_ezdxf() || dwgread().empty()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string dxf = dir.file("mlines.dxf"), dwg = dir.file("mlines.dwg");
  const std::string checker = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_check.py";
  ASSERT_EQ(run("/usr/bin/python3 '" + checker + "' mlines '" + dxf + "'"), "");
  const auto styles = [&](const std::string& path) {
    return json(run("/usr/bin/python3 '" + checker + "' styles '" + path + "' '" + dwgread() + "' 2>&1"));
  };
  const QJsonObject had = styles(dxf);
  ASSERT_TRUE(had["styles"].toObject().contains("TRIPLE")) << compact(had);
  // The other reader's view of a DWG's style, and the whole style as our reader sees it.
  const auto as_dwg = [](QJsonObject o) {
    QJsonArray style = o["styles"].toObject()["TRIPLE"].toArray();
    style[4] = QJsonValue();
    QJsonArray lines;
    for (const QJsonValue& l : style[5].toArray()) {
      QJsonArray line = l.toArray();
      if (line[2] != "BYLAYER" && line[2] != "BYBLOCK") line[2] = QJsonValue();
      lines.append(line);
    }
    style[5] = lines;
    return compact(style);
  };
  const std::string kit_had = kit_style(dxf);
  ASSERT_NE(kit_had, "");
  struct Route {
    const char* name;
    bool from_dwg;
    int save_type, version;
    const char* file;
  };
  const Route routes[] = {
      {"DXF, the file plus the edits", false, OdDb::kDxf, OdDb::vAC23, "out.dxf"},
      {"DXF through the kit to another version", false, OdDb::kDxf, OdDb::vAC29, "out.dxf"},
      {"DXF through the kit to DWG", false, OdDb::kDwg, OdDb::vAC23, "out.dwg"},
      {"DWG to DWG", true, OdDb::kDwg, OdDb::vAC23, "out.dwg"},
      {"DWG to DXF", true, OdDb::kDxf, OdDb::vAC23, "out.dxf"},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    if (r.from_dwg) {
      OdDwgWriteOptions opt;
      opt.version = OdDb::vAC23;
      odSaveDwgFile(read_kit(dxf).get(), odWide(dwg), opt);
      ASSERT_EQ(kit_style(dwg), kit_had);
      ASSERT_EQ(compact(styles(dwg)["styles"].toObject()["TRIPLE"]), as_dwg(had));
    }
    ASSERT_TRUE(open(r.from_dwg ? dwg : dxf));
    ASSERT_TRUE(move_a_line());
    const std::string out = dir.file(r.file);
    ASSERT_TRUE(save(out, r.save_type, r.version)) << notes();
    EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
    const QJsonObject has = styles(out);
    const bool dwg_out = r.save_type == OdDb::kDwg;
    EXPECT_EQ(compact(has["styles"].toObject()["TRIPLE"]),
              dwg_out ? as_dwg(had) : compact(had["styles"].toObject()["TRIPLE"])) << notes();
    EXPECT_EQ(compact(has["mlines"]), compact(had["mlines"]));
    EXPECT_EQ(kit_style(out), kit_had);
  }
}

// A multiline whose vertices came without their lines' segment data, saved through the kit:
// each vertex is written with a line for each of its style's three, at the style's offsets
// (top justified: the highest on the vertices), so the count the file gives agrees with them.
TEST_F(Modeler_Save, AMultilineWithoutSegmentDataIsWrittenWithItsStylesLines) {
  if (!have_ezdxf() || dwgread().empty()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string dxf = dir.file("bare.dxf");
  const std::string checker = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_check.py";
  ASSERT_EQ(run("/usr/bin/python3 '" + checker + "' mlines '" + dxf + "' bare"), "");
  const struct {
    int save_type, version;
    const char* file;
  } routes[] = {{OdDb::kDxf, OdDb::vAC29, "out.dxf"}, {OdDb::kDwg, OdDb::vAC23, "out.dwg"}};
  for (const auto& r : routes) {
    SCOPED_TRACE(r.file);
    ASSERT_TRUE(open(dxf));
    ASSERT_TRUE(move_a_line());
    const std::string out = dir.file(r.file);
    ASSERT_TRUE(save(out, r.save_type, r.version)) << notes();
    const QJsonObject has = json(run("/usr/bin/python3 '" + checker + "' styles '" + out + "' '" + dwgread() + "' 2>&1"));
    EXPECT_EQ(compact(has["mlines"]), R"([["TRIPLE",3,[3,3,3],[0,-1,-2.5]]])");
  }
}

// What the binary fixture gives each of its bodies (see the fixture's script).
const std::string kSab = std::string("ACIS BinaryFile", 15) + std::string("\x04\x01\x00\x00\x00", 5) +
                         std::string("\x0e\x03" "End\x0e\x02of\x0e\x03" "ASM\x0d\x04" "data", 20);

// Modeler entities of every space and block by kind, as our reader sees the file; one whose
// binary data is not the fixture's counts as "bad".
std::map<std::string, int> kit_bodies(const std::string& path) {
  std::map<std::string, int> kinds;
  OdDbDatabasePtr db = read_kit(path);
  auto blocks = odOpen<OdDbBlockTable>(db->getBlockTableId());
  for (auto b = blocks->newIterator(); !b.done(); b.step())
    for (auto it = odOpen<OdDbBlockTableRecord>(b.getRecordId())->newIterator(); !it.done(); it.step())
      if (auto m = odCast<OdDbModelerEntity>(it.entity()))
        ++kinds[std::string(m->binaryData().begin(), m->binaryData().end()) == kSab ? odDbKindName(m.get()) : "bad"];
  return kinds;
}

// In a DXF file's text: the handles of its modeler entities and those its ACDSDATA records name.
struct Acds_Names {
  std::set<std::string> bodies, records;
};
Acds_Names acds_names(const std::string& path) {
  std::istringstream in(slurp(path));
  Acds_Names n;
  std::string code, value, section, kind, part;
  const auto trim = [](std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ')) s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  };
  while (std::getline(in, code) && std::getline(in, value)) {
    const int c = std::stoi(trim(code));
    value = trim(value);
    if (c == 0) kind = value, part.clear();
    else if (c == 2 && kind == "SECTION") section = value;
    else if (c == 5 && (kind == "3DSOLID" || kind == "REGION" || kind == "BODY")) n.bodies.insert(value);
    else if (c == 2 && section == "ACDSDATA") part = value;
    else if (c == 320 && kind == "ACDSRECORD" && part == "AcDbDs::ID") n.records.insert(value);
  }
  return n;
}

// A DXF 2018 drawing whose bodies hold binary data only, the block or the layout holding one of
// them removed, saved in its own version: the data section keeps the records of the bodies
// written and no other.
TEST_F(Modeler_Save, ErasedBodiesTakeTheirBinaryDataAlong) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string src = dir.file("binary.dxf");
  ASSERT_EQ(run("/usr/bin/python3 '" + kFixture + "' '" + src + "' binary && echo ok"), "ok\n");
  const Acds_Names had = acds_names(src);
  ASSERT_EQ(had.bodies.size(), 4u);
  ASSERT_EQ(had.records, had.bodies);
  // The block or the layout of that name removed; false when there is none.
  const auto remove = [](GX_Drawing& d, bool block, const char* name) {
    GX_Object_List& list = block ? d.block_list() : d.layout_list();
    for (GX_Object* o = list.get_head(); o; o = o->next())
      if (block ? static_cast<GX_Block*>(o)->name() == name : static_cast<GX_Layout*>(o)->name() == name) {
        d.remove_object(o, list);
        return true;
      }
    return false;
  };
  const struct {
    const char* name;
    bool block;
    const char* removed;
  } edits[] = {{"block removed", true, "GONE"}, {"layout removed", false, "Sheet"}};
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(open(src));
    ASSERT_TRUE(remove(drawing(), e.block, e.removed));
    const std::string out = dir.file("edited.dxf");
    ASSERT_TRUE(save(out, OdDb::kDxf, OdDb::vAC33)) << notes();
    EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
    const Acds_Names has = acds_names(out);
    EXPECT_EQ(has.bodies.size(), 3u);
    EXPECT_EQ(has.records, has.bodies);
    EXPECT_EQ(kit_bodies(out), (std::map<std::string, int>{{"3DSOLID", 2}, {"REGION", 1}}));
  }
}

// The same drawing opened (its region, which has no edges to show, is named left out like the
// solids) and saved on each route: where the target has a form for binary data the bodies come
// back with it; where it has none (DXF before 2013, DWG before 2007) they are left out and the
// note names them by kind and count, and no reader finds a body in the file.
TEST_F(Modeler_Save, BinaryBodiesAreKeptOrNamedOnEveryRoute) {
  if (!have_ezdxf() || dwgread().empty()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string src = dir.file("binary.dxf");
  ASSERT_EQ(run("/usr/bin/python3 '" + kFixture + "' '" + src + "' binary && echo ok"), "ok\n");
  const std::map<std::string, int> all{{"3DSOLID", 3}, {"REGION", 1}}, none;
  const struct {
    int save_type, version;
    const char* file;
    bool kept;
    std::vector<std::string> named;  // in the save's note when left out
  } routes[] = {
      {OdDb::kDxf, OdDb::vAC33, "own.dxf", true, {}},
      {OdDb::kDxf, OdDb::vAC29, "2010.dxf", false, {"3 3DSOLID left out", "1 REGION left out"}},
      {OdDb::kDwg, OdDb::vAC23, "2000.dwg", false, {"Not kept in this form: 3 3DSOLID,", " 1 REGION"}},
      {OdDb::kDwg, OdDb::vAC25, "2004.dwg", false, {"Not kept in this form: 3 3DSOLID,", " 1 REGION"}},
      {OdDb::kDwg, OdDb::vAC29, "2010.dwg", true, {}},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.file);
    ui.clear();
    ASSERT_TRUE(open(src));
    const std::string opened = notes();
    EXPECT_NE(opened.find("Left out, as kinds this system does not show: 3 3DSOLID, 1 REGION."), std::string::npos)
        << opened;
    EXPECT_EQ(opened.find("REGION as its edges"), std::string::npos) << opened;
    ASSERT_TRUE(move_a_line());
    const std::string out = dir.file(r.file);
    ASSERT_TRUE(save(out, r.save_type, r.version)) << notes();
    const std::string n = notes();
    EXPECT_EQ(kit_bodies(out), r.kept ? all : none) << n;
    std::map<std::string, int> other;
    for (const auto& [kind, count] : other_kinds(out))
      if (kind == "3DSOLID" || kind == "REGION" || kind == "BODY") other[kind] = count;
    EXPECT_EQ(other, r.kept ? all : none) << "as the other reader sees it\n" << n;
    for (const std::string& named : r.named) EXPECT_NE(n.find(named), std::string::npos) << named << "\n" << n;
    if (r.kept) {
      EXPECT_EQ(n.find("3DSOLID"), std::string::npos) << n;
    }
  }
}

// A layer erased since the open takes the bodies and the multiline on it in model space along,
// as the kernel's own entities there go, and the note names them; in a block or on a paper
// layout they move to layer 0, as the kernel's own do. A layer renamed takes the kept entities
// on it to its new name, and a line type renamed the same. On every route no entity names a
// layer or line type the file lacks, nor does the header.
TEST_F(Modeler_Save, KeptEntitiesFollowTheirLayerErasedOrRenamed) {
  if (!have_ezdxf() || dwgread().empty()) GTEST_SKIP() << "no python3-ezdxf or dwgread";
  const std::string dxf = dir.file("layers.dxf"), dwg = dir.file("layers.dwg");
  ASSERT_EQ(run("/usr/bin/python3 '" + kFixture + "' '" + dxf + "' layers && echo ok"), "ok\n");
  {
    OdDbDatabasePtr db = read_kit(dxf);
    OdDwgWriteOptions o;
    o.version = OdDb::vAC23;
    const std::vector<uint8_t> image = odDwgFileImage(db.get(), o);
    std::ofstream(dwg, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  }
  const std::map<std::string, int> expected{
      {"model LINE 0", 1},    {"model LINE New", 1}, {"model 3DSOLID New STROKES", 1}, {"model REGION New", 1},
      {"model INSERT 0", 1},  {"PART LINE 0", 1},    {"PART REGION 0", 1},     {"paper 3DSOLID 0", 1}};
  const struct {
    const std::string& src;
    int save_type, version;
    const char* file;
  } routes[] = {
      {dxf, OdDb::kDxf, OdDb::vAC23, "own.dxf"},  {dxf, OdDb::kDxf, OdDb::vAC31, "2013.dxf"},
      {dxf, OdDb::kDwg, OdDb::vAC23, "2000.dwg"}, {dwg, OdDb::kDwg, OdDb::vAC23, "own.dwg"},
      {dwg, OdDb::kDxf, OdDb::vAC33, "2018.dxf"},
  };
  for (const auto& r : routes) {
    SCOPED_TRACE(r.file);
    ASSERT_TRUE(open(r.src));
    GX_Layer* gone = drawing().find_layer("Gone");
    GX_Layer* old = drawing().find_layer("Old");
    ASSERT_TRUE(gone && old);
    ASSERT_TRUE(op.delete_object(gone, false));
    old->name(GX_String("New"));
    GX_Line_Type* dashes = drawing().find_line_type("DASHES");
    ASSERT_NE(dashes, nullptr);
    dashes->name("STROKES");
    const std::string out = dir.file(r.file);
    ASSERT_TRUE(save(out, r.save_type, r.version)) << notes();
    const std::string n = notes();
    EXPECT_EQ(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    EXPECT_NE(n.find("erased since the open: 1 3DSOLID, 1 MLINE"), std::string::npos) << n;
    const QJsonObject after = json(run("/usr/bin/python3 '" + kCheck + "' summary '" + out + "' '" + dwgread() + "' 2>&1"));
    std::map<std::string, int> on_layers;
    const QJsonObject got = after["on_layers"].toObject();
    for (auto it = got.begin(); it != got.end(); ++it) on_layers[it.key().toStdString()] = it.value().toInt();
    EXPECT_EQ(on_layers, expected);
    const QJsonObject layers = after["layers"].toObject();
    EXPECT_TRUE(layers.contains("New"));
    EXPECT_FALSE(layers.contains("Old"));
    EXPECT_FALSE(layers.contains("Gone"));
    // The current line type follows its rename.
    EXPECT_EQ(after["celtype"].toString().toStdString(), "STROKES");
    EXPECT_EQ(compact(after["audit"]), "[]");
  }
}

}  // namespace
