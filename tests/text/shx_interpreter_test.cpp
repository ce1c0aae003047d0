// The shape-byte interpreter against strokes worked out by hand for every command.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/text/text_test_util.h"
#include "zybase/zy_shx_char.h"

namespace {

constexpr double kTol = 1e-9;
const double kR2 = std::sqrt(0.5);

// Adds a glyph whose definition is an empty name and `bytes`.
Zy_Shx_Char* add(Zy_Shx_Char_List& list, uint32_t code, const std::vector<uint8_t>& bytes) {
  Zy_Shx_Char* g = list.create_shx_char(code, uint16_t(bytes.size() + 1));
  g->data()[0] = 0;
  if (!bytes.empty()) std::memcpy(g->data() + 1, bytes.data(), bytes.size());
  return g;
}

struct Shape_Run {
  std::vector<Stroke> strokes;
  Zy_Pt end;
  bool whole = true;
};

Shape_Run run(const Zy_Shx_Char_List& list, uint32_t code, bool vertical = false) {
  Shape_Run r;
  Zy_Void_List out;
  r.end = Zy_Pt(0, 0, 0);
  r.whole = list.find(code)->add_shx_char_to_list(out, r.end, list, vertical);
  r.strokes = take_strokes(out);
  return r;
}

Shape_Run run_bytes(const std::vector<uint8_t>& bytes, bool vertical = false) {
  Zy_Shx_Char_List list;
  add(list, 1, bytes);
  return run(list, 1, vertical);
}

void expect_pt(const Zy_Pt& p, double x, double y, const char* what) {
  EXPECT_NEAR(p.x, x, 1e-6) << what;
  EXPECT_NEAR(p.y, y, 1e-6) << what;
}

uint8_t s(int v) { return uint8_t(v & 0xFF); }

struct Case {
  const char* what;
  std::vector<uint8_t> bytes;
  std::vector<Stroke> strokes;
  Zy_Pt end;
};

TEST(ShxInterpreter, StraightCommandsGiveTheHandComputedStrokes) {
  const Case cases[] = {
      // length in the high nibble, direction in the low; odd directions step half a unit
      // across, so 0x21 is (2, 1).
      {"vectors", {0x14, 0x21, 0x1A, 0x00}, {{{0, 0, 0}, {0, 1, 0}, {2, 2, 0}, {1, 1, 0}}}, {1, 1, 0}},
      {"pen up and down", {0x10, 0x02, 0x10, 0x01, 0x14, 0}, {{{0, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {2, 1, 0}}}, {2, 1, 0}},
      {"multiply and divide", {0x04, 0x03, 0x10, 0x03, 0x06, 0x14, 0x03, 0x00, 0x10, 0},
       {{{0, 0, 0}, {3, 0, 0}, {3, 0.5, 0}, {3.5, 0.5, 0}}}, {3.5, 0.5, 0}},
      {"push and pop", {0x05, 0x10, 0x06, 0x14, 0x06, 0x1C, 0}, {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}}, {0, 0, 0}},
      {"displacement", {0x08, s(-3), 0x04, 0}, {{{0, 0, 0}, {-3, 4, 0}}}, {-3, 4, 0}},
      {"displacements to (0,0)", {0x09, 0x01, 0x02, s(-1), 0x01, 0x00, 0x00, 0x10, 0},
       {{{0, 0, 0}, {1, 2, 0}, {0, 3, 0}, {1, 3, 0}}}, {1, 3, 0}},
      {"bulge 0 is straight", {0x0C, 0x03, 0x04, 0x00, 0}, {{{0, 0, 0}, {3, 4, 0}}}, {3, 4, 0}},
      {"zero chord moves nothing", {0x0C, 0x00, 0x00, 0x7F, 0x10, 0}, {{{0, 0, 0}, {1, 0, 0}}}, {1, 0, 0}},
      {"code 15 does nothing", {0x0F, 0x10, 0}, {{{0, 0, 0}, {1, 0, 0}}}, {1, 0, 0}},
      {"bytes after the end", {0x10, 0x00, 0x14}, {{{0, 0, 0}, {1, 0, 0}}}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    Shape_Run r = run_bytes(c.bytes);
    ASSERT_EQ(r.strokes.size(), c.strokes.size()) << c.what;
    for (size_t i = 0; i < c.strokes.size(); ++i) {
      ASSERT_EQ(r.strokes[i].size(), c.strokes[i].size()) << c.what << " stroke " << i;
      for (size_t k = 0; k < c.strokes[i].size(); ++k)
        expect_pt(r.strokes[i][k], c.strokes[i][k].x, c.strokes[i][k].y, c.what);
    }
    expect_pt(r.end, c.end.x, c.end.y, c.what);
    EXPECT_TRUE(r.whole) << c.what;
  }
}

TEST(ShxInterpreter, OctantArcs) {
  // Counter-clockwise from octant 1 over two octants, radius 1: the centre lies one unit
  // back along 45 degrees; the arc ends at 135 degrees, four steps per octant.
  Shape_Run ccw = run_bytes({0x0A, 0x01, 0x12, 0});
  ASSERT_EQ(ccw.strokes.size(), 1u);
  ASSERT_EQ(ccw.strokes[0].size(), 9u);
  Zy_Pt c(-kR2, -kR2, 0);
  for (const Zy_Pt& p : ccw.strokes[0]) EXPECT_NEAR(std::hypot(p.x - c.x, p.y - c.y), 1.0, kTol);
  expect_pt(ccw.strokes[0][4], c.x, c.y + 1, "top of the arc");
  expect_pt(ccw.end, c.x - kR2, c.y + kR2, "end at 135 degrees");

  // Clockwise (sign bit) from octant 4 over three octants, radius 2: centre (2, 0), end at
  // 45 degrees.
  Shape_Run cw = run_bytes({0x0A, 0x02, 0xC3, 0});
  ASSERT_EQ(cw.strokes.size(), 1u);
  EXPECT_EQ(cw.strokes[0].size(), 13u);
  expect_pt(cw.strokes[0][4], 2 - 2 * kR2, 2 * kR2, "135 degrees passed first");
  expect_pt(cw.end, 2 + 2 * kR2, 2 * kR2, "end at 45 degrees");

  // An octant count of 0 is the full circle: 32 steps back to the start.
  Shape_Run full = run_bytes({0x0A, 0x02, 0x00, 0});
  ASSERT_EQ(full.strokes.size(), 1u);
  EXPECT_EQ(full.strokes[0].size(), 33u);
  expect_pt(full.strokes[0][16], -4, 0, "opposite point");
  expect_pt(full.end, 0, 0, "closed");
  // Radius 0 draws nothing.
  EXPECT_TRUE(run_bytes({0x0A, 0x00, 0x12, 0}).strokes.empty());
}

TEST(ShxInterpreter, FractionalArcRunsBetweenTheOffsets) {
  // From 45 + 56/256 of an octant to 90 + 28/256 of one (about 55 to 95 degrees), radius 3.
  Shape_Run r = run_bytes({0x0B, 56, 28, 0, 3, 0x12, 0});
  const double a0 = (45 + 56 * 45.0 / 256) * M_PI / 180, a1 = (90 + 28 * 45.0 / 256) * M_PI / 180;
  Zy_Pt c(-3 * std::cos(a0), -3 * std::sin(a0), 0);
  ASSERT_EQ(r.strokes.size(), 1u);
  EXPECT_EQ(r.strokes[0].size(), 1u + size_t(std::ceil((a1 - a0) / (M_PI / 16))));
  expect_pt(r.end, c.x + 3 * std::cos(a1), c.y + 3 * std::sin(a1), "end");
  // The high radius byte counts 256.
  Shape_Run big = run_bytes({0x0B, 0, 0, 1, 0, 0x01, 0});
  expect_pt(big.end, 256 * kR2 - 256, 256 * kR2, "radius 256, one octant");
}

TEST(ShxInterpreter, BulgeArcs) {
  // A half circle from the pen to 5 units up, counter-clockwise: it bulges to the right of
  // the chord, through (2.5, 2.5).
  Shape_Run half = run_bytes({0x0C, 0x00, 0x05, 0x7F, 0});
  ASSERT_EQ(half.strokes.size(), 1u);
  EXPECT_EQ(half.strokes[0].size(), 17u);
  expect_pt(half.strokes[0][8], 2.5, 2.5, "middle of the half circle");
  expect_pt(half.end, 0, 5, "end");
  // Clockwise bulges to the left.
  Shape_Run left = run_bytes({0x0C, 0x00, 0x05, s(-127), 0});
  expect_pt(left.strokes[0][8], -2.5, 2.5, "clockwise middle");
  // Several arcs until (0,0); a quarter-height bulge rises 0.5 over a chord of 4.
  Shape_Run many = run_bytes({0x0D, 0x04, 0x00, 32, 0x04, 0x00, 0x00, 0x00, 0x00, 0x10, 0});
  ASSERT_EQ(many.strokes.size(), 1u);
  double lowest = 0;
  for (const Zy_Pt& p : many.strokes[0]) lowest = std::min(lowest, p.y);
  EXPECT_NEAR(lowest, -4.0 * 32 / 254, 1e-2);
  expect_pt(many.end, 9, 0, "two arcs and a vector");
}

TEST(ShxInterpreter, SubshapesAndVerticalCommands) {
  Zy_Shx_Char_List list;
  add(list, 2, {0x14, 0});                   // a unit up
  add(list, 1, {0x10, 0x07, 0x02, 0x10, 0});  // right, the subshape, right
  Shape_Run r = run(list, 1);
  ASSERT_EQ(r.strokes.size(), 1u);
  ASSERT_EQ(r.strokes[0].size(), 4u);
  expect_pt(r.end, 2, 1, "subshape drawn in place");
  // A missing subshape is passed over.
  Zy_Shx_Char_List lone;
  add(lone, 1, {0x07, 0x09, 0x10, 0});
  expect_pt(run(lone, 1).end, 1, 0, "missing subshape");

  // Code 14 runs the next command only in vertical text, however long that command is.
  for (bool vertical : {false, true}) {
    Shape_Run v = run_bytes({0x0E, 0x09, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x10, 0}, vertical);
    expect_pt(v.end, vertical ? 3 : 1, vertical ? 2 : 0, vertical ? "vertical" : "horizontal");
  }

  // Big and Unicode fonts name subshapes with two bytes.
  Zy_Shx_Char_List wide;
  wide.wide_subshapes(true);
  add(wide, 0x0102, {0x14, 0});
  add(wide, 0xB0A1, {0x07, 0x01, 0x02, 0x10, 0});
  expect_pt(run(wide, 0xB0A1).end, 1, 1, "two-byte subshape");
  // A zero high byte is an ordinary number in Unicode fonts and the cell form in big fonts,
  // which scales the subshape from the font height into its cell.
  add(wide, 0x0041, {0x24, 0});
  add(wide, 0x4E2D, {0x07, 0x00, 0x41, 0});
  expect_pt(run(wide, 0x4E2D).end, 0, 2, "unifont subshape 0x0041");
  wide.cell_subshapes(true);
  wide.above(2);
  add(wide, 0x4E2E, {0x07, 0x00, 0x00, 0x41, 0x03, 0x00, 0x02, 0x01, 0x10, 0});
  Shape_Run cell = run(wide, 0x4E2E);
  ASSERT_EQ(cell.strokes.size(), 2u);
  expect_pt(cell.strokes[0][0], 3, 0, "cell origin");
  expect_pt(cell.strokes[0][1], 3, 1, "half-height cell");
  expect_pt(cell.end, 1, 0, "pen back at the cell's start, then one right");
}

TEST(ShxInterpreter, HostileShapesStopSafely) {
  // A shape that calls itself twice at every level stops at the depth and work caps.
  Zy_Shx_Char_List loop;
  add(loop, 1, {0x10, 0x07, 0x01, 0x07, 0x01, 0});
  Shape_Run r = run(loop, 1);
  double x = r.end.x;
  EXPECT_TRUE(std::isfinite(x));
  EXPECT_LE(x, double(Zy_Shx_Char::kMaxSteps));

  // Commands cut off by the end of the data, and a glyph of no bytes at all.
  for (std::vector<uint8_t> cut : {std::vector<uint8_t>{0x10, 0x08, 0x01},
                                   {0x10, 0x0A, 0x02}, {0x10, 0x0B, 1, 2, 3},
                                   {0x10, 0x0C, 1, 1}, {0x10, 0x09, 1, 1, 1},
                                   {0x10, 0x0D, 1, 1, 1, 2}, {0x10, 0x03}, {0x10, 0x0E}, {}}) {
    Shape_Run c = run_bytes(cut);
    EXPECT_LE(c.strokes.size(), 1u);
  }
  // A glyph with no zero byte has no shape bytes; scaling never leaves its range.
  Zy_Shx_Char_List named;
  Zy_Shx_Char* g = named.create_shx_char(1, 2);
  g->data()[0] = 'A';
  g->data()[1] = 0x10;
  EXPECT_TRUE(run(named, 1).strokes.empty());
  std::vector<uint8_t> grow;
  for (int i = 0; i < 50; ++i) grow.insert(grow.end(), {0x04, 0xFF});
  grow.insert(grow.end(), {0x10, 0});
  EXPECT_LE(run_bytes(grow).end.x, 1e6 + 1);
  // More pushes than the stack holds are ignored; pops on an empty stack change nothing.
  std::vector<uint8_t> pushes(40, 0x05);
  pushes.insert(pushes.end(), {0x10, 0x06, 0x06, 0});
  expect_pt(run_bytes(pushes).end, 0, 0, "pop after many pushes");
}

TEST(ShxInterpreter, GlyphListFindsByCodeAndName) {
  Zy_Shx_Char_List list;
  Zy_Shx_Char* box = list.create_shx_char(131, 5);
  std::memcpy(box->data(), "BOX\0\x10", 5);
  list.create_shx_char(131, 1);
  EXPECT_EQ(list.find(131), box);  // the first of a code wins
  EXPECT_EQ(list.find_by_name("box"), box);
  EXPECT_EQ(box->name(), "BOX");
  EXPECT_EQ(box->shape_offset(), 4);
  EXPECT_EQ(list.find(7), nullptr);
  list.kill_all();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.find(131), nullptr);
}

}  // namespace
