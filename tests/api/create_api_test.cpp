/*
 * Exercises the entity-creating API calls against the drawing of the active operation and checks
 * what they file. A table of creators, each wrapped as a call returning a handle, is run twice:
 * with the fixture's operation active, where an entity must appear, and with none, where the
 * result must be 0. The remaining tests take single creators further: refused arguments,
 * redirection into blocks and groups, undo, copied data and geometry. They find the new entity by
 * looking its handle up in the handle table or by reading the drawing's object list. The last two
 * tests need no operation, since the functions they call hand their result straight back instead
 * of filing it.
 */
#include <cmath>
#include <functional>
#include <string>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_dim_api.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/entities/gx_ellipse.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_point.h"
#include "kernel/entities/gx_polygon_mesh.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/text/gx_trace_text.h"
#include "platform/codec.h"
#include "tests/api/api_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/zyimage/test_support.h"
#include "zyimage/cx_image.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"

namespace {

// Corners of a 4 by 4 square from (1, 2) to (5, 6), in order round its edge, so kA and kC are
// opposite corners.
const double kA[3] = {1, 2, 0}, kB[3] = {5, 2, 0}, kC[3] = {5, 6, 0}, kD[3] = {1, 6, 0};
const double kXs[3] = {0, 4, 4}, kYs[3] = {0, 0, 3};
const Zy_Pt kFit[3] = {{0, 0}, {3, 4}, {6, 0}};
// Seven knots, though the spline creator is given 6, the index of the last one.
const double kKnots[7] = {0, 0, 0, 1, 2, 2, 2};

// Every creator that hands out a handle or an entity, as one call returning the handle.
struct Creator {
  // Printed when a check fails, as the loops over the table would otherwise not tell which creator
  // was at fault.
  const char* kind;
  gx_id::GX_ID id;
  // False skips the comparison with the drawing's extents; the other checks still run.
  bool built;  // extents known once filed
  // Runs the creator when called, not when the table is built, so the same table serves with and
  // without an active operation. 0 means failure.
  std::function<long()> make;
};

// Maps a null entity to 0, the same value the handle-returning creators give on failure.
long handle_of(GX_Object* o) { return o ? long(o->handle()) : 0; }

// The table is built on the first call and shared by the tests after it. Its lambdas capture
// nothing, so no entry holds on to a drawing or an entity of an earlier test.
const std::vector<Creator>& creators() {
  static const std::vector<Creator> all = {
      {"solid, corners", gx_id::id_solid, false,
       [] { GX_Solid* s = nullptr; return api_gx_create_solid(s, kA, kB, kC, kD, 4) ? handle_of(s) : 0; }},
      {"solid, arrays", gx_id::id_solid, true, [] { return api_gx_create_solid(kXs, kYs, 3); }},
      {"solid, loop", gx_id::id_solid, true,
       [] {
         // The loop is local and gone once the lambda returns, before the test reads the solid's
         // extents.
         Zy_Loop l;
         l.add(Zy_Pt(0, 0));
         l.add(Zy_Pt(3, 0));
         l.add(Zy_Pt(3, 3));
         return api_gx_create_solid(&l);
       }},
      {"point, array", gx_id::id_point, true,
       [] { GX_Point* p = nullptr; return api_gx_create_point(p, kC) ? handle_of(p) : 0; }},
      {"point", gx_id::id_point, true, [] { return api_gx_create_point(Zy_Pt(7, 8), 1, 3.0); }},
      {"line", gx_id::id_line, true,
       [] { GX_Line* l = nullptr; return api_gx_create_line(l, Zy_Pt(0, 0), Zy_Pt(9, 9)) ? handle_of(l) : 0; }},
      {"line, arrays", gx_id::id_line, false,
       [] { GX_Line* l = nullptr; return api_gx_create_line(l, kA, kC) ? handle_of(l) : 0; }},
      {"vertex list", gx_id::id_lines, true, [] { return api_gx_create_lines(kXs, kYs, 3); }},
      {"vertex list, empty", gx_id::id_lines, false,
       [] { GX_Lines* l = nullptr; return api_gx_create_lines(l, 4) ? handle_of(l) : 0; }},
      {"rectangle", gx_id::id_lines, true, [] { return api_gx_create_rect(0, 0, 3, 2); }},
      {"arc", gx_id::id_arc, true, [] { return api_gx_create_arc(kA, 2, 0, 1.5); }},
      {"circle", gx_id::id_circle, true, [] { return api_gx_create_circle(1, 1, 3); }},
      {"spline, fit points", gx_id::id_bspline, true,
       [] { return api_gx_create_bspline(kFit, 3, 1, 0, 0, 1, 0, 0); }},
      {"spline, control points", gx_id::id_bspline, true,
       [] { return api_gx_create_bspline(3, kFit, 3, kKnots, 6, 0, 0, 0, 0, 0, 0); }},
      {"ellipse", gx_id::id_ellipse, true, [] { return api_gx_create_ellipse(Zy_Pt(2, 2), 4, 2, 0.3); }},
      {"elliptic arc", gx_id::id_ellipse_arc, true,
       [] { return api_gx_create_ellipse_arc(Zy_Pt(2, 2), 4, 2, 0.3, 0, 2); }},
      {"polyline, empty", gx_id::id_polyline, true,
       [] { GX_Polyline* p = nullptr; return api_gx_create_polyline(p, 3, true) ? handle_of(p) : 0; }},
      {"polyline", gx_id::id_polyline, true,
       [] {
         // One bulge per vertex of kFit, with only the first not zero, so the polyline mixes a
         // curved edge with straight ones.
         const double bulges[3] = {0.5, 0, 0};
         return api_gx_create_polyline(3, kFit, nullptr, nullptr, bulges, 1);
       }},
      {"text", gx_id::id_text, true,
       [] { GX_Text* t = nullptr; return api_gx_create_text(t, "ab", "none", kA, 2.5, 0.8, 0.1) ? handle_of(t) : 0; }},
      {"polygon mesh", gx_id::id_polygon_mesh, true,
       [] { GX_Polygon_Mesh* m = nullptr; return api_gx_create_Polygon_mesh(m, 3, 4, 0, 0); }},
      {"face", gx_id::id_face, true,
       [] { return api_gx_create_face(0, Zy_Pt(0, 0), Zy_Pt(2, 0), Zy_Pt(2, 2), Zy_Pt(0, 2)); }},
      {"polyface mesh", gx_id::id_polyface_mesh, false, [] { return api_gx_create_polyface_mesh(4, 2); }},
      {"polygon", gx_id::id_polygon, true, [] { return api_gx_create_polygon(Zy_Pt(3, 3), 2, 7); }},
      {"paragraph text", gx_id::id_mtext, true,
       [] {
         return api_gx_create_mtext("ab\\Pcd", nullptr, Zy_Pt(1, 1), Zy_Pt(1, 0), 20, 2.5, 1,
                                    1.0, 1, 5);
       }},
      {"arc text", gx_id::id_arc_text, true,
       [] { return api_gx_create_arc_text("abc", nullptr, 0, 0, 0, 10, 0, 1.5); }},
      {"traced text", gx_id::id_trace_text, true,
       [] {
         // Files two entities: the circle to follow, then the text. The text must come last,
         // because the test expects the returned entity at the tail of the list. Without a circle
         // the text is not tried and the result is 0.
         const long path = api_gx_create_circle(0, 0, 10);
         return path ? api_gx_create_trace_text(path, "abc", 0, 2, 1, 0, 4, false, false, false,
                                                nullptr, 0)
                     : 0;
       }},
      {"tolerance", gx_id::id_tolerance, true,
       [] { return api_gx_create_tolerance(Zy_Pt(1, 1), 0.5, "{\\Fgdt;j}%%c0.1", 2.5); }},
      {"dimension, fields", gx_id::id_dimension, false,
       [] {
         return api_gx_create_dimension("<>", "", "", kA, kB, kC, kD, kA, kB, kC, 0, 0, 0, 0,
                                        0, 0, 0);
       }},
      {"dimension, three points", gx_id::id_dimension, true,
       [] { return api_gx_create_dimension(Zy_Pt(0, 0), Zy_Pt(10, 0), Zy_Pt(5, 4), 0, nullptr); }},
      {"dimension, five points", gx_id::id_dimension, true,
       [] {
         return api_gx_create_dimension(Zy_Pt(0, 0), Zy_Pt(8, 0), Zy_Pt(), Zy_Pt(8, 3), Zy_Pt(), 1);
       }},
      {"radius dimension", gx_id::id_dimension, true,
       [] { return api_gx_create_radius_demension(Zy_Pt(3, 0), Zy_Pt(0, 0), Zy_Pt(2, 0), 4); }},
      {"length dimension", gx_id::id_dimension, true,
       [] {
         return api_gx_create_len_dimension(nullptr, Zy_Pt(0, 0), Zy_Pt(6, 0), Zy_Pt(3, 2),
                                            nullptr, nullptr);
       }},
  };
  return all;
}

using Create = Api_Test;

// Two filed lines, listed.
Zy_Void_List two_lines(GX_Line*& a, GX_Line*& b) {
  // The extents of the two lines together run from (0, 0) to (4, 4); the group test relies on
  // their centre, (2, 2), and on the second line passing where the first does not.
  api_gx_create_line(a, Zy_Pt(0, 0), Zy_Pt(2, 2));
  api_gx_create_line(b, Zy_Pt(2, 0), Zy_Pt(4, 4));
  Zy_Void_List list;
  list.add(a);
  list.add(b);
  return list;
}

// One drawing collects the whole table, so the tail check holds only if a creator files its own
// entity last.
TEST_F(Create, EveryCreatorFilesItsEntity) {
  for (const Creator& c : creators()) {
    const long h = c.make();
    ASSERT_NE(h, 0) << c.kind;
    // The cast gives null both for an unknown handle and for an object that cannot be drawn, so
    // the assertion has to come before the entity is used.
    auto* e = dynamic_cast<GX_Drawable*>(gx_handles::lookup(GX_Handle(h)));
    ASSERT_NE(e, nullptr) << c.kind;
    EXPECT_EQ(e->object_id(), c.id) << c.kind;
    EXPECT_EQ(drawing().object_list().get_tail(), e) << c.kind;
    EXPECT_EQ(e->drawing(), &drawing()) << c.kind;
    EXPECT_GT(e->system_id(), 0u) << c.kind;
    if (c.built) {
      // lt holds the smallest x and the largest y, rb the largest x and the smallest y. The circle
      // at (1, 1) with radius 3 has lt (-2, 4) and rb (4, -2), and the drawing's rectangle must
      // enclose that. It may be larger, since earlier entities have widened it.
      const Zy_Rect& m = drawing().max_rect();
      const Zy_Rect& r = e->rect();
      EXPECT_TRUE(m.lt().x <= r.lt().x && m.rb().x >= r.rb().x && m.lt().y >= r.lt().y &&
                  m.rb().y <= r.rb().y)
          << c.kind;
    }
  }
  // System ids are new each time.
  const auto* a = dynamic_cast<GX_Drawable*>(drawing().object_list().get_head());
  // Compares the first and the last entity filed, which is enough to show that the ids grew over
  // the run.
  const auto* b = dynamic_cast<GX_Drawable*>(drawing().object_list().get_tail());
  EXPECT_LT(a->system_id(), b->system_id());
}

// Uses no fixture, so nothing makes an operation active. The assertion checks this first, because
// an operation left over from another test would let the creators succeed.
TEST(Create_Without_Operation, EveryCreatorFails) {
  ASSERT_EQ(g_active_operation, nullptr);
  for (const Creator& c : creators()) EXPECT_EQ(c.make(), 0) << c.kind;
}

TEST_F(Create, HostileArgumentsMakeNothing) {
  GX_Solid* s = nullptr;
  GX_Point* p = nullptr;
  GX_Line* l = nullptr;
  GX_Polyline* pl = nullptr;
  GX_Text* t = nullptr;
  GX_Polygon_Mesh* m = nullptr;
  Zy_Loop empty;
  // A braced list is evaluated from left to right, so the calls run in the order written. Forms
  // returning bool are negated and forms returning a handle are compared with 0, so true means
  // refused in both. The mesh of 1 << 20 by 1 << 20 has factors that fit a 32-bit int, but their
  // product, 2 to the 40th, does not.
  const bool refused[] = {
      !api_gx_create_solid(s, kA, kB, kC, kD, 0),
      !api_gx_create_solid(s, kA, kB, kC, kD, -4),
      !api_gx_create_solid(s, kA, nullptr, kC, kD, 4),
      !api_gx_create_solid(s, kA, kB, kC, kD, 1 << 30),
      api_gx_create_solid(nullptr, kYs, 3) == 0,
      api_gx_create_solid(kXs, kYs, -1) == 0,
      api_gx_create_solid(nullptr) == 0,
      api_gx_create_solid(&empty) == 0,
      !api_gx_create_point(p, nullptr),
      !api_gx_create_line(l, nullptr, kA),
      api_gx_create_arc(nullptr, 1, 0, 1) == 0,
      api_gx_create_lines(nullptr, kYs, 3) == 0,
      api_gx_create_lines(kXs, kYs, -3) == 0,
      api_gx_create_lines(kXs, kYs, 1L << 40) == 0,
      api_gx_create_bspline(kFit, 1, 0, 0, 0, 0, 0, 0) == 0,
      api_gx_create_bspline(nullptr, 3, 0, 0, 0, 0, 0, 0) == 0,
      api_gx_create_bspline(kFit, -3, 0, 0, 0, 0, 0, 0) == 0,
      api_gx_create_bspline(3, kFit, 3, nullptr, 6, 0, 0, 0, 0, 0, 0) == 0,
      api_gx_create_bspline(3, kFit, 3, kKnots, -1, 0, 0, 0, 0, 0, 0) == 0,
      !api_gx_create_polyline(pl, -1, false),
      !api_gx_create_polyline(pl, 1 << 30, false),
      api_gx_create_polyline(0, kFit, nullptr, nullptr, nullptr, 0) == 0,
      api_gx_create_polyline(3, nullptr, nullptr, nullptr, nullptr, 0) == 0,
      !api_gx_create_text(t, "a", "b", nullptr, 1, 1, 0),
      api_gx_create_Polygon_mesh(m, -1, 4, 0, 0) == 0,
      api_gx_create_Polygon_mesh(m, 1 << 20, 1 << 20, 0, 0) == 0,
      api_gx_create_polyface_mesh(-1, 2) == 0,
      api_gx_create_polyface_mesh(4, 1 << 30) == 0,
      api_gx_create_polygon(Zy_Pt(), 1, 2) == 0,
      api_gx_create_polygon(Zy_Pt(), 1, 1 << 30) == 0,
      api_gx_create_trace_text(0, "a", 0, 1, 1, 0, 4, false, false, false, nullptr, 0) == 0,
      api_gx_create_trace_text(0x7FFFFFF0, "a", 0, 1, 1, 0, 4, false, false, false, nullptr, 0) == 0,
  };
  // The number printed is the position in the list above, counted from 0.
  for (size_t i = 0; i < std::size(refused); ++i) EXPECT_TRUE(refused[i]) << "case " << i;
  // A refused call must not leave a half-made entity behind in the drawing.
  EXPECT_TRUE(drawing().object_list().is_empty());
  // Four refused calls were given s and two were given m; none of them may store a pointer there.
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(m, nullptr);
}

TEST_F(Create, TracedTextFollowsOnlyACurve) {
  // The text has a valid handle but is no curve, so this covers a path that exists and still
  // cannot be followed.
  GX_Text* t = nullptr;
  api_gx_create_text(t, "x", nullptr, kA, 1, 1, 0);
  const int before = drawing().object_list().count();
  EXPECT_EQ(api_gx_create_trace_text(long(t->handle()), "a", 0, 1, 1, 0, 4, false, false, false,
                                     nullptr, 0),
            0);
  EXPECT_EQ(drawing().object_list().count(), before);
  GX_Line* l = nullptr;
  api_gx_create_line(l, Zy_Pt(0, 0), Zy_Pt(100, 0));
  auto* tt = dynamic_cast<GX_Trace_Text*>(gx_handles::lookup(GX_Handle(api_gx_create_trace_text(
      long(l->handle()), "ABCDEFGH", 0, 5, 1, 0, 4, false, false, false, nullptr, 0))));
  ASSERT_NE(tt, nullptr);
  // The traced text refers to the line itself, not to a copy of it.
  EXPECT_EQ(tt->path_entity(), l);
  ASSERT_FALSE(tt->text_list().empty());
  // Crossing picks it by a character's position, not by its extents alone.
  const Zy_Pt c = tt->text_list()[3]->base_pos();
  Zy_Void_List out;
  // A box of 1 by 1 around the fourth character's base point. The result is tested with contains
  // and not by count, as the line being followed may be picked as well.
  api_gx_rect_select(drawing(), c - Zy_Vec(0.5, 0.5, 0), c + Zy_Vec(0.5, 0.5, 0), false, out);
  EXPECT_TRUE(out.contains(tt));
}

TEST_F(Create, CoincidentLineIsRefusedButTheArrayFormAddsIt) {
  GX_Line* l = nullptr;
  // Cleared first, so that the message read below can only come from the call under test.
  set_last_error_msg("");
  EXPECT_FALSE(api_gx_create_line(l, Zy_Pt(1, 1), Zy_Pt(1, 1)));
  EXPECT_EQ(l, nullptr);
  // The stored message is in code page 936 and has to be converted before it can match the UTF-8
  // literal.
  EXPECT_EQ(zy::cp936_to_utf8(get_last_error_msg()), "创建GX_Line,起点终点相等!");
  EXPECT_TRUE(drawing().object_list().is_empty());
  // The same corner given twice makes a line of no length, which this form files all the same.
  EXPECT_TRUE(api_gx_create_line(l, kA, kA));
  EXPECT_EQ(drawing().object_list().get_tail(), l);
}

TEST_F(Create, SmallSolidKeepsTheCornersItHas) {
  GX_Solid* s = nullptr;
  // The missing fourth corner is accepted because a count of 3 never reaches it; with a count of
  // 4, a missing corner is refused.
  ASSERT_TRUE(api_gx_create_solid(s, kA, kB, kC, nullptr, 3));
  ASSERT_EQ(s->count(), 3);
  EXPECT_EQ((*s)[2], Zy_Pt(5, 6));
  // The count may exceed the four corners that can be passed: the solid then has 6, and index 3
  // still holds the last corner given.
  ASSERT_TRUE(api_gx_create_solid(s, kA, kB, kC, kD, 6));
  EXPECT_EQ(s->count(), 6);
  EXPECT_EQ((*s)[3], Zy_Pt(1, 6));
}

TEST_F(Create, EntitiesGoToTheOpenBlockOrTheGroupBeingRead) {
  // Declared before the block, so it is destroyed after it: the stub links stay installed while
  // the block deletes its members, and the previous links come back last.
  Stub_Links links;
  Stub_Entity block(gx_id::id_block, gx_id::type_attribute, Zy_Pt(), Zy_Pt());
  drawing().temp_block(&block);
  // A copy, since the drawing's own rectangle could change with the next call.
  const Zy_Rect before = drawing().max_rect();
  // Lies far out on purpose. Counted in the drawing's extents, it would push the right edge to
  // 105, and the comparison of rb below would fail.
  const long h = api_gx_create_circle(100, 100, 5);
  EXPECT_EQ(block.members.get_tail(), gx_handles::lookup(GX_Handle(h)));
  EXPECT_TRUE(drawing().object_list().is_empty());
  EXPECT_EQ(drawing().max_rect().rb(), before.rb());
  // Closes the block before the group part; otherwise the circles below would still be sent to it,
  // and the drawing would keep a pointer to a local object.
  drawing().temp_block(nullptr);

  auto* group = new Stub_Entity(gx_id::id_group, gx_id::type_reference, Zy_Pt(), Zy_Pt());
  drawing().add_object(group);
  // The 2 is the number of entities the group still expects. The second circle completes it and
  // ends the reading without a further call, so the third circle goes to the entity list again.
  drawing().push_reading_group(group, 2);
  api_gx_create_circle(1, 1, 1);
  api_gx_create_circle(2, 2, 1);
  EXPECT_FALSE(drawing().is_reading_group());
  EXPECT_EQ(group->members.count(), 2);
  api_gx_create_circle(3, 3, 1);
  EXPECT_EQ(drawing().object_list().get_tail()->object_id(), gx_id::id_circle);
}

TEST_F(Create, GroupTakesEntitiesOutOfTheEntityList) {
  GX_Line* a = nullptr;
  GX_Line* b = nullptr;
  Zy_Void_List list = two_lines(a, b);
  list.add(a);  // listed twice, a member once
  const long h = api_gx_create_group("pair", list);
  auto* g = dynamic_cast<GX_Group*>(gx_handles::lookup(GX_Handle(h)));
  ASSERT_NE(g, nullptr);
  // Three list entries give two members, because the first line was listed twice.
  EXPECT_EQ(g->members().size(), 2u);
  EXPECT_TRUE(g->owns(a));
  // The base point is the centre of the members' joint extents, (0, 0) to (4, 4).
  EXPECT_EQ(g->base_pt(), Zy_Pt(2, 2));
  EXPECT_EQ(g->name(), "pair");
  // The group takes the place of its lines: it is the single entry left in the list.
  EXPECT_EQ(drawing().object_list().get_head(), g);
  EXPECT_EQ(drawing().object_list().count(), 1);
  // A crossing through one member selects the group.
  Zy_Void_List out;
  // The second line follows y = 2x - 4 and crosses this box from (3.25, 2.5) to (3.5, 3). The
  // first line ends at (2, 2), outside it, so one member is enough to pick the group.
  api_gx_rect_select(drawing(), Zy_Pt(3, 2.5), Zy_Pt(3.5, 3.8), false, out);
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(out.head()->data(), g);
  Zy_Void_List empty;
  EXPECT_EQ(api_gx_create_group("none", empty), 0);
}

TEST_F(Create, GroupingIsUndoneAndRedone) {
  GX_Line* a = nullptr;
  GX_Line* b = nullptr;
  Zy_Void_List list = two_lines(a, b);
  GX_Undo_Redo& log = op.undo_redo();
  // Recording starts after the lines were filed, so undo takes back the grouping and not the
  // lines.
  log.rec_cmd_begin("group");
  auto* g = dynamic_cast<GX_Group*>(gx_handles::lookup(GX_Handle(api_gx_create_group("g", list))));
  ASSERT_NE(g, nullptr);
  Zy_Void_List touched;
  log.undo(touched);
  // Both lines are back in the entity list, the group is out and no longer holds them.
  EXPECT_EQ(drawing().object_list().count(), 2);
  EXPECT_TRUE(drawing().object_list().contains(a));
  EXPECT_TRUE(drawing().object_list().contains(b));
  // The group can still be read after the undo because the log keeps it for a redo.
  EXPECT_TRUE(g->members().empty());
  log.redo(touched);
  EXPECT_EQ(drawing().object_list().count(), 1);
  // Redo brings back the same group object, not a new one, so the pointer from before stays good.
  EXPECT_EQ(drawing().object_list().get_head(), g);
  EXPECT_EQ(g->members().size(), 2u);
  EXPECT_TRUE(g->owns(a) && g->owns(b));
  // Undone again and the log dropped: the group goes with it, the lines stay.
  log.undo(touched);
  // Dropping the log deletes the undone group, so g must not be used from here on. The lines
  // survive because the undo had already handed them back to the drawing's list.
  log.restart(&drawing());
  EXPECT_EQ(drawing().object_list().count(), 2);
  EXPECT_EQ(a->owner_list(), &drawing().object_list());
}

TEST_F(Create, HatchCopiesLoops) {
  Zy_Loop open_loop;
  open_loop.add(Zy_Pt(0, 0));
  open_loop.add(Zy_Pt(4, 0), 1);  // an arc edge becomes straight
  open_loop.add(Zy_Pt(4, 4));
  open_loop.closed(false);
  Zy_Void_List loops;
  loops.add(&open_loop);
  // A null entry is skipped, which is why one loop is expected below and not two.
  loops.add(nullptr);
  // An array and not a literal, because the list takes pointers to non-const data.
  char line[] = "45, 0, 0, 0, 0.125";
  Zy_Void_List defs;
  defs.add(line);
  // Form 0 gives the pattern by name, form 1 adds its definition lines; the checks common to both
  // are shared.
  for (int form = 0; form < 2; ++form) {
    const long id = form ? api_gx_create_hatch(loops, defs, "ANSI31", 2.0, 0.5)
                         : api_gx_create_hatch(loops, "ANSI31", 2.0, 0.5, 0);
    auto* h = dynamic_cast<GX_Hatch*>(gx_handles::lookup(GX_Handle(id)));
    ASSERT_NE(h, nullptr) << form;
    EXPECT_EQ(h->general().color(), 0xFF00FF);
    ASSERT_EQ(h->loop_list().size(), 1);
    auto* copy = static_cast<Zy_Loop*>(h->loop_list().head()->data());
    // The hatch must own a separate loop, since open_loop belongs to this test and dies with it.
    EXPECT_NE(copy, &open_loop);
    EXPECT_EQ(copy->count(), 3);
    EXPECT_EQ(copy->head()->next()->flag, 0);
    // The two forms differ here: the one by name closes the copied loop, the one with definition
    // lines leaves it open as it was given.
    EXPECT_EQ(copy->closed(), form == 0);
    if (form) {
      ASSERT_EQ(h->get_hatchtype()->string_list().size(), 1u);
      EXPECT_EQ(h->get_hatchtype()->string_list()[0], line);
      EXPECT_EQ(h->get_hatchtype()->name(), "ANSI31");
      EXPECT_DOUBLE_EQ(h->get_hatchtype()->scale(), 2.0);
    }
  }
  Zy_Void_List none;
  none.add(nullptr);
  // With nothing but a null entry no boundary remains, so both forms return 0.
  EXPECT_EQ(api_gx_create_hatch(none, "x", 1, 0, 0), 0);
  EXPECT_EQ(api_gx_create_hatch(none, defs, "x", 1, 0), 0);
}

TEST_F(Create, ImagesFromFilesAndMemory) {
  Temp_Dir dir;
  const std::string png = dir.path() + "/dot.png";
  {
    // The picture lives in its own scope, so it is released before the file is read back.
    CxImage pic;
    ASSERT_NE(pic.Create(6, 4, 24, CXIMAGE_FORMAT_PNG), nullptr);
    ASSERT_TRUE(pic.Save(png.c_str(), CXIMAGE_FORMAT_PNG));
  }
  const long h = api_gx_create_image(png.c_str(), Zy_Pt(10, 10));
  auto* img = dynamic_cast<GX_Image*>(gx_handles::lookup(GX_Handle(h)));
  ASSERT_NE(img, nullptr);
  // Without a given size one pixel becomes one drawing unit, so 6 by 4 pixels measure 6 by 4,
  // centred on the point passed in.
  EXPECT_DOUBLE_EQ(img->width(), 6);
  EXPECT_DOUBLE_EQ(img->height(), 4);
  EXPECT_EQ(img->center(), Zy_Pt(10, 10));
  EXPECT_EQ(drawing().object_list().get_tail(), img);

  // The encoded bytes of the first image feed the form that reads from memory, so both forms
  // decode the same picture.
  std::vector<uint8_t> bytes = img->encoded_bytes();
  ASSERT_FALSE(bytes.empty());
  const long m = api_gx_create_image(bytes.data(), int(bytes.size()), CXIMAGE_FORMAT_PNG,
                                     Zy_Pt(1, 1), 2.0, 3.0);
  auto* mem = dynamic_cast<GX_Image*>(gx_handles::lookup(GX_Handle(m)));
  ASSERT_NE(mem, nullptr);
  // The last argument is the width, not the one before it. It sets the size in the drawing only;
  // the decoded picture keeps its 6 pixels.
  EXPECT_DOUBLE_EQ(mem->width(), 3.0);
  ASSERT_NE(mem->image(), nullptr);
  EXPECT_EQ(mem->image()->GetWidth(), 6u);

  // Counted before the failing calls, to show that a missing file, null data, a negative size or
  // undecodable bytes file nothing.
  const int before = drawing().object_list().count();
  const uint8_t junk[4] = {1, 2, 3, 4};
  EXPECT_EQ(api_gx_create_image(nullptr, Zy_Pt()), 0);
  EXPECT_EQ(api_gx_create_image((dir.path() + "/missing.png").c_str(), Zy_Pt()), 0);
  EXPECT_EQ(api_gx_create_image(nullptr, 10, CXIMAGE_FORMAT_PNG, Zy_Pt(), 1, 1), 0);
  EXPECT_EQ(api_gx_create_image(bytes.data(), -1, CXIMAGE_FORMAT_PNG, Zy_Pt(), 1, 1), 0);
  EXPECT_EQ(api_gx_create_image(junk, 4, CXIMAGE_FORMAT_PNG, Zy_Pt(), 1, 1), 0);
  EXPECT_EQ(drawing().object_list().count(), before);
}

TEST_F(Create, EachFrameBecomesAnEntityBelowTheFirst) {
  const uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<zyimage_test::GifFrame> frames;
  // Three frames of 2 by 2 pixels, each filled with one palette index from 1 to 3.
  for (uint8_t k = 1; k <= 3; ++k) frames.push_back({std::vector<uint8_t>(4, k), -1});
  Temp_Dir dir;
  const std::string path =
      dir.write("anim.gif", zyimage_test::make_gif(2, 2, palette, frames).toStdString());
  const long h = api_gx_create_image(path.c_str(), Zy_Pt(0, 10));
  ASSERT_NE(h, 0);
  // Also guards the indexing of images below, which needs exactly three entries.
  ASSERT_EQ(drawing().object_list().count(), 3);
  // Frames 1 and 2 first, then frame 0, which is the result.
  std::vector<GX_Image*> images;
  for (GX_Object* o = drawing().object_list().get_head(); o; o = o->next())
    images.push_back(dynamic_cast<GX_Image*>(o));
  ASSERT_NE(images[2], nullptr);
  EXPECT_EQ(long(images[2]->handle()), h);
  EXPECT_EQ(images[2]->center(), Zy_Pt(0, 10));
  // The frames are 2 high and stack downwards from the point given: frame 0 at y 10, frame 1 at 10
  // - 2 = 8, frame 2 at 10 - 4 = 6. Index 0 in this list is frame 1, because frame 0 is filed
  // last.
  EXPECT_EQ(images[0]->center(), Zy_Pt(0, 8));
  EXPECT_EQ(images[1]->center(), Zy_Pt(0, 6));
}

TEST_F(Create, TextTakesStyleValues) {
  GX_Text* t = nullptr;
  // A null style name is accepted, and the height, width scale and angle come from the arguments
  // in that order.
  ASSERT_TRUE(api_gx_create_text(t, "ab", nullptr, kA, 2.5, 0.8, 0.1));
  EXPECT_DOUBLE_EQ(t->text_style().height(), 2.5);
  EXPECT_DOUBLE_EQ(t->text_style().width_scale(), 0.8);
  EXPECT_DOUBLE_EQ(t->text_style().angle(), 0.1);
}

TEST(Ellipse3pt, ThroughThirdPointOrNull) {
  // The caller owns the ellipse, hence the unique_ptr. From the centre (1, 1) to (1, 5) the major
  // axis is 4 long and points straight up, which gives the angle of half pi; (0, 1) lies square to
  // it at distance 1, the minor axis.
  std::unique_ptr<GX_Ellipse> e(api_gx_create_ellipse3pt(Zy_Pt(1, 1), Zy_Pt(1, 5), Zy_Pt(0, 1)));
  ASSERT_NE(e, nullptr);
  EXPECT_DOUBLE_EQ(e->major(), 4);
  EXPECT_DOUBLE_EQ(e->minor(), 1);
  EXPECT_NEAR(e->angle(), M_PI / 2, 1e-12);
  // On the major axis at a or beyond, or a vanishing axis: no ellipse.
  EXPECT_EQ(api_gx_create_ellipse3pt(Zy_Pt(), Zy_Pt(2, 0), Zy_Pt(2, 0)), nullptr);
  // For a point at distance u along the axis of length a, the minor axis needs the root of 1 -
  // (u/a)^2. With u = -3 and a = 2 that is 1 - 2.25, below zero, so no ellipse passes through it.
  EXPECT_EQ(api_gx_create_ellipse3pt(Zy_Pt(), Zy_Pt(2, 0), Zy_Pt(-3, 0)), nullptr);
  EXPECT_EQ(api_gx_create_ellipse3pt(Zy_Pt(), Zy_Pt(1e-9, 0), Zy_Pt(0, 1)), nullptr);
}

TEST(Bulge_Points, HalfCircleWithoutItsEnd) {
  struct Case {
    double bulge;
    double side;  // sign of y of the arc's points
  };
  // A bulge is the tangent of a quarter of the arc's angle, so 1 gives a half circle, here round
  // (1, 0) with radius 1. A positive bulge runs anticlockwise, which takes the way from (0, 0) to
  // (2, 0) below the x axis; -1 mirrors it.
  for (const Case c : {Case{1, -1}, Case{-1, 1}}) {
    Zy_Loop loop;
    GX_Pline_Pos p0{Zy_Pt(0, 0), c.bulge}, p1{Zy_Pt(2, 0), 0};
    convert_arc_2_lines(p0, p1, &loop);
    // Must hold before the walk below, which steps through 49 nodes without testing for the end of
    // the loop.
    ASSERT_EQ(loop.count(), 49) << c.bulge;
    EXPECT_EQ(loop.head()->pt, Zy_Pt(0, 0));
    const Zy_Loop_Node* n = loop.head();
    for (int i = 0; i < 49; ++i, n = n->next()) {
      EXPECT_NEAR(std::hypot(n->pt.x - 1, n->pt.y), 1, 1e-9);
      // Multiplying by the expected sign lets one comparison serve both sides; the small tolerance
      // allows for rounding where the arc meets the axis.
      EXPECT_GE(n->pt.y * c.side, -1e-9);
      // The end point is left out, so an edge that starts there can add it without a duplicate.
      EXPECT_FALSE(same_point(n->pt, Zy_Pt(2, 0), 1e-6));
    }
  }
  // No arc: the start alone, never a NaN.
  for (const auto& [bulge, end] : {std::pair{0.0, Zy_Pt(2, 0)}, std::pair{1e-15, Zy_Pt(2, 0)},
                                   std::pair{1.0, Zy_Pt(0, 0)}, std::pair{double(NAN), Zy_Pt(2, 0)}}) {
    // The four cases are a bulge of zero, one too small to matter, an arc whose ends coincide and
    // a bulge that is not a number.
    Zy_Loop loop;
    convert_arc_2_lines(GX_Pline_Pos{Zy_Pt(0, 0), bulge}, GX_Pline_Pos{end, 0}, &loop);
    ASSERT_EQ(loop.count(), 1);
    EXPECT_EQ(loop.head()->pt, Zy_Pt(0, 0));
  }
  // No result to compare: the call passes by returning when it is given no loop to fill.
  convert_arc_2_lines(GX_Pline_Pos{}, GX_Pline_Pos{}, nullptr);
}

}  // namespace
