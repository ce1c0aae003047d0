#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_tolerance.h"
#include "tests/entities/entity_test_util.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

// The frame's extreme y values and its rightmost x.
struct Box {
  double top = -1e9, bottom = 1e9, right = -1e9;
};
Box box_of(const GX_Tolerance& t) {
  Box b;
  for (const auto& l : t.line_list())
    for (const Zy_Pt& p : {l->start(), l->end()}) {
      b.top = std::max(b.top, p.y);
      b.bottom = std::min(b.bottom, p.y);
      b.right = std::max(b.right, p.x);
    }
  return b;
}

}  // namespace

TEST(Tolerance, OneCellFrame) {
  GX_Tolerance t(Zy_Pt(0, 0), "ABC");
  t.set_height(2.0);
  t.dimstyle().real_val(gx_dim::DIMSCALE, 0.0);
  t.build_draw();
  ASSERT_EQ(t.text_list().size(), 1u);
  expect_pt(t.text_list()[0]->base_pos(), 1, -1);
  ASSERT_EQ(t.line_list().size(), 4u);
  const Box b = box_of(t);
  EXPECT_DOUBLE_EQ(b.top, 2.0);
  EXPECT_DOUBLE_EQ(b.bottom, -2.0);
  const Zy_Rect& r = t.text_list()[0]->rect();
  EXPECT_NEAR(b.right, std::max(r.lt().x, r.rb().x) + 0.64, 1e-9);
  // Cell texts start at their position (the style's centring would cross the frame).
  EXPECT_GE(std::min(r.lt().x, r.rb().x), 1.0 - 1e-9);
}

TEST(Tolerance, RowsSeparatorsAndSymbols) {
  struct Case {
    const char* text;
    size_t texts, lines;
  } cases[] = {
      {"", 0, 0},
      {"A\nB", 2, 8},               // two stacked boxes
      {"%%vA", 1, 4},              // a leading separator draws no line
      {"A%%v%%vB", 2, 5},          // two separators in a row draw one
      {"{\\Fgdt;j}%%v0.1", 2, 5},  // a symbol cell, then a value
      {"{\\Fgdt;", 1, 4},          // a symbol cut short is plain text, not read past the end
      {"A{", 1, 4},
  };
  for (const Case& c : cases) {
    GX_Tolerance t(Zy_Pt(0, 0), c.text);
    t.set_height(2.0);
    t.build_draw();
    EXPECT_EQ(t.text_list().size(), c.texts) << c.text;
    EXPECT_EQ(t.line_list().size(), c.lines) << c.text;
  }
  GX_Tolerance sym(Zy_Pt(0, 0), "{\\Fgdt;j}");
  sym.set_height(2.0);
  sym.build_draw();
  ASSERT_EQ(sym.text_list().size(), 1u);
  EXPECT_STREQ(sym.text_list()[0]->string().ascii(), "j");
  EXPECT_STREQ(sym.text_list()[0]->text_style().name().ascii(), "xxx");
}

TEST(Tolerance, RotationTurnsTheFrame) {
  GX_Tolerance t(Zy_Pt(5, 5), "A");
  t.set_height(1.0);
  t.angle(0.000005);
  t.build_draw();
  const Box flat = box_of(t);
  EXPECT_DOUBLE_EQ(flat.top, 6.0);
  t.angle(M_PI / 2);
  t.build_draw();
  // The top edge now runs up from x = 4 (one height left of the position).
  const auto& top_edge = t.line_list()[0];
  expect_pt(top_edge->start(), 4, 5, 0, 1e-9);
  EXPECT_NEAR(top_edge->end().x, 4.0, 1e-9);
  EXPECT_GT(top_edge->end().y, 5.0);
}

TEST(Tolerance, RecordAndCopy) {
  GX_Tolerance t(Zy_Pt(1, 2), "A%%vB");
  t.set_height(2.5);
  t.angle(0.5);
  GX_Drawing d;
  ASSERT_EQ(read_into(d, record_of(t)), gx_result::ok);
  auto* read = only_entity<GX_Tolerance>(d);
  ASSERT_NE(read, nullptr);
  expect_pt(read->text_pos(), 1, 2);
  EXPECT_EQ(read->get_height(), 2.5);
  EXPECT_EQ(read->frame_string(), "A%%vB");
  EXPECT_EQ(read->angle(), 0.0);  // the record has no room for it

  GX_Object* target = nullptr;
  ASSERT_TRUE(t.copy_to(target));
  std::unique_ptr<GX_Object> owned(target);
  auto* c = dynamic_cast<GX_Tolerance*>(target);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->angle(), 0.5);
  EXPECT_EQ(c->frame_string(), "A%%vB");
  GX_Line wrong;
  GX_Object* w = &wrong;
  EXPECT_FALSE(t.copy_to(w));
}

TEST(Tolerance, TextsAreWrittenWithAThirdOfAMillimetrePen) {
  GX_Tolerance t(Zy_Pt(0, 0), "AB%%vC");
  t.set_height(2.0);
  t.build_draw();
  ASSERT_EQ(t.text_list().size(), 2u);
  const COLORREF text = COLORREF(t.text_list()[0]->general().color()) & 0xFFFFFF;
  HDC dc = zy_create_recording_dc(200, 200);
  Zy_Qdc qdc;
  Zy_Tran view = scale_transf(10.0, -10.0, 1.0);
  // 0.3 mm at the recording surface's 96 dpi rounds to one pixel.
  const int width = int(GetDeviceCaps(dc, LOGPIXELSX) * 0.3 / 25.4 + 0.5);
  auto pens_of = [&](COLORREF c) {
    char want[64];
    std::snprintf(want, sizeof want, "(style=0,width=%d,color=%06X)", width, unsigned(c));
    int n = 0;
    for (const std::string& line : zy_recording_log(dc))
      if (line.rfind("SelectObject(pen#", 0) == 0 && line.find(want) != std::string::npos) ++n;
    return n;
  };
  t.draw(dc, qdc, view);
  EXPECT_EQ(pens_of(text), 2);  // one per cell text
  // A text colour equal to the surface's background is written in its complement.
  zy_clear_recording_log(dc);
  qdc.bg_color(text);
  t.draw(dc, qdc, view);
  EXPECT_EQ(pens_of(text), 0);
  EXPECT_EQ(pens_of(text ^ 0xFFFFFF), 2);
  DeleteDC(dc);
}
