// Single-line texts: layout into strokes, the GDI form, picking, transforms, copies, property
// codes, bound points and the file record.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_ttf_text.h"
#include "kernel/text/gx_shp_source.h"
#include "kernel/text/gx_shx_library.h"
#include "kernel/text/gx_text.h"
#include "tests/entities/entity_test_util.h"
#include "tests/text/text_test_util.h"
#include "tools/shp2shx/shx_writer.h"
#include "zybase/zy_tran.h"

namespace {

// A fonts folder whose txt.shx has 'A' (a 10-high upright, advance 6) and 'B' (a diagonal to
// (4, 4), advance 6), at height 10 one unit per drawing unit.
struct Text_Fonts : Fonts_Dir {
  Text_Fonts() {
    GX_Shp_Source src;
    src.parse("*0,4,t\n10,2,0,0\n*65,5,\n8,(0,10),2,8,(6,-10),0\n*66,5,\n8,(4,4),2,8,(2,-4),0\n");
    std::vector<uint8_t> out;
    std::string error;
    write_shx(src, out, error);
    write("txt.shx", bytes_text(out));
  }
};

GX_Text_Style style_10() {
  GX_Text_Style s("S", "txt.shx", nullptr, 10.0, 1.0, 0.0, 0.0, 0, 0);
  return s;
}

TEST(Text, BuildsStrokesBoundPointsAndExtents) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(1, 2, 0), "AB");
  t.init_text_style(&s);
  t.build_draw();
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(t.draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->set_count(), 2);
  EXPECT_EQ(t.space_len(), 12.0);
  ASSERT_NE(t.bound_pts(), nullptr);
  expect_pt(t.bound_pts()[0], 1, 2);
  expect_pt(t.bound_pts()[2], 11, 12);
  expect_pt(t.rect().lt(), 1, 12);

  // Nothing to lay out: the extents are the insertion point, and the node stays.
  t.set_text("");
  t.build_draw();
  expect_pt(t.rect().lt(), 1, 2);
  EXPECT_NE(t.draw_node(), nullptr);

  // A GDI text keeps no strokes; its extents are the box it is written in: two cells of
  // height times width factor from the insertion point. At a fixed pixel height it has no
  // such box and keeps a small square about its insertion point.
  GX_Text g(Zy_Pt(5, 5, 0), "AB");
  g.init_text_style(&s);
  g.text_style().use_gdi(1);
  g.text_style().width_scale(0.5);
  g.build_draw();
  EXPECT_EQ(g.draw_node(), nullptr);
  expect_pt(g.rect().lt(), 5, 15);
  expect_pt(g.rect().rb(), 15, 5);
  g.text_style().fixed_height(1);
  g.build_draw();
  expect_pt(g.rect().lt(), 4.9, 5.1);
  expect_pt(g.rect().rb(), 5.1, 4.9);
}

TEST(Text, PickAndDraw) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(0, 0, 0), "A");
  t.init_text_style(&s);
  t.build_draw();
  Zy_Pt_List scratch;
  Zy_Pt out;
  int code = 0, index = 0;
  ASSERT_TRUE(t.pick(Zy_Pt(0.1, 0.1, 0), scratch, 0.5, out, code, index, nullptr));
  EXPECT_EQ(code, 1050);
  expect_pt(out, 0, 0);
  ASSERT_TRUE(t.pick(Zy_Pt(0.2, 6, 0), scratch, 0.5, out, code, index, nullptr));
  EXPECT_EQ(code, 2066);
  EXPECT_FALSE(t.pick(Zy_Pt(3, 6, 0), scratch, 0.5, out, code, index, nullptr));

  // Without strokes the extents decide.
  GX_Text g(Zy_Pt(5, 5, 0), "A");
  g.init_text_style(&s);
  g.text_style().use_gdi(1);
  g.build_draw();
  EXPECT_TRUE(g.pick(Zy_Pt(14, 14, 0), scratch, 0.01, out, code, index, nullptr));
  EXPECT_EQ(code, 2066);
  EXPECT_FALSE(g.pick(Zy_Pt(5.05, 4.95, 0), scratch, 0.01, out, code, index, nullptr));

  // The strokes reach the surface; an empty GDI text draws nothing and does not fail.
  Raster r(40, 40);
  Zy_Tran view = scale_transf(2.0, -2.0, 1.0) * translate_transf(Zy_Vec(10, 30, 0));
  t.general().color(0x00FF00);
  t.build_draw();
  t.draw(nullptr, r.q, view);
  EXPECT_GT(r.count(0x00FF00), 10);
  // A GDI text is written in the box of its height, not the marker square of its build.
  GX_Text gdi(Zy_Pt(0, 0, 0), "AB");
  gdi.init_text_style(&s);
  gdi.text_style().use_gdi(1);
  gdi.general().color(0xFF00FF);
  gdi.build_draw();
  Raster gr(60, 40);
  gdi.draw(nullptr, gr.q, view);
  EXPECT_GT(gr.count(0xFF00FF), 20);
  GX_Text empty(Zy_Pt(0, 0, 0), "");
  empty.init_text_style(&s);
  empty.text_style().use_gdi(1);
  empty.draw(nullptr, r.q, view);
  t.visibility(false);
  Raster blank(40, 40);
  t.draw(nullptr, blank.q, view);
  EXPECT_EQ(blank.count(0x00FF00), 0);
}

// A TrueType text node shows a real text: its string, insertion point, style height and
// face, read at each draw.
TEST(Text, DrawsThroughATrueTypeTextNode) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(1.5, 2, 0), "AB");
  t.init_text_style(&s);
  GX_Draw_TTF_Text node(0xFF, &t);
  EXPECT_EQ(node.drawable(), &t);
  ASSERT_NE(t.text_style().font_lib(), nullptr);
  EXPECT_EQ(t.face_name(), t.text_style().font_lib()->name().to_cp936());
  EXPECT_FALSE(t.face_name().empty());
  HDC dc = zy_create_recording_dc(100, 100);
  node.draw(dc, scale_transf(2.0));
  EXPECT_EQ(node.font_height(), 20);
  auto has = [&](const std::string& call) {
    const auto log = zy_recording_log(dc);
    return std::find(log.begin(), log.end(), call) != log.end();
  };
  EXPECT_TRUE(has("TextOutA(3,4,\"AB\")"));
  // Moved: the node follows. A text held in UTF-16 is written as code page 936 bytes.
  zy_clear_recording_log(dc);
  t.base_pos(Zy_Pt(10, 20, 0));
  node.draw(dc, scale_transf(2.0));
  EXPECT_TRUE(has("TextOutA(20,40,\"AB\")"));
  GX_Text wide(Zy_Pt(0, 0, 0), GX_String(u"\u4E2DA"));
  wide.init_text_style(&s);
  EXPECT_EQ(wide.text_string(), "\xD6\xD0" "A");
  DeleteDC(dc);
}

TEST(Text, SmallTextStandIns) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(0, 0, 0), "AB");
  t.init_text_style(&s);
  t.general().color(0x00FF00);
  t.build_draw();  // extents (0,0)-(10,10)
  const Zy_Tran view = scale_transf(2.0, -2.0, 1.0) * translate_transf(Zy_Vec(5, 30, 0));
  // Mapped, the extents run from x 5 to 25 and y 10 to 30.
  const struct {
    double pixels;
    int lit;
  } cases[] = {{2.0, 21 * 21}, {1.5, 21}, {0.005, 1}};
  for (const auto& c : cases) {
    Raster r(40, 40);
    t.draw_filled_rect(nullptr, r.q, view, c.pixels);
    EXPECT_EQ(r.count(0x00FF00), c.lit) << c.pixels;
  }
  Raster mark(40, 40);
  t.draw_filled_rect(nullptr, mark.q, view, 0.0);
  EXPECT_EQ(mark.at(5, 30) & 0xFFFFFF, 0x00FF00u);

  // The string itself, bottom-left on the extents, complemented on a like background.
  Raster small(40, 40);
  t.draw_small_ttf(small.q.GetDC(), view, 12, 0x000000);
  EXPECT_GT(small.count(0x00FF00), 5);
  Raster like(40, 40);
  t.draw_small_ttf(like.q.GetDC(), view, 12, 0x00FF00);
  EXPECT_EQ(like.count(0x00FF00), 0);
  EXPECT_GT(like.count(0xFF00FF), 5);
  int below = 0;
  for (int y = 31; y < 40; ++y)
    for (int x = 0; x < 40; ++x) below += (like.at(x, y) & 0xFFFFFF) != 0;
  EXPECT_EQ(below, 0);  // nothing under the base line
}

TEST(Text, ExplodedTextsWithoutStrokesAreNotSaved) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text strokes(Zy_Pt(0, 0, 0), "A");
  strokes.init_text_style(&s);
  strokes.build_draw();
  GX_Text gdi(Zy_Pt(0, 0, 0), "A");
  gdi.init_text_style(&s);
  gdi.text_style().use_gdi(1);
  gdi.build_draw();
  ASSERT_EQ(gdi.draw_node(), nullptr);
  EXPECT_FALSE(record_of(gdi).empty());  // no operation: texts are not exploded
  GX_Basic_Context ctx;
  gx_context::Scope scope(&ctx);
  ctx.settings().explode_text(true);
  EXPECT_TRUE(record_of(gdi).empty());
  EXPECT_FALSE(record_of(strokes).empty());
}

TEST(Text, TranslateTurnsAndScalesTheStyle) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(1, 0, 0), "A");
  t.init_text_style(&s);
  t.build_draw();
  t.translate(translate_transf(Zy_Vec(5, 5, 0)), 1);
  EXPECT_EQ(t.text_style().angle(), 0.0);
  expect_pt(t.base_pos(), 6, 5);
  expect_pt(t.bound_pts()[0], 6, 5);  // moved once
  t.translate(scale_transf(2.0), 1);
  EXPECT_EQ(t.text_style().height(), 20.0);
  t.translate(rotate_transf(M_PI / 2), 0);
  EXPECT_NEAR(t.text_style().angle(), M_PI / 2, 1e-12);
  EXPECT_EQ(t.text_style().width_scale(), 1.0);
}

// The stroke points of a built text, sorted so that two builds compare as sets.
std::vector<std::array<double, 2>> sorted_strokes(GX_Text& t) {
  std::vector<std::array<double, 2>> out;
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(t.draw_node());
  if (!node) return out;
  for (int i = 0; i < node->total_count(); ++i)
    out.push_back({std::round(node->points()[i].x * 1e6) / 1e6,
                   std::round(node->points()[i].y * 1e6) / 1e6});
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Text, TranslateUnderAMirrorDrawsTheMirrorImage) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  const Zy_Tran mirrors[] = {
      translate_transf(Zy_Vec(-20, 0, 0)) * reflect_transf(Zy_Vec(1, 0, 0)) *
          translate_transf(Zy_Vec(20, 0, 0)),
      reflect_transf(Zy_Vec(0, 1, 0)),
      rotate_transf(0.4) * reflect_transf(Zy_Vec(0.6, -0.8, 0)) * translate_transf(Zy_Vec(3, 1, 0))};
  for (const Zy_Tran& m : mirrors) {
    GX_Text t(Zy_Pt(1, 0, 0), "AB");
    t.init_text_style(&s);
    t.text_style().angle(0.3);
    t.build_draw();
    GX_Text want(Zy_Pt(1, 0, 0), "AB");
    want.init_text_style(&s);
    want.text_style().angle(0.3);
    want.build_draw();
    auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(want.draw_node());
    ASSERT_NE(node, nullptr);
    node->Zy_Pt_Sets::translate(m);
    t.translate(m, 0);
    t.build_draw();
    EXPECT_EQ(t.text_style().font_style() & 0x80, 0x80);
    const auto got = sorted_strokes(t), expected = sorted_strokes(want);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i][0], expected[i][0], 1e-6);
      EXPECT_NEAR(got[i][1], expected[i][1], 1e-6);
    }
    // A second mirror reads forwards again.
    t.translate(m, 0);
    EXPECT_EQ(t.text_style().font_style() & 0x80, 0);
    EXPECT_NEAR(std::remainder(t.text_style().angle() - 0.3, 2 * M_PI), 0.0, 1e-9);
  }
}

TEST(Text, CopyOwnsItsStyleAndPattern) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(1, 2, 0), "AB");
  t.init_text_style(&s);
  t.text_style().use_gdi(1);
  t.set_tag("TAG");
  t.set_prompt("PROMPT");
  t.set_string(gx_prop::prop_text_user_pattern, "0,0,0,0,1", 0);
  GX_Object* c = nullptr;
  ASSERT_TRUE(t.copy_to(c));
  auto* copy = static_cast<GX_Text*>(c);
  copy->text_style().height(3.0);
  copy->htype()->clear_define_strings();
  EXPECT_EQ(t.text_style().height(), 10.0);
  EXPECT_EQ(t.htype()->string_list().size(), 1u);
  EXPECT_STREQ(copy->tag().ascii(), "TAG");
  EXPECT_TRUE(copy->prompt().empty());
  // Drawn as the source is (a GDI text stays one).
  EXPECT_EQ(copy->text_style().use_gdi(), 1);
  delete copy;
  GX_Text_Style other;
  GX_Object* wrong = &other;
  EXPECT_FALSE(t.copy_to(wrong));
}

TEST(Text, PropertyCodes) {
  GX_Text t(Zy_Pt(0, 0, 0), "x");
  t.set_real(gx_prop::prop_text_height, 0.0, 0);  // no lower bound here
  EXPECT_EQ(t.get_real(gx_prop::prop_text_height, 0), 0.0);
  t.set_real(gx_prop::prop_text_direction, 0.5, 0);
  EXPECT_EQ(t.get_real(gx_prop::prop_text_angle, 0), 0.5);
  t.set_point(gx_prop::prop_text_insert, Zy_Pt(3, 4, 0), 0);
  expect_pt(t.get_point(gx_prop::prop_text_insert, 0), 3, 4);
  t.set_string(gx_prop::prop_text_string, "hello", 0);
  EXPECT_STREQ(t.get_string(gx_prop::prop_text_string, 0), "hello");
  EXPECT_EQ(t.get_int(gx_prop::prop_text_visible, 0), 1);

  t.set_string(gx_prop::prop_text_user_pattern, "a;b;c", 0);
  EXPECT_EQ(t.htype()->name(), "user_define");
  EXPECT_EQ(t.htype()->string_list(), (std::vector<std::string>{"a", "b", "c"}));
  t.set_string(gx_prop::prop_text_pattern, "solid", 0);
  EXPECT_EQ(t.htype()->name(), "solid");
  EXPECT_EQ(t.htype()->string_list().size(), 3u);
  t.set_string(gx_prop::prop_text_pattern, "no such pattern", 0);
  EXPECT_EQ(t.htype()->name(), "solid");
  t.set_string(gx_prop::prop_text_user_pattern, std::string(5000, 'x').c_str(), 0);
  EXPECT_EQ(t.htype()->string_list()[0].size(), GX_Text::kMaxUserPattern);
  t.htype()->name(" blank");
  EXPECT_FALSE(t.is_have_htype());
}

TEST(Text, BoundPointsGiveTheStyle) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(0, 0, 0), "AB");
  t.init_text_style(&s);
  t.bound_pts(Zy_Pt(0, 0, 0), Zy_Pt(8, 0, 0), Zy_Pt(8, 2, 0), Zy_Pt(0, 2, 0));
  t.build_text_by_bound_pts();
  EXPECT_NEAR(t.text_style().height(), 2.0, 1e-12);
  EXPECT_NEAR(t.text_style().width_scale(), 2.0, 1e-12);  // 8 / (2 bytes x 2)
  EXPECT_NEAR(t.text_style().oblique_angle(), M_PI / 2, 1e-12);
  // A flat box, or no text, leaves the style.
  GX_Text flat(Zy_Pt(0, 0, 0), "AB");
  flat.init_text_style(&s);
  flat.bound_pts(Zy_Pt(0, 0, 0), Zy_Pt(8, 0, 0), Zy_Pt(8, 0, 0), Zy_Pt(0, 0, 0));
  flat.build_text_by_bound_pts();
  GX_Text none(Zy_Pt(0, 0, 0), "");
  none.init_text_style(&s);
  none.bound_pts(Zy_Pt(0, 0, 0), Zy_Pt(8, 0, 0), Zy_Pt(8, 2, 0), Zy_Pt(0, 2, 0));
  none.build_text_by_bound_pts();
  EXPECT_EQ(flat.text_style().height(), 10.0);
  EXPECT_EQ(none.text_style().height(), 10.0);
}

TEST(Text, StyleByNameOrTheDefault) {
  Text_Fonts fonts;
  GX_Drawing d;
  d.text_style_list().add_tail(new GX_Text_Style("Notes", "txt.shx", nullptr, 3, 1, 0, 0, 0, 0));
  GX_Text t(Zy_Pt(0, 0, 0), "A");
  EXPECT_TRUE(t.init_text_style(&d, "NOTES"));
  EXPECT_EQ(t.text_style().height(), 3.0);
  int before = d.text_style_list().count();
  EXPECT_FALSE(t.init_text_style(&d, "missing"));
  EXPECT_STREQ(t.text_style().name().ascii(), "DEFAULT_STYLE");
  EXPECT_EQ(t.text_style().height(), 8.0);
  EXPECT_LE(d.text_style_list().count(), before + 1);
}

// The default style borrows its fonts from the kernel's cache: freeing the cache (another
// fonts folder here) must not leave it pointing at freed fonts.
TEST(Text, DefaultStyleOutlivesAFreedFontCache) {
  {
    Text_Fonts fonts;
    GX_Text t(Zy_Pt(0, 0, 0), "A");
    t.init_text_style(nullptr, nullptr);
    ASSERT_NE(t.text_style().font_lib(), nullptr);
  }
  Text_Fonts fonts;
  GX_Text t(Zy_Pt(0, 0, 0), "AB");
  t.init_text_style(nullptr, nullptr);
  GX_Font_Library* lib = g_system_resource.get_fontlib("txt.shx");
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(t.text_style().font_lib(), lib);
  t.build_draw();
  EXPECT_DOUBLE_EQ(t.space_len(), 9.6);  // two advances of 6 at the default height 8
}

TEST(Text, RecordRoundTrip) {
  Text_Fonts fonts;
  GX_Text_Style s = style_10();
  GX_Text t(Zy_Pt(1, 2, 0), "AB");
  t.init_text_style(&s);
  t.text_style().height(2.5);
  t.text_style().gdi_font("Arial");
  t.set_string(gx_prop::prop_text_user_pattern, "0,0,0,0,1;45,0,0,0,1", 0);
  t.build_draw();
  // The drawing keeps display data (its default), so the strokes travel with the record.
  GX_Drawing source;
  Record_Writer w;
  w.io.drawing(&source);
  ASSERT_EQ(t.serialize(w.io), gx_result::ok);
  Bytes bytes = w.bytes();

  GX_Drawing d;
  ASSERT_EQ(read_into(d, bytes), gx_result::ok);
  auto* read = only_entity<GX_Text>(d);
  ASSERT_NE(read, nullptr);
  EXPECT_STREQ(read->string().ascii(), "AB");
  expect_pt(read->base_pos(), 1, 2);
  EXPECT_EQ(read->text_style().height(), 2.5);
  EXPECT_STREQ(read->text_style().gdi_font().ascii(), "Arial");
  EXPECT_EQ(read->htype()->string_list().size(), 2u);
  EXPECT_EQ(read->text_style().font_lib(), t.text_style().font_lib());
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(read->draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->set_count(), 2);

  // The older opcode 0x14 reads the same single-line text.
  Record_Writer head;
  head.io.drawing(&source);
  ASSERT_EQ(t.general().serialize(head.io), gx_result::ok);
  ASSERT_EQ(t.text_style().sync_write(head.io), gx_result::ok);
  const size_t at = head.bytes().size();
  ASSERT_LT(at, bytes.size());
  ASSERT_EQ(bytes[at], 'T');
  Bytes old = bytes;
  old[at] = 0x14;
  GX_Drawing d_old;
  ASSERT_EQ(read_into(d_old, old), gx_result::ok);
  auto* read_old = only_entity<GX_Text>(d_old);
  ASSERT_NE(read_old, nullptr);
  EXPECT_STREQ(read_old->string().ascii(), "AB");

  // An empty text writes nothing at all.
  GX_Text empty(Zy_Pt(0, 0, 0), "");
  EXPECT_TRUE(record_of(empty).empty());

  // A pattern line count beyond any sane file is refused, not allocated.
  Bytes bad = record_of(t);
  ASSERT_EQ(bad[bad.size() - 31], 2);  // the line count
  size_t count_at = bad.size() - (4 + 9) - (4 + 10) - 4;
  for (int k = 0; k < 4; ++k) bad[count_at + k] = 0x7F;
  GX_Drawing d2;
  d2.drawing_info().is_save_display_node(false);
  EXPECT_NE(read_into(d2, bad), gx_result::ok);
  EXPECT_EQ(d2.object_list().count(), 0);
}

}  // namespace
