// Cutting a rectangle along a polyline: the worked cases (a bent vertical cut, a U-shaped
// pocket, a straight two-point cut, corners, misses) compared as cyclic vertex orders, and the
// ray-against-side routine.

#include <memory>

#include "api_test_util.h"
#include "kernel/api/gx_image_cut_api.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_void_list.h"

namespace {

using Pts = std::vector<Zy_Pt>;

// True when b is a rotation of a.
bool same_cycle(const Pts& a, const Pts& b) {
  if (a.size() != b.size()) return false;
  for (size_t shift = 0; shift < a.size(); ++shift) {
    bool all = true;
    for (size_t i = 0; i < a.size() && all; ++i)
      all = same_point(a[(i + shift) % a.size()], b[i], 1e-9);
    if (all) return true;
  }
  return a.empty();
}

std::string show(const Pts& p) {
  std::string s;
  for (const Zy_Pt& q : p) s += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + ") ";
  return s;
}

struct Cut {
  std::vector<std::unique_ptr<Zy_Loop>> loops;
  int result = 0;
};

Cut cut(const Pts& line) {
  Zy_Rect r;
  r.set_rect(Zy_Pt(0, 10, 0), Zy_Pt(10, 0, 0));
  Zy_Pt_List l;
  for (const Zy_Pt& p : line) l.add_tail(p);
  Zy_Void_List out;
  Cut c;
  c.result = lines_cut_image(r, l, out);
  for (Zy_Void_Node* n = out.head(); n; n = n->next())
    c.loops.emplace_back(static_cast<Zy_Loop*>(n->data()));
  return c;
}

const Zy_Pt lt(0, 10, 0), lb(0, 0, 0), rb(10, 0, 0), rt(10, 10, 0);

TEST(Image_Cut, WorkedCases) {
  struct Case {
    const char* what;
    Pts line;
    Pts with_lt, other;
  };
  const Case cases[] = {
      {"bent vertical cut",
       {{5, 12, 0}, {5, 8, 0}, {6, 5, 0}, {5, 2, 0}, {5, -2, 0}},
       {lt, lb, {5, 0, 0}, {5, 2, 0}, {6, 5, 0}, {5, 8, 0}, {5, 10, 0}},
       {rb, rt, {5, 10, 0}, {5, 8, 0}, {6, 5, 0}, {5, 2, 0}, {5, 0, 0}}},
      {"U-shaped pocket",
       {{2, 12, 0}, {2, 5, 0}, {8, 5, 0}, {8, 12, 0}},
       {lt, lb, rb, rt, {8, 10, 0}, {8, 5, 0}, {2, 5, 0}, {2, 10, 0}},
       {{2, 10, 0}, {2, 5, 0}, {8, 5, 0}, {8, 10, 0}}},
      {"two points, horizontal", {{0, 5, 0}, {1, 5, 0}},
       {lt, {0, 5, 0}, {10, 5, 0}, rt}, {lb, rb, {10, 5, 0}, {0, 5, 0}}},
      {"two points, oblique", {{0, 0, 0}, {1, 2, 0}},
       {lt, lb, {5, 10, 0}}, {rb, rt, {5, 10, 0}, lb}},
      // The end ray leaves exactly through rt: the corner stands once in each loop.
      {"hit on a corner",
       {{5, -2, 0}, {5, 2, 0}, {6, 6, 0}, {7, 7, 0}},
       {lt, lb, {5, 0, 0}, {5, 2, 0}, {6, 6, 0}, rt}, {rb, rt, {6, 6, 0}, {5, 2, 0}, {5, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cut r = cut(c.line);
    ASSERT_EQ(r.result, 1);
    ASSERT_EQ(r.loops.size(), 2u);
    for (auto& l : r.loops) EXPECT_TRUE(l->closed());
    const Pts a = r.loops[0]->points(), b = r.loops[1]->points();
    EXPECT_TRUE(same_cycle(a, c.with_lt)) << show(a);
    EXPECT_TRUE(same_cycle(b, c.other)) << show(b);
  }
}

TEST(Image_Cut, CutsThatMakeNothing) {
  const Pts refused[] = {
      {},
      {{5, 5, 0}},
      {{0, 10, 0}, {1, 10, 0}},  // along the top
      {{10, 3, 0}, {10, 4, 0}},  // along the right side
      {{20, 0, 0}, {30, 50, 0}},  // misses the rectangle
      {{3, 3, 0}, {3, 3, 0}},
      // The first segment points away and its ray meets no side.
      {{20, 5, 0}, {15, 5, 0}, {5, 5, 0}, {5, -2, 0}}};
  for (const Pts& p : refused) {
    Cut r = cut(p);
    EXPECT_EQ(r.result, 0) << show(p);
    EXPECT_TRUE(r.loops.empty());
  }
}

TEST(Image_Cut, RayAgainstOneSide) {
  struct Case {
    Zy_Pt o, t, s, e;
    int hit;
    Zy_Pt at;
  };
  const Case cases[] = {
      {{5, 8, 0}, {5, 12, 0}, lt, rt, 1, {5, 10, 0}},   // up to the top
      {{5, 8, 0}, {5, 2, 0}, lt, rt, 0, {}},            // away from it
      {{5, 8, 0}, {5, 12, 0}, rt, rb, 0, {}},           // vertical ray, vertical side
      {{5, 5, 0}, {9, 5, 0}, lt, rt, 0, {}},            // horizontal ray, horizontal side
      {{5, 5, 0}, {9, 5, 0}, rt, rb, 1, {10, 5, 0}},
      {{5, 5, 0}, {1, 5, 0}, rt, rb, 0, {}},            // right side behind the ray
      {{5, 5, 0}, {6, 6, 0}, lt, rt, 1, {10, 10, 0}},   // through the corner, from the top
      {{5, 5, 0}, {6, 6, 0}, rt, rb, 1, {10, 10, 0}},   // and from the right side
      {{5, 5, 0}, {6, 7, 0}, lb, rb, 0, {}},            // the bottom lies behind
  };
  for (const Case& c : cases) {
    Zy_Pt out(-1, -1, -1);
    EXPECT_EQ(get_pt_on_zhengradiallines(c.o, c.t, c.s, c.e, out), c.hit);
    if (c.hit) {
      EXPECT_TRUE(same_point(out, c.at, 1e-12));
      EXPECT_EQ(out.z, 0.0);
    } else {
      EXPECT_EQ(out, Zy_Pt(-1, -1, -1));
    }
  }
}

}  // namespace
