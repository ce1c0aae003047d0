#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_annotation_index.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_leader.h"
#include "tests/entities/entity_test_util.h"
#include "zybase/zy_pt_list.h"

namespace {

std::vector<GX_Draw_Node*> nodes_of(GX_Leader& l) {
  std::vector<GX_Draw_Node*> out;
  if (auto* n = dynamic_cast<GX_Draw_Nodes*>(l.draw_node()))
    for (GX_Draw_Node* c = n->node_list().head(); c; c = c->next()) out.push_back(c);
  return out;
}

bool picks(GX_Leader& l, const Zy_Pt& p, Zy_Pt& snapped, int& code, int& index) {
  Zy_Pt_List scratch;
  return l.pick(p, scratch, 0.1, snapped, code, index, nullptr);
}

// The record `e` writes into a file of drawing `d`.
Bytes record_in(GX_Drawing& d, const GX_Object& e) {
  Record_Writer w;
  w.io.drawing(&d);
  EXPECT_EQ(e.serialize(w.io), gx_result::ok);
  return w.bytes();
}

// `record` with the double `from_end` bytes before its end set to `v`, and that double.
Bytes with_double(Bytes record, size_t from_end, double v) {
  const Bytes b = double_bytes(v);
  std::copy(b.begin(), b.end(), record.end() - std::ptrdiff_t(from_end));
  return record;
}
double double_at(const Bytes& record, size_t from_end) {
  double v = 0;
  std::memcpy(&v, record.data() + record.size() - from_end, sizeof v);
  return v;
}

}  // namespace

TEST(Leader, DefaultsAndOneVertex) {
  const Zy_Pt one(1, 1);
  GX_Leader l(1, &one);
  EXPECT_TRUE(l.is_line());
  EXPECT_FALSE(l.arrow_head());
  EXPECT_FALSE(l.show_number());
  EXPECT_EQ(l.number(), -1);
  EXPECT_EQ(l.annotation(), nullptr);
  l.build_draw();
  EXPECT_EQ(l.draw_node(), nullptr);
}

TEST(Leader, ArrowHeadLineAndPicking) {
  const Zy_Pt pts[3] = {Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)};
  GX_Leader l(3, pts);
  l.arrow_head(true);
  l.dim_style().real_val(gx_dim::DIMSCALE, 2.0);
  l.build_draw();
  auto nodes = nodes_of(l);
  ASSERT_EQ(nodes.size(), 2u);
  auto* arrow = dynamic_cast<GX_Draw_Solid*>(nodes[1]);
  ASSERT_NE(arrow, nullptr);
  ASSERT_EQ(arrow->count(), 3);
  expect_pt(arrow->points()[0], 0, 0);
  expect_pt(arrow->points()[1], 6, 1);  // 6 long (3 x 2), 2 wide
  expect_pt(arrow->points()[2], 6, -1);

  Zy_Pt snapped;
  int code = 0, index = -1;
  ASSERT_TRUE(picks(l, Zy_Pt(3, 0.2), snapped, code, index));
  EXPECT_EQ(code, 1022);
  expect_pt(snapped, 0, 0);
  ASSERT_TRUE(picks(l, Zy_Pt(10.05, 10), snapped, code, index));
  EXPECT_EQ(code, 1022);
  ASSERT_TRUE(picks(l, Zy_Pt(10.05, 5), snapped, code, index));
  EXPECT_EQ(code, 2060);
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(picks(l, Zy_Pt(5, 5), snapped, code, index));

  // Coinciding first vertices give no direction: the arrow is left out, nothing is NaN.
  const Zy_Pt same[3] = {Zy_Pt(0, 0), Zy_Pt(0, 0), Zy_Pt(5, 5)};
  GX_Leader s(3, same);
  s.arrow_head(true);
  s.build_draw();
  EXPECT_EQ(nodes_of(s).size(), 1u);
  EXPECT_TRUE(std::isfinite(s.rect().lt().x) && std::isfinite(s.rect().rb().y));

  // Translation maps the vertices and builds again.
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  l.translate(Zy_Tran(identity, Zy_Vec(0, 100, 0), 1.0), 0);
  expect_pt(l.set().points()[2], 10, 110);
  ASSERT_TRUE(picks(l, Zy_Pt(3, 100.2), snapped, code, index));
}

// Leaders of one style may share their private style (the import's do): a change goes to
// the changed leader's own copy.
TEST(Leader, ASharedPrivateStyleIsCopiedOnAChange) {
  auto style = std::make_shared<GX_Dim_Style>();
  style->real_val(gx_dim::DIMASZ, 2.0);
  const Zy_Pt pts[2] = {Zy_Pt(0, 0), Zy_Pt(10, 0)};
  GX_Leader a(2, pts, style), b(2, pts, style);
  a.build_draw();
  EXPECT_EQ(&std::as_const(a).dim_style(), style.get());
  a.dim_style().real_val(gx_dim::DIMASZ, 5.0);
  EXPECT_EQ(std::as_const(a).dim_style().real_val(gx_dim::DIMASZ), 5.0);
  EXPECT_EQ(std::as_const(b).dim_style().real_val(gx_dim::DIMASZ), 2.0);
  EXPECT_EQ(style->real_val(gx_dim::DIMASZ), 2.0);
}

TEST(Leader, NumberBoxMovesTheSecondVertex) {
  const Zy_Pt pts[2] = {Zy_Pt(0, 0), Zy_Pt(5, 5)};
  GX_Leader l(2, pts);
  l.show_number(true);
  l.number(7);
  l.base_pt(Zy_Pt(30, 0));
  l.build_draw();
  auto nodes = nodes_of(l);
  if (nodes.empty()) GTEST_SKIP() << "no default font to lay the number out with";
  ASSERT_GE(nodes.size(), 3u);
  auto* box = dynamic_cast<GX_Draw_Lines_Set*>(nodes[1]);
  ASSERT_NE(box, nullptr);
  const Zy_Pt* b = box->points();
  // Vertex 0 lies left of the box: vertex 1 is the middle of the box's left side.
  expect_pt(l.set().points()[1], b[0].x, (b[0].y + b[3].y) / 2);

  // With vertex 0 inside the box only the number and its box are drawn.
  l.set().points()[0] = Zy_Pt((b[0].x + b[1].x) / 2, (b[0].y + b[2].y) / 2);
  l.build_draw();
  EXPECT_EQ(nodes_of(l).size(), 2u);
}

// A leader's box is the one its group node would take from its nodes, whatever the build made.
TEST(Leader, BoxIsTheNodesBox) {
  const Zy_Pt bent[3] = {Zy_Pt(0, 0), Zy_Pt(10, 5), Zy_Pt(20, 0)};
  // After the first node, a node whose box is the origin point does not count.
  const Zy_Pt at_origin[2] = {Zy_Pt(0, 0), Zy_Pt(0, 0)};
  struct Case {
    const Zy_Pt* pts;
    int count;
    bool line, arrow, number;
  };
  for (const Case& c : {Case{bent, 3, true, true, false}, Case{bent, 3, false, true, false},
                        Case{bent, 3, true, false, true}, Case{at_origin, 2, true, true, true},
                        Case{bent, 2, true, true, false}}) {
    GX_Leader l(c.count, c.pts);
    l.is_line(c.line);
    l.arrow_head(c.arrow);
    if (c.number) {
      l.show_number(true);
      l.number(5);
      l.base_pt(Zy_Pt(-30, -10));
    }
    l.build_draw();
    auto* nodes = dynamic_cast<GX_Draw_Nodes*>(l.draw_node());
    ASSERT_NE(nodes, nullptr);
    nodes->build_rect();
    ASSERT_NE(nodes->rect(), nullptr);
    expect_pt(l.rect().lt(), nodes->rect()->lt().x, nodes->rect()->lt().y);
    expect_pt(l.rect().rb(), nodes->rect()->rb().x, nodes->rect()->rb().y);
  }
}

// The straight line on display shows the leader's own vertices; writing them through set()
// (or a copy into a built leader) first gives the line its own, so the display never
// reads vertices that moved away, and shows what it was built from until built again.
TEST(Leader, DisplayKeepsItsVerticesAcrossWritesUntilBuiltAgain) {
  const Zy_Pt three[3] = {Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(10, 10)};
  const Zy_Pt five[5] = {Zy_Pt(0, 0), Zy_Pt(1, 1), Zy_Pt(2, 0), Zy_Pt(3, 1), Zy_Pt(4, 0)};
  auto line_of = [](GX_Leader& l) {
    auto nodes = nodes_of(l);
    return nodes.empty() ? nullptr : dynamic_cast<GX_Draw_Lines_Set*>(nodes[0]);
  };
  GX_Leader l(3, three);
  l.build_draw();
  ASSERT_NE(line_of(l), nullptr);
  EXPECT_EQ(line_of(l)->points(), std::as_const(l).set().points());

  ASSERT_TRUE(l.set().init(five, 5));
  GX_Draw_Lines_Set* shown = line_of(l);
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->count(), 3);
  expect_pt(shown->points()[2], 10, 10);
  l.build_draw();
  ASSERT_EQ(line_of(l)->count(), 5);
  EXPECT_EQ(line_of(l)->points(), std::as_const(l).set().points());

  GX_Leader source(3, three);
  GX_Object* target = &l;
  ASSERT_TRUE(source.copy_to(target));
  ASSERT_EQ(line_of(l)->count(), 5);
  expect_pt(line_of(l)->points()[4], 4, 0);
  l.build_draw();
  expect_pt(line_of(l)->points()[2], 10, 10);
}

TEST(Leader, CurvePickWalksTheCurve) {
  const Zy_Pt pts[3] = {Zy_Pt(0, 0), Zy_Pt(10, 5), Zy_Pt(20, 0)};
  GX_Leader l(3, pts);
  l.is_line(false);
  l.show_number(true);
  l.base_pt(Zy_Pt(40, 40));
  l.build_draw();
  Zy_Pt snapped;
  int code = 0, index = 0;
  ASSERT_TRUE(picks(l, Zy_Pt(0.04, 0), snapped, code, index));
  EXPECT_EQ(code, 1013);
  ASSERT_TRUE(picks(l, Zy_Pt(20, 0.04), snapped, code, index));
  EXPECT_EQ(code, 1014);
  // Between two points of the curve (not of the number's strokes, which come first).
  GX_Draw_Lines_Set* curve = nullptr;
  for (GX_Draw_Node* n : nodes_of(l))
    if (auto* s = dynamic_cast<GX_Draw_Lines_Set*>(n); s && s->count() > 5) curve = s;
  ASSERT_NE(curve, nullptr);
  const Zy_Pt on = mid_point(curve->points()[3], curve->points()[4]);
  ASSERT_TRUE(picks(l, on, snapped, code, index));
  EXPECT_EQ(code, 2055);
}

TEST(Leader, PropertyCodesCopyAndAnnotationLink) {
  const Zy_Pt pts[2] = {Zy_Pt(0, 0), Zy_Pt(5, 5)};
  GX_Leader l(2, pts);
  l.number(3);
  EXPECT_EQ(l.get_int(gx_prop::prop_dim_number, 0), 3);
  l.set_int(gx_prop::prop_dim_number, 7, 0);
  EXPECT_EQ(l.number(), 3);

  GX_Drawing drawing;
  auto* note = new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1));
  note->system_id(42);
  drawing.object_list().add_tail(note);
  l.drawing(&drawing);
  l.annotation(note);
  EXPECT_EQ(l.annotation(), note);
  GX_Drawing other;
  l.drawing(&other);
  EXPECT_EQ(l.annotation(), nullptr);  // a link to an object that is not there reads as none
  l.drawing(nullptr);

  const Zy_Pt three[3] = {Zy_Pt(1, 1), Zy_Pt(2, 2), Zy_Pt(3, 3)};
  GX_Leader source(3, three);
  source.arrow_head(true);
  source.number(9);
  source.base_pt(Zy_Pt(4, 4));
  source.dim_style().real_val(gx_dim::DIMASZ, 8.0);
  GX_Object* target = &l;
  ASSERT_TRUE(source.copy_to(target));
  EXPECT_EQ(l.set().count(), 3);
  EXPECT_TRUE(l.arrow_head());
  EXPECT_EQ(l.number(), 9);
  expect_pt(l.base_pt(), 4, 4);
  EXPECT_EQ(l.dim_style().real_val(gx_dim::DIMASZ), 8.0);
  GX_Dimension wrong;
  GX_Object* w = &wrong;
  EXPECT_FALSE(source.copy_to(w));
}

TEST(Leader, RecordRoundTripAndDamagedRecords) {
  const Zy_Pt pts[3] = {Zy_Pt(1, 2), Zy_Pt(3, 4), Zy_Pt(5, 6)};
  GX_Leader l(3, pts);
  l.is_line(false);
  l.arrow_head(true);
  l.number(11);
  l.base_pt(Zy_Pt(7, 8));
  l.dim_style().color(gx_dim::DIMCLRD, 0x445566);
  GX_Line note(Zy_Pt(0, 0), Zy_Pt(1, 1));
  note.system_id(42);
  l.annotation(&note);
  GX_Drawing source;
  gx_set_leader_index(source, 31);
  Record_Writer w;
  w.io.drawing(&source);
  ASSERT_EQ(l.serialize(w.io), gx_result::ok);
  const Bytes bytes = w.bytes();

  GX_Drawing d;
  ASSERT_EQ(read_into(d, bytes), gx_result::ok);
  auto* read = only_entity<GX_Leader>(d);
  ASSERT_NE(read, nullptr);
  EXPECT_FALSE(read->is_line());
  EXPECT_TRUE(read->arrow_head());
  EXPECT_EQ(read->number(), 11);
  expect_pt(read->base_pt(), 7, 8);
  ASSERT_EQ(read->set().count(), 3);
  expect_pt(read->set().points()[2], 5, 6);
  EXPECT_EQ(read->annotation_id(), 42);  // relinked once the drawing holds the annotation
  EXPECT_EQ(read->dim_style().color(gx_dim::DIMCLRD), 0x445566);
  EXPECT_EQ(gx_annotation_indexes(&d).leader, 31);

  // A file of version 466 has no index double: the drawing's index stays.
  Bytes old(bytes.begin(), bytes.end() - 8);
  GX_Drawing d466;
  gx_set_leader_index(d466, 5);
  // The embedded style of a 466 record is shorter too; only the tail differs here, so read
  // the record at 467 without the double to see it refused rather than misread.
  EXPECT_NE(read_into(d466, old, 467), gx_result::ok);
  EXPECT_EQ(gx_annotation_indexes(&d466).leader, 5);
  // A real 466 record: besides, its style lacks the eighteenth real and the show bytes. From
  // the end: vertices, annotation id, base point, number and the three flag bytes.
  const size_t style_end = old.size() - (4 + 3 * 24 + 4 + 24 + 4 + 3);
  Bytes v466(old.begin(), old.begin() + std::ptrdiff_t(style_end - 2 - 8));
  v466.insert(v466.end(), old.begin() + std::ptrdiff_t(style_end), old.end());
  GX_Drawing real466;
  gx_set_leader_index(real466, 5);
  ASSERT_EQ(read_into(real466, v466, 466), gx_result::ok);
  auto* read466 = only_entity<GX_Leader>(real466);
  ASSERT_NE(read466, nullptr);
  EXPECT_EQ(read466->number(), 11);
  expect_pt(read466->base_pt(), 7, 8);
  expect_pt(read466->set().points()[2], 5, 6);
  EXPECT_EQ(read466->dim_style().color(gx_dim::DIMCLRD), 0x445566);
  EXPECT_EQ(gx_annotation_indexes(&real466).leader, 5);

  // A vertex count beyond the bytes left is refused, not allocated.
  Bytes huge = bytes;
  const size_t count_at = bytes.size() - 8 - 3 * 24 - 4;
  huge[count_at] = huge[count_at + 1] = huge[count_at + 2] = 0xFF;
  huge[count_at + 3] = 0x7F;
  GX_Drawing bad;
  EXPECT_NE(read_into(bad, huge), gx_result::ok);
  EXPECT_EQ(bad.object_list().count(), 0);
}

TEST(Leader, NumbersInATrueTypeFontAreFilled) {
  const Zy_Pt pts[2] = {Zy_Pt(-50, 0), Zy_Pt(-20, 0)};
  for (const char* font : {"txt.shx", "simhei.ttf"}) {
    GX_Leader l(2, pts);
    l.show_number(true);
    l.number(8);
    l.dim_style().text_style().font_lib(font);
    l.build_draw();
    auto nodes = nodes_of(l);
    ASSERT_GE(nodes.size(), 2u) << font;
    auto* digits = dynamic_cast<GX_Draw_Lines_Sets*>(nodes[0]);
    ASSERT_NE(digits, nullptr) << font;
    EXPECT_GT(digits->total_count(), 0) << font;
    EXPECT_EQ(digits->closed(), std::string(font) == "simhei.ttf") << font;
  }
}

// The index a dimension or leader record carries belongs to the drawing read: its save writes
// what its own file gave, whatever another drawing read meanwhile (a read on the worker while
// the window thread saves), and a drawing of no file writes 0.
TEST(AnnotationIndex, EachDrawingSavesTheIndexItsOwnFileGave) {
  GX_Dimension dim;
  dim.dim_pt2(Zy_Pt(0, 0));
  dim.dim_pt3(Zy_Pt(10, 0));
  dim.definition_pt(Zy_Pt(10, 5));
  dim.build_draw();
  const Zy_Pt pts[2] = {Zy_Pt(0, 0), Zy_Pt(4, 3)};
  GX_Leader leader(2, pts);
  struct Kind {
    const GX_Object* entity;
    size_t from_end;  // where the index lies: a dimension ends with its pseudo-block byte
  };
  for (const Kind& k : {Kind{&dim, 9}, Kind{&leader, 8}}) {
    const Bytes plain = record_of(*k.entity);
    GX_Drawing first, second, fresh;
    ASSERT_EQ(read_into(first, with_double(plain, k.from_end, 5)), gx_result::ok);
    ASSERT_EQ(read_into(second, with_double(plain, k.from_end, 9)), gx_result::ok);
    ASSERT_EQ(first.object_list().count(), 1);
    EXPECT_EQ(double_at(record_in(first, *first.object_list().get_head()), k.from_end), 5.0);
    EXPECT_EQ(double_at(record_in(second, *second.object_list().get_head()), k.from_end), 9.0);
    EXPECT_EQ(double_at(record_in(fresh, *k.entity), k.from_end), 0.0);
  }
}
