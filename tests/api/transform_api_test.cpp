/*
 * Tests rotating, mirroring and scaling lists of entities, kind by kind. Most tests create
 * entities through the API, put them into a Zy_Void_List with list_of(), transform the list and
 * compare positions, sizes and angles with values worked out by hand or taken from ezdxf. An
 * uneven scale can put a new entity in place of an old one, in the caller's list as well as in the
 * drawing or group, so tests read such results back through the list. The last tests run the
 * transforms inside an undo step and check what undo and redo restore.
 */
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_dim_api.h"
#include "kernel/api/gx_make_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/api/gx_transform_api.h"
#include "kernel/core/db/gx_named_view.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/entities/gx_arc.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_circle.h"
#include "kernel/entities/gx_ellipse_arc.h"
#include "kernel/entities/gx_group.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_hatch_type.h"
#include "kernel/entities/gx_image.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_ole.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_tolerance.h"
#include "kernel/text/gx_trace_text.h"
#include "tests/api/api_test_util.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_void_list.h"
#include "zyimage/cx_image.h"

namespace {

constexpr double kPi = std::numbers::pi;

using Transform = Api_Test;

template <class T>
T* entity(long h) {
  // Gives null for an object of another kind, so a test can assert the kind and the pointer at
  // once.
  return dynamic_cast<T*>(gx_handles::lookup(GX_Handle(h)));
}

Zy_Void_List list_of(std::initializer_list<void*> items) {
  Zy_Void_List l;
  for (void* p : items) l.add(p);
  return l;
}

void expect_near(const Zy_Pt& a, const Zy_Pt& b, double tol = 1e-9) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Equal angles up to whole turns.
void expect_angle(double a, double b, double tol = 1e-9) {
  // remainder() brings the difference into -pi to pi, so 0 and 2 pi count as equal.
  EXPECT_NEAR(std::remainder(a - b, 2 * kPi), 0.0, tol) << a << " vs " << b;
}

// A mirror line has no direction, so opposite vectors must give one angle. The result lies from pi
// up to but not including 2 pi: (1, 0) has angle 0 and is moved to pi, (-1, 0) already has pi.
// Components slightly beyond 1 stand for rounding in a unit vector and must not upset the result.
TEST(Mirror_Line_Angle, LiesInHalfOpenUpperRange) {
  struct Case {
    double ux, uy, expected;
  } cases[] = {
      {-1, 0, kPi},          {1, 0, kPi},          {0, 1, 1.5 * kPi},
      {0, -1, 1.5 * kPi},    {1 + 1e-12, 0, kPi},  {-1 - 1e-12, -0.0, kPi},
      {std::sqrt(0.5), std::sqrt(0.5), 1.25 * kPi},
  };
  for (const Case& c : cases) {
    const double m = gx_mirror_line_angle(c.ux, c.uy);
    EXPECT_NEAR(m, c.expected, 1e-9) << c.ux << "," << c.uy;
    EXPECT_TRUE(m >= kPi && m < 2 * kPi);
  }
}

TEST_F(Transform, EmptyListsAndBadArgumentsChangeNothing) {
  Zy_Void_List empty, copies;
  EXPECT_FALSE(api_gx_rotate_entity_list(empty, Zy_Pt(), 1));
  EXPECT_FALSE(api_gx_mirror_entity_list(empty, Zy_Pt(), Zy_Uvec(1, 0, 0), copies));
  EXPECT_FALSE(api_gx_scale_entity_list(empty, Zy_Pt(), 2, 2));
  auto* c = entity<GX_Circle>(api_gx_create_circle(5, 0, 1));
  Zy_Void_List one = list_of({c});
  // Factors of 1 on both axes change nothing, and the call reports that as false; a factor of 0
  // would flatten the circle and is refused as well.
  EXPECT_FALSE(api_gx_scale_entity_list(one, Zy_Pt(), 1.0, 1.0));
  EXPECT_FALSE(api_gx_scale_entity_list(one, Zy_Pt(), 1e-12, 2));  // could not be undone
  EXPECT_FALSE(api_gx_scale_entity_list(one, Zy_Pt(), 2, 0));
  EXPECT_FALSE(api_gx_mirror_entity_list(one, Zy_Pt(), Zy_Uvec(0, 0, 0), copies));
  EXPECT_EQ(c->center(), Zy_Pt(5, 0));
  EXPECT_DOUBLE_EQ(c->radius(), 1);
}

// The lock holds back one entity, not the call: it returns true because the circle still moves,
// from (5, 0) to (0, 5), then (0, -5), then (0, -10).
TEST_F(Transform, LockedEntitiesStayPut) {
  GX_Line* line = nullptr;
  api_gx_create_line(line, Zy_Pt(1, 0), Zy_Pt(2, 0));
  line->general().lock(true);
  auto* c = entity<GX_Circle>(api_gx_create_circle(5, 0, 1));
  Zy_Void_List l = list_of({line, c}), copies;
  EXPECT_TRUE(api_gx_rotate_entity_list(l, Zy_Pt(), kPi / 2));
  expect_near(c->center(), Zy_Pt(0, 5));
  EXPECT_EQ(line->start(), Zy_Pt(1, 0));
  EXPECT_TRUE(api_gx_mirror_entity_list(l, Zy_Pt(), Zy_Uvec(1, 0, 0), copies));
  expect_near(c->center(), Zy_Pt(0, -5));
  EXPECT_EQ(line->start(), Zy_Pt(1, 0));
  EXPECT_TRUE(copies.is_empty());
  EXPECT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 2, 2));
  expect_near(c->center(), Zy_Pt(0, -10));
  EXPECT_EQ(line->end(), Zy_Pt(2, 0));
}

// The parameters that a transform and its inverse must give back, per kind.
struct Sample {
  const char* kind;
  std::function<long()> make;
  // Reads back the numbers to compare. Angles are given as cosine and sine, so a result that is a
  // whole turn off still matches.
  std::function<std::vector<double>(GX_Object&)> params;
};

std::vector<double> pt3(const Zy_Pt& p) { return {p.x, p.y, p.z}; }

// Other tests take entries by position: 0 must stay the reference and 1 the text.
const std::vector<Sample>& samples() {
  static const std::vector<Sample> all = {
      {"insert",
       [] {
         make_block("blk");
         return api_gx_create_insert("blk", Zy_Pt(3, 1), 2, 1, 1, 0.4, true, nullptr);
       },
       [](GX_Object& o) {
         auto& i = static_cast<GX_Insert&>(o);
         std::vector<double> v = pt3(i.point());
         v.insert(v.end(), {i.scale()[0], i.scale()[1], std::cos(i.angle()), std::sin(i.angle())});
         return v;
       }},
      {"text",
       [] {
         GX_Text* t = nullptr;
         const double at[3] = {2, 3, 0};
         api_gx_create_text(t, "Ab", nullptr, at, 2, 1, 0.3);
         return long(t->handle());
       },
       [](GX_Object& o) {
         auto& t = static_cast<GX_Text&>(o);
         std::vector<double> v = pt3(t.base_pos());
         // The font style is compared too, because mirroring changes a bit in it that a second
         // mirror must change back.
         v.insert(v.end(), {std::cos(t.text_style().angle()), std::sin(t.text_style().angle()),
                            double(t.text_style().font_style()), t.text_style().height()});
         return v;
       }},
      {"polyline with bulges",
       [] {
         const Zy_Pt pts[3] = {{0, 0}, {4, 0}, {4, 3}};
         const double bulges[3] = {0.5, -0.25, 0};
         return api_gx_create_polyline(3, pts, nullptr, nullptr, bulges, 0);
       },
       [](GX_Object& o) {
         auto& p = static_cast<GX_Polyline&>(o);
         std::vector<double> v;
         for (uint32_t i = 0; i < p.count(); ++i) {
           // A mirror puts each arc on the other side of its chord, so the bulge has to change
           // sign along with the points.
           const GX_Pline_Pos& q = p.pline_pos()[i];
           v.insert(v.end(), {q.pos.x, q.pos.y, q.bulge});
         }
         return v;
       }},
      {"ellipse",
       [] { return api_gx_create_ellipse(Zy_Pt(2, 1), 4, 1.5, 0.7); },
       [](GX_Object& o) {
         auto& e = static_cast<GX_Ellipse&>(o);
         std::vector<double> v = pt3(e.center());
         const Zy_Vec a = e.get_major_vector(), b = e.get_minor_vector();
         v.insert(v.end(), {a.x, a.y, b.x, b.y});
         return v;
       }},
      {"elliptic arc",
       [] { return api_gx_create_ellipse_arc(Zy_Pt(2, 1), 4, 1.5, 0.7, 0.2, 2.5); },
       [](GX_Object& o) {
         auto& e = static_cast<GX_Ellipse_Arc&>(o);
         // The end points are listed in order, so a swap of start and end that the second mirror
         // failed to undo would show.
         std::vector<double> v = pt3(e.get_point(gx_prop::prop_start, 0));
         for (double x : pt3(e.get_point(gx_prop::prop_end, 0))) v.push_back(x);
         return v;
       }},
      {"arc",
       [] {
         const double c[3] = {1, 2, 0};
         return api_gx_create_arc(c, 3, 0.3, 2.0);
       },
       [](GX_Object& o) {
         auto& a = static_cast<GX_Arc&>(o);
         std::vector<double> v = pt3(a.start());
         for (double x : pt3(a.end())) v.push_back(x);
         v.push_back(a.radius());
         return v;
       }},
      {"paragraph text",
       [] { return api_gx_create_mtext("ab", nullptr, Zy_Pt(3, 4), Zy_Pt(1, 0), 10, 2, 1, 1, 1, 5); },
       [](GX_Object& o) {
         auto& m = static_cast<GX_Mtext&>(o);
         std::vector<double> v = pt3(m.text_pos());
         v.insert(v.end(), {m.direction().x, m.direction().y, double(m.backword())});
         return v;
       }},
      {"hatch",
       [] {
         Zy_Loop square;
         for (const Zy_Pt& p : {Zy_Pt(0, 0), Zy_Pt(2, 0), Zy_Pt(2, 2), Zy_Pt(0, 2)}) square.add(p);
         Zy_Void_List loops, lines;
         loops.add(&square);
         char def[] = "45, 0,0, 0,1";
         lines.add(def);
         return api_gx_create_hatch(loops, lines, "ANSI", 1.0, 0.5);
       },
       [](GX_Object& o) {
         auto& h = static_cast<GX_Hatch&>(o);
         const double a = h.get_hatchtype()->angle();
         const auto* l = static_cast<const Zy_Loop*>(h.loop_list().head()->data());
         std::vector<double> v = {std::cos(a), std::sin(a)};
         // The loop is a ring whose last node points back to the head, so the step turns the head
         // into null to end the walk after one round.
         for (const Zy_Loop_Node* n = l->head(); n; n = n->next() == l->head() ? nullptr : n->next())
           v.insert(v.end(), {n->pt.x, n->pt.y});
         return v;
       }},
  };
  return all;
}

void expect_same(const std::vector<double>& a, const std::vector<double>& b, const char* kind,
                 const char* what) {
  ASSERT_EQ(a.size(), b.size()) << kind;
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << kind << " " << what << " #" << i;
}

TEST_F(Transform, MirrorTwiceAndRotateBackRestoreEveryKind) {
  const Zy_Pt base(1, -2);
  // A unit vector that is not along an axis, with a base away from the origin, so that x and y mix
  // and the base point matters.
  const Zy_Uvec dir(0.6, 0.8, 0);
  for (const Sample& s : samples()) {
    GX_Object* o = gx_handles::lookup(GX_Handle(s.make()));
    ASSERT_NE(o, nullptr) << s.kind;
    const std::vector<double> before = s.params(*o);
    Zy_Void_List l = list_of({o}), copies;
    ASSERT_TRUE(api_gx_mirror_entity_list(l, base, dir, copies));
    // Shows that the first mirror did something; otherwise a call without effect would pass the
    // comparison below.
    EXPECT_NE(s.params(*o), before) << s.kind;
    ASSERT_TRUE(api_gx_mirror_entity_list(l, base, dir, copies));
    expect_same(s.params(*o), before, s.kind, "mirror");
    ASSERT_TRUE(api_gx_rotate_entity_list(l, base, 1.1));
    ASSERT_TRUE(api_gx_rotate_entity_list(l, base, -1.1));
    expect_same(s.params(*o), before, s.kind, "rotate");
  }
}

TEST_F(Transform, TracedTextLeavesItsCurve) {
  const long path = api_gx_create_circle(0, 0, 10);
  auto* t = entity<GX_Trace_Text>(
      api_gx_create_trace_text(path, "abc", 1, 2, 1, 0, 4, false, false, false, nullptr, 0));
  ASSERT_NE(t, nullptr);
  ASSERT_NE(t->path_entity(), nullptr);
  // Taken while the text still follows the circle. Scaling cuts that link, and each point then
  // simply goes to twice its x and three times its y.
  const Zy_Pt first = t->pt_set()[0];
  Zy_Void_List l = list_of({t});
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 2, 3));
  EXPECT_EQ(t->path_entity(), nullptr);
  expect_near(t->pt_set()[0], Zy_Pt(first.x * 2, first.y * 3));
  EXPECT_DOUBLE_EQ(t->height(), 4);
  EXPECT_DOUBLE_EQ(t->space(), 2);
}

TEST_F(Transform, MirroredReferenceNegatesItsXScale) {
  const Sample& ins = samples()[0];
  auto* i = entity<GX_Insert>(ins.make());
  ASSERT_NE(i, nullptr);
  const double angle = i->angle();
  Zy_Void_List l = list_of({i}), copies;
  // About the y axis through the insertion point.
  api_gx_mirror_entity_list(l, i->point(), Zy_Uvec(0, 1, 0), copies);
  EXPECT_DOUBLE_EQ(i->scale()[0], -2);
  EXPECT_DOUBLE_EQ(i->scale()[1], 1);
  expect_near(i->point(), Zy_Pt(3, 1));
  // The block's circle at (1, 0), turned by 0.4 and scaled, lands mirrored across x = 3.
  const Zy_Pt member = Zy_Pt(1, 0) * i->trans();
  // With angle 0.4 and x scale 2 this is about (4.842, 1.779); mirrored across x = 3 its x becomes
  // 6 - 4.842 = 1.158, with the same y.
  const Zy_Pt was(3 + 2 * std::cos(angle), 1 + 2 * std::sin(angle), 0);
  expect_near(member, Zy_Pt(6 - was.x, was.y, 0));
}

TEST_F(Transform, MirroredTextTogglesMirroredGlyphs) {
  auto* t = entity<GX_Text>(samples()[1].make());
  Zy_Void_List l = list_of({t}), copies;
  api_gx_mirror_entity_list(l, Zy_Pt(), Zy_Uvec(1, 0, 0), copies);
  // Mirroring across the x axis equals flipping the glyphs left to right and turning the baseline
  // from 0.3 to pi - 0.3, so the angle and the 0x80 bit belong together.
  EXPECT_EQ(t->text_style().font_style() & 0x80, 0x80);
  expect_near(t->base_pos(), Zy_Pt(2, -3));
  expect_angle(t->text_style().angle(), kPi - 0.3);
  api_gx_mirror_entity_list(l, Zy_Pt(), Zy_Uvec(1, 0, 0), copies);
  EXPECT_EQ(t->text_style().font_style() & 0x80, 0);
}

TEST_F(Transform, MirroredEllipticArcStartsAtTheImageOfItsEnd) {
  auto* e = entity<GX_Ellipse_Arc>(api_gx_create_ellipse_arc(Zy_Pt(2, 1), 4, 1.5, 0.7, 0.2, 2.5));
  // Both points are read first because the mirror changes the arc. Elliptic arcs run
  // counter-clockwise and a mirror reverses the sense, so the old end becomes the new start.
  const Zy_Pt s = e->get_point(gx_prop::prop_start, 0), en = e->get_point(gx_prop::prop_end, 0);
  Zy_Void_List l = list_of({e}), copies;
  api_gx_mirror_entity_list(l, Zy_Pt(0, 0), Zy_Uvec(0, 1, 0), copies);
  expect_near(e->get_point(gx_prop::prop_start, 0), Zy_Pt(-en.x, en.y, 0));
  expect_near(e->get_point(gx_prop::prop_end, 0), Zy_Pt(-s.x, s.y, 0));
}

// Reference values from ezdxf 0.18 (Circle/Arc.to_ellipse, Ellipse.transform) for the scale
// by (2, 3) about (1, 2).
TEST_F(Transform, UnevenScaleTurnsCirclesIntoTheEllipsesEzdxfGives) {
  const Zy_Pt base(1, 2);
  auto* c = entity<GX_Circle>(api_gx_create_circle(5, 1, 2));
  const double ac[3] = {5, 1, 0};
  auto* a = entity<GX_Arc>(api_gx_create_arc(ac, 2, kPi / 6, 2 * kPi / 3));
  auto* e = entity<GX_Ellipse_Arc>(
      api_gx_create_ellipse_arc(Zy_Pt(0, 0), 4, 2, 0.5, 0.3, 2.0));
  // A colour of its own, to show that the ellipse replacing the circle takes it over.
  c->general().color(0x123456);
  Zy_Void_List l = list_of({c, a, e});
  // The circle's centre goes to (1 + 4 * 2, 2 - 1 * 3) = (9, -1) and its radius 2 gives half axes
  // of 4 in x and 6 in y. The longer one is the major axis, hence the angle of pi / 2.
  ASSERT_TRUE(api_gx_scale_entity_list(l, base, 2, 3));

  // The caller's list and the entity list hold the new ellipses, in the old places.
  auto* ce = static_cast<GX_Ellipse*>(l.at(0));
  auto* ae = static_cast<GX_Ellipse_Arc*>(l.at(1));
  // The casts above are unchecked, so the kinds are asserted before the pointers are used as
  // ellipses.
  ASSERT_EQ(ce->object_id(), gx_id::id_ellipse);
  ASSERT_EQ(ae->object_id(), gx_id::id_ellipse_arc);
  EXPECT_EQ(drawing().object_list().get(0), ce);
  EXPECT_EQ(drawing().object_list().get(1), ae);
  EXPECT_EQ(drawing().object_list().count(), 3);
  EXPECT_EQ(ce->general().color(), 0x123456);

  // ezdxf: centre (9, -1), major axis (0, 6), ratio 2/3; the arc from 5.235987756 to
  // 0.523598776.
  expect_near(ce->center(), Zy_Pt(9, -1));
  EXPECT_NEAR(ce->major(), 6, 1e-9);
  EXPECT_NEAR(ce->minor(), 4, 1e-9);
  expect_angle(ce->angle(), kPi / 2);
  // Parameters count from the major axis, which now points up, so the arc from 30 to 120 degrees
  // runs from -60, that is 300, to 30 degrees.
  expect_angle(ae->start_angle(), 5.235987756, 1e-8);
  expect_angle(ae->end_angle(), 0.523598776, 1e-8);

  // ezdxf: centre (-1, -4), major axis (6.172407818, 7.024488185), ratio 0.548934964,
  // parameters 4.574932026 to 6.274932026 about -z, i.e. 0.008253281 to 1.708253281 about
  // +z. The major axis may point either way, so compare its line and the arc's end points.
  expect_near(e->center(), Zy_Pt(-1, -4));
  EXPECT_NEAR(e->major(), std::hypot(6.172407818, 7.024488185), 1e-8);
  EXPECT_NEAR(e->minor() / e->major(), 0.548934964, 1e-8);
  // Doubling makes two directions half a turn apart equal, so the line of the axis is compared and
  // not its sense.
  expect_angle(2 * e->angle(), 2 * std::atan2(7.024488185, 6.172407818), 1e-8);
  const Zy_Vec m(6.172407818, 7.024488185, 0), n(-7.024488185 * 0.548934964,
                                                  6.172407818 * 0.548934964, 0);
  for (auto [param, which] : {std::pair{0.008253281, gx_prop::prop_start},
                              std::pair{1.708253281, gx_prop::prop_end}}) {
    const Zy_Pt want = Zy_Pt(-1, -4) + m * std::cos(param) + n * std::sin(param);
    expect_near(e->get_point(which, 0), want, 1e-7);
  }
}

// Scales that also mirror, against ezdxf 0.18, which keeps the mirrored outlines about -z: its
// start point is the end of the same arc run counter-clockwise about +z.
TEST_F(Transform, MirroringUnevenScalesMatchEzdxf) {
  // Centres follow base + (centre - base) * factor: for the arc with factors -2 and 3 that is (1 -
  // 8, 2 - 3) = (-7, -1). Its half axes are 2 * 2 = 4 and 2 * 3 = 6, so the ratio is 4 / 6; the
  // sign of a factor does not enter.
  struct Case {
    double sx, sy;
    bool arc;  // else the elliptic arc
    Zy_Pt centre;
    double major, ratio;
    Zy_Pt ez_start, ez_end;
  } cases[] = {
      {-2, 3, true, {-7, -1}, 6, 0.666666667, {-10.464101615, 2}, {-5, 4.196152423}},
      {-2, 3, false, {3, -4}, 9.351045531, 0.548934964, {-3.140373412, 3.05221281},
       {7.66538729, -1.606235663}},
      {0.5, -4, true, {3, 6}, 8, 0.125, {3.866025404, 2}, {2.5, -0.92820323}},
      {0.5, -4, false, {0.5, 10}, 10.444848022, 0.146661368, {2.035093353, 0.597049586},
       {-0.666346822, 6.808314217}},
  };
  for (const Case& c : cases) {
    const double at[3] = {5, 1, 0};
    const long h = c.arc ? api_gx_create_arc(at, 2, kPi / 6, 2 * kPi / 3)
                         : api_gx_create_ellipse_arc(Zy_Pt(0, 0), 4, 2, 0.5, 0.3, 2.0);
    Zy_Void_List l = list_of({gx_handles::lookup(GX_Handle(h))});
    ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(1, 2), c.sx, c.sy));
    auto* e = static_cast<GX_Ellipse_Arc*>(l.at(0));
    ASSERT_EQ(e->object_id(), gx_id::id_ellipse_arc);
    expect_near(e->center(), c.centre, 1e-8);
    EXPECT_NEAR(e->major(), c.major, 1e-8);
    EXPECT_NEAR(e->minor() / e->major(), c.ratio, 1e-8);
    // For the first case the arc's end, (4, 2.732), lands on (-5, 4.196), which is ez_end and must
    // be the start here.
    expect_near(e->get_point(gx_prop::prop_start, 0), c.ez_end, 1e-8);
    expect_near(e->get_point(gx_prop::prop_end, 0), c.ez_start, 1e-8);
  }
}

// The box is moved by its centre and the upper left corner is worked out again. Centre (2, 3) goes
// to (-2, 3) by the mirror, (2, -3) by the half turn and (-4, -3) by the scale; with the width now
// 4 and the height 2, the corner is (-6, -2).
TEST_F(Transform, OleBoxesKeepTheirSizeAndFollowTheirCentre) {
  auto* o = new GX_Ole();
  o->set_upleft(Zy_Pt(1, 4));
  o->set_width(2);
  o->set_height(2);
  add(o);
  Zy_Void_List l = list_of({o}), copies;
  ASSERT_TRUE(api_gx_mirror_entity_list(l, Zy_Pt(), Zy_Uvec(0, 1, 0), copies));
  expect_near(o->upleft(), Zy_Pt(-3, 4));
  ASSERT_TRUE(api_gx_rotate_entity_list(l, Zy_Pt(), kPi));
  expect_near(o->upleft(), Zy_Pt(1, -2));
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), -2, 1));
  expect_near(o->upleft(), Zy_Pt(-6, -2));
  EXPECT_DOUBLE_EQ(o->width(), 4);
  EXPECT_DOUBLE_EQ(o->height(), 2);
}

TEST_F(Transform, ImagePixelsTurnAndFlipWithTheImage) {
  auto* img = new GX_Image();
  auto* pic = new CxImage();
  ASSERT_NE(pic->Create(2, 1, 24), nullptr);
  // Two pixels of different colours, red on the left, so that a flip of the picture can be told
  // from a mere move.
  pic->SetPixelColor(0, 0, RGB(255, 0, 0));
  pic->SetPixelColor(1, 0, RGB(0, 0, 255));
  img->image(pic);
  img->width(2);
  img->height(1);
  img->center(Zy_Pt(5, 0));
  add(img);
  Zy_Void_List l = list_of({img}), copies;
  ASSERT_TRUE(api_gx_mirror_entity_list(l, Zy_Pt(), Zy_Uvec(0, 1, 0), copies));
  expect_near(img->center(), Zy_Pt(-5, 0));
  EXPECT_EQ(img->image()->GetPixelColor(0, 0).rgbRed, 0);  // blue now on the left
  EXPECT_EQ(img->image()->GetPixelColor(1, 0).rgbRed, 255);
  expect_angle(img->angle(), kPi);  // 2 x 3pi/2 - 0
  ASSERT_TRUE(api_gx_rotate_entity_list(l, Zy_Pt(), kPi / 2));
  expect_near(img->center(), Zy_Pt(0, -5));
  EXPECT_NEAR(img->width(), 1, 1e-9);
  EXPECT_NEAR(img->height(), 2, 1e-9);
  expect_angle(img->angle(), 1.5 * kPi);
  EXPECT_EQ(img->image()->GetWidth(), 1u);  // the pixels turned too
  EXPECT_EQ(img->image()->GetHeight(), 2u);
}

TEST_F(Transform, ScaledViewportKeepsShowingTheSameModel) {
  auto* v = new GX_Named_View();
  v->paper_center(Zy_Pt(10, 10));
  v->paper_width(4);
  v->paper_height(2);
  v->mode_center(Zy_Pt(100, 50));
  v->scale(0.5);
  add(v);
  Zy_Void_List l = list_of({v});
  // The paper centre goes from (10, 10) to (20, 30). At view scale 0.5 the shift of (10, 20) on
  // paper is (20, 40) in the model, so the model centre moves from (100, 50) to (120, 90).
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(0, 0), 2, 3));
  expect_near(v->paper_center(), Zy_Pt(20, 30));
  EXPECT_DOUBLE_EQ(v->paper_width(), 8);
  EXPECT_DOUBLE_EQ(v->paper_height(), 6);
  // The new paper centre, seen back through the old view, is the new model centre.
  expect_near(v->mode_center(), Zy_Pt(100 + (20 - 10) / 0.5, 50 + (30 - 10) / 0.5));
}

TEST_F(Transform, EvenScaleKeepsCirclesAndSetsTheirRadius) {
  auto* c = entity<GX_Circle>(api_gx_create_circle(1, 1, 2));
  Zy_Void_List l = list_of({c});
  // Factors of equal size keep a circle round even when one is negative, so the entity is not
  // replaced and the list still holds c.
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), -2, 2));
  EXPECT_EQ(l.at(0), c);
  expect_near(c->center(), Zy_Pt(-2, 2));
  EXPECT_DOUBLE_EQ(c->radius(), 4);
}

TEST_F(Transform, ScaleTakesEachKindsOwnSizes) {
  auto* tol = entity<GX_Tolerance>(api_gx_create_tolerance(Zy_Pt(2, 2), 0, "ab", 2.5));
  auto* poly = entity<GX_Drawable>(api_gx_create_polygon(Zy_Pt(1, 0), 2, 6));
  Zy_Void_List l = list_of({tol, poly});
  // The tolerance grows whichever axis is stretched: 2.5 to 5 with factors 1 and 2, then 15 with 3
  // and 1. The polygon's radius ignores y and stays 2, then becomes 6.
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 1, 2));
  EXPECT_DOUBLE_EQ(tol->get_height(), 5);
  expect_near(tol->text_pos(), Zy_Pt(2, 4));
  EXPECT_DOUBLE_EQ(poly->get_real(gx_prop::prop_radius, 0), 2);  // follows x
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 3, 1));
  EXPECT_DOUBLE_EQ(tol->get_height(), 15);
  EXPECT_DOUBLE_EQ(poly->get_real(gx_prop::prop_radius, 0), 6);
}

TEST_F(Transform, TextScalesWithOrWithoutBoundPoints) {
  GX_Text* t = nullptr;
  const double at[3] = {0, 0, 0};
  api_gx_create_text(t, "Text", nullptr, at, 2, 1, 0);
  const double w0 = t->text_style().width_scale();
  Zy_Void_List l = list_of({t});
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 2, 3));
  EXPECT_NEAR(t->text_style().height(), 6, 1e-9);
  // Height takes the y factor, so the width scale makes up the difference: 2 / 3 of the old one at
  // three times the height gives twice the width.
  EXPECT_NEAR(t->text_style().width_scale(), w0 * 2 / 3, 1e-9);
  EXPECT_NEAR(t->text_style().angle(), 0, 1e-9);

  // With bound points the text is refitted to the scaled box.
  t->bound_pts(Zy_Pt(0, 0), Zy_Pt(8, 0), Zy_Pt(8, 6), Zy_Pt(0, 6));
  const double h = t->text_style().height(), w = t->text_style().width_scale();
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 3, 0.5));
  EXPECT_NEAR(t->text_style().height(), h * 0.5, 1e-9);
  EXPECT_NEAR(t->text_style().width_scale(), w * 3 / 0.5, 1e-9);
  EXPECT_NEAR(t->text_style().oblique_angle(), 0, 1e-9);
}

TEST_F(Transform, DimensionsFollowTheirPoints) {
  auto* d = entity<GX_Dimension>(
      api_gx_create_dimension(Zy_Pt(0, 0), Zy_Pt(8, 0), Zy_Pt(), Zy_Pt(8, 3), Zy_Pt(), 1));
  ASSERT_NE(d, nullptr);
  Zy_Void_List l = list_of({d});
  ASSERT_TRUE(api_gx_rotate_entity_list(l, Zy_Pt(), kPi / 2));
  expect_near(d->dim_pt3(), Zy_Pt(0, 8));
  expect_near(d->definition_pt(), Zy_Pt(-3, 8));
  // Rotation keeps distances, so the measured length is still 8.
  EXPECT_NEAR(d->measurement(), 8, 1e-9);
}

TEST_F(Transform, PseudoBlockReferenceTurnsAndMirrorsWithItsDimension) {
  // The dimension below names this block, and the reference it then holds is what the test
  // follows.
  make_block("*D2");
  const double p[3] = {4, 0, 0}, o[3] = {0, 0, 0};
  auto* d = entity<GX_Dimension>(api_gx_create_dimension("<>", "*D2", "", o, o, p, o, o, o, o,
                                                         0, 0, 0, 0, 0, 0, 0));
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->insert(), nullptr);
  Zy_Void_List l = list_of({d}), copies;
  ASSERT_TRUE(api_gx_rotate_entity_list(l, Zy_Pt(), kPi / 2));
  expect_near(d->insert_pt(), Zy_Pt(0, 4));
  expect_angle(d->insert()->angle(), kPi / 2);
  // The insertion point (0, 4) lies on the mirror line and stays; the mirror shows in the x scale
  // of -1, which the scale by 2 then turns into -2.
  ASSERT_TRUE(api_gx_mirror_entity_list(l, Zy_Pt(), Zy_Uvec(0, 1, 0), copies));
  EXPECT_DOUBLE_EQ(d->insert()->scale()[0], -1);
  expect_near(d->insert()->point(), Zy_Pt(0, 4));
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 2, 3));
  EXPECT_DOUBLE_EQ(d->insert()->scale()[0], -2);
  EXPECT_DOUBLE_EQ(d->insert()->scale()[1], 3);
  expect_near(d->insert_pt(), Zy_Pt(0, 12));
}

TEST_F(Transform, GroupMembersFollowTheGroup) {
  GX_Line* a = nullptr;
  api_gx_create_line(a, Zy_Pt(1, 0), Zy_Pt(2, 0));
  auto* c = entity<GX_Circle>(api_gx_create_circle(3, 0, 1));
  Zy_Void_List members = list_of({a, c});
  auto* g = entity<GX_Group>(api_gx_create_group("g", members));
  const Zy_Pt base = g->base_pt();
  Zy_Void_List l = list_of({g});
  ASSERT_TRUE(api_gx_rotate_entity_list(l, Zy_Pt(), kPi));
  expect_near(a->end(), Zy_Pt(-2, 0));
  expect_near(c->center(), Zy_Pt(-3, 0));
  expect_near(g->base_pt(), Zy_Pt(-base.x, -base.y));
  // An uneven scale replaces the member circle inside the group.
  ASSERT_TRUE(api_gx_scale_entity_list(l, Zy_Pt(), 1, 2));
  // The members are read from the group again: an ellipse has taken the circle's slot, so c is not
  // to be used any more.
  ASSERT_EQ(g->members().size(), 2u);
  EXPECT_EQ(g->members()[1]->object_id(), gx_id::id_ellipse);
  EXPECT_TRUE(g->owns(g->members()[1]));
}

TEST_F(Transform, MirroredCopiesAreFiledAndUndone) {
  auto* c = entity<GX_Circle>(api_gx_create_circle(4, 1, 1));
  GX_Line* line = nullptr;
  api_gx_create_line(line, Zy_Pt(1, 1), Zy_Pt(2, 3));
  Zy_Void_List l = list_of({c, line}), copies;
  GX_Undo_Redo& log = op.undo_redo();
  log.rec_cmd_begin("mirror");
  // The last argument asks for copies: the sources stay and the two mirrored entities join the
  // drawing with higher ids. Undo takes the copies out again, from 4 entities back to 2.
  ASSERT_TRUE(api_gx_mirror_entity_list(l, Zy_Pt(0, 0), Zy_Uvec(0, 1, 0), copies, true));
  ASSERT_EQ(copies.size(), 2);
  auto* cc = static_cast<GX_Circle*>(copies.at(0));
  expect_near(cc->center(), Zy_Pt(-4, 1));
  EXPECT_EQ(c->center(), Zy_Pt(4, 1));  // sources stay
  EXPECT_EQ(drawing().object_list().count(), 4);
  EXPECT_GT(cc->system_id(), line->system_id());
  Zy_Void_List touched;
  log.undo(touched);
  EXPECT_EQ(drawing().object_list().count(), 2);
}

TEST_F(Transform, InPlaceMirrorIsUndone) {
  const double at[3] = {0, 0, 0};
  auto* a = entity<GX_Arc>(api_gx_create_arc(at, 2, 0, kPi / 2));
  Zy_Void_List l = list_of({a}), copies;
  GX_Undo_Redo& log = op.undo_redo();
  log.rec_cmd_begin("mirror");
  // A mirror across x = 1 also has to change the arc's angles, so the test checks that undo brings
  // back 0 and pi / 2 and not just the centre.
  api_gx_mirror_entity_list(l, Zy_Pt(1, 0), Zy_Uvec(0, 1, 0), copies);
  expect_near(a->center(), Zy_Pt(2, 0));
  Zy_Void_List touched;
  log.undo(touched);
  expect_near(a->center(), Zy_Pt(0, 0));
  EXPECT_NEAR(a->start_angle(), 0, 1e-12);
  EXPECT_NEAR(a->end_angle(), kPi / 2, 1e-12);
}

TEST_F(Transform, DragStepUndoesThroughTheseFunctions) {
  auto* c = entity<GX_Circle>(api_gx_create_circle(5, 1, 2));
  Zy_Void_List l = list_of({c});
  GX_Undo_Redo& log = op.undo_redo();
  log.rec_cmd_begin("rotate");
  api_gx_rotate_entity_list(l, Zy_Pt(1, 1), 0.8);
  // Records the turn just made, with the same base and angle; the factors of 1 mean no scaling.
  ASSERT_TRUE(log.rec_drag(l, Zy_Pt(1, 1), 1.0, 1.0, 0.8));
  Zy_Void_List touched;
  log.undo(touched);
  expect_near(c->center(), Zy_Pt(5, 1));
  log.redo(touched);
  // The centre starts 4 to the right of the base (1, 1), which gives the radius of the turn.
  expect_near(c->center(), Zy_Pt(1 + 4 * std::cos(0.8), 1 + 4 * std::sin(0.8)));

  // An uneven scale through the step: the circle becomes an ellipse and back to round.
  log.rec_cmd_begin("scale");
  api_gx_scale_entity_list(l, Zy_Pt(), 2, 1);
  ASSERT_TRUE(log.rec_drag(l, Zy_Pt(), 2, 1, 0));
  // Fetched from the list, because the uneven scale has replaced c. Undo does not bring the circle
  // back: it scales this ellipse until both half axes are 2.
  auto* e = static_cast<GX_Ellipse*>(l.at(0));
  EXPECT_NEAR(e->major(), 4, 1e-9);
  log.undo(touched);
  EXPECT_NEAR(e->major(), 2, 1e-9);
  EXPECT_NEAR(e->minor(), 2, 1e-9);
}

TEST_F(Transform, UndoneMoveTakesAttributeTextsAlong) {
  make_block("blk");
  auto* i = entity<GX_Insert>(api_gx_create_insert("blk", Zy_Pt(3, 1), 1, 1, 1, 0, true, nullptr));
  // The text is attached to the reference and is not in the list, so it moves only if the
  // reference takes it along.
  auto* tag = new GX_Text(Zy_Pt(4, 1), GX_String("TAG"));
  i->attribute_list().emplace_back(tag);
  GX_Undo_Redo& log = op.undo_redo();
  log.rec_cmd_begin("move");
  const Zy_Tran there = translate_transf(Zy_Vec(10, 0, 0));
  const Zy_Tran back = translate_transf(Zy_Vec(-10, 0, 0));
  Zy_Void_List l = list_of({i});
  api_gx_translate_list(l, there);
  log.rec_tran({i}, back, there, 0);
  expect_near(tag->base_pos(), Zy_Pt(14, 1));
  Zy_Void_List touched;
  log.undo(touched);
  expect_near(i->point(), Zy_Pt(3, 1));
  expect_near(tag->base_pos(), Zy_Pt(4, 1));
}

}  // namespace
