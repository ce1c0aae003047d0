// Arc-aligned texts: placing the characters on the arc for each alignment, the guards
// against arcs with no radius, property codes, copies and leaving them out of KRX files.

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/krx/gx_krx_stream.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_arc_text.h"
#include "platform/ui_service.h"
#include "tests/entities/entity_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/text/box_font_util.h"

using namespace gx_prop;

namespace {

// Characters of height 1 (0.6 wide) on a circle of radius 10 about the origin.
std::unique_ptr<GX_Arc_Text> arc(const char* text) {
  auto t = std::make_unique<GX_Arc_Text>(Zy_Pt(), 0.0, M_PI, 10.0, "", text);
  t->height(1.0);
  return t;
}

double angle_of(const Zy_Pt& p) { return std::atan2(p.y, p.x); }
double dist(const Zy_Pt& p) { return std::hypot(p.x, p.y); }

}  // namespace

TEST(ArcText, FitSpreadsTheCharactersOverTheArc) {
  Box_Fonts fonts;
  auto t_owned = arc("abc");
  GX_Arc_Text& t = *t_owned;
  t.build_draw();
  const auto& c = t.text_list();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_NEAR(angle_of(c[0]->base_pos()), M_PI, 1e-9);
  EXPECT_NEAR(angle_of(c[2]->base_pos()), 2 * std::asin(0.6 / 20), 1e-9);
  EXPECT_NEAR(dist(c[1]->base_pos()), 10, 1e-9);
  // Running clockwise with the tops outward.
  EXPECT_NEAR(c[0]->text_style().angle(), M_PI - 0.03 - M_PI / 2, 1e-9);

  // Turned by 180 degrees the characters start at the arc's start and stand on r + h.
  t.rotate180(true);
  t.build_draw();
  EXPECT_NEAR(angle_of(c[0]->base_pos()), 0, 1e-9);
  EXPECT_NEAR(dist(c[0]->base_pos()), 11, 1e-9);

  // One character has no gaps to spread: it is centred, and no value is NaN.
  for (bool turned : {false, true}) {
    auto one_owned = arc("a");
    GX_Arc_Text& one = *one_owned;
    one.rotate180(turned);
    one.build_draw();
    const GX_Text& a = *one.text_list()[0];
    ASSERT_TRUE(std::isfinite(a.base_pos().x) && std::isfinite(a.text_style().angle()));
    const Zy_Rect& r = a.rect();
    EXPECT_NEAR((r.lt().x + r.rb().x) / 2, 0.0, 0.05) << turned;
  }
}

TEST(ArcText, AlignmentsAndSpacing) {
  Box_Fonts fonts;
  // Half the angle of a 0.6-wide character on radius 10, and on 11 (turned: r + h).
  const double u = std::asin(0.6 / 20), v = std::asin(0.6 / 22);
  struct Case {
    uint32_t att;
    bool turned;
    double first;  // the first character's insertion angle
  } cases[] = {
      {GX_Arc_Text::att_start, false, M_PI},
      {GX_Arc_Text::att_start, true, 0},
      {GX_Arc_Text::att_end, false, 2 * u},
      {GX_Arc_Text::att_end, true, M_PI - 2 * v},
      {GX_Arc_Text::att_centre, false, M_PI / 2 + 2 * u},
      {GX_Arc_Text::att_centre, true, M_PI / 2 - 2 * v},
  };
  for (const Case& c : cases) {
    auto t = arc("ab");
    t->att(c.att);
    t->rotate180(c.turned);
    t->build_draw();
    EXPECT_NEAR(angle_of(t->text_list()[0]->base_pos()), c.first, 1e-9) << c.att << c.turned;
  }
  // A blank takes the spacing as its width along the arc.
  auto spaced_owned = arc("a b");
  GX_Arc_Text& spaced = *spaced_owned;
  spaced.att(GX_Arc_Text::att_start);
  spaced.space(1.0);
  spaced.build_draw();
  const double t = 0.1, ua = std::asin(0.03), ub = std::asin(0.05);
  EXPECT_NEAR(angle_of(spaced.text_list()[2]->base_pos()), M_PI - (2 * ua + t) - (2 * ub + t),
              1e-9);
  // An alignment the text does not know leaves the characters at the origin.
  auto odd_owned = arc("ab");
  GX_Arc_Text& odd = *odd_owned;
  odd.att(3);
  odd.build_draw();
  expect_pt(odd.text_list()[1]->base_pos(), 0, 0);
}

TEST(ArcText, InsideOffsetsAndDegenerateArcs) {
  Box_Fonts fonts;
  auto in_owned = arc("ab");
  GX_Arc_Text& in = *in_owned;
  in.outside(false);
  in.build_draw();
  EXPECT_NEAR(dist(in.text_list()[0]->base_pos()), 9, 1e-9);

  auto off_owned = arc("ab");
  GX_Arc_Text& off = *off_owned;
  off.left_offset(10 * 0.5);  // half a radian kept free at the end
  off.build_draw();
  EXPECT_NEAR(angle_of(off.text_list()[0]->base_pos()), M_PI - 0.5, 1e-9);

  // No radius, or characters taller than the arc is wide: nothing is placed, nothing is NaN.
  for (double radius : {0.0, -5.0, 0.5}) {
    auto t_owned = arc("ab");
    GX_Arc_Text& t = *t_owned;
    t.radius(radius);
    t.outside(false);
    t.build_draw();
    ASSERT_EQ(t.text_list().size(), 2u);
    expect_pt(t.text_list()[1]->base_pos(), 0, 0);
    EXPECT_TRUE(std::isfinite(t.rect().lt().x));
  }
  // A chord longer than the circle's diameter takes half a turn instead of NaN.
  auto wide_owned = arc("ab");
  GX_Arc_Text& wide = *wide_owned;
  wide.radius(0.2);
  wide.att(GX_Arc_Text::att_start);
  wide.build_draw();
  EXPECT_TRUE(std::isfinite(wide.text_list()[1]->base_pos().x));

  auto empty_owned = arc("");
  GX_Arc_Text& empty = *empty_owned;
  empty.build_draw();
  EXPECT_TRUE(empty.text_list().empty());
  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = 0;
  EXPECT_FALSE(empty.pick(Zy_Pt(), scratch, 1, snapped, code, index, nullptr));
}

TEST(ArcText, ReverseKeepsDoubleByteCharactersWhole) {
  Box_Fonts fonts;
  auto t_owned =
      arc("a\xD6\xD0"
          "b");
  GX_Arc_Text& t = *t_owned;
  t.reverse(true);
  t.build_draw();
  ASSERT_EQ(t.text_list().size(), 3u);
  EXPECT_EQ(t.text_list()[0]->string().to_cp936(), "b");
  EXPECT_EQ(t.text_list()[1]->string().to_cp936(), "\xD6\xD0");
  EXPECT_EQ(t.text_list()[2]->string().to_cp936(), "a");
}

TEST(ArcText, PropertyCodesCopyAndPick) {
  Box_Fonts fonts;
  Recording rec;
  auto t_owned = arc("ab");
  GX_Arc_Text& t = *t_owned;
  struct Real {
    int32_t code;
    double value;
  } reals[] = {{prop_radius, 12},
               {prop_text_height, 2},
               {prop_text_width_scale, 0.5},
               {prop_arc_text_space, 0.25},
               {prop_arc_text_left_offset, 1},
               {prop_arc_text_right_offset, 2},
               {prop_arc_text_arc_offset, 3},
               {prop_start_angle, 0.5},
               {prop_end_angle, 2.5}};
  for (const Real& r : reals) {
    t.set_real(r.code, r.value, 0);
    EXPECT_DOUBLE_EQ(t.get_real(r.code, 0), r.value) << r.code;
  }
  t.set_point(prop_centre, Zy_Pt(5, 5), 0);
  expect_pt(t.get_point(prop_centre, 0), 5, 5);
  t.set_int(prop_arc_text_att, 8, 0);
  EXPECT_EQ(t.get_int(prop_arc_text_att, 0), 8);
  t.set_string(prop_text_string, "xyz", 0);
  EXPECT_STREQ(t.get_string(prop_text_string, 0), "xyz");
  EXPECT_DOUBLE_EQ(t.get_real(prop_text_oblique, 0), 1.0);  // no characters yet
  rec.undo();
  EXPECT_DOUBLE_EQ(t.radius(), 10);
  EXPECT_DOUBLE_EQ(t.start_angle(), 0);
  expect_pt(t.center_pos(), 0, 0);
  EXPECT_EQ(t.str(), "ab");

  t.build_draw();
  EXPECT_STREQ(t.get_string(prop_text_font, 0), "txt.shx");
  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = 0;
  EXPECT_TRUE(t.pick(t.text_list()[0]->base_pos(), scratch, 0.01, snapped, code, index, nullptr));
  t.translate(translate_transf(Zy_Vec(1, 2, 0)), 1);
  expect_pt(t.center_pos(), 1, 2);

  t.reverse(true);
  t.rotate180(true);
  t.space(0.75);
  GX_Object* target = nullptr;
  ASSERT_TRUE(t.copy_to(target));
  std::unique_ptr<GX_Object> owned(target);
  auto* c = dynamic_cast<GX_Arc_Text*>(target);
  ASSERT_NE(c, nullptr);
  expect_pt(c->center_pos(), 1, 2);
  EXPECT_EQ(c->str(), "ab");
  EXPECT_TRUE(c->reverse() && c->rotate180());
  EXPECT_DOUBLE_EQ(c->space(), 0.75);
  EXPECT_TRUE(c->text_list().empty());
  GX_Text wrong;
  GX_Object* w = &wrong;
  EXPECT_FALSE(t.copy_to(w));
}

TEST(ArcText, LeftOutOfKrxFilesWithOneNotice) {
  Box_Fonts fonts;
  Temp_Dir dir;
  zy::UiRecorder ui;
  GX_Drawing d;
  d.add_object(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  d.add_object(new GX_Arc_Text(Zy_Pt(), 0, M_PI, 10, "", "ab"));
  GX_Krx_Stream io;
  io.drawing(&d);
  const std::string path = dir.file("a.krx");
  ASSERT_TRUE(io.save_jxn(path.c_str()));
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_NE(ui.entries()[0].text.find("arc-aligned text: 1"), std::string::npos);
  GX_Drawing back;
  GX_Krx_Stream in;
  in.drawing(&back);
  ASSERT_TRUE(in.load_jxn(path.c_str()));
  ASSERT_EQ(back.object_list().count(), 1);
  EXPECT_EQ(back.object_list().get_head()->object_id(), gx_id::id_line);
}
