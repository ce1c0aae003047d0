// A DXF drawing opened into the kernel and saved in its own version is its file plus the
// edits: unchanged, every object, header variable and dictionary comes back as ezdxf read it
// before; edited, exactly the edits differ; a file that changed on disk since the open is
// rebuilt from the kernel and the note says so (a save to another version goes through the
// kit, tested with the DWG saves).

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_dim_api.h"
#include "kernel/api/gx_make_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing_source.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_line.h"
#include "tests/export/opened_drawing.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

namespace fs = std::filesystem;
using namespace save_test;

const std::string kCheck = std::string(ZY_TEST_SOURCE_DIR) + "/tests/export/source_save_check.py";

// What ezdxf finds different between the two files.
QJsonObject compare(const std::string& a, const std::string& b) {
  return json(run("/usr/bin/python3 '" + kCheck + "' compare '" + a + "' '" + b + "' 2>&1"));
}

class Source_Save : public Opened_Drawing {
 protected:
  // The kernel object made from the file record with handle `record`.
  GX_Object* made_from(uint64_t record) {
    GX_Object* found = nullptr;
    drawing().source()->each_entry([&](GX_Handle h, const GX_Drawing_Source::Entry& e) {
      if (e.record == record && !found) found = gx_handles::lookup(h);
    });
    return found;
  }
  std::string fixture() {
    const std::string path = dir.file("fixture.dxf");
    const QJsonObject made = json(run("/usr/bin/python3 '" + kCheck + "' make '" + path + "'"));
    moved = std::stoull(made["moved"].toString().toStdString(), nullptr, 16);
    walls = std::stoull(made["walls"].toString().toStdString(), nullptr, 16);
    pair = made["pair"].toString().toStdString();
    return path;
  }
  GX_Layout* layout_named(const char* name) {
    for (GX_Object* l = drawing().layout_list().get_head(); l; l = l->next())
      if (static_cast<GX_Layout*>(l)->name() == name) return static_cast<GX_Layout*>(l);
    return nullptr;
  }
  GX_Group* group_named(const char* name) {
    for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next())
      if (auto* g = dynamic_cast<GX_Group*>(o); g && g->name() == name) return g;
    return nullptr;
  }
  GX_Block* block_named(const char* name) {
    for (GX_Object* b = drawing().block_list().get_head(); b; b = b->next())
      if (static_cast<GX_Block*>(b)->name() == name) return static_cast<GX_Block*>(b);
    return nullptr;
  }
  // Three linear dimensions of dimension style `style`, made by ezdxf as dims.dxf.
  std::string three_dimensions(const char* style) {
    const std::string made = dir.file("dims.dxf");
    EXPECT_EQ(run("/usr/bin/python3 -c \"import ezdxf,sys\n"
                  "d=ezdxf.new('R2010',setup=True)\n"
                  "m=d.modelspace()\n"
                  "for i in range(3):\n"
                  "    m.add_linear_dim(base=(0,10+20*i),p1=(0,20*i),p2=(10,20*i),\n"
                  "        dimstyle=sys.argv[2]).render()\n"
                  "d.saveas(sys.argv[1])\" '" + made + "' " + style),
              "");
    return made;
  }
  // Moves the drawing's first dimension 100 along x; false when it has none.
  bool move_first_dimension() {
    GX_Object* first = nullptr;
    for (GX_Object* o = drawing().open_obj_list().get_head(); o && !first; o = o->next())
      if (o->object_id() == gx_id::id_dimension) first = o;
    Zy_Void_List one;
    if (first) one.add(first);
    return first && api_gx_translate_list(one, translate_transf(Zy_Vec(100, 0, 0)));
  }
  uint64_t moved = 0, walls = 0;
  std::string pair;  // the group's members, as ezdxf lists them
};

// Real drawings from Debian's LibreCAD parts library, when installed, and the fixture made
// here with what the kernel does not model.
std::vector<std::string> real_drawings() {
  std::vector<std::string> all;
  std::error_code ec;
  const fs::path lib("/usr/share/librecad/library");
  if (!fs::is_directory(lib, ec)) return all;
  for (auto it = fs::recursive_directory_iterator(lib, ec); it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->path().extension() == ".dxf") all.push_back(it->path().string());
  std::sort(all.begin(), all.end());
  // A spread of a dozen: the library has hundreds of similar parts.
  std::vector<std::string> some;
  const size_t step = std::max<size_t>(1, all.size() / 12);
  for (size_t i = 0; i < all.size(); i += step) some.push_back(all[i]);
  return some;
}

TEST_F(Source_Save, UnchangedDrawingsComeBackObjectForObject) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  std::vector<std::string> cases = real_drawings();
  cases.insert(cases.begin(), fixture());
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(open(path));
    ASSERT_NE(drawing().source(), nullptr);
    const std::string out = dir.file("out.dxf");
    ASSERT_TRUE(save(out, OdDb::kDxf, drawing().source()->file().version)) << notes();
    EXPECT_EQ(notes(), "");
    const QJsonObject diff = compare(path, out);
    EXPECT_EQ(strings(diff["only_a"]), std::vector<std::string>{});
    EXPECT_EQ(strings(diff["only_b"]), std::vector<std::string>{});
    EXPECT_EQ(strings(diff["changed"]), std::vector<std::string>{});
    EXPECT_EQ(strings(diff["header"]), std::vector<std::string>{});
    EXPECT_EQ(strings(diff["audit_errors"]), std::vector<std::string>{});
  }
}

TEST_F(Source_Save, AnEditedDrawingDiffersByExactlyTheEdits) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string src = fixture();
  ASSERT_TRUE(open(src));
  // Move the line, erase the plain circle, add a line, colour the layer, add a layout with a
  // line on it.
  auto* line = dynamic_cast<GX_Line*>(made_from(moved));
  ASSERT_NE(line, nullptr);
  line->end(Zy_Pt(10, 7, 0));
  GX_Object* erased = nullptr;
  for (GX_Object* o = drawing().open_obj_list().get_head(); o; o = o->next())
    if (auto* c = dynamic_cast<GX_Circle*>(o); c && c->radius() == 2) erased = o;
  ASSERT_NE(erased, nullptr);
  drawing().remove_object(erased, drawing().open_obj_list());
  drawing().add_object(new GX_Line(Zy_Pt(100, 100), Zy_Pt(200, 100)));
  auto* layer = dynamic_cast<GX_Layer*>(made_from(walls));
  ASSERT_NE(layer, nullptr);
  layer->color(0x0000FF);
  api_gx_create_layout("Added");
  auto* added = layout_named("Added");
  ASSERT_NE(added, nullptr);
  auto* on_paper = new GX_Line(Zy_Pt(1, 1), Zy_Pt(9, 1));
  on_paper->drawing(&drawing());
  added->object_list().add_tail(on_paper);

  const std::string out = dir.file("edited.dxf");
  ASSERT_TRUE(save(out));
  EXPECT_EQ(notes(), "");
  const QJsonObject diff = compare(src, out);
  EXPECT_EQ(strings(diff["only_a"]), std::vector<std::string>{"CIRCLE 8E"});
  // The new line; the layout with its block, paper line and viewport; the registration of the
  // system's own extended data on the lines.
  EXPECT_EQ(strings(diff["only_b"]),
            (std::vector<std::string>{"APPID", "BLOCK", "BLOCK_RECORD", "ENDBLK", "LAYOUT", "LINE",
                                      "LINE", "VIEWPORT"}));
  std::vector<std::string> changed{"LAYER " + hex(walls), "LINE " + hex(moved)};
  std::vector<std::string> got = strings(diff["changed"]);
  // The layout dictionary gains the new layout's entry.
  const auto dictionary = std::find_if(got.begin(), got.end(),
                                       [](const std::string& k) { return k.rfind("DICTIONARY ", 0) == 0; });
  ASSERT_NE(dictionary, got.end());
  got.erase(dictionary);
  std::sort(got.begin(), got.end());
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(got, changed);
  EXPECT_EQ(strings(diff["layouts"]), (std::vector<std::string>{"Added", "Layout1", "Model", "Sheet A1"}));
  EXPECT_EQ(strings(diff["header"]), std::vector<std::string>{"$HANDSEED"});
  EXPECT_EQ(strings(diff["audit_errors"]), std::vector<std::string>{});
  // The moved line keeps its handle, other applications' extended data and its layer.
  const std::string tags = tags_of(diff, hex(moved));
  EXPECT_NE(tags.find(R"([1001,"OTHERAPP"],[1000,"kept"],[1070,"7"])"), std::string::npos) << tags;
  EXPECT_NE(tags.find(R"([11,"10.0"],[21,"7.0"])"), std::string::npos) << tags;
  EXPECT_NE(tags.find(R"([8,"Walls"])"), std::string::npos) << tags;
}

// Entities moved at the start, in the middle (a polyline with its vertices) and at the end of
// the file's entities, with unchanged ones between them: on both routes from the file exactly
// those differ, the vertices going with their polyline and nothing else lost or doubled.
TEST_F(Source_Save, EntitiesMovedBetweenUnchangedOnesAreTheOnlyDifference) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string src = dir.file("spread.dxf");
  const QJsonObject made = json(run("/usr/bin/python3 -c \"import ezdxf,sys,json\n"
                                    "d=ezdxf.new('R2010')\n"
                                    "m=d.modelspace()\n"
                                    "a=m.add_line((0,0),(1,0))\n"
                                    "m.add_line((0,2),(1,2))\n"
                                    "p=m.add_polyline2d([(0,5),(1,6),(2,5)])\n"
                                    "m.add_line((0,10),(1,10))\n"
                                    "c=m.add_circle((5,5),1)\n"
                                    "d.saveas(sys.argv[1])\n"
                                    "print(json.dumps({'moved':[a.dxf.handle,p.dxf.handle,c.dxf.handle]}))\" '" +
                                    src + "'"));
  const std::vector<std::string> edited = strings(made["moved"]);
  ASSERT_EQ(edited.size(), 3u);
  struct Route {
    const char* name;
    int version;
    bool through_kit;
  };
  for (const Route& r : {Route{"the file plus the edits", OdDb::vAC29, false}, Route{"through the kit", OdDb::vAC31, true}}) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(open(src));
    Zy_Void_List some;
    for (const std::string& h : edited) {
      GX_Object* o = made_from(std::stoull(h, nullptr, 16));
      ASSERT_NE(o, nullptr) << h;
      some.add(o);
    }
    ASSERT_TRUE(api_gx_translate_list(some, translate_transf(Zy_Vec(3, 4, 0))));
    const std::string out = dir.file("spread_out.dxf");
    ASSERT_TRUE(save(out, OdDb::kDxf, r.version)) << notes();
    EXPECT_EQ(notes(), "");
    const QJsonObject diff = compare(src, out);
    // Of the entities, the moved ones changed and no other; the polyline's vertices went with
    // it (the kernel writes it as a light polyline). The kit writes the other objects anew.
    const auto entity = [](const std::string& key) {
      const std::string kind = key.substr(0, key.find(' '));
      return kind == "LINE" || kind == "CIRCLE" || kind == "POLYLINE" || kind == "LWPOLYLINE";
    };
    std::vector<std::string> lost;
    for (const std::string& k : strings(diff["only_a"]))
      if (entity(k) || (k.rfind("VERTEX ", 0) != 0 && k.rfind("SEQEND ", 0) != 0 && !r.through_kit)) lost.push_back(k);
    EXPECT_EQ(lost, std::vector<std::string>{});
    std::vector<std::string> changed;
    for (const std::string& k : strings(diff["changed"]))
      if (entity(k)) changed.push_back(k.substr(k.find(' ') + 1));
    std::vector<std::string> want = edited;
    std::sort(changed.begin(), changed.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(changed, want);
    EXPECT_EQ(strings(diff["audit_errors"]), std::vector<std::string>{});
  }
}

// Entities moved in the kernel keep what their records held that the kernel has no field
// for: thickness (along their extrusion, which the kernel may turn over), line weight, shadow
// mode, material, line type scale.
TEST_F(Source_Save, MovedEntitiesKeepTheGroupsTheKernelDoesNotHold) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string src = dir.file("unmodelled.dxf");
  ASSERT_EQ(run("/usr/bin/python3 '" + kCheck + "' unmodelled '" + src + "'"), "");
  ASSERT_TRUE(open(src));
  ASSERT_TRUE(move_all(Zy_Vec(5, 3, 0)));
  const std::string out = dir.file("moved.dxf");
  ASSERT_TRUE(save(out, OdDb::kDxf, drawing().source()->file().version)) << notes();
  EXPECT_EQ(notes(), "");
  const QJsonObject kept = json(run("/usr/bin/python3 '" + kCheck + "' kept '" + src + "' '" + out + "'"));
  EXPECT_EQ(strings(kept["lost"]), std::vector<std::string>{});
  EXPECT_EQ(strings(kept["same"]), std::vector<std::string>{});  // every one was written moved
}

// Circles, arcs, texts, block references with their attributes, arrays of references and
// paragraph texts seen from below (extrusion 0,0,-1), moved: every route writes them at their
// moved place still seen from below, with their own turn, scales, spacings and flags, where
// the world had them; a block's attribute definition seen from below stays so.
TEST_F(Source_Save, MovedEntitiesSeenFromBelowKeepTheirExtrusionOnEveryRoute) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string reader = "/work/shared/tools/libredwg/dwgread";
  const auto spoil = [](const std::string& s) { std::ofstream(s, std::ios::app) << "999\nappended\n"; };
  struct Route {
    const char* name;
    int save_type;
    int version;
    bool rebuilt;
  };
  const Route routes[] = {
      {"the file plus the edits", OdDb::kDxf, OdDb::vAC33, false},
      {"through the kit, DXF of another version", OdDb::kDxf, OdDb::vAC29, false},
      {"through the kit, DWG", OdDb::kDwg, OdDb::vAC33, false},
      {"rebuilt, DXF", OdDb::kDxf, OdDb::vAC33, true},
      {"rebuilt, DWG", OdDb::kDwg, OdDb::vAC33, true},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    const bool dwg = r.save_type == OdDb::kDwg;
    if (dwg && !fs::exists(reader)) continue;
    const std::string made = dir.file("below.dxf"), src = dir.file("opened.dxf");
    ASSERT_EQ(run("/usr/bin/python3 '" + kCheck + "' below '" + made + "'"), "");
    fs::copy_file(made, src, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(open(src));
    ASSERT_TRUE(move_all(Zy_Vec(5, 3, 0)));
    if (r.rebuilt) spoil(src);
    const std::string out = dir.file(dwg ? "moved.dwg" : "moved.dxf");
    ASSERT_TRUE(save(out, r.save_type, r.version)) << notes();
    EXPECT_EQ(notes().find("Saved as the system holds the drawing") != std::string::npos, r.rebuilt) << notes();
    const QJsonObject f =
        json(run("/usr/bin/python3 '" + kCheck + "' facing '" + made + "' '" + out + "' 5 3 '" + reader + "' 2>&1"));
    EXPECT_EQ(strings(f["missing"]), std::vector<std::string>{}) << compact(f["has"]);
  }
}

// Layouts, blocks and groups changed in the kernel: the save is still the file plus
// those changes.
TEST_F(Source_Save, LayoutsBlocksAndGroupsChangedAreCarried) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::vector<std::string> only_a, only_b, changed_kinds, layouts, blocks;
    std::vector<std::string> groups;  // by name, with members' handles as ezdxf shows them
  };
  const Case cases[] = {
      {"layout renamed", [this] { layout_named("Sheet A1")->name() = GX_String("Sheet B"); }, {}, {},
       {"DICTIONARY", "LAYOUT"}, {"Layout1", "Model", "Sheet B"}, {"Bolt"}, {}},
      {"layout removed",
       [this] { drawing().remove_object(layout_named("Sheet A1"), drawing().layout_list()); },
       {"BLOCK", "BLOCK_RECORD", "ENDBLK", "LAYOUT", "LINE", "VIEWPORT"}, {}, {"DICTIONARY"},
       {"Layout1", "Model"}, {"Bolt"}, {}},
      {"block added",
       [this] {
         GX_Block* b = nullptr;
         const double base[3] = {0, 0, 0}, a[3] = {0, 0, 0}, z[3] = {4, 0, 0};
         ASSERT_TRUE(api_gx_create_block(b, "Added", base));
         GX_Line* l = nullptr;
         ASSERT_TRUE(api_gx_create_line(l, a, z));
         ASSERT_EQ(api_gx_end_block(b), gx_block_end::filed);
       },
       {}, {"APPID", "BLOCK", "BLOCK_RECORD", "ENDBLK", "LINE"}, {}, {"Layout1", "Model", "Sheet A1"},
       {"Added", "Bolt"}, {}},
      {"group renamed", [this] { group_named("PAIR")->name("BOTH"); }, {}, {}, {"DICTIONARY"},
       {"Layout1", "Model", "Sheet A1"}, {"Bolt"}, {"BOTH:{pair}"}},
      {"group added",
       [this] {
         auto* g = new GX_Group();
         g->name("NEW");
         g->add_member(made_from(moved), false);
         drawing().add_object(g);
       },
       {}, {"GROUP"}, {"DICTIONARY"}, {"Layout1", "Model", "Sheet A1"}, {"Bolt"},
       {"NEW:{moved}", "PAIR:{pair}"}},
      {"unnamed group added",
       [this] {
         auto* g = new GX_Group();
         g->add_member(made_from(moved), false);
         drawing().add_object(g);
       },
       {}, {"GROUP"}, {"DICTIONARY"}, {"Layout1", "Model", "Sheet A1"}, {"Bolt"},
       {"*A1:{moved}", "PAIR:{pair}"}},
      {"block renamed", [this] { block_named("Bolt")->name() = GX_String("Nut"); }, {}, {"APPID"},
       {"BLOCK", "BLOCK_RECORD", "INSERT"}, {"Layout1", "Model", "Sheet A1"}, {"Nut"}, {}},
      {"line added inside a group",
       [this] {
         auto* l = new GX_Line(Zy_Pt(60, 60), Zy_Pt(70, 60));
         l->drawing(&drawing());
         group_named("PAIR")->add_member(l, true);
       },
       {}, {"APPID", "LINE"}, {"GROUP"}, {"Layout1", "Model", "Sheet A1"}, {"Bolt"},
       {"PAIR:{pair},{added}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = fixture();
    ASSERT_TRUE(open(src));
    c.edit();
    const std::string out = dir.file("edited.dxf");
    ASSERT_TRUE(save(out));
    EXPECT_EQ(notes(), "");
    const QJsonObject diff = compare(src, out);
    std::vector<std::string> only_a;
    for (const std::string& k : strings(diff["only_a"])) only_a.push_back(k.substr(0, k.find(' ')));
    std::sort(only_a.begin(), only_a.end());
    EXPECT_EQ(only_a, c.only_a);
    EXPECT_EQ(strings(diff["only_b"]), c.only_b);
    std::vector<std::string> kinds;
    for (const std::string& k : strings(diff["changed"])) kinds.push_back(k.substr(0, k.find(' ')));
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, c.changed_kinds);
    EXPECT_EQ(strings(diff["layouts"]), c.layouts);
    EXPECT_EQ(strings(diff["blocks"]), c.blocks);
    // Each group by name with its members' handles; {added} stands for a handle the file
    // did not have.
    std::vector<std::string> groups;
    for (std::string g : c.groups.empty() ? std::vector<std::string>{"PAIR:{pair}"} : c.groups) {
      for (auto [token, value] : {std::pair<std::string, std::string>{"{pair}", pair}, {"{moved}", hex(moved)}})
        if (size_t at = g.find(token); at != std::string::npos) g.replace(at, token.size(), value);
      groups.push_back(g);
    }
    const std::vector<std::string> got_groups = strings(diff["groups"]);
    ASSERT_EQ(got_groups.size(), groups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      auto split = [](const std::string& g) {
        std::vector<std::string> parts{g.substr(0, g.find(':'))};
        std::stringstream in(g.substr(g.find(':') + 1));
        for (std::string h; std::getline(in, h, ',');) parts.push_back(h);
        return parts;
      };
      std::vector<std::string> want = split(groups[i]), got = split(got_groups[i]);
      for (std::string& h : want)
        if (h == "{added}")
          for (const std::string& g : got)
            if (std::find(want.begin(), want.end(), g) == want.end()) h = g;
      std::sort(want.begin() + 1, want.end());
      std::sort(got.begin() + 1, got.end());
      EXPECT_EQ(got, want) << got_groups[i];
    }
    EXPECT_EQ(strings(diff["audit_errors"]), std::vector<std::string>{});
  }
}

TEST_F(Source_Save, UndoingBackToTheOpenedStateSavesTheFileAsItCame) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string src = fixture();
  ASSERT_TRUE(open(src));
  auto* line = dynamic_cast<GX_Line*>(made_from(moved));
  ASSERT_NE(line, nullptr);
  const Zy_Pt end = line->end();
  line->end(Zy_Pt(3, 3, 0));
  line->end(end);
  const std::string out = dir.file("same.dxf");
  ASSERT_TRUE(save(out));
  EXPECT_TRUE(slurp(src) == slurp(out)) << "the file written is not the file opened";
}

// Saved over its own file, then edited and saved again: the second save starts from the file
// the first wrote, so what the kernel does not model stays and nothing is rebuilt.
TEST_F(Source_Save, SavedOverItsOwnFileTheNextSaveStartsFromIt) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string src = fixture();
  const std::string opened = dir.file("opened.dxf");
  fs::copy_file(src, opened);
  ASSERT_TRUE(open(src));
  auto* line = dynamic_cast<GX_Line*>(made_from(moved));
  ASSERT_NE(line, nullptr);
  line->end(Zy_Pt(10, 7, 0));
  auto* first = new GX_Line(Zy_Pt(100, 100), Zy_Pt(200, 100));
  drawing().add_object(first);
  ASSERT_TRUE(save(src));
  EXPECT_EQ(notes(), "");
  line->end(Zy_Pt(12, 9, 0));
  first->end(Zy_Pt(250, 100, 0));
  drawing().add_object(new GX_Line(Zy_Pt(300, 300), Zy_Pt(400, 300)));
  ASSERT_TRUE(save(src));
  EXPECT_EQ(notes(), "");
  const QJsonObject diff = compare(opened, src);
  EXPECT_EQ(strings(diff["only_a"]), std::vector<std::string>{});
  // The two added lines, once each, and the registration of the system's extended data.
  EXPECT_EQ(strings(diff["only_b"]), (std::vector<std::string>{"APPID", "LINE", "LINE"}));
  EXPECT_EQ(strings(diff["changed"]), std::vector<std::string>{"LINE " + hex(moved)});
  EXPECT_EQ(strings(diff["audit_errors"]), std::vector<std::string>{});
  const std::string tags = tags_of(diff, hex(moved));
  EXPECT_NE(tags.find(R"([1001,"OTHERAPP"],[1000,"kept"],[1070,"7"])"), std::string::npos) << tags;
  EXPECT_NE(tags.find(R"([11,"12.0"],[21,"9.0"])"), std::string::npos) << tags;
}

// A save over its own file that added a block, a layout or a group: the next save starts
// from the file written, and what the first added is changed in place, not added again.
TEST_F(Source_Save, WhatASaveOverItsOwnFileAddedTheNextSaveChangesInPlace) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  struct Case {
    const char* name;
    std::function<GX_Object*()> add;           // returns what the second save changes
    std::function<void(GX_Object&)> change;
    std::vector<std::string> only_b;
  };
  auto move = [](GX_Object& o) { static_cast<GX_Line&>(o).end(Zy_Pt(5, 5, 0)); };
  auto rename = [](GX_Object& o) { static_cast<GX_Group&>(o).name("RENAMED"); };
  auto group_of_moved = [this](const char* name) {
    auto* g = new GX_Group();
    if (*name) g->name(name);
    g->add_member(made_from(moved), false);
    drawing().add_object(g);
    return g;
  };
  const Case cases[] = {
      {"block added",
       [] {
         GX_Block* b = nullptr;
         const double base[3] = {0, 0, 0}, a[3] = {0, 0, 0}, z[3] = {4, 0, 0};
         GX_Line* l = nullptr;
         EXPECT_TRUE(api_gx_create_block(b, "Added", base));
         EXPECT_TRUE(api_gx_create_line(l, a, z));
         EXPECT_EQ(api_gx_end_block(b), gx_block_end::filed);
         return static_cast<GX_Object*>(l);
       },
       move, {"APPID", "BLOCK", "BLOCK_RECORD", "ENDBLK", "LINE"}},
      {"layout added",
       [this] {
         api_gx_create_layout("Added");
         auto* l = new GX_Line(Zy_Pt(1, 1), Zy_Pt(9, 1));
         l->drawing(&drawing());
         layout_named("Added")->object_list().add_tail(l);
         return static_cast<GX_Object*>(l);
       },
       move, {"APPID", "BLOCK", "BLOCK_RECORD", "ENDBLK", "LAYOUT", "LINE", "VIEWPORT"}},
      {"group added", [&] { return static_cast<GX_Object*>(group_of_moved("NEW")); }, rename, {"GROUP"}},
      {"unnamed group added", [&] { return static_cast<GX_Object*>(group_of_moved("")); }, rename, {"GROUP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = fixture();
    const std::string opened = dir.file("opened.dxf");
    fs::copy_file(src, opened, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(open(src));
    GX_Object* added = c.add();
    ASSERT_NE(added, nullptr);
    ASSERT_TRUE(save(src));
    EXPECT_EQ(notes(), "");
    c.change(*added);
    ASSERT_TRUE(save(src));
    EXPECT_EQ(notes(), "");
    const QJsonObject diff = compare(opened, src);
    EXPECT_EQ(strings(diff["only_b"]), c.only_b);
    // The group added is the one renamed, beside the file's own.
    std::vector<std::string> groups;
    for (const std::string& g : strings(diff["groups"])) groups.push_back(g.substr(0, g.find(':')));
    std::vector<std::string> want{"PAIR"};
    if (c.only_b == std::vector<std::string>{"GROUP"}) want.push_back("RENAMED");
    EXPECT_EQ(groups, want);
    EXPECT_EQ(strings(diff["audit_errors"]), std::vector<std::string>{});
  }
}

// What the file's records keep although the kernel changed it is named; the file is written
// as it came.
TEST_F(Source_Save, ViewsAndPageSetupsChangedAreNamed) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  struct Case {
    const char* name;
    std::function<void()> edit;
    const char* note;
  };
  const Case cases[] = {
      {"named view moved",
       [this] {
         auto* v = static_cast<GX_Named_View*>(drawing().named_view_list().get_head());
         ASSERT_NE(v, nullptr);
         v->lt(Zy_Pt(-50, 60, 0));
       },
       "1 named view or viewport changed since the open: the file's are kept"},
      {"page setup turned", [this] { layout_named("Sheet A1")->page_setup().rotation = 0; },
       "layout Sheet A1: its viewports or page setup changed since the open are kept as the file "
       "had them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = fixture();
    ASSERT_TRUE(open(src));
    c.edit();
    const std::string out = dir.file("kept.dxf");
    ASSERT_TRUE(save(out));
    const std::string n = notes();
    EXPECT_NE(n.find(c.note), std::string::npos) << n;
    EXPECT_EQ(n.find("Saved as the system holds"), std::string::npos) << n;
    EXPECT_TRUE(slurp(src) == slurp(out)) << "the file written is not the file opened";
  }
}

// Each case must rebuild from the kernel and say why.
TEST_F(Source_Save, WithoutAUsableSourceTheSaveRebuildsAndSaysSo) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  struct Case {
    const char* name;
    std::function<void(const std::string& src)> spoil;
    int version;
    const char* why;
  };
  const Case cases[] = {
      {"source removed", [](const std::string& s) { fs::remove(s); }, OdDb::vAC23,
       "changed or removed since it was opened"},
      {"source rewritten",
       [](const std::string& s) { std::ofstream(s, std::ios::app) << "999\nappended\n"; },
       OdDb::vAC23, "changed or removed since it was opened"},
      {"the current layout removed",
       [this](const std::string&) { drawing().remove_object(layout_named("Layout1"), drawing().layout_list()); },
       OdDb::vAC23, "the current paper layout was removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string src = fixture();
    ASSERT_TRUE(open(src));
    c.spoil(src);
    const std::string out = dir.file("rebuilt.dxf");
    ASSERT_TRUE(save(out, OdDb::kDxf, c.version));
    const std::string n = notes();
    EXPECT_NE(n.find("Saved as the system holds the drawing"), std::string::npos) << n;
    EXPECT_NE(n.find(c.why), std::string::npos) << n;
    // Kinds the open left out are named by count.
    EXPECT_NE(n.find("1 MLINE"), std::string::npos) << n;
    EXPECT_TRUE(fs::exists(out));
  }
}

// A dimension changed since the open is written with a block of its own that shows it where
// it now is; the file's other dimensions keep theirs. Ticks sized by DIMTSZ keep the file's
// block in the kernel; architectural ticks and closed filled arrows are drawn from the
// dimension's own geometry.
TEST_F(Source_Save, AMovedDimensionIsShownWhereItNowIsOnEveryRoute) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  for (const char* style : {"EZDXF", "EZ_M_100_H25_CM", "Standard"}) {
    SCOPED_TRACE(style);
    const std::string made = three_dimensions(style);
    struct Route {
      const char* name;
      int save_type;
      int version;
      bool rebuilt = false;
    };
    const Route routes[] = {
        {"rebuilt", OdDb::kDxf, OdDb::vAC29, true},
        {"the file plus the edits", OdDb::kDxf, OdDb::vAC29},
        {"through the kit, DXF of another version", OdDb::kDxf, OdDb::vAC23},
        {"through the kit, DWG", OdDb::kDwg, OdDb::vAC29},
    };
    for (const Route& r : routes) {
      SCOPED_TRACE(r.name);
      const std::string src = dir.file("opened.dxf");
      fs::copy_file(made, src, fs::copy_options::overwrite_existing);
      ASSERT_TRUE(open(src));
      ASSERT_TRUE(move_first_dimension());
      if (r.rebuilt) std::ofstream(src, std::ios::app) << "999\nappended\n";
      const bool dwg = r.save_type == OdDb::kDwg;
      const std::string saved = dir.file(dwg ? "moved.dwg" : "moved.dxf");
      ASSERT_TRUE(save(saved, r.save_type, r.version));
      std::string out = saved;
      if (dwg) {  // read back through our own reader, as DXF
        out = dir.file("moved_back.dxf");
        ASSERT_TRUE(open(saved));
        ASSERT_TRUE(save(out, OdDb::kDxf, OdDb::vAC29));
      }
      // Each dimension names a block of its own whose extension lines start at its points.
      EXPECT_EQ(
          run("/usr/bin/python3 -c \"import ezdxf,sys\n"
              "d=ezdxf.readfile(sys.argv[1])\n"
              "dims=sorted(d.modelspace().query('DIMENSION'),key=lambda e:e.dxf.defpoint2.y)\n"
              "names=[e.dxf.geometry for e in dims]\n"
              "print(len(names),len(set(names)),all(n in d.blocks for n in names))\n"
              "for e in dims:\n"
              "    xs=[l.dxf.start.x for l in d.blocks[e.dxf.geometry].query('LINE')]\n"
              "    print(e.dxf.defpoint2.x, round(min(xs),6)+0.0 if xs else None)\" '" +
              out + "' 2>&1"),
          "3 3 True\n100.0 100.0\n0.0 0.0\n0.0 0.0\n");
    }
  }
}

// A dimension moved since the open that alone named its "*D" block has that block written
// anew in place (its name and handle), so that save after save the file holds as many blocks
// as it came with; a dimension added takes a name no block of the file or of the same save
// has, a block added under a "*D" name among them.
TEST_F(Source_Save, AMovedDimensionRewritesItsOwnBlockInPlaceSaveAfterSave) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  // Per dimension by handle: its block's name, the block record's handle and where its
  // extension lines start; then the number of block records, whether their names differ, and
  // the objects whose owner the file lacks (the root dictionary's).
  auto blocks = [&](const std::string& path) {
    return run("/usr/bin/python3 -c \"import ezdxf,sys\n"
               "d=ezdxf.readfile(sys.argv[1])\n"
               "for e in sorted(d.modelspace().query('DIMENSION'),key=lambda e:int(e.dxf.handle,16)):\n"
               "    b=d.blocks[e.dxf.geometry]\n"
               "    xs=[l.dxf.start.x for l in b.query('LINE')]\n"
               "    print(e.dxf.handle,e.dxf.geometry,b.block_record.dxf.handle,round(min(xs),6)+0.0 if xs else None)\n"
               "print(len(d.block_records), len(d.blocks), sorted(set(r.dxf.name.upper() for r in d.block_records)) == "
               "sorted(r.dxf.name.upper() for r in d.block_records), "
               "sum(1 for o in d.objects if o.dxf.owner not in d.entitydb))\" '" + path + "' 2>&1");
  };
  // Where the line of the counts begins.
  auto counts = [](const std::string& b) { return b.rfind('\n', b.size() - 2) + 1; };
  for (const char* style : {"EZDXF", "EZ_M_100_H25_CM", "Standard"}) {
    SCOPED_TRACE(style);
    const std::string src = three_dimensions(style);
    // The first dimension's block holds a line with an extension dictionary, which goes with it.
    ASSERT_EQ(run("/usr/bin/python3 -c \"import ezdxf,sys\n"
                  "d=ezdxf.readfile(sys.argv[1])\n"
                  "e=sorted(d.modelspace().query('DIMENSION'),key=lambda e:int(e.dxf.handle,16))[0]\n"
                  "x=d.blocks[e.dxf.geometry].query('LINE')[0].new_extension_dict().add_xrecord('KEPT')\n"
                  "x.reset([(1,'note')])\n"
                  "d.saveas(sys.argv[1])\" '" + src + "'"),
              "");
    const std::string before = blocks(src);
    std::string was = src;
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(open(was));
      ASSERT_TRUE(move_first_dimension());
      const std::string out = dir.file("moved" + std::to_string(round) + ".dxf");
      ASSERT_TRUE(save(out, OdDb::kDxf, OdDb::vAC29));
      EXPECT_EQ(notes(), "");
      // The first dimension's line moved by 100 per round; all else as the file had it.
      std::string want = before;
      const size_t at = want.find(" 0.0\n");
      want.replace(at, 5, " " + std::to_string(100 * round) + ".0\n");
      EXPECT_EQ(blocks(out), want);
      was = out;
    }
    // Through the kit, DWG saved after DWG: as many blocks as the file came with.
    ASSERT_TRUE(open(src));
    was = dir.file("dims.dwg");
    ASSERT_TRUE(save(was, OdDb::kDwg, OdDb::vAC33));
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      ASSERT_TRUE(open(was));
      ASSERT_TRUE(move_first_dimension());
      was = dir.file("moved" + std::to_string(round) + ".dwg");
      ASSERT_TRUE(save(was, OdDb::kDwg, OdDb::vAC33));
      EXPECT_EQ(notes(), "");
    }
    ASSERT_TRUE(open(was));
    const std::string back = dir.file("moved_back.dxf");
    ASSERT_TRUE(save(back, OdDb::kDxf, OdDb::vAC33));
    const std::string got = blocks(back);
    EXPECT_EQ(got.substr(counts(got)), before.substr(counts(before))) << got;
    EXPECT_NE(got.find(" 200.0\n"), std::string::npos) << got;
    // Moved and added in one save: the added one takes a name of its own.
    ASSERT_TRUE(open(src));
    ASSERT_TRUE(move_first_dimension());
    ASSERT_NE(api_gx_create_dimension(Zy_Pt(0, 100), Zy_Pt(30, 100), Zy_Pt(15, 110), 0, &drawing()), 0);
    const std::string out = dir.file("added.dxf");
    ASSERT_TRUE(save(out, OdDb::kDxf, OdDb::vAC29));
    EXPECT_EQ(notes(), "");
    const std::string after = blocks(out);
    std::string want = before.substr(0, counts(before));
    want.replace(want.find(" 0.0\n"), 5, " 100.0\n");
    EXPECT_TRUE(after.starts_with(want)) << after;
    const size_t records = std::stoul(before.substr(counts(before)));
    EXPECT_TRUE(after.ends_with(std::to_string(records + 1) + " " + std::to_string(records + 1) + " True 1\n")) << after;
  }
}

// A line type and a text style erased since the open, which only records of kinds the kernel
// does not hold and the header name: those take what the kernel's own entities are saved with
// then (ByLayer, the Standard style) on every route, and none is left out for it.
TEST_F(Source_Save, RecordsNamingAnErasedLineTypeOrTextStyleFollowTheKernel) {
  if (!have_ezdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string made = dir.file("styles.dxf");
  ASSERT_EQ(run("/usr/bin/python3 -c \"import ezdxf,sys\n"
                "d=ezdxf.new('R2010',setup=['linetypes'])\n"
                "d.styles.new('Notes',dxfattribs={'font':'txt'})\n"
                "d.header['\\$CELTYPE']='DASHED'\n"
                "d.header['\\$TEXTSTYLE']='Notes'\n"
                "m=d.modelspace()\n"
                "m.add_mline([(0,0),(10,0)],dxfattribs={'linetype':'DASHED'})\n"
                "b=m.add_multileader_mtext('Standard')\n"
                "b.set_content('kept',style='Notes')\n"
                "b.add_leader_line(ezdxf.render.mleader.ConnectionSide.left,[ezdxf.math.Vec2(-5,5)])\n"
                "b.build(insert=ezdxf.math.Vec2(0,5))\n"
                "d.saveas(sys.argv[1])\" '" + made + "'"),
            "");
  // What names a line type or text style, and whether the file names only those it has.
  auto named = [&](const std::string& path) {
    return run("/usr/bin/python3 -c \"import ezdxf,sys\n"
               "d=ezdxf.readfile(sys.argv[1])\n"
               "lts=set(l.dxf.name.upper() for l in d.linetypes)\n"
               "sts=set(s.dxf.name.upper() for s in d.styles)\n"
               "out=[]\n"
               "for e in d.modelspace():\n"
               "    t=e.dxftype()\n"
               "    if t=='MULTILEADER':\n"
               "        s=d.entitydb.get(e.dxf.text_style_handle)\n"
               "        out.append(t+' '+(s.dxf.name if s else 'none'))\n"
               "    elif t in ('TEXT','MTEXT'): out.append(t+' '+e.dxf.style)\n"
               "    else: out.append(t+' '+e.dxf.linetype)\n"
               "out.append(d.header['\\$CELTYPE'].upper()+' '+d.header['\\$TEXTSTYLE'])\n"
               "ok=all(e.dxf.linetype.upper() in lts for e in d.entitydb.values() if e.dxf.hasattr('linetype'))\n"
               "ok=ok and all(e.dxf.style.upper() in sts for e in d.modelspace() if e.dxftype() in ('TEXT','MTEXT'))\n"
               "print(' / '.join(sorted(out)), 'DASHED' in lts, 'NOTES' in sts, ok, len(d.audit().errors))\" '" +
               path + "' 2>&1");
  };
  ASSERT_EQ(named(made),
            "DASHED Notes / MLINE DASHED / MULTILEADER Notes True True True 0\n");
  // A multileader from DXF is not written in DWG nor in DXF 2000, which the note names.
  struct Route {
    const char* name;
    int save_type, version;
    const char* want;
  };
  const Route routes[] = {
      {"the file plus the edits", OdDb::kDxf, OdDb::vAC29,
       "BYLAYER Standard / MLINE BYLAYER / MULTILEADER Standard False False True 0\n"},
      {"through the kit, DXF of another version", OdDb::kDxf, OdDb::vAC23,
       "BYLAYER Standard / MLINE BYLAYER False False True 0\n"},
      {"through the kit, DWG", OdDb::kDwg, OdDb::vAC29,
       "BYLAYER Standard / MLINE BYLAYER / MULTILEADER Standard False False True 0\n"},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.name);
    const std::string src = dir.file("opened.dxf");
    fs::copy_file(made, src, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(open(src));
    GX_Line_Type* dashed = drawing().find_line_type("DASHED");
    GX_Object* notes_style = drawing().find_text_style("Notes");
    ASSERT_NE(dashed, nullptr);
    ASSERT_NE(notes_style, nullptr);
    drawing().remove_object(dashed, drawing().line_type_list());
    drawing().remove_object(notes_style, drawing().text_style_list());
    const bool dwg = r.save_type == OdDb::kDwg;
    const std::string saved = dir.file(dwg ? "erased.dwg" : "erased.dxf");
    ASSERT_TRUE(save(saved, r.save_type, r.version));
    EXPECT_EQ(notes().find("Saved as the system holds the drawing"), std::string::npos) << notes();
    EXPECT_EQ(notes().find("MULTILEADER") == std::string::npos, std::string(r.want).find("MULTILEADER") != std::string::npos)
        << notes();
    std::string out = saved;
    if (dwg) {  // read back through our own reader, as DXF
      out = dir.file("erased_back.dxf");
      ASSERT_TRUE(open(saved));
      ASSERT_TRUE(save(out, OdDb::kDxf, OdDb::vAC29));
    }
    EXPECT_EQ(named(out), r.want);
  }
}

}  // namespace
