// A read lays its texts out on a worker thread while the window thread lays texts out for its
// frames: both reach the fonts every drawing shares (the TrueType face of characters no shape
// font has, the process's font list) and the default style. Each case runs both sides at once
// many times and checks that each side got what it gets alone; the ThreadSanitizer build
// checks that nothing they share is touched unguarded.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_paint_scope.h"
#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/text/gx_glyph_strokes.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_ttf_library.h"
#include "tests/entities/entity_test_util.h"
#include "tests/text/box_font_util.h"
#include "zybase/zy_tran.h"

namespace {

constexpr int kRounds = 3;
constexpr int kFonts = 6;

// `count` ideographs of GB2312 row `row` (0 is the first row of ideographs), as CP936.
std::string ideographs(int row, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += char(0xB0 + row);
    s += char(0xA1 + i);
  }
  return s;
}

// Every stroke point of the drawing's texts, in list order.
std::vector<Zy_Pt> text_ink(GX_Drawing& d) {
  std::vector<Zy_Pt> out;
  for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
    if (auto* t = dynamic_cast<GX_Text*>(o))
      if (GX_Draw_Lines_Sets* s = t->strokes()) out.insert(out.end(), s->points(), s->points() + s->total_count());
  return out;
}

bool same_points(const std::vector<Zy_Pt>& a, const std::vector<Zy_Pt>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  return true;
}

// The fonts folder of the box font and copies of it under other names, which a drawing's
// styles name so that its read loads fonts.
struct Many_Box_Fonts : Box_Fonts {
  Many_Box_Fonts() {
    std::ifstream in(dir().file("txt.shx"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < kFonts; ++i) write("f" + std::to_string(i) + ".shx", bytes);
  }
};

// A text-heavy file: lines of ideographs no shape font has, in styles of fonts of their own.
std::string write_text_file(const Temp_Dir& dir) {
  GX_Drawing d;
  for (int i = 0; i < kFonts; ++i) {
    const std::string name = "F" + std::to_string(i), file = "f" + std::to_string(i) + ".shx";
    d.text_style_list().add_tail(
        new GX_Text_Style(name.c_str(), file.c_str(), nullptr, 3.0, 1.0, 0.0, 0.0, 0, 0));
  }
  for (int line = 0; line < 8; ++line) {
    auto* t = new GX_Text(Zy_Pt(0, -5.0 * line, 0), GX_String(ideographs(1 + line, 30).c_str()));
    t->init_text_style(&d, ("F" + std::to_string(line % kFonts)).c_str());
    d.add_object(t);
  }
  d.build_draw(false);
  GX_Krx_Stream out;
  out.drawing(&d);
  const std::string path = dir.file("texts.krx");
  EXPECT_TRUE(out.save_jxn(path.c_str())) << out.last_result();
  return path;
}

// What a read on the worker does: the file into a drawing of its own, every text laid out.
std::vector<Zy_Pt> read_and_lay_out(const std::string& path) {
  GX_Drawing d;
  GX_Krx_Stream in;
  in.drawing(&d);
  EXPECT_TRUE(in.load_jxn(path.c_str())) << in.last_result();
  d.build_draw(false);
  return text_ink(d);
}

// The paragraph a view shows: its pieces are laid out again by every frame.
std::unique_ptr<GX_Mtext> shown_paragraph() {
  auto m = std::make_unique<GX_Mtext>(Zy_Pt(2, 60, 0), (ideographs(20, 16) + "\\P" + ideographs(21, 16)).c_str());
  box_style(2.5).copy_to(m->text_style());
  m->set_base_ht(2.5);
  m->build_draw();
  return m;
}

// Inked pixels of one frame of the paragraph.
int frame_ink(GX_Mtext& m) {
  Raster r(200, 80);
  GX_Paint_Scope pen(r.q.GetDC(), PS_SOLID, 0, 0xFFFFFF);
  Zy_Tran view = scale_transf(2.0, -2.0, 1.0) * translate_transf(Zy_Vec(0, 150, 0));
  m.draw(nullptr, r.q, view);
  return r.w * r.h - r.count(0);
}

}  // namespace

// The worker reads a file whose texts load fonts and ask the face of missing characters for
// glyphs it has not made yet, while the window thread draws frames of a paragraph that looks
// the same face up in the font list and takes its glyphs from the same cache.
TEST(SharedFontThreads, AReadLaysTextOutWhileFramesDo) {
  Many_Box_Fonts fonts;
  const std::string path = write_text_file(fonts.dir());
  g_system_resource.free();
  const std::vector<Zy_Pt> alone = read_and_lay_out(path);
  ASSERT_GT(alone.size(), 500u);

  for (int round = 0; round < kRounds; ++round) {
    // Every round starts from an empty font cache: the read loads each font again and makes
    // each missing glyph anew.
    g_system_resource.free();
    std::unique_ptr<GX_Mtext> shown = shown_paragraph();
    const int ink = frame_ink(*shown);
    ASSERT_GT(ink, 100);
    std::latch start(2);
    std::atomic<bool> done{false};
    std::vector<Zy_Pt> read;
    std::thread worker([&] {
      start.arrive_and_wait();
      read = read_and_lay_out(path);
      done = true;
    });
    start.arrive_and_wait();
    // Frames for as long as the read runs.
    for (int frame = 0; !done || frame < 2; ++frame) EXPECT_EQ(frame_ink(*shown), ink) << round;
    worker.join();
    EXPECT_TRUE(same_points(read, alone)) << round;
  }
}

// Two threads ask one TrueType library for the same glyphs, none cached yet, in opposite
// orders: each gets the strokes a lone caller gets, and the library keeps one glyph of each.
TEST(SharedFontThreads, OneTrueTypeLibraryBuildsGlyphsForTwoThreads) {
  std::vector<uint32_t> codes;
  for (uint32_t c = 0xB0A1; c < 0xB0A1 + 60; ++c) codes.push_back(c);
  auto lay_out = [](GX_TTF_Library& lib, const std::vector<uint32_t>& in) {
    Zy_Void_List lists;
    Zy_Pt pen(0, 0, 0);
    for (uint32_t c : in) lib.char_2_ptlist(c, lists, pen, 10, 1, false);
    GX_Stroke_Points pts;
    pts.take(lists);
    return pts.pts;
  };
  GX_TTF_Library reference("simsun.ttc");
  const std::vector<Zy_Pt> forward = lay_out(reference, codes);
  const std::vector<uint32_t> backward_codes(codes.rbegin(), codes.rend());
  const std::vector<Zy_Pt> backward = lay_out(reference, backward_codes);

  for (int round = 0; round < kRounds; ++round) {
    GX_TTF_Library lib("simsun.ttc");
    std::latch start(2);
    std::vector<Zy_Pt> other;
    std::thread worker([&] {
      start.arrive_and_wait();
      other = lay_out(lib, backward_codes);
    });
    start.arrive_and_wait();
    const std::vector<Zy_Pt> mine = lay_out(lib, codes);
    worker.join();
    EXPECT_TRUE(same_points(mine, forward)) << round;
    EXPECT_TRUE(same_points(other, backward)) << round;
    EXPECT_EQ(lib.height(), reference.height());
  }
}

// Texts without a style of their drawing take the default one, which the first of them makes:
// two threads doing so at once make it once, and only that thread's drawing gets its copy.
TEST(SharedFontThreads, TheDefaultStyleIsMadeOnceForTwoThreads) {
  Box_Fonts fonts;
  for (int round = 0; round < 40; ++round) {
    g_system_resource.free();  // drops the default style as well
    GX_Drawing a, b;
    std::latch start(2);
    auto make_texts = [&start](GX_Drawing& d) {
      start.arrive_and_wait();
      for (int i = 0; i < 20; ++i) {
        GX_Text t(Zy_Pt(0, 0, 0), GX_String("ab"));
        t.init_text_style(&d, "no such style");
        EXPECT_EQ(t.text_style().height(), 8.0);
      }
    };
    std::thread worker(make_texts, std::ref(b));
    make_texts(a);
    worker.join();
    EXPECT_EQ(a.text_style_list().count() + b.text_style_list().count(), 1) << round;
  }
}
