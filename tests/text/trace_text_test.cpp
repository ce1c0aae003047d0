// Traced texts: characters along a path with fixed or spread gaps, offsets, turns at
// vertices, the weak link to the curve, patterns, property codes, copies and the record.

#include <gtest/gtest.h>

#include <cmath>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_trace_text.h"
#include "tests/entities/entity_test_util.h"
#include "tests/text/box_font_util.h"

using namespace gx_prop;

namespace {

// Characters exactly one unit wide (the box font at height 1 / 0.6).
constexpr double kUnitHeight = 1.0 / 0.6;

std::unique_ptr<GX_Trace_Text> traced(const char* text, std::vector<Zy_Pt> path) {
  auto t = std::make_unique<GX_Trace_Text>();
  t->str(text);
  t->height(kUnitHeight);
  t->pt_set(Zy_Pt_Set(path.data(), int(path.size())));
  return t;
}

std::vector<double> xs(const GX_Trace_Text& t) {
  std::vector<double> out;
  for (const auto& i : t.text_list()) out.push_back(i->base_pos().x);
  return out;
}

void expect_xs(const GX_Trace_Text& t, std::vector<double> want) {
  const std::vector<double> got = xs(t);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << i;
}

// Makes `d` the current drawing for a scope.
struct Current_Drawing {
  explicit Current_Drawing(GX_Drawing* d) { ctx.drawing(d); }
  GX_Basic_Context ctx;
  gx_context::Scope scope{&ctx};
};

}  // namespace

TEST(TraceText, SpreadOrFixedGaps) {
  Box_Fonts fonts;
  auto t = traced("abc", {Zy_Pt(0, 0), Zy_Pt(10, 0)});
  t->build_draw();
  expect_xs(*t, {0, 4.5, 9});
  t->att(0);
  t->space(0.5);
  t->build_draw();
  expect_xs(*t, {0, 1.5, 3});
  // One character has no gaps to spread: it stays at the start.
  auto one = traced("a", {Zy_Pt(0, 0), Zy_Pt(10, 0)});
  one->build_draw();
  expect_xs(*one, {0});
  // Characters beyond the path's end pile up at the last position reached.
  auto many = traced("abcdef", {Zy_Pt(0, 0), Zy_Pt(3, 0)});
  many->att(0);
  many->build_draw();
  expect_xs(*many, {0, 1, 2, 3, 3, 3});
}

TEST(TraceText, OffsetsCutThePath) {
  Box_Fonts fonts;
  struct Case {
    double start, end;
    std::vector<double> want;
  } cases[] = {
      {2, 3, {2, 4, 6}},    // W runs from 2 to 7: gap (5 - 3) / 2
      {6, 5, {0, 4.5, 9}},  // together beyond the length: the whole path
      {0, 3, {0, 3, 6}},
      {2.5, 0, {2.5, 5.75, 9}},
  };
  for (const Case& c : cases) {
    auto t = traced("abc", {Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(10, 0)});
    t->start_offset(c.start);
    t->end_offset(c.end);
    t->build_draw();
    expect_xs(*t, c.want);
  }
}

TEST(TraceText, WalksShortSegmentsAndTurnsAtVertices) {
  Box_Fonts fonts;
  std::vector<Zy_Pt> path;
  for (int i = 0; i <= 25; ++i) path.push_back(Zy_Pt(0.4 * i, 0));
  auto t = traced("abc", path);
  t->att(0);
  t->space(0.3);
  t->build_draw();
  expect_xs(*t, {0, 1.3, 2.6});

  // A right turn at (2, 0): the character landing on the vertex takes the incoming direction.
  auto bend = traced("abc", {Zy_Pt(0, 0), Zy_Pt(2, 0), Zy_Pt(2, 5)});
  bend->att(0);
  bend->space(1.0);
  bend->build_draw();
  const auto& items = bend->text_list();
  expect_pt(items[1]->base_pos(), 2, 0);
  EXPECT_NEAR(items[1]->text_style().angle(), 0, 1e-12);
  expect_pt(items[2]->base_pos(), 2, 2);
  EXPECT_NEAR(items[2]->text_style().angle(), M_PI / 2, 1e-12);

  bend->rotate180(true);
  bend->backword(true);
  bend->build_draw();
  EXPECT_NEAR(items[0]->text_style().angle(), M_PI, 1e-12);
  EXPECT_NEAR(items[2]->text_style().angle(), 3 * M_PI / 2, 1e-12);
  EXPECT_TRUE(items[0]->text_style().font_style() & GX_Text_Style::style_backward);

  // Fewer than two path points: the text stays as it was.
  auto none = traced("abc", {Zy_Pt(1, 1)});
  none->build_draw();
  EXPECT_TRUE(none->text_list().empty());
}

TEST(TraceText, FollowsItsCurveAndSurvivesItsDeletion) {
  Box_Fonts fonts;
  GX_Drawing d;
  auto* line = new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 0));
  d.add_object(line);
  line->build_draw();
  auto* t = traced("ab", {}).release();
  d.add_object(t);
  t->path_entity(line);
  EXPECT_EQ(t->path_entity(), line);
  t->build_draw();
  expect_xs(*t, {0, 9});

  line->end(Zy_Pt(20, 0));
  line->build_draw();
  t->build_draw();
  expect_xs(*t, {0, 19});

  // Between two parameters a line gives just those two points.
  t->start_param(0.25);
  t->end_param(0.75);
  t->build_draw();
  EXPECT_EQ(t->pt_set().count(), 2);
  EXPECT_NEAR(t->get_point(prop_start, 0).x, line->get_point_by_param(0.25).x, 1e-9);
  t->start_param(0);
  t->end_param(0);
  t->build_draw();

  // The curve goes: the text keeps its last path and never touches the freed curve.
  d.remove_object(line, d.object_list());  // deletes it: nothing records
  EXPECT_EQ(t->path_entity(), nullptr);
  t->build_draw();
  expect_xs(*t, {0, 19});
}

TEST(TraceText, CirclesAndArcsGiveTheirPoints) {
  Box_Fonts fonts;
  GX_Drawing d;
  auto* c = new GX_Circle(Zy_Pt(0, 0), 5);
  d.add_object(c);
  c->build_draw();
  auto* t = traced("ab", {}).release();
  d.add_object(t);
  t->path_entity(c);
  t->build_draw();
  EXPECT_EQ(t->pt_set().count(), c->segment_set().count());  // equal parameters
  t->start_param(0);
  t->end_param(M_PI);
  t->build_draw();
  EXPECT_EQ(t->pt_set().count(), 50);
  expect_pt(t->get_point(prop_end, 0), -5, 0, 0, 1e-9);
}

TEST(TraceText, PatternFillsTheOutlines) {
  Box_Fonts fonts;
  auto t = traced("ab", {Zy_Pt(0, 0), Zy_Pt(10, 0)});
  t->htype().name(" A");  // a leading blank means no pattern
  t->build_draw();
  EXPECT_FALSE(t->is_have_htype());
  EXPECT_EQ(t->fill_loops().count(), 0);
  t->set_string(prop_text_user_pattern, "0,0,0,0,0.1", 0);
  EXPECT_EQ(t->htype().name(), "user_define");
  EXPECT_STREQ(t->get_string(prop_text_user_pattern, 0), "0,0,0,0,0.1");
  t->build_draw();
  EXPECT_EQ(t->fill_loops().count(), 2);

  Raster r(60, 60);
  Zy_Tran view = scale_transf(5.0);
  t->draw(r.q.GetDC(), r.q, view);
  EXPECT_LT(r.count(0x000000), 60 * 60);  // the outlines and pattern lines were painted
  t->set_string(prop_text_user_pattern, "SOLID", 0);
  EXPECT_EQ(t->htype().name(), "SOLID");
  EXPECT_TRUE(t->htype().string_list().empty());
}

TEST(TraceText, PropertyCodesAndCopies) {
  Box_Fonts fonts;
  GX_Drawing d;
  d.text_style_list().add_tail(new GX_Text_Style("Shared", "txt.shx", nullptr, 3, 1, 0, 0, 0, 0));
  Current_Drawing on(&d);
  auto t = traced("ab", {Zy_Pt(0, 0), Zy_Pt(10, 0)});
  t->style_name("shared");
  ASSERT_NE(t->text_style(), nullptr);

  // Before any build the text and fonts still change.
  t->set_string(prop_text_string, "xyz", 0);
  EXPECT_EQ(t->str(), "xyz");
  // The oblique angle goes into this text's own style, not the drawing's.
  t->set_real(prop_text_oblique, 0.25, 0);
  auto* shared = dynamic_cast<GX_Text_Style*>(d.find_text_style("Shared"));
  EXPECT_EQ(shared->oblique_angle(), 0.0);
  t->build_draw();
  EXPECT_DOUBLE_EQ(t->get_real(prop_text_oblique, 0), 0.25);

  struct Real {
    int32_t code;
    double value;
  } reals[] = {{prop_text_height, 2},
               {prop_text_width_scale, 0.5},
               {prop_trace_text_space, 0.2},
               {prop_trace_text_start_offset, 1},
               {prop_trace_text_end_offset, 1.5},
               {prop_trace_text_start_param, 0.1},
               {prop_trace_text_end_param, 0.9}};
  for (const Real& r : reals) {
    t->set_real(r.code, r.value, 0);
    EXPECT_DOUBLE_EQ(t->get_real(r.code, 0), r.value) << r.code;
  }
  t->set_real(prop_text_direction, 0.5, 0);
  EXPECT_DOUBLE_EQ(t->htype().angle(), 0.5);
  t->set_int(prop_trace_text_pattern_type, 3, 0);
  EXPECT_EQ(t->htype().patterntype(), 3);
  EXPECT_EQ(t->get_int(prop_vertex_count, 0), 2);
  EXPECT_EQ(t->get_int(prop_trace_text_att, 0), 4);

  Zy_Pt_List scratch;
  Zy_Pt snapped;
  int code = 0, index = 0;
  t->build_draw();
  EXPECT_TRUE(t->pick(t->text_list()[0]->base_pos(), scratch, 0.01, snapped, code, index, nullptr));
  t->translate(translate_transf(Zy_Vec(0, 5, 0)), 1);
  expect_pt(t->get_point(prop_start, 0), 0, 5);
  EXPECT_NEAR(t->text_list()[0]->base_pos().y, 5, 1e-9);

  GX_Object* target = nullptr;
  ASSERT_TRUE(t->copy_to(target));
  std::unique_ptr<GX_Object> owned(target);
  auto* c = dynamic_cast<GX_Trace_Text*>(target);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->str(), "xyz");
  EXPECT_EQ(c->pt_set().count(), 2);
  EXPECT_DOUBLE_EQ(c->start_param(), 0.0);  // the parameters stay with the source
  EXPECT_NE(c->text_style(), t->text_style());
  EXPECT_DOUBLE_EQ(c->text_style()->oblique_angle(), 0.25);
  GX_Text wrong;
  GX_Object* w = &wrong;
  EXPECT_FALSE(t->copy_to(w));
}

TEST(TraceText, RecordRoundTrip) {
  Box_Fonts fonts;
  GX_Drawing source;
  source.text_style_list().add_tail(
      new GX_Text_Style("Mine", "txt.shx", nullptr, 3, 1, 0, 0, 0, 0));
  auto t = traced("ab", {Zy_Pt(1, 1), Zy_Pt(5, 1), Zy_Pt(5, 4)});
  t->style_name("Mine");
  t->rotate180(true);
  t->is_loop(true);
  t->att(1);
  t->offset(0.7);
  t->start_param(0.1);
  t->htype().name("user_define");
  t->htype().add_define_string("0,0,0,0,1");
  Record_Writer w;
  w.io.drawing(&source);
  ASSERT_EQ(t->serialize(w.io), gx_result::ok);
  const Bytes bytes = w.bytes();

  // The style is found in the drawing being read, while another drawing is current.
  GX_Drawing other;
  Current_Drawing on(&other);
  GX_Drawing d;
  d.text_style_list().add_tail(new GX_Text_Style("MINE", "txt.shx", nullptr, 3, 1, 0, 0, 0, 0));
  ASSERT_EQ(read_into(d, bytes), gx_result::ok);
  auto* r = only_entity<GX_Trace_Text>(d);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->str(), "ab");
  EXPECT_EQ(r->style_name(), "Mine");
  EXPECT_NE(r->text_style(), nullptr);
  EXPECT_TRUE(r->rotate180() && r->is_loop() && !r->backword());
  EXPECT_EQ(r->att(), 1u);
  EXPECT_DOUBLE_EQ(r->offset(), 0.7);
  EXPECT_DOUBLE_EQ(r->height(), kUnitHeight);
  EXPECT_DOUBLE_EQ(r->start_param(), 0.1);
  ASSERT_EQ(r->pt_set().count(), 3);
  expect_pt(r->pt_set()[2], 5, 4);
  EXPECT_EQ(r->htype().string_list().size(), 1u);

  // A path count the record cannot hold is refused before anything is allocated.
  Bytes bad = bytes;
  const size_t path_at = bad.size() - (4 + 11) - 8 - 8 - 4 - (4 + 9) - 3 * 24 - 4;
  ASSERT_EQ(bad[path_at], 3);
  for (int k = 0; k < 4; ++k) bad[path_at + size_t(k)] = 0x7F;
  GX_Drawing d2;
  EXPECT_NE(read_into(d2, bad), gx_result::ok);
  EXPECT_EQ(d2.object_list().count(), 0);
}

TEST(TraceText, CutRecordsFailCleanly) {
  Box_Fonts fonts;
  auto t = traced("ab", {Zy_Pt(1, 1), Zy_Pt(5, 1)});
  t->htype().add_define_string("0,0,0,0,1");
  const Bytes bytes = record_of(*t);
  // A cut between attribute records reads whole but holds no entity. A cut record may swallow
  // the end marker and come out with odd values, but the read then fails, and whatever it
  // kept builds without fault.
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    GX_Drawing d;
    if (read_into(d, Bytes(bytes.begin(), bytes.begin() + long(cut))) == gx_result::ok) {
      EXPECT_EQ(d.object_list().count(), 0) << cut;
    }
    for (GX_Object* o = d.object_list().get_head(); o; o = o->next())
      static_cast<GX_Drawable*>(o)->build_draw();
  }
}
