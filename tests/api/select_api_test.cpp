/*
 * Checks rectangle selection and the queries around it: extents of a list, grip hits, lists by
 * code or handle, kind names and host type numbers. Select_Scene fills the drawing and maps each
 * entity's address to a letter, so select() can turn a result list into a short string that the
 * case table compares whole, order included. Selection also depends on a global y direction, so
 * each pass over the table sets it through a scope object.
 */
#include <cstring>
#include <string>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_line.h"
#include "platform/codec.h"
#include "tests/api/api_test_util.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_void_list.h"

namespace {

// Restores the y-direction flag the test changed.
struct Y_Dir_Scope {
  explicit Y_Dir_Scope(bool v) : old(g_y_dir) { g_y_dir = v; }
  ~Y_Dir_Scope() { g_y_dir = old; }
  bool old;
};

// One of each kind the selector tells apart, side by side along x, each 10 units tall:
// L line, C circle, I image, G group, R reference, 2 reference of a block holding a group,
// D dimension (hit by its text middle only).
class Select_Scene : public Api_Test {
 protected:
  // The order of the add() calls matters: results come back in this order, as in LCIGR2D, and
  // LockedHiddenAndAlreadyListed takes the first object in the drawing to be the line.
  Select_Scene() {
    name(add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(10, 10))), 'L');
    name(add(new GX_Circle(Zy_Pt(30, 5), 5)), 'C');
    name(add(box(gx_id::id_image, gx_id::type_image, 50)), 'I');
    Stub_Entity* g = box(gx_id::id_group, gx_id::type_reference, 70);
    g->members.add_tail(line_at(70));
    name(add(g), 'G');

    block.members.add_tail(line_at(0));
    Stub_Entity* r = box(gx_id::id_insert, gx_id::type_reference, 100);
    r->block = &block;
    // Moves the block's line from x 0..10 to x 100..110. A test of the unmapped member would miss
    // the rectangle from x 104 to 106.
    r->tran = translate_transf(Zy_Vec(100, 0, 0));
    name(add(r), 'R');

    Stub_Entity* inner = box(gx_id::id_group, gx_id::type_reference, 0);
    inner->members.add_tail(line_at(0));
    nested_block.members.add_tail(inner);
    Stub_Entity* r2 = box(gx_id::id_insert, gx_id::type_reference, 120);
    r2->block = &nested_block;
    r2->tran = translate_transf(Zy_Vec(120, 0, 0));
    name(add(r2), '2');

    Stub_Entity* d = box(gx_id::id_dimension, gx_id::type_annotation, 140);
    // The anchor is the centre of the box from (140, 0) to (150, 10), so a rectangle can lie
    // inside the extents and still miss it.
    links.anchors[d] = Zy_Pt(145, 5);
    name(add(d), 'D');
  }

  static Stub_Entity* box(gx_id::GX_ID id, gx_id::GX_Type type, double x) {
    return new Stub_Entity(id, type, Zy_Pt(x, 0), Zy_Pt(x + 10, 10));
  }
  static GX_Line* line_at(double x) {
    auto* l = new GX_Line(Zy_Pt(x, 0), Zy_Pt(x + 10, 10));
    l->build_draw();
    return l;
  }
  void name(GX_Object* o, char c) { names[o] = c; }

  // Gives one letter per selected entity, in list order. An entity the scene has not named becomes
  // a question mark, so an unexpected hit shows in the string.
  std::string select(const Zy_Pt& a, const Zy_Pt& b, bool window) {
    Zy_Void_List out;
    api_gx_rect_select(drawing(), a, b, window, out);
    std::string s;
    for (Zy_Void_Node* n = out.head(); n; n = n->next())
      s += names.count(static_cast<GX_Object*>(n->data())) ? names[static_cast<GX_Object*>(n->data())] : '?';
    return s;
  }

  Stub_Links links;
  Stub_Entity block{gx_id::id_block, gx_id::type_attribute, Zy_Pt(0, 0), Zy_Pt(10, 10)};
  Stub_Entity nested_block{gx_id::id_block, gx_id::type_attribute, Zy_Pt(0, 0), Zy_Pt(10, 10)};
  std::map<GX_Object*, char> names;
};

struct Select_Case {
  const char* what;
  Zy_Pt a, b;
  bool window;
  const char* y_up;    // g_y_dir set
  const char* y_down;  // g_y_dir clear
};

// Most crossing cases depend on real outlines, not extents. The line runs along y = x, so at x 6
// to 9 it misses a rectangle that ends at y 2. The circle's outline passes through (35, 5), inside
// x 33 to 37, while the rectangle around (30, 5) reaches 2.83 from the centre and stays within the
// radius of 5. The image has no such gap: a rectangle wholly inside it selects it.
const Select_Case kCases[] = {
    {"window around the line", {-1, -1}, {11, 11}, true, "L", "L"},
    {"window touching one side", {0, -1}, {11, 11}, true, "", "L"},
    {"window over everything", {-5, -5}, {200, 20}, true, "LCIGR2D", "LCIGR2D"},
    {"crossing the line's segment", {4, 3}, {6, 7}, false, "L", "L"},
    {"crossing the line's extents only", {6, 0}, {9, 2}, false, "", ""},
    {"inside a circle, off its outline", {28, 3}, {32, 7}, false, "", ""},
    {"across a circle's outline", {33, 3}, {37, 7}, false, "C", "C"},
    {"inside an image", {53, 3}, {57, 7}, false, "I", "I"},
    {"through a group member", {74, 3}, {76, 7}, false, "G", "G"},
    {"through a reference's mapped member", {104, 3}, {106, 7}, false, "R", "R"},
    {"beside a reference's member", {106, 1}, {109, 3}, false, "", ""},
    {"through a group nested in a block", {124, 3}, {126, 7}, false, "2", "2"},
    {"dimension text middle", {144, 4}, {146, 6}, false, "D", "D"},
    {"dimension away from its text", {141, 8}, {142, 9}, false, "", ""},
    {"crossing everything", {-5, -5}, {200, 20}, false, "LCIGR2D", "LCIGR2D"},
    {"right-to-left corners", {11, 11}, {-1, -1}, true, "L", "L"},
};

TEST_F(Select_Scene, WindowAndCrossingByKindAndYDirection) {
  for (bool y_up : {true, false}) {
    Y_Dir_Scope scope(y_up);
    for (const Select_Case& c : kCases)
      EXPECT_EQ(select(c.a, c.b, c.window), y_up ? c.y_up : c.y_down)
          << c.what << (y_up ? " (y up)" : " (y down)");
  }
}

TEST_F(Select_Scene, LockedHiddenAndAlreadyListed) {
  auto* line = static_cast<GX_Drawable*>(drawing().object_list().get_head());
  line->general().lock(true);
  for (bool window : {true, false}) {
    op.settings().set_bool_val(gx_setting::flag_select_locked, 0);
    EXPECT_EQ(select({-1, -1}, {11, 11}, window), "");
    op.settings().set_bool_val(gx_setting::flag_select_locked, 1);
    EXPECT_EQ(select({-1, -1}, {11, 11}, window), "L");
  }
  // The loop ends with flag_select_locked at 1, so the lock does not hold the line back here and
  // the empty result comes from visibility alone.
  line->general().visibility(false);
  EXPECT_EQ(select({-1, -1}, {11, 11}, false), "");
  // Visible again and still admitted by the setting, the line would be selected below if it were
  // not listed already.
  line->general().visibility(true);

  // An entity already in the caller's list is not added again, by either mode.
  Zy_Void_List out;
  out.add(line);
  EXPECT_EQ(api_gx_rect_select(drawing(), {-1, -1}, {11, 11}, false, out), 0);
  EXPECT_EQ(api_gx_rect_select(drawing(), {-1, -1}, {11, 11}, true, out), 0);
  EXPECT_EQ(out.size(), 1);
}

// The point (105, 5) lies exactly on the mapped line of R and inside its extents, yet a rectangle
// without area is expected to select nothing.
TEST_F(Select_Scene, DegenerateRectangleFindsNoMembers) {
  EXPECT_EQ(select({105, 5}, {105, 5}, false), "");
}

TEST_F(Api_Test, ListExtentsSkipUnboundReferencesAndZeroExtentsEverywhere) {
  Stub_Links links;
  Zy_Void_List list;
  Stub_Entity zero(gx_id::id_line, gx_id::type_geometry, Zy_Pt(), Zy_Pt());
  Stub_Entity unbound(gx_id::id_insert, gx_id::type_reference, Zy_Pt(-50, -50), Zy_Pt(-40, -40));
  Stub_Entity a(gx_id::id_line, gx_id::type_geometry, Zy_Pt(1, 2), Zy_Pt(3, 4));
  Stub_Entity b(gx_id::id_line, gx_id::type_geometry, Zy_Pt(5, -1, -2), Zy_Pt(6, 3, 7));
  // The zero entity stands first and last: it must neither seed the rectangle nor stretch it, or
  // the left edge would be 0 instead of 1.
  for (GX_Object* o : {static_cast<GX_Object*>(&zero), static_cast<GX_Object*>(&unbound),
                       static_cast<GX_Object*>(&a), static_cast<GX_Object*>(&b), static_cast<GX_Object*>(&zero)})
    list.add(o);
  Zy_Rect r;
  ASSERT_TRUE(api_gx_get_entity_list_rect(list, r));
  // lt takes the smallest x, largest y and smallest z, and rb the opposites. From a and b that is
  // x 1 to 6, y -1 to 4, z -2 to 7.
  EXPECT_EQ(r.lt(), Zy_Pt(1, 4, -2));
  EXPECT_EQ(r.rb(), Zy_Pt(6, -1, 7));

  // Nothing but zero extents: the zero rectangle, not an untouched one.
  Zy_Void_List zeros;
  zeros.add(&zero);
  Zy_Rect z(Zy_Pt(9, 9), Zy_Pt(8, 8));
  ASSERT_TRUE(api_gx_get_entity_list_rect(zeros, z));
  EXPECT_EQ(z.lt(), Zy_Pt());

  Zy_Void_List empty;
  Zy_Rect kept(Zy_Pt(9, 9), Zy_Pt(8, 8));
  EXPECT_FALSE(api_gx_get_entity_list_rect(empty, kept));
  // The constructor has sorted (9, 9) and (8, 8) into smallest x and largest y, so (8, 9) means
  // the failed call changed nothing.
  EXPECT_EQ(kept.lt(), Zy_Pt(8, 9));

  // Visible-only: hidden entities neither seed nor grow, and all hidden leaves rect alone.
  a.general().visibility(false);
  Zy_Rect v;
  ASSERT_TRUE(api_gx_get_entity_list_rect_only_visibility(list, v));
  EXPECT_EQ(v.lt(), Zy_Pt(5, 3, -2));
  b.general().visibility(false);
  Zy_Rect none(Zy_Pt(9, 9), Zy_Pt(8, 8));
  Zy_Void_List hidden;
  hidden.add(&a);
  hidden.add(&b);
  EXPECT_FALSE(api_gx_get_entity_list_rect_only_visibility(hidden, none));
  EXPECT_EQ(none.lt(), Zy_Pt(8, 9));
}

// The grips lie at x 0, 5, 10 crossed with y 0, 10, 20, so a tolerance of 1 reaches one of them at
// most. (3, 3) is about 4.2 from the nearest and gives none.
TEST(Grip_Hit, NineGripsCornersFirst) {
  Stub_Entity box(gx_id::id_line, gx_id::type_geometry, Zy_Pt(0, 0), Zy_Pt(10, 20));
  Zy_Void_List list;
  list.add(&box);
  // Corner 1 is (0, 20) and corner 2 (10, 0).
  const struct {
    Zy_Pt p;
    double tol;
    int code;
  } cases[] = {
      {{0, 20}, 1, gx_grip::grip_corner1},   {{10, 0}, 1, gx_grip::grip_corner2},
      {{0, 0}, 1, gx_grip::grip_x1_y2},      {{10, 20}, 1, gx_grip::grip_x2_y1},
      {{5, 10}, 1, gx_grip::grip_centre},    {{0, 10}, 1, gx_grip::grip_mid_x1},
      {{10, 10}, 1, gx_grip::grip_mid_x2},   {{5, 20}, 1, gx_grip::grip_mid_y1},
      {{5, 0}, 1, gx_grip::grip_mid_y2},     {{3, 3}, 1, gx_grip::grip_none},
      {{1, 19}, 100, gx_grip::grip_corner1},  // near everything: the corner wins
      {{0, 20}, 0, gx_grip::grip_none},       // "less than" a zero tolerance never holds
  };
  for (const auto& c : cases)
    EXPECT_EQ(api_gx_get_entity_list_rect_relation(list, c.p, c.tol), c.code) << c.p.x << "," << c.p.y;
  Zy_Void_List empty;
  EXPECT_EQ(api_gx_get_entity_list_rect_relation(empty, Zy_Pt(), 1e9), gx_grip::grip_none);
}

// One long argument stands for either a list code or an entity's handle. A call that finds nothing
// returns false but still leaves the list empty.
TEST_F(Api_Test, ListsByIdAndHandle) {
  auto* line = add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(1, 1)));
  auto* off = add(new GX_Line(Zy_Pt(0, 0), Zy_Pt(2, 2)));
  off->general().disable(true);
  Zy_Void_List list;
  list.add(&op);  // emptied first

  EXPECT_TRUE(api_gx_get_entity_list_by_obj_id(list, gx_list_code::all_entities, op));
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.head()->data(), line);

  EXPECT_FALSE(api_gx_get_entity_list_by_obj_id(list, gx_list_code::selection, op));
  EXPECT_TRUE(list.is_empty());
  drawing().selection().add(line);
  EXPECT_TRUE(api_gx_get_entity_list_by_obj_id(list, gx_list_code::selection, op));
  EXPECT_EQ(list.size(), 1);

  drawing().layer_list().add_tail(new GX_Layer(GX_String("0")));
  EXPECT_TRUE(api_gx_get_entity_list_by_obj_id(list, gx_list_code::layers, op));
  EXPECT_EQ(list.size(), 1);
  for (Zy_Void_Node* n = list.head(); n; n = n->next())
    EXPECT_EQ(static_cast<GX_Object*>(n->data())->object_id(), gx_id::id_layer);

  EXPECT_TRUE(api_gx_get_entity_list_by_obj_id(list, long(line->handle()), op));
  EXPECT_EQ(list.head()->data(), line);

  const long gone = long(off->handle());
  EXPECT_TRUE(api_gx_delete_entity(gone, op));
  // Besides unused codes and the deleted handle, this tries numbers near the 32-bit limits.
  // 0x100000001 has 1 as its low half, so cutting it to 32 bits would turn it into a small,
  // plausible handle.
  for (long bad : {0L, -3L, -4L, gone, 0x7FFFFFFFL, 0x1'0000'0001L, -0x7FFFFFFFL}) {
    EXPECT_FALSE(api_gx_get_entity_list_by_obj_id(list, bad, op)) << bad;
    EXPECT_TRUE(list.is_empty());
    EXPECT_FALSE(api_gx_delete_entity(bad, op)) << bad;
  }
}

// Names are written in code page 936, two bytes per Chinese character, and turned to UTF-8 for
// comparison. Null and a kind without a name both succeed with the word for unknown.
TEST(Kind_Names, NamesAndCapacity) {
  Stub_Entity arc(gx_id::id_arc, gx_id::type_geometry, Zy_Pt(), Zy_Pt());
  Stub_Entity odd(gx_id::id_layer_name, gx_id::type_attribute, Zy_Pt(), Zy_Pt());
  char buf[32];
  EXPECT_TRUE(api_gx_get_object_type_name(&arc, buf, sizeof buf));
  EXPECT_EQ(zy::cp936_to_utf8(buf), "圆弧");
  EXPECT_TRUE(api_gx_get_object_type_name(nullptr, buf, sizeof buf));
  EXPECT_EQ(zy::cp936_to_utf8(buf), "未知");
  EXPECT_TRUE(api_gx_get_object_type_name(&odd, buf, sizeof buf));
  EXPECT_EQ(zy::cp936_to_utf8(buf), "未知");

  // "圆弧" is four bytes: a capacity of 4 holds one character and the zero, never half of one.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_FALSE(api_gx_get_object_type_name(&arc, buf, 4));
  EXPECT_EQ(zy::cp936_to_utf8(buf), "圆");
  EXPECT_FALSE(api_gx_get_object_type_name(&arc, buf, 1));
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(api_gx_get_object_type_name(&arc, buf, 0));
  EXPECT_FALSE(api_gx_get_object_type_name(&arc, buf, -5));
  EXPECT_FALSE(api_gx_get_object_type_name(&arc, nullptr, 10));
}

// 5 is a gap between valid numbers and 34 follows the highest one tested; like negative and huge
// numbers they give 0 rather than an id.
TEST(Host_Types, MapToObjectIds) {
  EXPECT_EQ(api_gx_get_objid_by_zytype(0), gx_id::id_point);
  EXPECT_EQ(api_gx_get_objid_by_zytype(24), gx_id::id_solid);
  EXPECT_EQ(api_gx_get_objid_by_zytype(33), gx_id::id_trace_text);
  for (long none : {5L, -1L, 34L, 1000000L}) EXPECT_EQ(api_gx_get_objid_by_zytype(none), 0);
}

}  // namespace
