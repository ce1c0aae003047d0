// Row slicing: the cut lines a step lays, lines and vertex lists split where cuts cross them
// (pieces keep colour, user id and width), other kinds whole, and the row order, checked
// against the plain insertion orderings it replaces.

#include <list>
#include <random>

#include "api_test_util.h"
#include "kernel/api/gx_rows_api.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "zybase/zy_line.h"

namespace {

class Rows_Test : public Api_Test {
 protected:
  GX_Line* line(const Zy_Pt& a, const Zy_Pt& b, int32_t colour = 0, uint32_t uid = 0) {
    auto* l = new GX_Line(a, b);
    l->general().color(colour);
    l->user_id(uid);
    return add(l);
  }
  std::vector<GX_Object*> entities() {
    std::vector<GX_Object*> out;
    for (GX_Object* o = drawing().object_list().get_head(); o; o = o->next()) out.push_back(o);
    return out;
  }
  std::vector<double> cut_positions(const Drawing_To_Rows& rows) {
    std::vector<double> out;
    for (Zy_Void_Node* n = rows.row_lines.head(); n; n = n->next()) {
      auto* l = static_cast<Zy_Line*>(n->data());
      out.push_back(rows.vertical ? l->start.x : l->start.y);
    }
    return out;
  }
};

TEST_F(Rows_Test, CutLinesFromTheStep) {
  line(Zy_Pt(0, 0, 0), Zy_Pt(10, 10, 0));
  Drawing_To_Rows rows;
  rows.drawing = &drawing();
  rows.step = 3;
  ASSERT_TRUE(rows.init());
  EXPECT_EQ(cut_positions(rows), (std::vector<double>{3, 6, 9, 12}));
  rows.vertical = 0;
  ASSERT_TRUE(rows.init());
  EXPECT_EQ(cut_positions(rows), (std::vector<double>{7, 4, 1, -2}));
  rows.step = 10;  // no larger than a step: no cut lines
  ASSERT_TRUE(rows.init());
  EXPECT_TRUE(rows.row_lines.is_empty());
  EXPECT_FALSE(rows.cut_2_rows());

  // A copy takes the settings but not the lines.
  rows.step = 3;
  rows.init();
  Drawing_To_Rows copy(rows);
  EXPECT_EQ(copy.drawing, &drawing());
  EXPECT_EQ(copy.step, 3);
  EXPECT_EQ(copy.vertical, 0);
  EXPECT_TRUE(copy.row_lines.is_empty());

  for (double bad : {0.0, -1.0, std::nan(""), 1e-12}) {
    rows.step = bad;
    EXPECT_FALSE(rows.init()) << bad;
    EXPECT_TRUE(rows.row_lines.is_empty());
  }
  Drawing_To_Rows none;
  EXPECT_FALSE(none.init());
  EXPECT_FALSE(none.cut_2_rows());
}

TEST_F(Rows_Test, LinesSplitWhereCutsCross) {
  GX_Line* l = line(Zy_Pt(0, 5, 0), Zy_Pt(10, 5, 0), 0x123456, 77);
  l->general().display_width(3);
  Drawing_To_Rows rows;
  rows.drawing = &drawing();
  Zy_Line c3(Zy_Pt(3, 10, 0), Zy_Pt(3, 0, 0)), c6(Zy_Pt(6, 10, 0), Zy_Pt(6, 0, 0));
  EXPECT_TRUE(rows.line_intersect_drawing(&c3, &drawing()));
  EXPECT_TRUE(rows.line_intersect_drawing(&c6, &drawing()));
  const auto all = entities();
  ASSERT_EQ(all.size(), 3u);
  const double expect[3][2] = {{0, 3}, {3, 6}, {6, 10}};
  std::vector<std::pair<double, double>> got;
  for (GX_Object* o : all) {
    auto* p = static_cast<GX_Line*>(o);
    got.emplace_back(p->start().x, p->end().x);
    EXPECT_EQ(p->start().y, 5);
    EXPECT_EQ(p->general().color(), 0x123456);
    EXPECT_EQ(p->user_id(), 77u);
    EXPECT_EQ(p->general().display_width(), 3);
  }
  std::sort(got.begin(), got.end());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[size_t(i)].first, expect[i][0]);
    EXPECT_EQ(got[size_t(i)].second, expect[i][1]);
  }

  // An end on the cut line's start: the line and a copy of no length.
  drawing().object_list().kill_all();
  GX_Line* m = line(Zy_Pt(0, 0, 0), Zy_Pt(3, 10, 0));
  rows.line_intersect_drawing(&c3, &drawing());
  ASSERT_EQ(entities().size(), 2u);
  auto* zero = static_cast<GX_Line*>(drawing().object_list().get_tail());
  EXPECT_EQ(m->end(), Zy_Pt(3, 10, 0));
  EXPECT_EQ(zero->start(), zero->end());

  // An oblique line: the crossing from the general intersection.
  drawing().object_list().kill_all();
  GX_Line* o = line(Zy_Pt(0, 0, 0), Zy_Pt(6, 6, 0));
  rows.line_intersect_drawing(&c3, &drawing());
  EXPECT_EQ(o->end(), Zy_Pt(3, 3, 0));
  // Missing the cut: left alone.
  drawing().object_list().kill_all();
  line(Zy_Pt(4, 0, 0), Zy_Pt(5, 9, 0));
  rows.line_intersect_drawing(&c3, &drawing());
  EXPECT_EQ(entities().size(), 1u);
}

TEST_F(Rows_Test, VertexListsSplitInsideSegmentsOnly) {
  const Zy_Pt zig[] = {{0, 0, 0}, {3, 2, 0}, {6, 0, 0}, {9, 2, 0}};
  auto* l = new GX_Lines();
  l->init(4, zig);
  l->general().color(9);
  l->user_id(4);
  add(l);
  auto* c = add(new GX_Circle(Zy_Pt(3, 0, 0), 1));
  Drawing_To_Rows rows;
  rows.drawing = &drawing();
  // x = 3 passes through a vertex: nothing to split.
  Zy_Line at_vertex(Zy_Pt(3, 5, 0), Zy_Pt(3, -5, 0));
  rows.line_intersect_drawing(&at_vertex, &drawing());
  EXPECT_EQ(entities(), (std::vector<GX_Object*>{l, c}));
  // x = 4.5 crosses the second segment: two pieces that meet there; the entity is gone.
  Zy_Line mid(Zy_Pt(4.5, 5, 0), Zy_Pt(4.5, -5, 0));
  rows.line_intersect_drawing(&mid, &drawing());
  const auto all = entities();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], c);
  auto* a = static_cast<GX_Lines*>(all[1]);
  auto* b = static_cast<GX_Lines*>(all[2]);
  ASSERT_EQ(a->count(), 3);
  ASSERT_EQ(b->count(), 3);
  EXPECT_EQ(a->get_point(2, 0), Zy_Pt(4.5, 1, 0));
  EXPECT_EQ(b->get_point(0, 0), Zy_Pt(4.5, 1, 0));
  EXPECT_EQ(b->get_point(2, 0), Zy_Pt(9, 2, 0));
  EXPECT_EQ(a->general().color(), 9);
  EXPECT_EQ(b->user_id(), 4u);
}

// The orderings as first written: insertion after the first entity with the same user id,
// then insertion by key (appended when not before the last, first when before the first,
// else before the first entity it comes before).
std::vector<GX_Object*> reference_order(const std::vector<GX_Object*>& in, bool vertical) {
  std::list<GX_Object*> grouped;
  for (GX_Object* o : in) {
    auto uid = static_cast<GX_Drawable*>(o)->user_id();
    auto it = std::find_if(grouped.begin(), grouped.end(), [&](GX_Object* g) {
      return static_cast<GX_Drawable*>(g)->user_id() == uid;
    });
    if (it == grouped.end()) grouped.push_back(o);
    else grouped.insert(std::next(it), o);
  }
  auto before = [&](GX_Object* a, GX_Object* b) {
    const Zy_Rect &ra = static_cast<GX_Drawable*>(a)->rect(), &rb = static_cast<GX_Drawable*>(b)->rect();
    return vertical ? ra.lt().x < rb.lt().x : ra.lt().y > rb.lt().y;
  };
  std::list<GX_Object*> ordered;
  for (GX_Object* o : grouped) {
    if (ordered.empty() || !before(o, ordered.back())) {
      ordered.push_back(o);
    } else if (before(o, ordered.front())) {
      ordered.push_front(o);
    } else {
      auto it = std::find_if(ordered.begin(), ordered.end(), [&](GX_Object* x) { return before(o, x); });
      ordered.insert(it, o);
    }
  }
  return {ordered.begin(), ordered.end()};
}

TEST_F(Rows_Test, RowOrderMatchesTheInsertionOrderings) {
  for (int vertical : {1, 0}) {
    SCOPED_TRACE(vertical);
    drawing().object_list().kill_all();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> pos(0, 20), uid(0, 5);
    for (int i = 0; i < 300; ++i) {
      // Circles stay whole; coarse positions give many equal keys.
      auto* c = add(new GX_Circle(Zy_Pt(pos(rng), pos(rng), 0), 1));
      c->user_id(uint32_t(uid(rng)));
    }
    const std::vector<GX_Object*> expected = reference_order(entities(), vertical != 0);
    Drawing_To_Rows rows;
    rows.drawing = &drawing();
    rows.step = 5;
    rows.vertical = int16_t(vertical);
    ASSERT_TRUE(rows.cut_2_rows());
    EXPECT_EQ(entities(), expected);
  }
}

}  // namespace
