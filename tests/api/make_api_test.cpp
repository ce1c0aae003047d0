/*
 * Exercises the calls that build entities without filing them in the drawing, either through a
 * reference to a pointer or by returning a handle as a long. A null pointer asks for a new entity,
 * while a pointer that is already set names an entity to update in place. Since the drawing does
 * not hold what is made, each test frees it through a unique_ptr or the kill calls. Entities filed
 * by the create calls serve as the contrast: the kill calls must refuse them. The rest covers
 * input that must produce nothing, and moving lists that contain locked entities.
 */
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_make_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_bspline.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_fubian.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/entities/gx_solid.h"
#include "kernel/text/gx_leader.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "tests/api/api_test_util.h"
#include "tests/support/temp_dir.h"
#include "tests/zyimage/test_support.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

namespace {

constexpr double kPi = std::numbers::pi;

using Make = Api_Test;

// Resolves the long returned by the handle-giving calls. The tests also use it after a kill, when
// the lookup has to give nullptr.
GX_Object* object(long h) { return gx_handles::lookup(GX_Handle(h)); }

Zy_Pt_List points(std::initializer_list<Zy_Pt> pts) {
  Zy_Pt_List l;
  for (const Zy_Pt& p : pts) l.add_tail(p);
  return l;
}

// Compares x and y only; z plays no part in the result.
void expect_near(const Zy_Pt& a, const Zy_Pt& b) {
  EXPECT_NEAR(a.x, b.x, 1e-9);
  EXPECT_NEAR(a.y, b.y, 1e-9);
}

// Angles are in radians and arcs run counter-clockwise from start to end. The middle point
// therefore decides the order of the ends: from (1, 0) to (-1, 0) through (0, 1) gives 0 to pi,
// but through (0, -1) the ends swap and give pi to 0. In the centre form the start point sets the
// radius, and the end point only a direction: (0, 5) gives pi / 2 while the radius stays 2.
TEST_F(Make, ArcsFromThreePoints) {
  struct Case {
    const char* what;
    std::function<void(GX_Arc*&)> make;
    Zy_Pt centre;
    double radius, start, end;
  } cases[] = {
      {"upper half through (0, 1)",
       [](GX_Arc*& a) { api_gx_make_arc_sme(a, Zy_Pt(1, 0), Zy_Pt(0, 1), Zy_Pt(-1, 0)); },
       Zy_Pt(0, 0), 1, 0, kPi},
      {"lower half runs from (-1, 0)",
       [](GX_Arc*& a) { api_gx_make_arc_sme(a, Zy_Pt(1, 0), Zy_Pt(0, -1), Zy_Pt(-1, 0)); },
       Zy_Pt(0, 0), 1, kPi, 0},
      {"middle point last",
       [](GX_Arc*& a) { api_gx_make_arc_sem(a, Zy_Pt(1, 0), Zy_Pt(-1, 0), Zy_Pt(0, 1)); },
       Zy_Pt(0, 0), 1, 0, kPi},
      {"centre, start, end",
       [](GX_Arc*& a) { api_gx_make_arc_cse(a, Zy_Pt(0, 0), Zy_Pt(2, 0), Zy_Pt(0, 5)); },
       Zy_Pt(0, 0), 2, 0, kPi / 2},
  };
  for (const Case& c : cases) {
    // Reset for every case, because a pointer left over from the last one would ask for an update
    // instead of a new arc.
    GX_Arc* a = nullptr;
    c.make(a);
    ASSERT_NE(a, nullptr) << c.what;
    // The arc is not in the drawing, so the test has to delete it, even when a later check fails.
    std::unique_ptr<GX_Arc> owned(a);
    expect_near(a->center(), c.centre);
    EXPECT_NEAR(a->radius(), c.radius, 1e-9) << c.what;
    EXPECT_NEAR(a->start_angle(), c.start, 1e-9) << c.what;
    EXPECT_NEAR(a->end_angle(), c.end, 1e-9) << c.what;
  }
  // Collinear points give no arc; an arc already there is left alone.
  GX_Arc* none = nullptr;
  api_gx_make_arc_sme(none, Zy_Pt(0, 0), Zy_Pt(1, 1), Zy_Pt(2, 2));
  EXPECT_EQ(none, nullptr);
  auto kept = std::make_unique<GX_Arc>(Zy_Pt(5, 5), 1, 0, 1);
  GX_Arc* p = kept.get();
  api_gx_make_arc_sme(p, Zy_Pt(1, 0), Zy_Pt(0, 1), Zy_Pt(-1, 0));
  EXPECT_EQ(p, kept.get());
  EXPECT_EQ(kept->center(), Zy_Pt(5, 5));
  // The centre form updates an existing arc.
  api_gx_make_arc_cse(p, Zy_Pt(1, 1), Zy_Pt(4, 1), Zy_Pt(1, 4));
  EXPECT_EQ(kept->center(), Zy_Pt(1, 1));
  // The distance from the new centre (1, 1) to the start point (4, 1).
  EXPECT_DOUBLE_EQ(kept->radius(), 3);
}

// Each entity is made once from a null pointer and then handed to a unique_ptr. That ownership
// stays valid only because later calls change the same object and do not replace it, which the
// pointer comparisons confirm.
TEST_F(Make, ExistingEntitiesAreUpdatedInPlace) {
  GX_Line* line = nullptr;
  api_gx_make_line(line, Zy_Pt(1, 1), Zy_Pt(1, 1));  // coincident ends are made
  ASSERT_NE(line, nullptr);
  std::unique_ptr<GX_Line> own_line(line);
  // A separate copy of the pointer, so that a call which swapped in a new line would show as a
  // difference from line.
  GX_Line* same = line;
  api_gx_make_line(same, Zy_Pt(0, 0), Zy_Pt(3, 4));
  EXPECT_EQ(same, line);
  EXPECT_EQ(line->end(), Zy_Pt(3, 4));

  GX_Circle* c = nullptr;
  // A refused radius must leave c null, or the three-point call below would be an update instead
  // of a first make.
  EXPECT_FALSE(api_gx_make_circle(c, Zy_Pt(), 0.0));
  EXPECT_EQ(c, nullptr);
  ASSERT_TRUE(api_gx_make_circle_3pt(c, Zy_Pt(1, 0), Zy_Pt(0, 1), Zy_Pt(-1, 0)));
  std::unique_ptr<GX_Circle> own_circle(c);
  EXPECT_NEAR(c->radius(), 1, 1e-12);
  // Collinear points fail on an existing circle too, and c must still point to it for the update
  // that follows.
  EXPECT_FALSE(api_gx_make_circle_3pt(c, Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(2, 0)));
  ASSERT_TRUE(api_gx_make_circle(c, Zy_Pt(2, 2), 5));
  EXPECT_EQ(c, own_circle.get());
  EXPECT_EQ(c->center(), Zy_Pt(2, 2));

  GX_Lines* lines = nullptr;
  EXPECT_FALSE(api_gx_make_lines(lines, Zy_Pt_List()));
  ASSERT_TRUE(api_gx_make_lines(lines, points({{0, 0}, {1, 0}})));
  std::unique_ptr<GX_Lines> own_lines(lines);
  // The new points replace the old ones: the count becomes 3, not 2 + 3 = 5.
  ASSERT_TRUE(api_gx_make_lines(lines, points({{0, 0}, {1, 0}, {1, 1}})));
  EXPECT_EQ(lines, own_lines.get());
  EXPECT_EQ(lines->count(), 3);

  GX_Solid* solid = nullptr;
  ASSERT_TRUE(api_gx_make_solid(solid, points({{0, 0}, {2, 0}, {2, 2}})));
  std::unique_ptr<GX_Solid> own_solid(solid);
  EXPECT_EQ(solid->count(), 3);

  GX_Bspline* spline = nullptr;
  EXPECT_FALSE(api_gx_make_spline(spline, Zy_Pt_List()));
  ASSERT_TRUE(api_gx_make_spline(spline, points({{0, 0}, {1, 2}, {3, 0}})));
  std::unique_ptr<GX_Bspline> own_spline(spline);
  EXPECT_EQ(spline->fitpts().count(), 3);
  // One point on an existing spline still returns true, so the return value does not tell whether
  // the shape changed; the count has to be checked as well.
  EXPECT_TRUE(api_gx_make_spline(spline, points({{9, 9}})));
  EXPECT_EQ(spline->fitpts().count(), 3);  // unchanged
}

// Makes one entity of many kinds, shows that none reaches the drawing's list, then kills them
// singly and as a list. A filed line goes through both kill calls to show that it survives.
TEST_F(Make, NothingIsFiledAndKillDeletesOnlyWhatNothingHolds) {
  GX_Text* t = nullptr;
  const double at[3] = {1, 1, 0};
  ASSERT_TRUE(api_gx_make_text(t, "x", "none", at, 2, 1, 0));
  GX_Polyline* pl = nullptr;
  ASSERT_TRUE(api_gx_make_polyline(pl, 4, true));
  GX_Leader* leader = nullptr;
  const Zy_Pt v[2] = {{0, 0}, {3, 3}};
  ASSERT_TRUE(api_gx_make_leader(leader, 2, v));
  GX_Fubian* outline = nullptr;
  ASSERT_NE(api_gx_make_fubian(outline, 2, v), 0);
  // No colour was passed, so this is the one a new outline starts with.
  EXPECT_EQ(outline->general().color(), 0x0000FF);
  const long point = api_gx_make_point(Zy_Pt(1, 2), 1, 3.0);
  const long face = api_gx_make_face(0, Zy_Pt(0, 0), Zy_Pt(1, 0), Zy_Pt(1, 1), Zy_Pt(0, 1));
  const long mesh = api_gx_make_polyface_mesh(4, 2);
  const long frame = api_gx_make_tolerance(Zy_Pt(1, 1), 0.5, "ab", 2.5);
  ASSERT_NE(frame, 0);
  const long arc_text = api_gx_make_arc_text("abc", nullptr, 0, 0, 0, 5, 0, 1);
  ASSERT_NE(arc_text, 0);
  // The cast gives nullptr for a failed lookup as well as for another kind of entity, so the one
  // assertion covers both.
  auto* para = dynamic_cast<GX_Mtext*>(
      object(api_gx_make_mtext("a", nullptr, Zy_Pt(), Zy_Pt(1, 0), 0.000001, 2, 1, 1, 1, 5)));
  ASSERT_NE(para, nullptr);
  EXPECT_EQ(para->width(), 0.0);  // too small a width means none
  ASSERT_NE(point, 0);
  ASSERT_NE(face, 0);
  ASSERT_NE(mesh, 0);
  EXPECT_TRUE(drawing().object_list().is_empty());

  // A filed line is not the caller's to delete: it stays, and the answer says so.
  GX_Line* filed = nullptr;
  api_gx_create_line(filed, Zy_Pt(0, 0), Zy_Pt(1, 1));
  const GX_Handle filed_handle = filed->handle();
  EXPECT_FALSE(api_gx_kill_object(filed));
  EXPECT_EQ(gx_handles::lookup(filed_handle), filed);
  EXPECT_FALSE(api_gx_kill_object(nullptr));

  // Read before the kill, because t points to a deleted object afterwards.
  const GX_Handle text_handle = t->handle();
  EXPECT_TRUE(api_gx_kill_object(t));
  EXPECT_EQ(gx_handles::lookup(text_handle), nullptr);

  Zy_Void_List l;
  // The point is listed twice, so the list call must cope with a duplicate without deleting it a
  // second time. The filed line stands in the middle, so that entities after a refused one are
  // seen to be deleted too.
  for (GX_Object* o : {static_cast<GX_Object*>(pl), static_cast<GX_Object*>(leader),
                       static_cast<GX_Object*>(filed), object(point), object(point),
                       object(face), object(mesh), object(frame), object(arc_text), static_cast<GX_Object*>(para), static_cast<GX_Object*>(outline)})
    l.add(o);
  // False means that at least one entity was kept. The others are still deleted, and the list is
  // cut down to what remains.
  EXPECT_FALSE(api_gx_kill_object_list(l));  // the filed line stays
  ASSERT_EQ(l.size(), 1);
  EXPECT_EQ(l.head()->data(), filed);
  EXPECT_EQ(object(point), nullptr);
  EXPECT_EQ(drawing().object_list().count(), 1);
}

TEST_F(Make, AnOutlineRefilledWithNoPointsHasTheEmptyBox) {
  GX_Fubian* outline = nullptr;
  const Zy_Pt v[3] = {{0, 0}, {10, 0}, {10, 5}};
  ASSERT_NE(api_gx_make_fubian(outline, 3, v), 0);
  EXPECT_DOUBLE_EQ(outline->rect().width(), 10.0);
  // Zero points is a valid refill, unlike a negative count. The box must go back to that of a
  // default Zy_Rect and not keep the earlier width of 10.
  ASSERT_NE(api_gx_make_fubian(outline, 0, v), 0);
  EXPECT_EQ(outline->rect().lt(), Zy_Rect().lt());
  EXPECT_EQ(outline->rect().rb(), Zy_Rect().rb());
  EXPECT_TRUE(api_gx_kill_object(outline));
}

// Covers negative, zero and huge counts as well as missing point arrays. 1 << 30 is 1073741824,
// still a positive int, so a check for negative counts alone would let it through.
TEST_F(Make, HostileCountsMakeNothing) {
  GX_Lines* lines = nullptr;
  GX_Polyline* pl = nullptr;
  GX_Leader* leader = nullptr;
  GX_Fubian* outline = nullptr;
  GX_Solid* solid = nullptr;
  GX_Bspline* spline = nullptr;
  const Zy_Pt v[2] = {{0, 0}, {1, 1}};
  const double a[3] = {0, 0, 0};
  EXPECT_FALSE(api_gx_make_lines(lines, -1));
  EXPECT_FALSE(api_gx_make_lines(lines, 1 << 30));
  EXPECT_FALSE(api_gx_make_polyline(pl, 1 << 30, false));
  EXPECT_FALSE(api_gx_make_leader(leader, 0, v));
  EXPECT_FALSE(api_gx_make_leader(leader, 1 << 30, v));
  // The count is valid here; only the null array is the reason to refuse.
  EXPECT_FALSE(api_gx_make_leader(leader, 2, nullptr));
  EXPECT_EQ(api_gx_make_fubian(outline, -1, v), 0);
  EXPECT_EQ(api_gx_make_fubian(outline, 5, nullptr), 0);
  EXPECT_FALSE(api_gx_make_solid(solid, a, a, a, a, -2));
  EXPECT_FALSE(api_gx_make_bspline(spline, v, 1, 0, 0, 0, 0, 0, 0));
  EXPECT_EQ(api_gx_make_polyface_mesh(4, 1 << 30), 0);
  EXPECT_EQ(api_gx_make_polyface_mesh(-1, 1), 0);
  // A refused call must not leave a half-made entity behind, so every pointer is still null and
  // there is nothing to free. The casts to void* let one loop check unrelated types.
  for (void* p : {static_cast<void*>(lines), static_cast<void*>(pl), static_cast<void*>(leader),
                  static_cast<void*>(outline), static_cast<void*>(solid),
                  static_cast<void*>(spline)})
    EXPECT_EQ(p, nullptr);
}

TEST_F(Make, ImageFileGivesEveryFrameAndFilesNone) {
  const uint8_t palette[4][3] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<zyimage_test::GifFrame> frames;
  // Each frame is 2 x 2 pixels filled with a single palette index, 1 to 3.
  for (uint8_t k = 1; k <= 3; ++k) frames.push_back({std::vector<uint8_t>(4, k), -1});
  Temp_Dir dir;
  std::string path = dir.write("anim.gif", zyimage_test::make_gif(2, 2, palette, frames).toStdString());
  const std::string as_passed = path;
  Zy_Void_List more;
  const long h = api_gx_make_image(path.c_str(), Zy_Pt(0, 10), &more);
  auto* first = dynamic_cast<GX_Image*>(object(h));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(path, as_passed);  // the caller's name is only read
  EXPECT_TRUE(drawing().object_list().is_empty());
  // Three frames went in: the first comes back as the handle and the other two are put in the
  // list.
  ASSERT_EQ(more.size(), 2);
  // The third frame lies 4 below the first, which is two frame heights of 2: 10 - 4 = 6.
  EXPECT_EQ(static_cast<GX_Image*>(more.at(1))->center(), Zy_Pt(0, 6));
  EXPECT_TRUE(api_gx_kill_object_list(more));
  // Without a list the further frames are dropped, not filed.
  const long again = api_gx_make_image(path.c_str(), Zy_Pt(0, 0));
  EXPECT_TRUE(drawing().object_list().is_empty());
  GX_Image* into = first;
  ASSERT_TRUE(api_gx_make_image(into, path.c_str(), Zy_Pt(5, 5)));
  EXPECT_EQ(into, first);
  EXPECT_EQ(first->center(), Zy_Pt(5, 5));
  EXPECT_FALSE(api_gx_make_image(into, (dir.path() + "/none.gif").c_str(), Zy_Pt()));
  EXPECT_EQ(api_gx_make_image(nullptr, Zy_Pt()), 0);
  // Neither image is filed, so both are deleted here; again is known only by its handle.
  api_gx_kill_object(first);
  api_gx_kill_object(object(again));
}

// The last argument decides whether the reference is filed: false leaves it without an owner list,
// true appends it to the drawing. Block names match without regard to case, so "door" finds
// "Door".
TEST_F(Make, InsertBindsOnlyAnExistingBlock) {
  GX_Block* b = make_block("Door");
  auto* i = dynamic_cast<GX_Insert*>(object(api_gx_make_insert("door", Zy_Pt(2, 0), 1, 1, 1, 0, false)));
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->block(), b);
  EXPECT_EQ(i->owner_list(), nullptr);
  EXPECT_TRUE(api_gx_kill_object(i));
  // An unknown name still gives a reference, but one with a null block, and no block of that name
  // is created. Being filed, it belongs to the drawing and is not killed here.
  auto* unbound = dynamic_cast<GX_Insert*>(object(api_gx_make_insert("none", Zy_Pt(), 1, 1, 1, 0, true)));
  ASSERT_NE(unbound, nullptr);
  EXPECT_EQ(unbound->block(), nullptr);
  EXPECT_EQ(drawing().find_block("none"), nullptr);
  EXPECT_EQ(drawing().object_list().get_tail(), unbound);
}

TEST_F(Make, TranslateListSkipsLockedEntities) {
  GX_Line* a = nullptr;
  GX_Line* b = nullptr;
  api_gx_create_line(a, Zy_Pt(0, 0), Zy_Pt(1, 0));
  api_gx_create_line(b, Zy_Pt(0, 1), Zy_Pt(1, 1));
  b->general().lock(true);
  const Zy_Tran t = translate_transf(Zy_Vec(5, 0, 0));
  Zy_Void_List locked;
  locked.add(b);
  // True although the only entity is locked and stays put: the result does not say that something
  // moved. Only the empty list below gives false.
  EXPECT_TRUE(api_gx_translate_list(locked, t));
  EXPECT_EQ(b->start(), Zy_Pt(0, 1));
  Zy_Void_List both;
  both.add(a);
  both.add(b);
  EXPECT_TRUE(api_gx_translate_list(both, t));
  EXPECT_EQ(a->start(), Zy_Pt(5, 0));
  Zy_Void_List empty;
  EXPECT_FALSE(api_gx_translate_list(empty, t));
}

}  // namespace
