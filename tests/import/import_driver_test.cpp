// The import's calls: failures reported as failures, the area, layer and buffer variants,
// the layer listing, and damaged or hostile drawings.

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_geom.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "platform/ui_service.h"
#include "tests/import/import_test_util.h"
#include "zybase/zy_qdc.h"

using namespace importtest;

namespace {

// These tests read the import's notes in English.
const bool english_notes = [] {
  zy::set_ui_english(true);
  return true;
}();

std::string read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

size_t count_layers(GX_Drawing& d) { return size_t(d.layer_list().count()); }

TEST_F(Import_Test, AFileThatCannotBeReadFailsWithTheKitsTextAndAddsNothing) {
  const size_t layers = count_layers(drawing());
  EXPECT_FALSE(open("/nonexistent/plan.dxf"));
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].text, error);
  EXPECT_TRUE(model().is_empty());
  EXPECT_EQ(count_layers(drawing()), layers);

  // Not a drawing at all.
  const std::string junk = std::string(ZY_TEST_BINARY_DIR) + "/import_junk.dxf";
  std::ofstream(junk) << "this is not a drawing\n";
  EXPECT_FALSE(open(junk));
  EXPECT_TRUE(model().is_empty());
}

TEST_F(Import_Test, WithoutAnOpenDrawingNothingIsImported) {
  gx_set_active_operation(nullptr);
  EXPECT_FALSE(open("/nonexistent/plan.dxf"));
  EXPECT_EQ(ui.count(), 1u);
}

TEST_F(Import_Test, BufferImportRefusesMissingBytesThroughTheErrorPath) {
  const char byte = 0;
  EXPECT_FALSE(open_bytes(nullptr, 100));
  EXPECT_FALSE(open_bytes(&byte, 0));
  EXPECT_FALSE(open_bytes(&byte, -5));
  EXPECT_EQ(ui.count(), 3u);
  EXPECT_TRUE(model().is_empty());
}

TEST_F(Import_Test, BufferImportOpensADrawingHeldInMemory) {
  NEED_FIXTURES();
  const std::string bytes = read_all(fixture("kinds_R2000.dxf"));
  ASSERT_TRUE(open_bytes(bytes.data(), int64_t(bytes.size()))) << error;
  EXPECT_FALSE(model().is_empty());
  ASSERT_TRUE(layer("WALLS"));
  // Layers keep a new layer's width whatever the file says; no paper space is converted.
  GX_Layer fresh;
  EXPECT_EQ(layer("WALLS")->width(), fresh.width());
}

TEST_F(Import_Test, TruncatedDrawingsFailCleanlyOrKeepWhatWasRead) {
  NEED_FIXTURES();
  const std::string bytes = read_all(fixture("kinds_R2018.dxf"));
  for (size_t cut : {size_t(10), bytes.size() / 3, bytes.size() / 2, bytes.size() - 7}) {
    GX_Operation other;
    other.create_drawing("cut");
    gx_set_active_operation(&other);
    ui.clear();
    const bool ok = open_bytes(bytes.data(), int64_t(cut));
    // Either a clean failure, or a drawing made of what could be read: one message says which.
    // The last cut takes only the end marker, which loses nothing.
    ASSERT_EQ(ui.count(), 1u) << cut;
    if (ok) {
      const char* said = cut == bytes.size() - 7 ? "Faults in the file were mended"
                                                 : "The drawing was damaged";
      EXPECT_EQ(ui.entries()[0].text.rfind(said, 0), 0u) << cut << ": " << ui.entries()[0].text;
    }
    gx_set_active_operation(&op);
  }
}

// A repair that lost nothing is named by what was mended, with no word of damage, and
// comes without details (which mark a drawing read only in part).
TEST_F(Import_Test, ARepairThatLostNothingIsNotCalledDamage) {
  const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n"
                          "11\n9\n21\n3\n31\n0\n0\nENDSEC\n";
  ui.clear();
  ASSERT_TRUE(open_bytes(dxf.data(), int64_t(dxf.size()))) << error;
  EXPECT_EQ(model().count(), 1);
  ASSERT_EQ(ui.count(), 1u);
  const std::string note = ui.entries()[0].text;
  EXPECT_EQ(note.rfind("Faults in the file were mended; the whole drawing was read:\n", 0), 0u)
      << note;
  EXPECT_NE(note.find("end marker"), std::string::npos) << note;
  EXPECT_EQ(note.find("damaged"), std::string::npos) << note;
}

TEST_F(Import_Test, ADamagedDwgSaysWhatIsWrong) {
  // The kit's detail follows the code's text: which part of the file, and what is wrong.
  const std::string bytes =
      read_all(std::string(ZY_TEST_SOURCE_DIR) + "/tests/kit-dwg/fixtures/Line_2004.dwg");
  ASSERT_GT(bytes.size(), 0x200u);
  EXPECT_FALSE(open_bytes(bytes.data(), 0x200));
  EXPECT_EQ(error, "Unexpected end of file: DWG page map: starts past the end");
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].text, error);
}

TEST_F(Import_Test, BlocksThatFanOutOpenAndDrawWithinTheWalkBudget) {
  // Each block inserts the one before ten times, nine deep: a billion lines from 4 KB.
  std::string text = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB0\n10\n0\n20\n0\n0\nLINE\n8\n0\n10\n0\n"
                     "20\n0\n11\n1\n21\n1\n0\nENDBLK\n";
  for (int level = 1; level <= 9; ++level) {
    text += "0\nBLOCK\n2\nB" + std::to_string(level) + "\n10\n0\n20\n0\n";
    for (int i = 0; i < 10; ++i)
      text += "0\nINSERT\n8\n0\n2\nB" + std::to_string(level - 1) + "\n10\n" + std::to_string(i) +
              "\n20\n0\n";
    text += "0\nENDBLK\n";
  }
  text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB9\n10\n0\n20\n0\n0\nENDSEC\n"
          "0\nEOF\n";
  ASSERT_LT(text.size(), 8000u);
  op.settings().walk_budget(50000);
  ASSERT_TRUE(open_bytes(text.data(), int64_t(text.size()))) << error;
  ASSERT_EQ(model().count(), 1);
  auto* top = dynamic_cast<GX_Insert*>(model().get_head());
  ASSERT_TRUE(top);
  ui.clear();
  drawing().build_draw(false);
  Zy_Qdc surface;
  ASSERT_TRUE(surface.resize(64, 64));
  Zy_Tran view;
  top->draw(nullptr, surface, view);
  top->draw(nullptr, surface, view);
  // One message for the block whose walks ran out, however often it is drawn.
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("\"B9\""), std::string::npos);
}

// A chain of blocks each inserting the next, far deeper than walks draw: only the blocks a
// walk reaches are read and made, each reference among them finds its block, and one note
// names the limit. Each block is defined before the one it inserts, so every reference waits
// for the blocks to be made; marking its block to fix once keeps that linear.
TEST_F(Import_Test, BlockChainsDeeperThanWalksDrawAreCutAsRead) {
  const int depth = 5000;
  std::string text = "0\nSECTION\n2\nBLOCKS\n";
  for (int i = 0; i < depth; ++i) {
    text += "0\nBLOCK\n8\n0\n2\nB" + std::to_string(i) + "\n10\n0\n20\n0\n";
    if (i + 1 < depth) text += "0\nINSERT\n8\n0\n2\nB" + std::to_string(i + 1) + "\n10\n1\n20\n0\n";
    text += "0\nENDBLK\n";
  }
  text += "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB0\n10\n0\n20\n0\n"
          "0\nENDSEC\n0\nEOF\n";
  ASSERT_TRUE(open_bytes(text.data(), int64_t(text.size()))) << error;
  std::vector<GX_Block*> blocks = all<GX_Block>(drawing().block_list(), gx_id::id_block);
  ASSERT_EQ(blocks.size(), size_t(GX_Block::kMaxDepth));
  size_t resolved = 0;
  for (GX_Block* b : blocks)
    for (GX_Insert* ins : all<GX_Insert>(b->object_list(), gx_id::id_insert))
      resolved += ins->block() != nullptr;
  // B0..B30 each insert the next; B31 lost its reference to B32.
  EXPECT_EQ(resolved, size_t(GX_Block::kMaxDepth - 1));
  EXPECT_TRUE(drawing().find_block(("B" + std::to_string(GX_Block::kMaxDepth - 1)).c_str()));
  EXPECT_FALSE(drawing().find_block(("B" + std::to_string(GX_Block::kMaxDepth)).c_str()));
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("nested more than 32 deep left out (4968 blocks"),
            std::string::npos)
      << ui.entries()[0].text;
}

// A block's entities get their display once, when the block closes: none may be left without.
TEST_F(Import_Test, BlockEntitiesAreBuiltWhenTheBlockCloses) {
  const std::string dxf =
      "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n8\n0\n2\nB\n70\n0\n10\n0\n20\n0\n30\n0\n"
      "0\nLINE\n8\n0\n10\n1\n20\n2\n30\n0\n11\n5\n21\n7\n31\n0\n"
      "0\nCIRCLE\n8\n0\n10\n20\n20\n0\n30\n0\n40\n2\n"
      "0\nENDBLK\n8\n0\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n"
      "0\nINSERT\n8\n0\n2\nB\n10\n100\n20\n0\n30\n0\n0\nENDSEC\n0\nEOF\n";
  ASSERT_TRUE(open_bytes(dxf.data(), int64_t(dxf.size()))) << error;
  auto* block = dynamic_cast<GX_Block*>(drawing().find_block("B"));
  ASSERT_TRUE(block);
  ASSERT_EQ(block->object_list().count(), 2);
  for (GX_Object* o = block->object_list().get_head(); o; o = o->next()) {
    auto* g = dynamic_cast<GX_Geom*>(o);
    ASSERT_TRUE(g);
    EXPECT_GE(g->segment_set().count(), 2) << o->object_id();
  }
  const Zy_Rect& r = block->rect();
  EXPECT_DOUBLE_EQ(r.lt().x, 1);
  EXPECT_DOUBLE_EQ(r.rb().x, 22);
  EXPECT_DOUBLE_EQ(r.lt().y, 7);
  EXPECT_DOUBLE_EQ(r.rb().y, -2);
}

TEST_F(Import_Test, UndoRecordingIsLeftAsItWas) {
  NEED_FIXTURES();
  GX_Undo_Redo* log = api_get_active_undo_redo();
  if (!log) GTEST_SKIP() << "the operation keeps no undo log";
  const int16_t before = log->state();
  ASSERT_TRUE(open(fixture("kinds_R2000.dxf"))) << error;
  EXPECT_EQ(log->state(), before);
  EXPECT_FALSE(open("/nonexistent.dxf"));
  EXPECT_EQ(log->state(), before);
}

TEST_F(Import_Test, AreaImportKeepsOnlyModelEntitiesMeetingTheArea) {
  NEED_FIXTURES();
  zydwg::Import_Request req;
  req.variant = zydwg::Import_Variant::Partly;
  req.area = Zy_Rect(Zy_Pt(-1, 1), Zy_Pt(11, -1));  // around the first line only
  ASSERT_TRUE(open(fixture("kinds_R2000.dxf"), req)) << error;
  auto lines = all<GX_Object>(model(), gx_id::id_line);
  EXPECT_EQ(lines.size(), 1u);
  EXPECT_TRUE(all<GX_Object>(model(), gx_id::id_circle).empty());
  // Tables and blocks come whole.
  EXPECT_TRUE(drawing().find_block("C"));
  EXPECT_TRUE(layer("TXT"));
}

TEST_F(Import_Test, LayerImportKeepsOnlyTheNamedLayersExactly) {
  NEED_FIXTURES();
  zydwg::Import_Request req;
  req.variant = zydwg::Import_Variant::Layers;
  req.layers = {"WALLS", "txt"};  // "txt" is not "TXT"
  ASSERT_TRUE(open(fixture("kinds_R2000.dxf"), req)) << error;
  ASSERT_EQ(model().count(), 1);
  EXPECT_EQ(model().get_head()->object_id(), gx_id::id_line);
  // No paper space is converted, but a drawing without layouts gains one named "".
  ASSERT_EQ(drawing().layout_list().count(), 1);
  EXPECT_TRUE(
      static_cast<GX_Layout*>(drawing().layout_list().get_head())->object_list().is_empty());
}

TEST_F(Import_Test, LayerNamesComeInTableOrder) {
  NEED_FIXTURES();
  std::vector<std::string> names = {"before"};
  ASSERT_TRUE(zydwg::read_layer_names(fixture("kinds_R2000.dxf"), names));
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names[0], "before");
  EXPECT_EQ(names[1], "0");
  EXPECT_NE(std::find(names.begin(), names.end(), "WALLS"), names.end());
  std::vector<std::string> none;
  EXPECT_FALSE(zydwg::read_layer_names("/nonexistent.dwg", none));
  EXPECT_TRUE(none.empty());
}

TEST_F(Import_Test, BlocksThatReachThemselvesOpenAndDraw) {
  NEED_FIXTURES();
  ASSERT_TRUE(open(fixture("cyclic.dxf"))) << error;
  ASSERT_TRUE(drawing().find_block("LOOP_A"));
  ASSERT_EQ(model().count(), 1);
  drawing().build_draw(false);  // every walk through a block stops at the cycle
}

// Rays and construction lines come in as the kernel's kinds, through their base point along
// their direction; the multiline is named.
TEST_F(Import_Test, RaysComeInAndWhatIsLeftOutIsNamed) {
  NEED_FIXTURES();
  ui.clear();
  ASSERT_TRUE(open(fixture("left_out.dxf"))) << error;
  EXPECT_EQ(model().count(), 3);
  std::vector<GX_Line*> rays = all<GX_Line>(model(), gx_id::id_ray);
  std::vector<GX_Line*> xlines = all<GX_Line>(model(), gx_id::id_xline);
  ASSERT_EQ(rays.size(), 1u);
  ASSERT_EQ(xlines.size(), 2u);
  EXPECT_EQ(rays[0]->end().x, 1.0);
  EXPECT_NEAR(xlines[1]->end().x, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(xlines[1]->end().y, std::sqrt(0.5), 1e-12);
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].text, "Left out, as kinds this system does not show: 1 MLINE.");
  EXPECT_EQ(ui.entries()[0].caption, "Note");
}

// Open cases, each beside a line: what could not be shown is named in the one note, by the
// kind's own name and count, whatever else the drawing holds; what can be shown is.
TEST_F(Import_Test, EveryCaseLeftOutIsNamedBesideWhatIsShown) {
  NEED_FIXTURES();
  struct Case {
    const char* file;
    const char* note;   // "" when nothing is left out
    gx_id::GX_ID shown;  // a kind the case adds beside the line
  };
  const Case cases[] = {
      {"case_mesh.dxf", "Left out, as kinds this system does not show: 1 MESH.",
       gx_id::id_polygon_mesh},
      {"case_image.dxf", "Pictures not found, shown as their frames: absent_picture.png.",
       gx_id::id_image},
      {"case_table.dxf",
       "Opened otherwise than the file had them (a DWG or DXF save writes them back where not "
       "edited): 1 ACAD_TABLE as INSERT of its block.",
       gx_id::id_insert},
      {"case_multileader.dxf", "Left out, as kinds this system does not show: 1 MULTILEADER.",
       gx_id::id_line},
      {"case_helix.dxf", "Left out, as kinds this system does not show: 1 HELIX.", gx_id::id_line},
      {"case_underlay.dxf", "Left out, as kinds this system does not show: 1 PDFUNDERLAY.",
       gx_id::id_line},
  };
  for (const Case& c : cases) {
    GX_Operation other;
    other.create_drawing(c.file);
    gx_set_active_operation(&other);
    ui.clear();
    ASSERT_TRUE(open(fixture(c.file))) << c.file << ": " << error;
    GX_Object_List& list = other.drawing()->object_list();
    EXPECT_FALSE(all<GX_Object>(list, gx_id::id_line).empty()) << c.file;
    EXPECT_FALSE(all<GX_Object>(list, c.shown).empty()) << c.file;
    if (*c.note) {
      ASSERT_EQ(ui.count(), 1u) << c.file;
      EXPECT_EQ(ui.entries()[0].text, c.note) << c.file;
      EXPECT_EQ(ui.entries()[0].caption, "Note") << c.file;
    } else {
      EXPECT_EQ(ui.count(), 0u) << c.file;
    }
    gx_set_active_operation(&op);
  }
}

}  // namespace

namespace importtest {

// The layer's plot switch comes from the file: the layer dialog and the print paths read it.
TEST_F(Import_Test, LayersKeepTheirPlotSwitch) {
  if (!haveEzdxf()) GTEST_SKIP() << "no python3-ezdxf";
  const std::string path = std::string(ZY_TEST_BINARY_DIR) + "/import_plot_" +
                           std::to_string(static_cast<long>(::getpid())) + ".dxf";
  const std::string cmd =
      "/usr/bin/python3 -c \"import ezdxf, sys; d = ezdxf.new('R2000'); "
      "d.layers.add('PLOTTED'); d.layers.add('NOT_PLOTTED').dxf.plot = 0; "
      "d.saveas(sys.argv[1])\" '" + path + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_TRUE(open(path)) << error;
  std::remove(path.c_str());
  ASSERT_TRUE(layer("PLOTTED") && layer("NOT_PLOTTED"));
  EXPECT_TRUE(layer("PLOTTED")->plot());
  EXPECT_TRUE(layer("0")->plot());
  EXPECT_FALSE(layer("NOT_PLOTTED")->plot());
}

}  // namespace importtest
