/*
 * Checks the byte layout of native glyph outlines from two sides. Real fonts go through
 * Font::native_outline, and the parsed buffer is compared with the glyph metrics and with the
 * shape Font::path draws. Shapes that need exact control of their points are built by hand and go
 * straight to detail::encode_native_outline. In both cases parse_native turns the bytes back into
 * contours, so a failure can come from the encoder or from that reader.
 */
#include "font_test_util.h"
#include "platform/fonts/font_internal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zy::fonts {
namespace {

using test::parse_native;
using test::request;

// Makes the usual two calls: a null buffer asks for the size and fills gm, then a second call
// writes the bytes. An empty result means either a failed call or a glyph without contours.
std::vector<uint8_t> outline_of(const Font& font, char16_t ch, Font::GlyphMetrics* gm) {
  const int32_t size = font.native_outline(ch, gm, nullptr, 0);
  if (size < 0) return {};
  // The 16 spare bytes show that the second call returns the bytes it wrote, not the capacity it
  // was given.
  std::vector<uint8_t> buf(size_t(size) + 16, 0xCD);
  EXPECT_EQ(font.native_outline(ch, nullptr, buf.data(), uint32_t(buf.size())), size);
  buf.resize(size_t(size));
  return buf;
}

TEST(NativeOutline, LayoutParsesBackToTheGlyphDrawnByPath) {
  struct Case {
    const char* face;
    int height;
    char16_t ch;
  };
  const Case cases[] = {{"Arial", -80, u'O'}, {"Arial", -80, u'g'}, {"Arial", 80, u'H'},
                        {"宋体", -80, u'国'}, {"宋体", 80, u'A'},   {"Times New Roman", -57, u'&'},
                        {"宋体", -40, u'永'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(int(c.ch)));
    const auto font = open_font(request(c.face, c.height));
    Font::GlyphMetrics gm;
    const std::vector<uint8_t> buf = outline_of(*font, c.ch, &gm);
    ASSERT_FALSE(buf.empty());
    const auto parsed = parse_native(buf.data(), buf.size());
    ASSERT_TRUE(parsed.ok);
    ASSERT_FALSE(parsed.contours.empty());
    // Record sizes add up exactly: each header's cb covers itself and its records.
    size_t total = 0;
    for (const auto& contour : parsed.contours) {
      EXPECT_EQ(contour.type, 24u);
      // A contour header takes 16 bytes and a record 4 plus 8 per point, so a contour with one
      // record of three points has cb = 16 + 4 + 24 = 44.
      size_t bytes = 16;
      for (const auto& rec : contour.records) {
        EXPECT_TRUE(rec.type == 1 || rec.type == 2) << rec.type;
        bytes += 4 + 8 * rec.points.size();
      }
      EXPECT_EQ(contour.cb, bytes);
      total += bytes;
    }
    EXPECT_EQ(total, buf.size());
    // Every point lies in the black box (y up), which the glyph origin anchors.
    const double x0 = gm.glyph_origin.x, y1 = gm.glyph_origin.y;
    // The origin is the top left corner of the box, and y grows upward, so the height is
    // subtracted: origin (3, 40) with a 20 by 45 box spans x 3 to 23 and y -5 to 40.
    const double x1 = x0 + gm.black_box_x, y0 = y1 - gm.black_box_y;
    auto inside = [&](QPointF p) {
      return p.x() >= x0 - 1e-6 && p.x() <= x1 + 1e-6 && p.y() >= y0 - 1e-6 &&
             p.y() <= y1 + 1e-6;
    };
    for (const auto& contour : parsed.contours) {
      EXPECT_TRUE(inside(contour.start));
      for (const auto& rec : contour.records) {
        // Spline control points must lie in the box too, not just the points on the curve.
        for (const QPointF& p : rec.points) EXPECT_TRUE(inside(p)) << p.x() << "," << p.y();
      }
    }
    EXPECT_EQ(gm.cell_inc_x, font->advance(std::u16string(1, c.ch)));
    EXPECT_EQ(gm.cell_inc_y, 0);
    // Read the way a consumer of GDI's layout reads it, it is the very glyph path() draws.
    const QPainterPath drawn = font->path(std::u16string(1, c.ch));
    const QRectF a = parsed.path.boundingRect(), b = drawn.boundingRect();
    EXPECT_NEAR(a.left(), b.left(), 1e-3);
    EXPECT_NEAR(a.right(), b.right(), 1e-3);
    EXPECT_NEAR(a.top(), b.top(), 1e-3);
    EXPECT_NEAR(a.bottom(), b.bottom(), 1e-3);
    int differ = 0, samples = 0;
    for (double y = b.top() + 0.3; y < b.bottom(); y += 0.7) {
      for (double x = b.left() + 0.3; x < b.right(); x += 0.7) {
        ++samples;
        if (parsed.path.contains(QPointF(x, y)) != drawn.contains(QPointF(x, y))) ++differ;
      }
    }
    // Samples that fall right on an edge may go either way, so about one in 200 may differ: 4000
    // samples allow 20.
    EXPECT_LT(differ, samples / 200 + 1);
  }
}

TEST(NativeOutline, SizeQueryBufferAndErrors) {
  const auto font = open_font(request("Arial", -32));
  const int32_t size = font->native_outline(u'A', nullptr, nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<uint8_t> buf(static_cast<size_t>(size));
  // A buffer one byte short is refused and left untouched.
  buf.assign(buf.size(), 0xCD);
  EXPECT_EQ(font->native_outline(u'A', nullptr, buf.data(), uint32_t(size - 1)), -1);
  EXPECT_EQ(buf[0], 0xCD);
  EXPECT_EQ(font->native_outline(u'A', nullptr, buf.data(), uint32_t(size)), size);
  // A missing glyph (no face has it) and half a surrogate pair fail.
  EXPECT_EQ(font->native_outline(u'\uFFFF', nullptr, nullptr, 0), -1);
  EXPECT_EQ(font->native_outline(u'\xD800', nullptr, nullptr, 0), -1);
  // A blank has no contours and a one-pixel box.
  Font::GlyphMetrics gm;
  // Zero is a success with nothing to draw, distinct from the -1 of a failure, and the metrics are
  // still filled in.
  EXPECT_EQ(font->native_outline(u' ', &gm, nullptr, 0), 0);
  EXPECT_EQ(gm.black_box_x, 1u);
  EXPECT_EQ(gm.black_box_y, 1u);
  EXPECT_EQ(gm.cell_inc_x, font->advance(u" "));
}

// A hand-made FreeType outline, for shapes no installed font has.
struct TestOutline {
  // points and tags run in parallel, one tag per point; contours holds the index of the last point
  // of each contour.
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  FT_Outline view() {
    // The result borrows the vectors' storage, so take the view after the last add(): a later one
    // may reallocate and leave these pointers dangling.
    FT_Outline o{};
    o.n_points = short(points.size());
    o.n_contours = short(contours.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = contours.data();
    return o;
  }
  void add(double x, double y, char tag) {
    // FreeType outlines here count in 1/64 pixel: 10 becomes 640, and 41.0457 becomes 2626.92,
    // rounded to 2627.
    points.push_back({FT_Pos(std::lround(x * 64)), FT_Pos(std::lround(y * 64))});
    tags.push_back(tag);
  }
  void end_contour() { contours.push_back(short(points.size() - 1)); }
};

TEST(NativeOutline, CubicOutlinesBecomeQuadraticSplinesOnTheCurve) {
  // A circle of radius 20 around (30, 30) from four cubic arcs.
  const double r = 20, k = 0.5522847498 * r, cx = 30, cy = 30;
  TestOutline t;
  t.add(cx + r, cy, FT_CURVE_TAG_ON);
  t.add(cx + r, cy + k, FT_CURVE_TAG_CUBIC);
  t.add(cx + k, cy + r, FT_CURVE_TAG_CUBIC);
  t.add(cx, cy + r, FT_CURVE_TAG_ON);
  t.add(cx - k, cy + r, FT_CURVE_TAG_CUBIC);
  t.add(cx - r, cy + k, FT_CURVE_TAG_CUBIC);
  t.add(cx - r, cy, FT_CURVE_TAG_ON);
  t.add(cx - r, cy - k, FT_CURVE_TAG_CUBIC);
  t.add(cx - k, cy - r, FT_CURVE_TAG_CUBIC);
  t.add(cx, cy - r, FT_CURVE_TAG_ON);
  t.add(cx + k, cy - r, FT_CURVE_TAG_CUBIC);
  t.add(cx + r, cy - k, FT_CURVE_TAG_CUBIC);
  // The fourth arc has no end point of its own; closing the contour takes it back to the first
  // point.
  t.end_contour();
  FT_Outline o = t.view();
  std::vector<uint8_t> buf;
  ASSERT_TRUE(detail::encode_native_outline(o, buf));
  const auto parsed = parse_native(buf.data(), buf.size());
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.contours.size(), 1u);
  EXPECT_EQ(parsed.contours[0].start, QPointF(cx + r, cy));
  // Walk the quadratic pieces: every sample of every piece stays on the circle.
  QPointF cur = parsed.contours[0].start;
  int pieces = 0;
  double worst = 0;
  for (const auto& rec : parsed.contours[0].records) {
    ASSERT_EQ(rec.type, 2) << "cubic arcs must come out as quadratic splines";
    // A record of n points holds n - 1 pieces. Controls c0 and c1 with end e give one piece to the
    // midpoint of c0 and c1, and one from there to e. cur carries the end of each piece into the
    // next, across records as well.
    for (size_t i = 0; i + 1 < rec.points.size(); ++i) {
      const QPointF c = rec.points[i];
      const QPointF e =
          i + 2 == rec.points.size() ? rec.points[i + 1] : (rec.points[i] + rec.points[i + 1]) / 2;
      // The step of 1/8 is exact in binary, so s reaches 1.0 and both ends of the piece are
      // sampled.
      for (double s = 0; s <= 1.0; s += 0.125) {
        const QPointF p = (1 - s) * (1 - s) * cur + 2 * s * (1 - s) * c + s * s * e;
        worst = std::max(worst, std::abs(std::hypot(p.x() - cx, p.y() - cy) - r));
      }
      cur = e;
      ++pieces;
    }
  }
  EXPECT_EQ(cur, QPointF(cx + r, cy)) << "the last piece closes on the start";
  EXPECT_GE(pieces, 4);
  EXPECT_LT(worst, 0.1);
}

TEST(NativeOutline, ContoursStartOnTheCurveWhateverTheFirstPoint) {
  // TrueType's all-off-curve circle: the on-curve points are all implied.
  TestOutline t;
  t.add(10, 0, FT_CURVE_TAG_CONIC);
  t.add(10, 10, FT_CURVE_TAG_CONIC);
  t.add(0, 10, FT_CURVE_TAG_CONIC);
  t.add(0, 0, FT_CURVE_TAG_CONIC);
  t.end_contour();
  // A contour whose first point is off the curve and last is on.
  t.add(22, 5, FT_CURVE_TAG_CONIC);
  t.add(25, 10, FT_CURVE_TAG_ON);
  t.add(20, 10, FT_CURVE_TAG_ON);
  t.add(20, 0, FT_CURVE_TAG_ON);
  t.end_contour();
  FT_Outline o = t.view();
  std::vector<uint8_t> buf;
  ASSERT_TRUE(detail::encode_native_outline(o, buf));
  const auto parsed = parse_native(buf.data(), buf.size());
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.contours.size(), 2u);
  // With no point on the curve, the start is the midpoint of the last and first points: (0, 0) and
  // (10, 0) give (5, 0).
  EXPECT_EQ(parsed.contours[0].start, QPointF(5, 0));
  ASSERT_EQ(parsed.contours[0].records.size(), 1u);
  EXPECT_EQ(parsed.contours[0].records[0].type, 2);
  EXPECT_EQ(parsed.contours[0].records[0].points.back(), QPointF(5, 0));
  // Here the last point is on the curve and becomes the start, so the off-curve first point (22,
  // 5) bends the opening spline to (25, 10).
  EXPECT_EQ(parsed.contours[1].start, QPointF(20, 0));
  EXPECT_EQ(parsed.contours[1].records.front().type, 2);
  EXPECT_EQ(parsed.contours[1].records.front().points.back(), QPointF(25, 10));
}

TEST(NativeOutline, MalformedOrOversizedOutlinesAreRefused) {
  TestOutline bad_end;
  bad_end.add(0, 0, FT_CURVE_TAG_ON);
  bad_end.add(1, 0, FT_CURVE_TAG_ON);
  bad_end.contours.push_back(5);  // past the last point
  TestOutline lone_cubic;
  lone_cubic.add(0, 0, FT_CURVE_TAG_ON);
  // Cubic control points come in pairs between two on-curve points; a single one describes no
  // curve.
  lone_cubic.add(1, 0, FT_CURVE_TAG_CUBIC);
  lone_cubic.add(1, 1, FT_CURVE_TAG_ON);
  lone_cubic.end_contour();
  TestOutline huge;
  // One point more than the limit, laid out in rows of 100: point 250 sits at (50, 2).
  for (int i = 0; i <= detail::kMaxOutlinePoints; ++i) huge.add(i % 100, i / 100, FT_CURVE_TAG_ON);
  huge.end_contour();
  for (TestOutline* t : {&bad_end, &lone_cubic, &huge}) {
    FT_Outline o = t->view();
    // FreeType's count is a short here, so it is capped at 32767 to keep a long outline from
    // wrapping to a negative number.
    o.n_points = short(std::min<size_t>(t->points.size(), 32767));
    // The buffer starts with bytes in it to show that a refusal empties it, leaving no stale data
    // for the caller.
    std::vector<uint8_t> buf{1, 2, 3};
    EXPECT_FALSE(detail::encode_native_outline(o, buf));
    EXPECT_TRUE(buf.empty());
  }
}

}  // namespace
}  // namespace zy::fonts
