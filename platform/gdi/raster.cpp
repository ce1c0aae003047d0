// The raster device: exact GDI pixel rules over a bitmap's memory. Cosmetic lines are
// stepped here pixel by pixel (last pixel left out, styles continued across vertices, gaps
// in the background colour when opaque); fills, wide pens and glyphs are scan-converted by
// QPainter into an 8-bit coverage mask (antialiasing off) and then mixed into the target
// pixel by pixel, so every ROP2 mode and brush kind behaves the same for every shape.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/solid_steps.h"

#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zy::gdi {

uint32_t rgb_of(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
COLORREF colorref_of(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Mix of pen P and destination D: the low four bits of (code - 1) give the result for
// (P, D) = (0,0), (0,1), (1,0), (1,1), applied bitwise.
uint32_t rop2_apply(int rop2, uint32_t p, uint32_t d) {
  switch (rop2) {
    case R2_COPYPEN: return p;
    case R2_XORPEN: return (p ^ d) & 0xFFFFFF;
    case R2_NOTXORPEN: return ~(p ^ d) & 0xFFFFFF;
    case R2_NOT: return ~d & 0xFFFFFF;
    case R2_NOP: return d;
    default: break;
  }
  unsigned t = unsigned(rop2 - 1) & 15;
  uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & 0xFFFFFF;
}

// Ternary raster operation: bits 16..23 of the code are the truth table over (P, S, D).
uint32_t rop3_apply(DWORD rop3, uint32_t p, uint32_t s, uint32_t d) {
  unsigned t = (rop3 >> 16) & 0xFF;
  switch (t) {
    case 0xCC: return s;
    case 0xF0: return p;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x5A: return (p ^ d) & 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    default: break;
  }
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!(t & (1u << i))) continue;
    uint32_t m = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= m;
  }
  return r & 0xFFFFFF;
}

bool rop3_uses_source(DWORD rop3) {
  unsigned t = (rop3 >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}
bool rop3_uses_pattern(DWORD rop3) {
  unsigned t = (rop3 >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

namespace {

bool hatch_bit(int hatch, int x, int y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
    case HS_HORIZONTAL: return y == 0;
    case HS_VERTICAL: return x == 0;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 0 || y == 0;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return false;
  }
}

int mod(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

}  // namespace

std::optional<uint32_t> brush_pixel(const Dc& dc, const Brush& b, int x, int y) {
  switch (b.style) {
    case BS_SOLID: return rgb_of(b.color);
    case BS_HATCHED:
      if (hatch_bit(b.hatch, x - dc.st.brush_org.x, y - dc.st.brush_org.y)) return rgb_of(b.color);
      if (dc.st.bk_mode == OPAQUE) return rgb_of(dc.st.bk_color);
      return std::nullopt;
    case BS_PATTERN: {
      const Bitmap& p = *b.pattern;
      int px = mod(x - dc.st.brush_org.x, p.width), py = mod(y - dc.st.brush_org.y, p.height);
      if (p.bpp == 1) {
        // Monochrome patterns take their colours from the DC: 0 bits text, 1 bits background.
        bool one = (p.row(py)[px / 8] >> (7 - (px & 7))) & 1;
        return rgb_of(one ? dc.st.bk_color : dc.st.text_color);
      }
      return p.get(px, py);
    }
    default: return std::nullopt;
  }
}

std::vector<int> cosmetic_dashes(const Pen& p) {
  switch (p.style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    case PS_ALTERNATE: return {1, 1};
    case PS_USERSTYLE: {
      std::vector<int> v;
      for (DWORD e : p.user_style) v.push_back(int(std::clamp<DWORD>(e, 1, 1 << 16)));
      return v;
    }
    default: return {};
  }
}

Qt::PenCapStyle qt_cap(const Pen& p) {
  return p.cap == PS_ENDCAP_FLAT     ? Qt::FlatCap
         : p.cap == PS_ENDCAP_SQUARE ? Qt::SquareCap
                                     : Qt::RoundCap;
}

Qt::PenJoinStyle qt_join(const Pen& p) {
  return p.join == PS_JOIN_MITER   ? Qt::MiterJoin
         : p.join == PS_JOIN_BEVEL ? Qt::BevelJoin
                                   : Qt::RoundJoin;
}

QPainterPath stroke_outline(const Dc& dc, const Pen& pen, const std::vector<QPointF>& pts,
                            bool closed) {
  QPainterPath line;
  if (pts.empty()) return line;
  line.moveTo(pts[0]);
  for (size_t i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);
  if (closed) line.closeSubpath();
  double w = std::max(1.0, pen.width * std::abs(dc.scale_x()));
  QPainterPathStroker s;
  s.setWidth(w);
  s.setCapStyle(qt_cap(pen));
  s.setJoinStyle(qt_join(pen));
  s.setMiterLimit(10);
  switch (pen.style) {
    case PS_DASH: s.setDashPattern(QList<qreal>{3, 1}); break;
    case PS_DOT: s.setDashPattern(QList<qreal>{1, 1}); break;
    case PS_DASHDOT: s.setDashPattern(QList<qreal>{3, 1, 1, 1}); break;
    case PS_DASHDOTDOT: s.setDashPattern(QList<qreal>{3, 1, 1, 1, 1, 1}); break;
    case PS_USERSTYLE: {
      QList<qreal> d;
      for (DWORD e : pen.user_style) d.push_back(std::max(1.0, double(e) / w));
      if (d.size() % 2) d.push_back(d.back());
      s.setDashPattern(d);
      break;
    }
    default: break;
  }
  QPainterPath out = s.createStroke(line);
  out.setFillRule(Qt::WindingFill);
  return out;
}

namespace {

// Clip test for one drawing call: the target's bounds intersected with the clip region.
class Clip {
 public:
  Clip(const Dc& dc, QSize size) {
    bounds_ = drawable_area(dc, size);
    if (dc.st.clip) {
      QRegion r = *dc.st.clip & QRegion(bounds_);
      bounds_ = r.boundingRect();
      if (r.rectCount() > 1) rects_.assign(r.begin(), r.end());
      region_ = r;
      clipped_ = true;
    }
  }
  const QRect& bounds() const { return bounds_; }
  bool contains(int x, int y) const {
    if (x < bounds_.left() || x > bounds_.right() || y < bounds_.top() || y > bounds_.bottom())
      return false;
    if (rects_.empty()) return true;
    for (const QRect& r : rects_)
      if (r.contains(x, y)) return true;
    return false;
  }
  bool clipped() const { return clipped_; }
  // A region of several rectangles: the bounds alone do not decide.
  bool has_rects() const { return !rects_.empty(); }
  const QRegion& region() const { return region_; }

 private:
  QRect bounds_;
  std::vector<QRect> rects_;
  QRegion region_;
  bool clipped_ = false;
};

// Coordinates far outside the target are pulled in before integer conversion; the pixel
// positions inside the target do not change because clipping happens per pixel.
int64_t to_px(double v) {
  constexpr double kLimit = 1e15;
  if (std::isnan(v)) return 0;
  return int64_t(std::llround(std::clamp(v, -kLimit, kLimit)));
}

// The common line of a frame: solid, copied, both ends inside a screen-compatible bitmap
// (so every step is), end pixel excluded. The same stepping as RasterDevice::line.
void inside_solid(Bitmap& bmp, int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t out) {
  solid_inside(reinterpret_cast<uint32_t*>(bmp.data.data()), bmp.stride / 4, x0, y0, x1, y1,
               out);
}

class RasterDevice final : public Device {
 public:
  explicit RasterDevice(Dc* owner) : owner_(owner) {}

  QSize size() const override {
    auto t = owner_->target();
    return t ? QSize(t->width, t->height) : QSize();
  }
  int caps(int) const override { return 0; }

  void stroke(Dc& dc, const std::vector<QPointF>& pts, bool closed) override {
    auto bmp = dc.target();
    const Pen& pen = *dc.st.pen;
    if (!bmp || pen.is_null() || pts.empty()) return;
    if (wide(dc, pen)) {
      fill_mask(dc, *bmp, stroke_outline(dc, pen, pts, closed), [&](int, int) {
        return std::optional<uint32_t>(rgb_of(pen.color));
      }, true, rgb_of(pen.color));
      return;
    }
    Clip clip(dc, QSize(bmp->width, bmp->height));
    const std::vector<int> dashes = cosmetic_dashes(pen);
    Style style{dashes, 0};
    const uint32_t color = rgb_of(pen.color);
    const bool opaque_gaps = dc.st.bk_mode == OPAQUE;
    size_t n = pts.size();
    if (n == 1) return;
    size_t segs = closed ? n : n - 1;
    for (size_t i = 0; i < segs; ++i) {
      const QPointF& a = pts[i];
      const QPointF& b = pts[(i + 1) % n];
      line(dc, *bmp, clip, to_px(a.x()), to_px(a.y()), to_px(b.x()), to_px(b.y()), color,
           style, opaque_gaps);
    }
  }

  bool stroke_runs(Dc& dc, const Pen& pen, bool opaque_gaps, const POINT* pts, const int* counts,
                   int runs) override {
    // Memory DCs only: their bitmap is at hand without a handle lookup.
    if (dc.dc_kind != DcKind::Memory || wide(dc, pen)) return false;
    Bitmap* bmp = dc.st.bitmap.get();
    if (!bmp || pen.is_null()) return true;
    Clip clip(dc, QSize(bmp->width, bmp->height));
    const uint32_t color = rgb_of(pen.color);
    const std::vector<int> dashes = cosmetic_dashes(pen);
    // Without scaling the device pixel is the logical one moved by the origins, exactly what
    // the mapping gives in doubles.
    const bool plain = dc.st.map_mode == MM_TEXT;
    const int64_t ox = int64_t(dc.st.vp_org.x) - dc.st.win_org.x;
    const int64_t oy = int64_t(dc.st.vp_org.y) - dc.st.win_org.y;
    auto device = [&](const POINT& p, int64_t& x, int64_t& y) {
      if (plain) {
        x = p.x + ox;
        y = p.y + oy;
        return;
      }
      const QPointF d = dc.to_device(p.x, p.y);
      x = to_px(d.x());
      y = to_px(d.y());
    };
    // The common pen of a frame on a screen-compatible bitmap: segments inside go straight
    // to the pixels, the others through the clipping stepper.
    const bool quick = plain && !clip.has_rects() && pen.style == PS_SOLID &&
                       dc.st.rop2 == R2_COPYPEN && bmp->bpp == 32 && bmp->top_down &&
                       bmp->opaque_alpha;
    if (quick) {
      const uint32_t out = color | 0xFF000000u;
      // One rectangle: the bitmap, a band's rows or a simple clip.
      const QRect& b = clip.bounds();
      const int64_t bx0 = b.left(), by0 = b.top(), bx1 = int64_t(b.right()) + 1,
                    by1 = int64_t(b.bottom()) + 1;
      for (int r = 0; r < runs; ++r) {
        const int n = counts[r];
        if (n >= 2) {
          Style style{dashes, 0};
          int64_t x0 = pts[0].x + ox, y0 = pts[0].y + oy;
          bool in0 = x0 >= bx0 && x0 < bx1 && y0 >= by0 && y0 < by1;
          for (int i = 1; i < n; ++i) {
            const int64_t x1 = pts[i].x + ox, y1 = pts[i].y + oy;
            const bool in1 = x1 >= bx0 && x1 < bx1 && y1 >= by0 && y1 < by1;
            if (in0 && in1)
              inside_solid(*bmp, x0, y0, x1, y1, out);
            else
              line(dc, *bmp, clip, x0, y0, x1, y1, color, style, opaque_gaps);
            x0 = x1;
            y0 = y1;
            in0 = in1;
          }
        }
        pts += n;
      }
      return true;
    }
    for (int r = 0; r < runs; ++r) {
      const int n = counts[r];
      if (n >= 2) {
        Style style{dashes, 0};
        int64_t x0, y0;
        device(pts[0], x0, y0);
        for (int i = 1; i < n; ++i) {
          int64_t x1, y1;
          device(pts[i], x1, y1);
          line(dc, *bmp, clip, x0, y0, x1, y1, color, style, opaque_gaps);
          x0 = x1;
          y0 = y1;
        }
      }
      pts += n;
    }
    return true;
  }

  void fill(Dc& dc, const QPainterPath& area, const Brush& brush, bool use_rop) override {
    auto bmp = dc.target();
    if (!bmp || brush.style == BS_NULL) return;
    std::optional<uint32_t> solid;
    if (brush.style == BS_SOLID) solid = rgb_of(brush.color);
    fill_mask(dc, *bmp, area, [&](int x, int y) { return brush_pixel(dc, brush, x, y); },
              use_rop, solid);
  }

  void fill_rect(Dc& dc, const QRect& r, const Brush& brush, DWORD rop3) override {
    auto bmp = dc.target();
    if (!bmp) return;
    Clip clip(dc, QSize(bmp->width, bmp->height));
    QRect a = r.normalized() & clip.bounds();
    if (a.isEmpty()) return;
    bool pat = rop3_uses_pattern(rop3);
    if (pat && brush.style == BS_NULL) return;
    if (bmp->bpp == 32 && !clip.has_rects() && rop3 == PATCOPY && brush.style == BS_SOLID) {
      // A solid fill, such as a frame's clear, is written by whole rows.
      const uint32_t v = rgb_of(brush.color) | (bmp->opaque_alpha ? 0xFF000000u : 0u);
      for (int y = a.top(); y <= a.bottom(); ++y)
        std::fill_n(reinterpret_cast<uint32_t*>(bmp->row(y)) + a.left(), a.width(), v);
      return;
    }
    for (int y = a.top(); y <= a.bottom(); ++y) {
      for (int x = a.left(); x <= a.right(); ++x) {
        if (!clip.contains(x, y)) continue;
        uint32_t p = 0;
        if (pat) {
          auto c = brush_pixel(dc, brush, x, y);
          if (!c) continue;
          p = *c;
        }
        bmp->put(x, y, rop3_apply(rop3, p, 0, bmp->get(x, y)));
      }
    }
  }

  COLORREF set_pixel(Dc& dc, int x, int y, COLORREF c) override {
    auto bmp = dc.target();
    if (!bmp) return CLR_INVALID;
    Clip clip(dc, QSize(bmp->width, bmp->height));
    if (!clip.contains(x, y)) return CLR_INVALID;
    bmp->put(x, y, rgb_of(c));
    return colorref_of(bmp->get(x, y));
  }

  COLORREF get_pixel(Dc& dc, int x, int y) override {
    auto bmp = dc.target();
    if (!bmp || !drawable_area(dc, QSize(bmp->width, bmp->height)).contains(x, y))
      return CLR_INVALID;
    if (dc.st.clip && !dc.st.clip->contains(QPoint(x, y))) return CLR_INVALID;
    return colorref_of(bmp->get(x, y));
  }

  void image(Dc& dc, const QRect& dst, const QImage& src, const QRect& sr, DWORD rop3) override {
    auto bmp = dc.target();
    if (!bmp || dst.width() == 0 || dst.height() == 0 || sr.width() == 0 || sr.height() == 0)
      return;
    Clip clip(dc, QSize(bmp->width, bmp->height));
    // dst and sr may have negative extents: mirrored copies.
    int dx0 = std::min(dst.left(), dst.left() + dst.width());
    int dy0 = std::min(dst.top(), dst.top() + dst.height());
    QRect d(dx0, dy0, std::abs(dst.width()), std::abs(dst.height()));
    QRect a = d & clip.bounds();
    if (a.isEmpty()) return;
    bool flip_x = (dst.width() < 0) != (sr.width() < 0);
    bool flip_y = (dst.height() < 0) != (sr.height() < 0);
    int sw = std::abs(sr.width()), sh = std::abs(sr.height());
    int sx0 = std::min(sr.left(), sr.left() + sr.width());
    int sy0 = std::min(sr.top(), sr.top() + sr.height());
    bool pat = rop3_uses_pattern(rop3);
    const Brush& brush = *dc.st.brush;
    bool fast = rop3 == SRCCOPY && bmp->bpp == 32 && !clip.clipped() && !flip_x && !flip_y &&
                sw == d.width() && sh == d.height() && src.format() != QImage::Format_Invalid &&
                src.depth() == 32;
    uint32_t alpha = bmp->opaque_alpha ? 0xFF000000u : 0u;
    for (int y = a.top(); y <= a.bottom(); ++y) {
      int64_t fy = int64_t(y - d.top()) * sh / d.height();
      if (flip_y) fy = sh - 1 - fy;
      int sy = sy0 + int(fy);
      if (sy < 0 || sy >= src.height()) continue;
      const auto* sline = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
      if (fast) {
        int sx = sx0 + (a.left() - d.left());
        int x0 = a.left(), x1 = a.right();
        if (sx < 0) {
          x0 -= sx;
          sx = 0;
        }
        x1 = std::min(x1, x0 + (src.width() - sx) - 1);
        auto* out = reinterpret_cast<uint32_t*>(bmp->row(y));
        for (int x = x0; x <= x1; ++x) out[x] = (sline[sx + (x - x0)] & 0xFFFFFF) | alpha;
        continue;
      }
      for (int x = a.left(); x <= a.right(); ++x) {
        if (!clip.contains(x, y)) continue;
        int64_t fx = int64_t(x - d.left()) * sw / d.width();
        if (flip_x) fx = sw - 1 - fx;
        int sx = sx0 + int(fx);
        if (sx < 0 || sx >= src.width()) continue;
        uint32_t s = sline[sx] & 0xFFFFFF;
        uint32_t p = 0;
        if (pat) {
          auto c = brush_pixel(dc, brush, x, y);
          p = c ? *c : rgb_of(dc.st.bk_color);
        }
        bmp->put(x, y, rop3_apply(rop3, p, s, bmp->get(x, y)));
      }
    }
  }

  void blend(Dc& dc, const QRect& d, const QImage& src, const QRect& sr, int const_alpha,
             bool per_pixel) override {
    auto bmp = dc.target();
    if (!bmp || d.isEmpty() || sr.isEmpty()) return;
    Clip clip(dc, QSize(bmp->width, bmp->height));
    QRect a = d & clip.bounds();
    for (int y = a.top(); y <= a.bottom(); ++y) {
      int sy = sr.top() + int(int64_t(y - d.top()) * sr.height() / d.height());
      if (sy < 0 || sy >= src.height()) continue;
      const auto* sline = reinterpret_cast<const uint32_t*>(src.constScanLine(sy));
      for (int x = a.left(); x <= a.right(); ++x) {
        if (!clip.contains(x, y)) continue;
        int sx = sr.left() + int(int64_t(x - d.left()) * sr.width() / d.width());
        if (sx < 0 || sx >= src.width()) continue;
        uint32_t s = sline[sx];
        // Source channels are premultiplied when per-pixel alpha is used, as GDI wants.
        int sa = per_pixel ? int(s >> 24) : 255;
        uint32_t dpx = bmp->get(x, y);
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          int sc = int((s >> shift) & 0xFF) * const_alpha / 255;
          int dcn = int((dpx >> shift) & 0xFF);
          int a_eff = sa * const_alpha / 255;
          int v = sc + dcn * (255 - a_eff) / 255;
          out |= uint32_t(std::clamp(v, 0, 255)) << shift;
        }
        bmp->put(x, y, out);
      }
    }
  }

  void text(Dc& dc, const QPainterPath& glyphs, COLORREF color) override {
    auto bmp = dc.target();
    if (!bmp) return;
    uint32_t c = rgb_of(color);
    fill_mask(dc, *bmp, glyphs, [c](int, int) { return std::optional<uint32_t>(c); }, false, c);
  }

 private:
  // A pen drawn as a filled outline rather than stepped pixel by pixel.
  static bool wide(const Dc& dc, const Pen& pen) {
    return pen.geometric && pen.width * std::abs(dc.scale_x()) > 1.0;
  }

  struct Style {
    const std::vector<int>& dashes;  // empty: solid
    int64_t pos = 0;          // pixels stepped so far along the styled figure
  };

  // One segment, end pixel excluded. The steps whose pixels fall inside the clip bounds are
  // found once per segment (no work at all when both ends are inside, the common case); the
  // minor coordinate is then carried by an integer remainder, so no pixel costs a division
  // and saturated far-away coordinates stay cheap.
  void line(Dc& dc, Bitmap& bmp, const Clip& clip, int64_t x0, int64_t y0, int64_t x1,
            int64_t y1, uint32_t color, Style& style, bool opaque_gaps) {
    using Wide = __int128;
    int64_t dx = x1 - x0, dy = y1 - y0;
    int64_t adx = std::llabs(dx), ady = std::llabs(dy);
    int64_t steps = std::max(adx, ady);
    if (steps == 0) return;
    const int64_t first_pos = style.pos;
    style.pos += steps;
    bool x_major = adx >= ady;
    int64_t major0 = x_major ? x0 : y0;
    int64_t dir = (x_major ? dx : dy) > 0 ? 1 : -1;
    int64_t minor0 = x_major ? y0 : x0;
    int64_t dminor = x_major ? dy : dx;
    const QRect& b = clip.bounds();
    // Minor coordinate of step i, rounded half up: floor((2*i*dminor + steps) / (2*steps)).
    // Stepping state at the first step drawn, i0: minor = minor0 + q0, remainder r in
    // [0, 2*steps). From step 0 that is q0 = 0, r = steps.
    int64_t i0 = 0, i1 = steps - 1, q0 = 0, r = steps;
    auto in_bounds = [&b](int64_t x, int64_t y) {
      return x >= b.left() && x <= b.right() && y >= b.top() && y <= b.bottom();
    };
    // With both ends inside, every step is: the minor coordinate lies between the ends'.
    if (!in_bounds(x0, y0) || !in_bounds(x1, y1)) {
      int64_t lo = x_major ? b.left() : b.top();
      int64_t hi = x_major ? b.right() : b.bottom();
      const int64_t minor_lo = x_major ? b.top() : b.left();
      const int64_t minor_hi = x_major ? b.bottom() : b.right();
      // Step indices whose major coordinate is inside the bounds.
      if (dir > 0) {
        i0 = lo - major0;
        i1 = hi - major0;
      } else {
        i0 = major0 - hi;
        i1 = major0 - lo;
      }
      i0 = std::max<int64_t>(i0, 0);
      i1 = std::min<int64_t>(i1, steps - 1);
      if (i0 > i1) return;
      const Wide s2 = Wide(2) * steps;
      // 128-bit only where the products could leave 64 bits; screen-sized segments stay
      // narrow.
      const bool narrow = steps < (int64_t{1} << 29) && std::llabs(minor0) < (int64_t{1} << 29);
      auto wide_floor_div = [narrow](Wide a, Wide d) {
        if (narrow) {
          const int64_t a64 = int64_t(a), d64 = int64_t(d);
          int64_t q = a64 / d64;
          if ((a64 % d64 != 0) && ((a64 < 0) != (d64 < 0))) --q;
          return Wide(q);
        }
        Wide q = a / d;
        if ((a % d != 0) && ((a < 0) != (d < 0))) --q;
        return q;
      };
      auto minor_at = [&](int64_t i) {
        return Wide(minor0) + wide_floor_div(Wide(2) * i * dminor + steps, s2);
      };
      // Narrow by the minor axis (with a pixel of slack for rounding), then trim the ends to
      // the exact steps: the minor coordinate is monotonic, so what is left is all inside.
      if (dminor == 0 && (minor0 < minor_lo || minor0 > minor_hi)) return;
      if (dminor != 0) {
        Wide ta = wide_floor_div(Wide(minor_lo - 1 - minor0) * steps, dminor);
        Wide tb = wide_floor_div(Wide(minor_hi + 1 - minor0) * steps, dminor);
        if (ta > tb) std::swap(ta, tb);
        i0 = int64_t(std::max<Wide>(i0, ta - 1));
        i1 = int64_t(std::min<Wide>(i1, tb + 1));
      }
      auto inside = [&](Wide m) { return m >= minor_lo && m <= minor_hi; };
      while (i0 <= i1 && !inside(minor_at(i0))) ++i0;
      while (i1 >= i0 && !inside(minor_at(i1))) --i1;
      if (i0 > i1) return;
      const Wide num0 = Wide(2) * i0 * dminor + steps;
      const Wide wq0 = wide_floor_div(num0, s2);
      q0 = int64_t(wq0);
      r = int64_t(num0 - wq0 * s2);
    }

    const int64_t S2 = 2 * steps;
    const int64_t D = 2 * dminor;
    // floor(D / S2) with |dminor| <= steps: -1, 0, or 1 on a diagonal.
    const int64_t dq = dminor < 0 ? -1 : (dminor == steps ? 1 : 0);
    const int64_t dr = D - dq * S2;
    int major = int(major0 + dir * i0);
    int minor = int(minor0 + q0);
    const int n = int(i1 - i0 + 1);

    const int rop = dc.st.rop2;
    const uint32_t bk = rgb_of(dc.st.bk_color);
    // Dash state at i0: the dash index and the pixels left in it.
    const std::vector<int>& dashes = style.dashes;
    int64_t total = 0;
    for (int d : dashes) total += d;
    size_t dash = 0;
    int64_t dash_left = 0;
    if (total > 0) {
      int64_t p = (first_pos + i0) % total;
      while (p >= dashes[dash]) p -= dashes[dash++];
      dash_left = dashes[dash] - p;
    }
    const bool test_each = clip.has_rects();
    // Screen-compatible bitmaps are addressed directly.
    const bool direct = bmp.bpp == 32 && bmp.top_down && bmp.opaque_alpha;
    if (direct && total == 0 && !test_each) {
      // Solid: walk a pixel pointer.
      const ptrdiff_t stride = bmp.stride / 4;
      const ptrdiff_t major_inc = x_major ? dir : dir * stride;
      const ptrdiff_t minor_inc = x_major ? stride : 1;
      uint32_t* px = reinterpret_cast<uint32_t*>(bmp.data.data()) +
                     (x_major ? ptrdiff_t(minor) * stride + major : ptrdiff_t(major) * stride + minor);
      const ptrdiff_t inc_low = major_inc + dq * minor_inc, inc_high = inc_low + minor_inc;
      if (rop == R2_COPYPEN) {
        const uint32_t out = color | 0xFF000000u;
        walk_pixels(px, n, r, dr, S2, inc_low, inc_high, [out](uint32_t* p) { *p = out; });
      } else {
        walk_pixels(px, n, r, dr, S2, inc_low, inc_high, [rop, color](uint32_t* p) {
          *p = rop2_apply(rop, color, *p & 0xFFFFFF) | 0xFF000000u;
        });
      }
      return;
    }
    for (int k = 0; k < n; ++k) {
      const int x = x_major ? major : minor, y = x_major ? minor : major;
      bool draw = !test_each || clip.contains(x, y);
      uint32_t c = color;
      if (total > 0) {
        if ((dash % 2) != 0) {
          if (opaque_gaps)
            c = bk;
          else
            draw = false;
        }
        if (--dash_left == 0) {
          dash = (dash + 1) % dashes.size();
          dash_left = dashes[dash];
        }
      }
      if (draw) {
        if (direct) {
          uint32_t* px = reinterpret_cast<uint32_t*>(bmp.data.data() + size_t(y) * bmp.stride) + x;
          *px = (rop == R2_COPYPEN ? c : rop2_apply(rop, c, *px & 0xFFFFFF)) | 0xFF000000u;
        } else {
          bmp.put(x, y, rop2_apply(rop, c, bmp.get(x, y)));
        }
      }
      major += int(dir);
      minor += int(dq);
      r += dr;
      if (r >= S2) {
        r -= S2;
        ++minor;
      }
    }
  }

  // Solid colour into a screen-compatible bitmap: QPainter draws straight into the pixels
  // with the same scan conversion the mask would get, and a raster-op composition mode for
  // the mixes that have one.
  bool direct_fill(Dc& dc, Bitmap& bmp, const QPainterPath& area, uint32_t color, int rop) {
    if (bmp.bpp != 32 || !bmp.top_down || !bmp.opaque_alpha) return false;
    QPainter::CompositionMode mode;
    switch (rop) {
      case R2_COPYPEN: mode = QPainter::CompositionMode_Source; break;
      case R2_XORPEN: mode = QPainter::RasterOp_SourceXorDestination; break;
      case R2_NOTXORPEN: mode = QPainter::RasterOp_NotSourceXorDestination; break;
      case R2_NOT: mode = QPainter::RasterOp_NotDestination; break;
      default: return false;
    }
    QImage img(bmp.data.data(), bmp.width, bmp.height, bmp.stride, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setCompositionMode(mode);
    if (dc.limit) p.setClipRect(*dc.limit);
    if (dc.st.clip) p.setClipRegion(*dc.st.clip, dc.limit ? Qt::IntersectClip : Qt::ReplaceClip);
    p.fillPath(area, QColor::fromRgb(0xFF000000u | color));
    return true;
  }

  template <class ColorAt>
  void fill_mask(Dc& dc, Bitmap& bmp, const QPainterPath& area, ColorAt color_at, bool use_rop,
                 std::optional<uint32_t> solid = std::nullopt) {
    if (solid && direct_fill(dc, bmp, area, *solid, use_rop ? dc.st.rop2 : R2_COPYPEN)) return;
    Clip clip(dc, QSize(bmp.width, bmp.height));
    QRectF bf = area.boundingRect();
    if (bf.isEmpty() && area.isEmpty()) return;
    QRect box = QRect(QPoint(int(std::floor(std::max(bf.left(), -1.0))),
                             int(std::floor(std::max(bf.top(), -1.0)))),
                      QPoint(int(std::ceil(std::min(bf.right(), 1e8))),
                             int(std::ceil(std::min(bf.bottom(), 1e8))))) &
                clip.bounds();
    if (box.isEmpty()) return;
    QImage mask(box.size(), QImage::Format_Alpha8);
    if (mask.isNull()) return;
    mask.fill(0);
    {
      QPainter p(&mask);
      p.setRenderHint(QPainter::Antialiasing, false);
      p.translate(-box.left(), -box.top());
      if (clip.clipped()) p.setClipRegion(clip.region());
      p.fillPath(area, Qt::black);
    }
    const int rop = use_rop ? dc.st.rop2 : R2_COPYPEN;
    for (int y = 0; y < box.height(); ++y) {
      const uint8_t* m = mask.constScanLine(y);
      int py = box.top() + y;
      for (int x = 0; x < box.width(); ++x) {
        if (m[x] < 128) continue;
        int px = box.left() + x;
        auto c = color_at(px, py);
        if (!c) continue;
        bmp.put(px, py, rop == R2_COPYPEN ? *c : rop2_apply(rop, *c, bmp.get(px, py)));
      }
    }
  }

  Dc* owner_;
};

}  // namespace

std::unique_ptr<Device> make_raster_device(Dc* owner) {
  return std::make_unique<RasterDevice>(owner);
}

}  // namespace zy::gdi
