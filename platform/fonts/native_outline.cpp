// FreeType outlines laid out as GetGlyphOutline(GGO_NATIVE) returns them.
//
// Layout (little-endian): per contour a TTPOLYGONHEADER {DWORD cb; DWORD dwType = 24;
// POINTFX pfxStart}, cb counting the header and its curve records; then TTPOLYCURVE records
// {WORD wType (1 line, 2 quadratic spline); WORD cpfx; POINTFX apfx[cpfx]}. A POINTFX is two
// 16.16 fixed-point values. In a spline record every point but the last is a control point and
// an on-curve point lies halfway between two consecutive control points, which is exactly
// TrueType's own rule, so runs of conic points pass through unchanged. The closing line back to
// the start point is implicit, as in GDI's output.

#include "platform/fonts/font_internal.h"

#include <algorithm>
#include <cmath>

namespace zy::fonts::detail {
namespace {

constexpr uint32_t kPolygonType = 24;
constexpr uint16_t kPrimLine = 1;
constexpr uint16_t kPrimQSpline = 2;

// A quarter of a pixel in 26.6 units is far below what anything drawn from these outlines
// can show, yet keeps a typical cubic to two or four quadratic pieces.
constexpr double kCubicTolerance = 4.0;
constexpr int kCubicMaxDepth = 6;

struct Pt {
  double x = 0, y = 0;
};

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : out_(out) {}

  void begin_contour(Pt start) {
    contour_at_ = out_.size();
    u32(0);
    u32(kPolygonType);
    point(start);
  }

  void end_contour() {
    flush();
    put32_at(contour_at_, uint32_t(out_.size() - contour_at_));
  }

  void line_to(Pt p) {
    if (kind_ != kPrimLine) flush();
    kind_ = kPrimLine;
    pending_.push_back(p);
  }

  // Control points `ctrl` (implied on-points between them), ending on `end`.
  void spline_to(const std::vector<Pt>& ctrl, Pt end) {
    flush();
    kind_ = kPrimQSpline;
    pending_ = ctrl;
    pending_.push_back(end);
    flush();
  }

 private:
  void flush() {
    if (!pending_.empty()) {
      u16(kind_);
      u16(uint16_t(pending_.size()));
      for (const Pt& p : pending_) point(p);
    }
    pending_.clear();
    kind_ = 0;
  }

  // 26.6 to 16.16, saturating at what a FIXED can hold.
  static uint32_t fixed(double v26_6) {
    const double f = std::round(v26_6 * 1024.0);
    const double clamped = std::clamp(f, -2147483648.0, 2147483647.0);
    return uint32_t(int32_t(clamped));
  }

  void point(Pt p) {
    u32(fixed(p.x));
    u32(fixed(p.y));
  }
  void u16(uint16_t v) {
    out_.push_back(uint8_t(v));
    out_.push_back(uint8_t(v >> 8));
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
  }
  void put32_at(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = uint8_t(v >> (8 * i));
  }

  std::vector<uint8_t>& out_;
  size_t contour_at_ = 0;
  uint16_t kind_ = 0;
  std::vector<Pt> pending_;
};

Pt mid(Pt a, Pt b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Approximates the cubic p0 c1 c2 p3 by quadratic pieces, splitting in half until the
// single-quadratic error bound (|p3 - 3 c2 + 3 c1 - p0| * sqrt(3) / 36) is small enough.
void cubic_to_quads(Writer& w, Pt p0, Pt c1, Pt c2, Pt p3, int depth) {
  const double ex = p3.x - 3 * c2.x + 3 * c1.x - p0.x;
  const double ey = p3.y - 3 * c2.y + 3 * c1.y - p0.y;
  const double err = std::sqrt(ex * ex + ey * ey) * std::sqrt(3.0) / 36.0;
  if (err <= kCubicTolerance || depth >= kCubicMaxDepth) {
    const Pt q{(3 * (c1.x + c2.x) - p0.x - p3.x) / 4, (3 * (c1.y + c2.y) - p0.y - p3.y) / 4};
    w.spline_to({q}, p3);
    return;
  }
  const Pt a = mid(p0, c1), b = mid(c1, c2), c = mid(c2, p3);
  const Pt ab = mid(a, b), bc = mid(b, c);
  const Pt m = mid(ab, bc);
  cubic_to_quads(w, p0, a, ab, m, depth + 1);
  cubic_to_quads(w, m, bc, c, p3, depth + 1);
}

enum class Tag { on, conic, cubic };

Tag tag_of(char t) {
  switch (FT_CURVE_TAG(t)) {
    case FT_CURVE_TAG_ON: return Tag::on;
    case FT_CURVE_TAG_CUBIC: return Tag::cubic;
    default: return Tag::conic;
  }
}

// One contour; `pts`/`tags` hold its points in order. False when the contour is malformed.
bool encode_contour(Writer& w, const std::vector<Pt>& pts, const std::vector<Tag>& tags) {
  const size_t n = pts.size();
  // Rotate so that the walk starts on an on-curve point, synthesising one between two
  // leading conic points as TrueType implies.
  Pt start;
  size_t first = 0;  // index of the first point after the start
  size_t count = n;  // points to walk before returning to the start
  if (tags[0] == Tag::on) {
    start = pts[0];
    first = 1;
    count = n - 1;
  } else if (tags[0] == Tag::cubic) {
    return false;
  } else if (tags[n - 1] == Tag::on) {
    start = pts[n - 1];
    first = 0;
    count = n - 1;
  } else if (tags[n - 1] == Tag::conic) {
    start = mid(pts[n - 1], pts[0]);
    first = 0;
    count = n;
  } else {
    return false;
  }
  w.begin_contour(start);
  Pt cur = start;
  size_t i = 0;
  auto at = [&](size_t k) { return pts[(first + k) % n]; };
  auto tag_at = [&](size_t k) { return tags[(first + k) % n]; };
  // The walk ends on the start point: index `count` stands for it.
  auto point_or_start = [&](size_t k) { return k >= count ? start : at(k); };
  auto tag_or_on = [&](size_t k) { return k >= count ? Tag::on : tag_at(k); };
  while (i < count) {
    const Tag t = tag_at(i);
    if (t == Tag::on) {
      cur = at(i);
      w.line_to(cur);
      ++i;
    } else if (t == Tag::conic) {
      std::vector<Pt> ctrl;
      while (i < count && tag_at(i) == Tag::conic) ctrl.push_back(at(i++));
      if (tag_or_on(i) != Tag::on) return false;
      const Pt end = point_or_start(i);
      w.spline_to(ctrl, end);
      cur = end;
      if (i < count) ++i;
    } else {
      if (tag_or_on(i + 1) != Tag::cubic || tag_or_on(i + 2) != Tag::on) return false;
      const Pt c1 = at(i), c2 = at(i + 1), end = point_or_start(i + 2);
      cubic_to_quads(w, cur, c1, c2, end, 0);
      cur = end;
      i = std::min(i + 3, count);
    }
  }
  w.end_contour();
  return true;
}

}  // namespace

bool encode_native_outline(const FT_Outline& outline, std::vector<uint8_t>& out) {
  out.clear();
  if (outline.n_points < 0 || outline.n_contours < 0 || outline.n_points > kMaxOutlinePoints ||
      outline.n_contours > kMaxOutlineContours) {
    return false;
  }
  if (outline.n_points > 0 && (!outline.points || !outline.tags || !outline.contours)) {
    return false;
  }
  Writer w(out);
  int first = 0;
  std::vector<Pt> pts;
  std::vector<Tag> tags;
  for (int c = 0; c < outline.n_contours; ++c) {
    const int last = outline.contours[c];
    if (last < first || last >= outline.n_points) {
      out.clear();
      return false;
    }
    pts.clear();
    tags.clear();
    for (int k = first; k <= last; ++k) {
      pts.push_back({double(outline.points[k].x), double(outline.points[k].y)});
      tags.push_back(tag_of(outline.tags[k]));
    }
    first = last + 1;
    // A lone point marks a position (an anchor), not a shape.
    if (pts.size() < 2) continue;
    if (!encode_contour(w, pts, tags)) {
      out.clear();
      return false;
    }
  }
  return true;
}

}  // namespace zy::fonts::detail
