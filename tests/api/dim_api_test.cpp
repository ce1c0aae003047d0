/*
 * Creates dimensions through the handle-returning API and checks what lands in the drawing, in two
 * modes: as a dimension entity, or as a reference to a generated block that holds its picture.
 * Block names are built from the time plus a counter, so the fixture freezes the clock and resets
 * two global counters before each test. Results come back as handles that are looked up and cast.
 * What the create call returns is already filed in the drawing, while what the make call returns
 * is unfiled and is deleted by the test.
 */
#include <cmath>
#include <memory>
#include <string>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_dim_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_dim_style.h"
#include "kernel/text/gx_dimension.h"
#include "platform/clock.h"
#include "tests/api/api_test_util.h"

namespace {

// A handle to some other kind of object also gives null here, so a null check on the result tests
// the type as well.
GX_Dimension* dimension(long h) {
  return dynamic_cast<GX_Dimension*>(gx_handles::lookup(GX_Handle(h)));
}

// Month, hour, minute and second have a single digit, so a name built without zero padding would
// differ from the expected 20240111030405.
SYSTEMTIME jan_11_2024() {
  SYSTEMTIME t;
  t.wYear = 2024;
  t.wMonth = 1;
  t.wDay = 11;
  t.wHour = 3;
  t.wMinute = 4;
  t.wSecond = 5;
  return t;
}

class Dims : public Api_Test {
 protected:
  // The counters are globals that outlive a test; without the reset the last digit of a block name
  // would depend on which tests ran before.
  Dims() : clock_(jan_11_2024()), override_(clock_) {
    g_dim_block_counter_create = 0;
    g_dim_block_counter_make = 0;
  }
  void as_blocks(bool on) {
    op.settings().set_bool_val(gx_setting::flag_dim_creation, on ? 1 : 0);
  }
  // Must stay declared ahead of override_, which is constructed from it and is destroyed first.
  zy::TestClock clock_;
  zy::ClockOverride override_;
};

TEST_F(Dims, ThreePointLinearAndAligned) {
  struct Case {
    Zy_Pt p1, p2, p3;
    short kind;
    // Kind 0 is decided by p3: x 4 lies within 0 to 10, so the line is horizontal at y 20 and the
    // definition point is (p2.x, p3.y); x 12 lies outside, giving (p3.x, p2.y). Kind 1 shifts
    // along the normal: for (4,3) it is (-0.6,0.8), p3 (0,5) lies 4 along it, so p2 moves to
    // (1.6,6.2) and the midpoint (2,1.5) to (-0.4,4.7).
    Zy_Pt definition, text_mid;
  } cases[] = {
      {{0, 0}, {10, 5}, {4, 20}, 0, {10, 20}, {5, 20}},    // horizontal
      {{0, 0}, {10, 5}, {12, 20}, 0, {12, 5}, {12, 2.5}},  // vertical
      {{0, 0}, {10, 5}, {0, 20}, 0, {10, 20}, {5, 20}},    // on the edge: horizontal
      {{0, 0}, {10, 5}, {10, 20}, 0, {10, 20}, {5, 20}},
      {{0, 0}, {4, 3}, {0, 5}, 1, {1.6, 6.2}, {-0.4, 4.7}},  // aligned
  };
  for (const Case& c : cases) {
    GX_Dimension* d = dimension(api_gx_create_dimension(c.p1, c.p2, c.p3, c.kind, nullptr));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(drawing().object_list().get_tail(), d);
    EXPECT_NEAR(d->definition_pt().x, c.definition.x, 1e-9);
    EXPECT_NEAR(d->definition_pt().y, c.definition.y, 1e-9);
    EXPECT_NEAR(d->text_mid().x, c.text_mid.x, 1e-9);
    EXPECT_NEAR(d->text_mid().y, c.text_mid.y, 1e-9);
    EXPECT_EQ(d->dim_pt2(), c.p1);
    EXPECT_EQ(d->kind(), c.kind);
    EXPECT_NE(d->draw_node(), nullptr);  // built
  }
  // Other kinds: no computed points, not built; coincident aligned points: nothing.
  GX_Dimension* other = dimension(api_gx_make_dimension(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(0, 1), 3));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->owner_list(), nullptr);
  EXPECT_EQ(other->draw_node(), nullptr);
  // No list owns it, so the test has to free it.
  delete other;
  EXPECT_EQ(api_gx_create_dimension(Zy_Pt(1, 1), Zy_Pt(1, 1), Zy_Pt(0, 5), 1, nullptr), 0);
}

TEST_F(Dims, AsBlocksTheDimensionBecomesAReferenceToItsDrawing) {
  as_blocks(true);
  const int entities = drawing().object_list().count();
  auto* ref = dynamic_cast<GX_Insert*>(gx_handles::lookup(
      GX_Handle(api_gx_create_dimension(Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(5, 4), 0, nullptr))));
  ASSERT_NE(ref, nullptr);
  // One more entity, not two: the reference replaces the dimension instead of joining it.
  EXPECT_EQ(drawing().object_list().count(), entities + 1);
  EXPECT_EQ(drawing().object_list().get_tail(), ref);
  EXPECT_EQ(ref->point(), Zy_Pt());
  ASSERT_NE(ref->block(), nullptr);
  // Zero-padded: January 11th is not November 1st.
  EXPECT_EQ(ref->block()->name().to_cp936(), "202401110304050");
  EXPECT_EQ(ref->block()->desc().to_cp936(), "DDD");
  EXPECT_FALSE(ref->block()->object_list().is_empty());
  // The text comes along as lines: ink above the dimension line (y 4), between its ends.
  bool text = false;
  for (GX_Object* o = ref->block()->object_list().get_head(); o; o = o->next())
    if (auto* l = dynamic_cast<GX_Lines*>(o); l && !l->list_mode())
      for (int i = 0; i < l->count(); ++i) {
        const Zy_Pt& p = l->points()[i];
        // The limits keep out the dimension line itself at y 4 and whatever stands near its ends
        // at x 0 and 10.
        text = text || (p.y > 4.5 && p.x > 2 && p.x < 8);
      }
  EXPECT_TRUE(text);
  // Both arrow heads, one at each end of the dimension line (x 0 and 10), each a solid.
  int heads_left = 0, heads_right = 0;
  for (GX_Object* o = ref->block()->object_list().get_head(); o; o = o->next())
    if (auto* solid = dynamic_cast<GX_Solid*>(o); solid && solid->count() == 3) {
      // Counts on the first vertex of the solid being the arrow tip, as that is the one lying on
      // the end of the line.
      heads_left += std::fabs((*solid)[0].x) < 1e-9;
      heads_right += std::fabs((*solid)[0].x - 10) < 1e-9;
    }
  EXPECT_EQ(heads_left, 1);
  EXPECT_EQ(heads_right, 1);
  for (GX_Object* o = drawing().object_list().get_head(); o; o = o->next())
    EXPECT_NE(o->object_id(), gx_id::id_dimension);

  // The same second again: the counter moves on, and past names already taken.
  GX_Block* taken = nullptr;
  // Suffix 0 is used up, and 2 is now occupied by hand. The next dimension therefore gets 1, and
  // the one after it skips 2 and gets 3.
  const double origin[3] = {0, 0, 0};
  api_gx_create_block(taken, "202401110304052", origin);
  api_gx_end_block(taken);
  auto* second = dynamic_cast<GX_Insert*>(gx_handles::lookup(
      GX_Handle(api_gx_create_dimension(Zy_Pt(0, 0), Zy_Pt(4, 3), Zy_Pt(0, 5), 1, nullptr))));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->block()->name().to_cp936(), "202401110304051");
  auto* third = dynamic_cast<GX_Insert*>(gx_handles::lookup(
      GX_Handle(api_gx_create_dimension(Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(0, 5), 0, nullptr))));
  EXPECT_EQ(third->block()->name().to_cp936(), "202401110304053");
  EXPECT_EQ(api_gx_create_dimension(Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(0, 1), 3, nullptr), 0);

  // The constructor keeps its own counter and hands the reference out unfiled.
  const int blocks = drawing().block_list().count();
  auto* made = dynamic_cast<GX_Insert*>(gx_handles::lookup(
      GX_Handle(api_gx_make_dimension(Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(5, 4), 0))));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->owner_list(), nullptr);
  // The block is filed in the drawing at once, even though the reference to it is not.
  EXPECT_EQ(drawing().block_list().count(), blocks + 1);
  EXPECT_EQ(made->block()->name().to_cp936(), "202401110304054");  // 0 to 3 are taken
  delete made;
}

TEST_F(Dims, FieldsFormStoresItsInputs) {
  GX_Block* b = make_block("*D1");
  GX_Dim_Style* style = nullptr;
  ASSERT_NE(api_gx_create_dim_style(style, "Fine"), 0);
  EXPECT_EQ(drawing().dim_style_list().get_tail(), style);
  style->real_val(gx_dim::DIMTXT, 7.5);
  // The x of each point is its index plus one, so every getter below shows which argument it was
  // filled from.
  const double p[7][3] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0},
                          {5, 0, 0}, {6, 0, 0}, {7, 0, 0}};
  auto make = [&](const char* style_name) {
    return dimension(api_gx_make_dimension("<>", "*D1", style_name, p[0], p[1], p[2], p[3], p[4],
                                           p[5], p[6], 11, 12, 13, 14, 15, 16, 0x105));
  };
  std::unique_ptr<GX_Dimension> d(make("Fine"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->owner_list(), nullptr);
  EXPECT_EQ(d->definition_pt().x, 1);
  EXPECT_EQ(d->text_mid().x, 2);
  EXPECT_EQ(d->insert_pt().x, 3);
  EXPECT_EQ(d->arcdef_pt().x, 4);
  EXPECT_EQ(d->dim_pt2().x, 5);
  EXPECT_EQ(d->dim_pt4().x, 7);
  for (int i = 0; i < GX_Dimension::r_count; ++i) EXPECT_EQ(d->real(i), 11 + i);
  // Of the 0x105 passed in, 0x100 does not come back; flag() yields the remaining 5.
  EXPECT_EQ(d->flag(), 5);
  EXPECT_EQ(d->dim_text().to_cp936(), "<>");
  ASSERT_NE(d->insert(), nullptr);
  EXPECT_EQ(d->insert()->block(), b);
  EXPECT_EQ(d->dim_style().real_val(gx_dim::DIMTXT), 7.5);
  // Style names match case and all.
  std::unique_ptr<GX_Dimension> other(make("FINE"));
  // 7.5 was set on "Fine" as a marker, so any other height shows that "FINE" did not find that
  // style.
  EXPECT_NE(other->dim_style().real_val(gx_dim::DIMTXT), 7.5);
}

}  // namespace
