// The dashed display node an entity builds from its line type: the node's pieces are the line
// type's own, the largest gap follows the pattern, and a pending block transform is applied
// once.

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

#include "core_test_util.h"
#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/gx_draw_lines_sets.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_tran.h"

namespace {

// The node is also a point-sets value, which copies; the node itself must not, since its
// bounds and list links are its own.
static_assert(!std::is_copy_constructible_v<GX_Draw_Lines_Sets> &&
              !std::is_copy_assignable_v<GX_Draw_Lines_Sets>);

std::unique_ptr<GX_Line_Type> line_type(const char* definition) {
  auto t = std::make_unique<GX_Line_Type>();
  t->init_data(definition);
  return t;
}

Zy_Pt_Set polyline(std::initializer_list<Zy_Pt> pts) {
  std::vector<Zy_Pt> v(pts);
  return Zy_Pt_Set(v.data(), int(v.size()));
}

// Every piece of the node equals the matching piece of `want`.
void expect_same_sets(const Zy_Pt_Sets& got, const Zy_Pt_Sets& want) {
  ASSERT_EQ(got.set_count(), want.set_count());
  for (int s = 0; s < want.set_count(); ++s) {
    ASSERT_EQ(got.count(s), want.count(s)) << "set " << s;
    for (int i = 0; i < want.count(s); ++i) {
      EXPECT_DOUBLE_EQ(got.set_points(s)[i].x, want.set_points(s)[i].x);
      EXPECT_DOUBLE_EQ(got.set_points(s)[i].y, want.set_points(s)[i].y);
    }
  }
}

TEST(DashedNode, PiecesAreTheLineTypesAtTheEntitysScale) {
  auto type = line_type("A,.5,-.25,0,-.4");
  Test_Entity e;
  e.general().line_type(type.get());
  e.general().line_scale(2.0);
  e.general().color(0x00FF00);
  const Zy_Pt_Set path = polyline({Zy_Pt(0, 0), Zy_Pt(20, 0), Zy_Pt(20, 15)});
  e.build_draw_node_with_ltype(path, false);

  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(e.draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->draw_node_id(), GX_Draw_Node::kLinesSets);
  EXPECT_EQ(node->drawable(), &e);
  EXPECT_EQ(node->color(), 0x00FF00u);
  Zy_Pt_Sets want;
  ASSERT_TRUE(type->render_line_type(path.points(), path.count(), 2.0, want, false, true));
  expect_same_sets(*node, want);
  // The widest gap (0.4) at the line scale.
  EXPECT_DOUBLE_EQ(e.general().max_linetype_dashed_length(), 0.8);
}

TEST(DashedNode, LimitSwitchReachesTheLineType) {
  // 300 repetitions against a limit of 250: undashed only when the switch is on.
  auto type = line_type("A,.5,-.25");
  type->max_persize(250.0);
  Test_Entity e;
  e.general().line_type(type.get());
  e.general().line_scale(1.0);
  const Zy_Pt_Set path = polyline({Zy_Pt(0, 0), Zy_Pt(225, 0)});
  e.build_draw_node_with_ltype(path, true);
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(e.draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->set_count(), 1);
  EXPECT_EQ(node->count(0), 2);
  e.build_draw_node_with_ltype(path, false);
  node = dynamic_cast<GX_Draw_Lines_Sets*>(e.draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_GT(node->set_count(), 250);
}

TEST(DashedNode, NoNodeWithoutLineTypeOrPatternLength) {
  auto dashed = line_type("A,.5,-.25");
  auto dots = line_type("A,0");  // pattern length 0
  auto no_gap = line_type("A,.5");
  const Zy_Pt_Set path = polyline({Zy_Pt(0, 0), Zy_Pt(10, 0)});
  Test_Entity e;
  e.general().line_scale(1.0);
  e.general().line_type(dashed.get());
  e.build_draw_node_with_ltype(path, false);
  ASSERT_NE(e.draw_node(), nullptr);
  EXPECT_DOUBLE_EQ(e.general().max_linetype_dashed_length(), 0.25);

  struct Case {
    const char* what;
    GX_Line_Type* type;
    bool node;
  } cases[] = {
      {"no line type", nullptr, false},
      {"pattern of length 0", dots.get(), false},
      // A pattern without gaps forgets the gap of the line type before it.
      {"no gap", no_gap.get(), true},
  };
  for (const Case& c : cases) {
    e.general().line_type(dashed.get());
    e.build_draw_node_with_ltype(path, false);
    e.general().line_type(c.type);
    e.build_draw_node_with_ltype(path, false);
    EXPECT_EQ(e.draw_node() != nullptr, c.node) << c.what;
    EXPECT_DOUBLE_EQ(e.general().max_linetype_dashed_length(), -1.0) << c.what;
  }
}

TEST(DashedNode, PendingBlockTransformAppliesOnce) {
  auto type = line_type("A,.5,-.25");
  Test_Entity e;
  e.general().line_type(type.get());
  e.general().line_scale(1.0);
  const Zy_Pt_Set path = polyline({Zy_Pt(0, 0), Zy_Pt(10, 0)});
  e.block_tran(translate_transf(Zy_Vec(0, 7, 0)));
  e.tran_used(true);
  e.build_draw_node_with_ltype(path, false);
  EXPECT_FALSE(e.tran_used());
  auto* node = dynamic_cast<GX_Draw_Lines_Sets*>(e.draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_DOUBLE_EQ(node->points()[0].y, 7.0);
  EXPECT_DOUBLE_EQ(path.points()[0].y, 0.0);  // the caller's points stay

  e.build_draw_node_with_ltype(path, false);
  node = dynamic_cast<GX_Draw_Lines_Sets*>(e.draw_node());
  ASSERT_NE(node, nullptr);
  EXPECT_DOUBLE_EQ(node->points()[0].y, 0.0);
}

TEST(DashedNode, EmptyOrSinglePointPolylinesAreSafe) {
  auto type = line_type("A,.5,-.25");
  Test_Entity e;
  e.general().line_type(type.get());
  e.build_draw_node_with_ltype(Zy_Pt_Set(), true);
  ASSERT_NE(e.draw_node(), nullptr);
  EXPECT_EQ(dynamic_cast<GX_Draw_Lines_Sets*>(e.draw_node())->total_count(), 0);
  e.build_draw_node_with_ltype(polyline({Zy_Pt(3, 4)}), true);
  ASSERT_NE(e.draw_node(), nullptr);
  EXPECT_EQ(dynamic_cast<GX_Draw_Lines_Sets*>(e.draw_node())->total_count(), 1);
}

TEST(DashedNode, MarkListBorrowsItsObjects) {
  auto* other = new Test_Entity;
  {
    Test_Entity e;
    EXPECT_TRUE(e.mark_list().addIfAbsent(other));
    EXPECT_FALSE(e.mark_list().addIfAbsent(other));
    EXPECT_EQ(e.mark_list().count(), 1);
  }
  delete other;  // still alive after the entity that listed it went
}

}  // namespace
