#pragma once

// Helpers shared by the font engine tests.

#include "platform/codec.h"
#include "platform/fonts/font_engine.h"

#include <QPainterPath>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zy::fonts::test {

inline LogFont request(const char* face_utf8, int32_t height, int32_t weight = 0,
                       bool italic = false) {
  LogFont lf;
  lf.height = height;
  lf.weight = weight;
  lf.italic = italic;
  lf.face_name = zy::utf8_to_cp936(face_utf8);
  return lf;
}

// One GGO_NATIVE buffer read back: records as laid out, and the shape they describe.
struct NativeRecord {
  uint16_t type = 0;
  std::vector<QPointF> points;  // pixels, y up
};
struct NativeContour {
  uint32_t cb = 0;
  uint32_t type = 0;
  QPointF start;
  std::vector<NativeRecord> records;
};
struct NativeParse {
  bool ok = false;
  std::vector<NativeContour> contours;
  QPainterPath path;  // y flipped to grow downward, as Font::path draws
};

inline uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline double rdfixed(const uint8_t* p) { return int32_t(rd32(p)) / 65536.0; }

// Reads the buffer as a consumer of GDI's native outline does: headers chained by cb, records
// until the header's end, an on-curve point halfway between consecutive spline control points,
// and every contour closed back to its start.
inline NativeParse parse_native(const uint8_t* buf, size_t size) {
  NativeParse out;
  out.path.setFillRule(Qt::WindingFill);
  size_t at = 0;
  auto flip = [](QPointF p) { return QPointF(p.x(), -p.y()); };
  while (at < size) {
    if (size - at < 16) return out;
    NativeContour c;
    c.cb = rd32(buf + at);
    c.type = rd32(buf + at + 4);
    c.start = QPointF(rdfixed(buf + at + 8), rdfixed(buf + at + 12));
    if (c.cb < 16 || c.cb > size - at) return out;
    const size_t end = at + c.cb;
    size_t r = at + 16;
    out.path.moveTo(flip(c.start));
    QPointF cur = c.start;
    while (r < end) {
      if (end - r < 4) return out;
      NativeRecord rec;
      rec.type = rd16(buf + r);
      const uint16_t n = rd16(buf + r + 2);
      if (n == 0 || (end - r - 4) / 8 < n) return out;
      for (uint16_t i = 0; i < n; ++i) {
        const uint8_t* p = buf + r + 4 + 8 * i;
        rec.points.emplace_back(rdfixed(p), rdfixed(p + 4));
      }
      if (rec.type == 1) {
        for (const QPointF& p : rec.points) out.path.lineTo(flip(p));
        cur = rec.points.back();
      } else if (rec.type == 2) {
        for (size_t i = 0; i + 1 < rec.points.size(); ++i) {
          const QPointF ctrl = rec.points[i];
          const QPointF e = i + 2 == rec.points.size() ? rec.points[i + 1]
                                                       : (rec.points[i] + rec.points[i + 1]) / 2;
          out.path.quadTo(flip(ctrl), flip(e));
          cur = e;
        }
      }
      r += 4 + 8 * size_t(n);
      c.records.push_back(std::move(rec));
    }
    out.path.closeSubpath();
    out.contours.push_back(std::move(c));
    at = end;
  }
  out.ok = true;
  return out;
}

}  // namespace zy::fonts::test
