#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"

namespace {

Zy_Loop make_loop(std::initializer_list<Zy_Pt> pts) {
  Zy_Loop l;
  for (const auto& p : pts) l.add(p);
  return l;
}

// An L-shaped (concave) ring, counter-clockwise: a 10 x 10 square without its top-right
// 5 x 5 quarter.
Zy_Loop l_shape() { return make_loop({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}); }

TEST(ZyLoop, RingWalkAreaAndLength) {
  Zy_Loop l = l_shape();
  EXPECT_TRUE(l.closed());  // a new loop is closed
  EXPECT_EQ(l.count(), 6);
  // The ring is circular in both directions.
  EXPECT_EQ(l.head()->prev()->pt, Zy_Pt(0, 10));
  Zy_Loop_Node* n = l.head();
  for (int i = 0; i < 6; ++i) n = n->next();
  EXPECT_EQ(n, l.head());
  EXPECT_DOUBLE_EQ(l.signed_area(), 75.0);
  EXPECT_DOUBLE_EQ(l.length(), 40.0);
  l.closed(false);
  EXPECT_DOUBLE_EQ(l.length(), 30.0);  // the closing edge no longer counts
  const Zy_Loop cw = make_loop({{0, 0}, {0, 2}, {3, 2}, {3, 0}});
  EXPECT_DOUBLE_EQ(cw.signed_area(), -6.0);
  EXPECT_DOUBLE_EQ(cw.area(), 6.0);
}

TEST(ZyLoop, InsertAndRemoveKeepTheRing) {
  Zy_Loop l = make_loop({{0, 0}, {2, 0}});
  Zy_Loop other = make_loop({{9, 9}});
  ASSERT_NE(l.insert_before(l.head()->next(), Zy_Pt(1, 0)), nullptr);
  ASSERT_NE(l.insert_before(l.head(), Zy_Pt(-1, 0)), nullptr);  // becomes the first edge
  EXPECT_EQ(l.insert_before(other.head(), Zy_Pt(5, 5)), nullptr);
  EXPECT_EQ(l.points(), (std::vector<Zy_Pt>{{-1, 0}, {0, 0}, {1, 0}, {2, 0}}));
  EXPECT_FALSE(l.remove_node(other.head()));
  EXPECT_TRUE(l.remove_node(l.head()));
  EXPECT_EQ(l.head()->pt, Zy_Pt(0, 0));
  EXPECT_EQ(l.head()->prev()->pt, Zy_Pt(2, 0));
  while (l.head()) EXPECT_TRUE(l.remove_node(l.head()));
  EXPECT_EQ(l.count(), 0);
}

TEST(ZyLoop, PointContainmentOnConcaveRing) {
  const Zy_Loop l = l_shape();
  struct Case { Zy_Pt p; int want; };
  const Case cases[] = {
      {{2, 2}, 1},   {{7, 2}, 1},   {{2, 7}, 1},    {{7, 7}, 0},  {{-1, 5}, 0},
      {{0, 5}, 2},   {{10, 0}, 2},  {{7.5, 5}, 2},  {{5, 7}, 2},  {{11, 2}, 0},
      // On the level of a vertex: the ray passes (5, 5) and (10, 5).
      {{1, 5}, 1},   {{4.999, 5.0}, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(l.is_pt_in_loop(c.p), c.want) << c.p.x << "," << c.p.y;
  EXPECT_EQ(make_loop({{0, 0}, {1, 1}}).is_pt_in_loop(Zy_Pt(0.5, 0.5)), 0);
}

TEST(ZyLoop, LoopInLoopAndCopy) {
  const Zy_Loop outer = make_loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  const Zy_Loop inner = make_loop({{2, 2}, {4, 2}, {4, 4}});
  const Zy_Loop across = make_loop({{8, 8}, {12, 8}, {12, 9}});
  EXPECT_NE(inner.is_in_loop(outer), 0);
  EXPECT_EQ(outer.is_in_loop(inner), 0);
  EXPECT_NE(outer.is_in_loop(outer), 0);  // a loop contains itself
  EXPECT_EQ(across.is_in_loop(outer), 0);
  // The L-shape's corners all lie in its hull-like square, but not vice versa.
  EXPECT_EQ(outer.is_in_loop(l_shape()), 0);

  Zy_Loop copy(l_shape());
  copy.build_rect();
  Zy_Loop again = copy;
  again.translate(translate_transf(Zy_Vec(100, 0, 0)));
  ASSERT_NE(again.rect(), nullptr);
  EXPECT_EQ(again.rect()->lt(), Zy_Pt(100, 10));
  EXPECT_EQ(copy.rect()->lt(), Zy_Pt(0, 10));
  EXPECT_EQ(copy.head()->pt, Zy_Pt(0, 0));
}

TEST(ZyLoop, InteractReportsCrossingsWithEdgeIndex) {
  const Zy_Loop sq = make_loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  Zy_Pt_List out;
  const Zy_Pt line[] = {{-5, 5}, {15, 5}};
  EXPECT_EQ(sq.interact(line, 2, out, true), 2);
  ASSERT_EQ(out.count(), 2);
  EXPECT_EQ(out.head()->pt, Zy_Pt(10, 5));
  EXPECT_EQ(out.head()->flag, 1);
  EXPECT_EQ(out.tail()->pt, Zy_Pt(0, 5));
  EXPECT_EQ(out.tail()->flag, 3);
  // Without the closing edge the left side is not there.
  out.clear();
  EXPECT_EQ(sq.interact(line, 2, out, false), 1);
  // Through a vertex: both edges meeting there report it, as the vertex itself.
  out.clear();
  const Zy_Pt diag[] = {{-1, -1}, {5, 5}};
  EXPECT_EQ(sq.interact(diag, 2, out, true), 2);
  for (Zy_Pt_Node* n = out.head(); n; n = n->next()) {
    EXPECT_EQ(n->pt, Zy_Pt(0, 0));
  }
  EXPECT_EQ(sq.find_edge(Zy_Pt(0, 0)), sq.head());
  EXPECT_EQ(sq.interact(diag, 1, out, true), 0);
  EXPECT_EQ(sq.interact(nullptr, 2, out, true), 0);
}

TEST(ZyLoop, OffsetInwardOutwardAndCollapse) {
  const Zy_Loop sq = make_loop({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  Zy_Loop in;
  ASSERT_TRUE(sq.offset(1.0, in));
  EXPECT_NEAR(in.area(), 64.0, 1e-6);
  EXPECT_GT(in.signed_area(), 0.0);  // orientation kept
  ASSERT_NE(in.rect(), nullptr);
  EXPECT_NEAR(in.rect()->lt().x, 1.0, 1e-9);
  EXPECT_NEAR(in.rect()->lt().y, 9.0, 1e-9);

  Zy_Loop outward;
  ASSERT_TRUE(sq.offset(-2.0, outward));
  EXPECT_NEAR(outward.area(), 196.0, 1e-6);  // mitred corners keep the square

  // Clockwise input stays clockwise.
  const Zy_Loop cw = make_loop({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  Zy_Loop cw_in;
  ASSERT_TRUE(cw.offset(1.0, cw_in));
  EXPECT_LT(cw_in.signed_area(), 0.0);
  EXPECT_NEAR(cw_in.area(), 64.0, 1e-6);

  // Concave: the L-shape shrunk by 1 is an L of arm width 3.
  Zy_Loop l_in;
  ASSERT_TRUE(l_shape().offset(1.0, l_in));
  EXPECT_NEAR(l_in.area(), 8 * 8 - 5 * 5, 1e-6);  // the 8 x 8 box minus a 5 x 5 notch
  EXPECT_EQ(l_in.is_pt_in_loop(Zy_Pt(6.5, 6.5)), 0);

  Zy_Loop untouched = make_loop({{7, 7}});
  EXPECT_FALSE(sq.offset(5.0, untouched));    // consumes the square
  EXPECT_FALSE(sq.offset(NAN, untouched));
  EXPECT_FALSE(sq.offset(INFINITY, untouched));
  EXPECT_FALSE(make_loop({{0, 0}, {1, 0}}).offset(0.1, untouched));
  EXPECT_FALSE(make_loop({{0, 0}, {1, 0}, {2, 0}}).offset(0.1, untouched));
  EXPECT_EQ(untouched.count(), 1);
}

}  // namespace
