// Hatch patterns and hatches: line families over loops with islands, crossings at loop
// vertices, dashes and dots, clipping modes, hostile patterns, offset rings, solid and
// gradient fills, records, copies and property codes.

#include <cmath>
#include <limits>

#include "entity_test_util.h"
#include "kernel/entities/gx_hatch.h"
#include "kernel/entities/gx_line.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_pt_set.h"

namespace {

constexpr double kPi = 3.141592653589793;

Zy_Loop* poly(std::initializer_list<Zy_Pt> pts) {
  auto* l = new Zy_Loop();
  for (const Zy_Pt& p : pts) l->add(p);
  return l;
}
Zy_Loop* square(double x0, double y0, double x1, double y1) {
  return poly({Zy_Pt(x0, y0), Zy_Pt(x1, y0), Zy_Pt(x1, y1), Zy_Pt(x0, y1)});
}

// Every piece of every rendered set: [first point, last point] and point count.
struct Piece {
  Zy_Pt a, b;
  int n;
};
std::vector<Piece> pieces(Zy_Void_List& sets) {
  std::vector<Piece> out;
  for (Zy_Void_Node* n = sets.head(); n; n = n->next()) {
    auto* s = static_cast<Zy_Pt_Sets*>(n->data());
    for (int k = 0; k < s->set_count(); ++k)
      out.push_back({s->set_points(k)[0], s->set_points(k)[s->count(k) - 1], s->count(k)});
  }
  return out;
}
// Total drawn length of the pieces lying on the horizontal line y.
double length_at(const std::vector<Piece>& ps, double y) {
  double len = 0.0;
  for (const Piece& p : ps)
    if (std::fabs(p.a.y - y) < 1e-9 && std::fabs(p.b.y - y) < 1e-9) len += std::fabs(p.b.x - p.a.x);
  return len;
}

struct Fill {
  explicit Fill(std::initializer_list<const char*> defs, double scale = 1.0, double angle = 0.0) {
    for (const char* d : defs) t.add_define_string(d);
    t.scale(scale);
    t.angle(angle);
  }
  ~Fill() {
    GX_Hatch_Type::delete_loops(loops);
    GX_Hatch_Type::delete_ptsets(out);
  }
  bool run(int type = 0) { return t.render_loops_to_ptsets_list(loops, out, type, &gap); }
  GX_Hatch_Type t;
  Zy_Void_List loops, out;
  int gap = 0;
};

TEST(GX_Hatch_Type, HorizontalFamilyClippedToTheSquareAndItsIsland) {
  Fill f({"0, 0,0.5, 0,1"});
  f.loops.add(square(0, 0, 10, 10));
  f.loops.add(square(4, 4, 6, 6));
  ASSERT_TRUE(f.run());
  const auto ps = pieces(f.out);
  for (double y : {0.5, 1.5, 2.5, 3.5, 6.5, 9.5}) EXPECT_NEAR(length_at(ps, y), 10.0, 1e-9) << y;
  for (double y : {4.5, 5.5}) EXPECT_NEAR(length_at(ps, y), 8.0, 1e-9) << y;  // the island is left out
  EXPECT_EQ(ps.size(), 12u);
  EXPECT_EQ(f.gap, 1);
}

TEST(GX_Hatch_Type, CrossingsAtLoopVertices) {
  // The line y = 1 touches the notch's vertex (2, 1) from below: it counts twice and the
  // line stays inside on both sides; y = 2 crosses the notch's two edges.
  Fill notch({"0, 0,0, 0,1"});
  notch.loops.add(poly({Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(4, 3), Zy_Pt(3, 3), Zy_Pt(2, 1), Zy_Pt(1, 3), Zy_Pt(0, 3)}));
  ASSERT_TRUE(notch.run());
  auto ps = pieces(notch.out);
  EXPECT_NEAR(length_at(ps, 1.0), 4.0, 1e-9);
  EXPECT_NEAR(length_at(ps, 2.0), 3.0, 1e-9);

  // Through the side vertices of a diamond the boundary passes to the other side: each
  // counts once, so the line spans the diamond.
  Fill diamond({"0, 0,1, 0,1"});
  diamond.loops.add(poly({Zy_Pt(0, -1), Zy_Pt(1, 0), Zy_Pt(0, 1), Zy_Pt(-1, 0)}));
  ASSERT_TRUE(diamond.run());
  ps = pieces(diamond.out);
  EXPECT_NEAR(length_at(ps, 0.0), 2.0, 1e-9);

  // A convex corner touched from outside leaves nothing drawn there.
  Fill tip({"0, 0,0, 0,2"});
  tip.loops.add(poly({Zy_Pt(0, 0), Zy_Pt(4, 0), Zy_Pt(2, 2)}));
  ASSERT_TRUE(tip.run());
  EXPECT_NEAR(length_at(pieces(tip.out), 2.0), 0.0, 1e-9);
}

TEST(GX_Hatch_Type, ClippingModesOnNestedSquares) {
  struct Case {
    int type;
    double drawn;  // on the line y = 5.5 through all three squares
  } cases[] = {{0, 6}, {1, 4}, {2, 10}};
  for (const Case& c : cases) {
    Fill f({"0, 0,0.5, 0,1"});
    f.loops.add(square(0, 0, 10, 10));
    f.loops.add(square(2, 2, 8, 8));
    f.loops.add(square(4, 4, 6, 6));
    ASSERT_TRUE(f.run(c.type));
    EXPECT_NEAR(length_at(pieces(f.out), 5.5), c.drawn, 1e-9) << c.type;
  }
}

TEST(GX_Hatch_Type, DashesDotsAndReversedRing) {
  Fill dashed({"0, 0,0.5, 0,1, 1,-1"});
  dashed.loops.add(square(0, 0, 10, 2));
  ASSERT_TRUE(dashed.run());
  auto ps = pieces(dashed.out);
  ASSERT_EQ(ps.size(), 10u);  // five dashes on each of two lines
  for (const Piece& p : ps) EXPECT_NEAR(std::fabs(p.b.x - p.a.x), 1.0, 1e-9);
  EXPECT_EQ(dashed.gap, 1);

  Fill dots({"0, 0,0.5, 0,1, 0,-1"});
  dots.loops.add(square(0.5, 0, 4.5, 1));
  ASSERT_TRUE(dots.run());
  ps = pieces(dots.out);
  ASSERT_EQ(ps.size(), 5u);  // the pattern starts at the extents' corner: x = 0.5 ... 4.5
  for (const Piece& p : ps) {
    EXPECT_EQ(p.n, 1);
    EXPECT_GE(p.a.x, 0.5 - 1e-9);
    EXPECT_LE(p.a.x, 4.5 + 1e-9);
  }

  // A 90-degree line turned by 90 degrees runs at 0 with its ring reversed: gap first.
  Fill turned({"90, 0,0, 0,1, 2,-1"}, 1.0, kPi / 2);
  turned.loops.add(square(0, 0.5, 6, 1.5));
  ASSERT_TRUE(turned.run());
  ps = pieces(turned.out);
  ASSERT_FALSE(ps.empty());
  EXPECT_NEAR(ps[0].a.x, 1.0, 1e-9);
  EXPECT_NEAR(ps[0].b.x, 3.0, 1e-9);
}

TEST(GX_Hatch_Type, NegativeAnglesAreNormalised) {
  Fill f({"0, 0,0, 0,1"}, 1.0, -kPi / 6);  // -30 degrees
  f.loops.add(square(0, 0, 10, 10));
  ASSERT_TRUE(f.run());
  const auto ps = pieces(f.out);
  ASSERT_FALSE(ps.empty());
  const double a = std::atan2(ps[0].b.y - ps[0].a.y, ps[0].b.x - ps[0].a.x) * 180 / kPi;
  EXPECT_NEAR(std::fmod(a + 360.0, 180.0), 150.0, 1e-6);
}

TEST(GX_Hatch_Type, HostilePatternsStayBounded) {
  struct Case {
    const char* def;
    double scale;
    bool ok, capped;
  } cases[] = {
      {"45, 0,0, 0,0", 1.0, true, false},          // no spacing: family skipped
      {"45, 0,0, 0,1, 0,0", 1.0, true, false},     // dashes that add up to nothing
      {"45, 0,0, 0,1", 0.0, false, false},         // scale 0 refused
      {"45, 0,0, 0,1", -1.0, false, false},        // negative scale refused
      {"45, 0,0, 0,1", 1e-6, false, true},         // millions of lines: refused by the cap
      {"0, 0,0, 0,1, 1e-9,-1e-9", 1.0, false, true},  // billions of dashes
      {"nonsense,,x", 1.0, true, false},
  };
  for (const Case& c : cases) {
    Fill f({c.def}, c.scale);
    f.loops.add(square(0, 0, 1000, 1000));
    EXPECT_EQ(f.run(), c.ok) << c.def;
    EXPECT_EQ(f.t.capped(), c.capped) << c.def;
    if (!c.ok || c.def[0] == '4') {
      EXPECT_TRUE(f.out.is_empty()) << c.def;
    }
  }
}

TEST(GX_Hatch_Type, CopyReplacesTheTargetPattern) {
  GX_Hatch_Type a, b;
  a.name("ANSI31");
  a.add_define_string("45, 0,0, 0,.125");
  a.patterntype(7);
  b.add_define_string("0, 0,0, 0,1");
  b.add_define_string("90, 0,0, 0,1");
  EXPECT_FALSE(a.copy_to(nullptr));
  ASSERT_TRUE(a.copy_to(&b));
  EXPECT_EQ(b.string_list(), a.string_list());
  EXPECT_EQ(b.name(), "ANSI31");
  EXPECT_EQ(b.patterntype(), 7);
}

GX_Hatch* hatch_with(std::initializer_list<Zy_Loop*> loops, const char* name) {
  auto* h = new GX_Hatch();
  for (Zy_Loop* l : loops) h->loop_add(l);
  h->get_hatchtype()->name(name);
  return h;
}

TEST(GX_Hatch, SolidNeverStripsItsLoops) {
  std::unique_ptr<GX_Hatch> h(hatch_with({square(0, 0, 10, 10), square(2, 2, 8, 8), square(4, 4, 6, 6)}, "SOLID"));
  h->type(1);
  for (int i = 0; i < 3; ++i) {
    h->build_draw();
    EXPECT_EQ(h->loop_list().count(), 3);
  }
  EXPECT_EQ(h->excluded_loop(), h->loop_list().head()->data());
  expect_pt(h->rect().lt(), 2, 8);  // extents of the loops that are drawn

  // Drawn: the ring between the middle and inner squares, not the outer band.
  Context_Scope ctx;
  Raster r(12, 12);
  h->general().color(0x00FF00);
  Zy_Tran view;
  h->draw(nullptr, r.q, view);
  EXPECT_EQ(r.at(3, 3), 0x00FF00u);
  EXPECT_EQ(r.at(1, 1), 0u);
  EXPECT_EQ(r.at(5, 5), 0u);
}

TEST(GX_Hatch, OffsetRingsAreCapped) {
  std::unique_ptr<GX_Hatch> h(hatch_with({square(0, 0, 10, 10)}, "KADREL_OFFSET"));
  h->get_hatchtype()->patterntype(3);
  h->build_draw();
  EXPECT_EQ(h->ptsets_list().count(), 3);
  h->get_hatchtype()->patterntype(-1);
  h->build_draw();
  EXPECT_EQ(h->ptsets_list().count(), 4);  // rings at 1..4; the fifth has no area
  h->get_hatchtype()->scale(1e-7);
  h->build_draw();  // would be 100000 rings
  EXPECT_LE(h->ptsets_list().count(), GX_Hatch::kMaxRings);
  EXPECT_EQ(h->loop_list().count(), 1);
}

TEST(GX_Hatch, PatternPixelsOverLoopWithIsland) {
  Context_Scope ctx;
  std::unique_ptr<GX_Hatch> h(hatch_with({square(0, 0, 40, 40), square(10, 10, 30, 30)}, "P"));
  h->get_hatchtype()->add_define_string("0, 0,0.5, 0,4");
  h->general().color(0xFFFFFF);
  h->build_draw();
  Raster r(40, 40);
  Zy_Tran view;
  h->draw(nullptr, r.q, view);
  EXPECT_EQ(r.at(5, 0), 0xFFFFFFu);
  EXPECT_EQ(r.at(5, 20), 0xFFFFFFu);  // left of the island
  EXPECT_EQ(r.at(20, 20), 0u);        // inside the island
  EXPECT_EQ(r.at(20, 2), 0u);         // between lines
  Zy_Pt snapped;
  Zy_Pt_List scratch;
  int code = 0, index = 0;
  EXPECT_TRUE(h->pick(Zy_Pt(5, 4.6), scratch, 0.2, snapped, code, index, nullptr));
  EXPECT_EQ(code, 3080);
  EXPECT_FALSE(h->pick(Zy_Pt(20, 20.5), scratch, 0.2, snapped, code, index, nullptr));

  // Beyond the line cap the outline is drawn instead.
  GX_Hatch_Limits saved = g_hatch_limits;
  g_hatch_limits.max_lines = 3;
  Raster r2(40, 40);
  h->build_draw();
  EXPECT_TRUE(h->capped());
  h->draw(nullptr, r2.q, view);
  EXPECT_EQ(r2.at(5, 20), 0u);
  EXPECT_EQ(r2.at(10, 20), 0xFFFFFFu);
  g_hatch_limits.overflow = GX_Hatch_Limits::overflow_solid;
  h->draw(nullptr, r2.q, view);
  EXPECT_EQ(r2.at(5, 20), 0xFFFFFFu);
  g_hatch_limits = saved;
}

TEST(GX_Hatch, CylinderGradient) {
  Context_Scope ctx;
  std::unique_ptr<GX_Hatch> h(hatch_with({square(0, 0, 40, 20)}, "SOLID"));
  h->is_gradient(true);
  h->gradient_color0(0x0000FF);  // red
  h->gradient_color1(0xFF0000);  // blue
  h->gradient_name("CYLINDER");
  h->build_draw();
  Raster r(40, 20);
  Zy_Tran view;
  h->draw(nullptr, r.q, view);
  const COLORREF edge = r.at(0, 10), mid = r.at(20, 10);
  EXPECT_GT(GetRValue(edge), 200);
  EXPECT_GT(GetBValue(mid), 200);
  EXPECT_LT(GetRValue(mid), 50);
}

TEST(GX_Hatch, RecordRoundTripAndHostileCounts) {
  GX_Drawing src;
  std::unique_ptr<GX_Hatch> h(hatch_with({square(0, 0, 10, 10), square(2, 2, 4, 4)}, "ANSI31"));
  h->drawing(&src);
  h->get_hatchtype()->add_define_string("45, 0,0, 0,.125");
  h->get_hatchtype()->scale(2.0);
  h->get_hatchtype()->angle(0.5);
  h->get_hatchtype()->patterntype(3);
  h->is_gradient(true);
  h->gradient_color0(1);
  h->gradient_color1(2);
  h->gradient_name("CURVED");
  const Bytes rec = record_of(*h);
  GX_Drawing d;
  ASSERT_EQ(read_into(d, rec), gx_result::ok);
  auto* back = only_entity<GX_Hatch>(d);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->loop_list().count(), 2);
  EXPECT_EQ(back->get_hatchtype()->name(), "ANSI31");
  EXPECT_EQ(back->get_hatchtype()->string_list().size(), 1u);
  EXPECT_DOUBLE_EQ(back->get_real(gx_prop::prop_hatch_scale, 0), 2.0);
  EXPECT_DOUBLE_EQ(back->get_real(gx_prop::prop_hatch_angle, 0), 0.5);
  EXPECT_EQ(back->get_int(gx_prop::prop_hatch_pattern_type, 0), 3);
  EXPECT_STREQ(back->gradient_name(), "CURVED");
  EXPECT_EQ(back->gradient_color1(), 2);
  EXPECT_NEAR(back->get_real(gx_prop::prop_hatch_area, 0), 100.0, 1e-9);

  // An older file stops before the background; the pattern type keeps its default.
  Bytes head = bytes_of({0x40}) + xdata_of(*h);
  const Bytes old = head + int_bytes(1) + int_bytes(3) + pos_bytes(0, 0, 0) + pos_bytes(1, 0, 0) +
                    pos_bytes(0, 1, 0) + int_bytes(0) + double_bytes(0) + double_bytes(1) + int_bytes(0);
  GX_Drawing o;
  ASSERT_EQ(read_into(o, old, 452), gx_result::ok);
  auto* ob = only_entity<GX_Hatch>(o);
  ASSERT_NE(ob, nullptr);
  EXPECT_EQ(ob->get_hatchtype()->patterntype(), 1000);
  EXPECT_FALSE(ob->is_gradient());

  for (const Bytes& bad : {head + int_bytes(0x7FFFFFFF), head + int_bytes(-1),
                           head + int_bytes(1) + int_bytes(0x7FFFFFF) + pos_bytes(0, 0, 0),
                           head + int_bytes(1) + int_bytes(1) + pos_bytes(std::nan(""), 0, 0),
                           head + int_bytes(0) + int_bytes(0) + double_bytes(0) + double_bytes(1) +
                               int_bytes(0x7FFFFFFF)}) {
    GX_Drawing b;
    EXPECT_NE(read_into(b, bad, 452), gx_result::ok);
    EXPECT_EQ(b.object_list().count(), 0);
  }
}

TEST(GX_Hatch, CopiesCheckTheTargetAndDoNotDuplicateLines) {
  std::unique_ptr<GX_Hatch> h(hatch_with({square(0, 0, 1, 1)}, "P"));
  h->get_hatchtype()->add_define_string("0, 0,0, 0,.5");
  h->get_hatchtype()->patterntype(9);
  GX_Line line;
  GX_Object* wrong = &line;
  EXPECT_FALSE(h->copy_to(wrong));

  GX_Object* fresh = nullptr;
  ASSERT_TRUE(h->copy_to(fresh));
  std::unique_ptr<GX_Object> own(fresh);
  auto* c = dynamic_cast<GX_Hatch*>(fresh);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->get_hatchtype()->patterntype(), 9);
  c->get_hatchtype()->patterntype(5);
  ASSERT_TRUE(h->copy_to(fresh));  // into an existing hatch twice
  ASSERT_TRUE(h->copy_to(fresh));
  EXPECT_EQ(c->get_hatchtype()->string_list().size(), 1u);
  EXPECT_EQ(c->loop_list().count(), 1);
  EXPECT_EQ(c->get_hatchtype()->patterntype(), 5);  // the target's own value stays
}

TEST(GX_Hatch, PropertyCodes) {
  Recording rec;
  std::unique_ptr<GX_Hatch> h(hatch_with({square(0, 0, 2, 2)}, "P"));
  const int before = rec.steps();
  h->set_real(gx_prop::prop_hatch_scale, 1.0, 0);  // unchanged: no step
  h->set_real(gx_prop::prop_hatch_scale, 0.0, 0);  // refused
  h->set_real(gx_prop::prop_hatch_scale, std::numeric_limits<double>::infinity(), 0);
  EXPECT_EQ(rec.steps(), before);
  EXPECT_DOUBLE_EQ(h->get_real(gx_prop::prop_hatch_scale, 0), 1.0);
  h->set_real(gx_prop::prop_hatch_scale, 3.0, 0);
  EXPECT_EQ(rec.steps(), before + 1);

  h->set_string(gx_prop::prop_hatch_user_pattern, "0,0,0,0,1;;90,0,0,0,1", 0);
  EXPECT_EQ(h->get_hatchtype()->name(), "user_define");
  EXPECT_EQ(h->get_hatchtype()->string_list().size(), 2u);
  h->set_string(gx_prop::prop_hatch_user_pattern, "SOLID", 0);
  EXPECT_STREQ(h->get_string(gx_prop::prop_hatch_pattern, 0), "SOLID");
  EXPECT_EQ(h->get_hatchtype()->string_list().size(), 2u);
  h->set_string(gx_prop::prop_hatch_pattern, "ansi31", 0);
  EXPECT_STREQ(h->get_string(gx_prop::prop_hatch_pattern, 0), "ANSI31");
  EXPECT_EQ(h->get_hatchtype()->string_list().size(), 1u);
  h->set_string(gx_prop::prop_hatch_pattern, "no such pattern", 0);
  EXPECT_STREQ(h->get_string(gx_prop::prop_hatch_pattern, 0), "ANSI31");
  expect_pt(h->get_point(gx_prop::prop_centre, 0), 0, 0);
  h->build_draw();
  expect_pt(h->get_point(gx_prop::prop_centre, 0), 1, 1);
}

}  // namespace

namespace {

TEST(GX_Hatch, FarOffLoopsReachTheSurfaceClipped) {
  // Coordinates far beyond the surface, as a deep zoom gives them: the fills are clipped in
  // double before they become pixels (regions cannot take such coordinates).
  Context_Scope ctx;
  for (bool gradient : {false, true}) {
    for (double big : {1e7, 1e12, 1e300}) {
      std::unique_ptr<GX_Hatch> h(hatch_with({poly({Zy_Pt(0, 0), Zy_Pt(big, 0), Zy_Pt(0, big)})}, "SOLID"));
      h->is_gradient(gradient);
      h->gradient_color0(0x00FF00);
      h->gradient_color1(0x00FF00);
      h->general().color(0x00FF00);
      h->build_draw();
      Raster r(16, 16);
      Zy_Tran view;
      h->draw(nullptr, r.q, view);
      EXPECT_EQ(r.at(2, 2), 0x00FF00u) << big << " " << gradient;
    }
  }
}

}  // namespace
