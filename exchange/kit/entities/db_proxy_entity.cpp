// ACAD_PROXY_ENTITY: the class, what its graphics show, its DXF groups and its entry.

#include "exchange/kit/entities/db_proxy_entity.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_polylines.h"
#include "exchange/kit/entities/db_texts.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_gemath.h"
#include "exchange/kit/od_string.h"

ODRX_DEFINE_MEMBERS(OdDbProxyEntity, OdDbEntity)

namespace {

// Little-endian fields of a proxy's graphics, each read only where the record holds it.
struct GraphicsReader {
  const uint8_t* p;
  size_t left;
  bool ok = true;
  bool take(void* out, size_t n) {
    if (!ok || n > left) return ok = false;
    std::memcpy(out, p, n);
    p += n, left -= n;
    return true;
  }
  uint32_t u32() {
    uint8_t b[4] = {};
    take(b, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  double real() {
    double v = 0;
    take(&v, 8);
    if (!std::isfinite(v)) ok = false;
    return v;
  }
  OdGePoint3d point() {
    const double x = real(), y = real();
    return {x, y, real()};
  }
  OdGeVector3d vector() { return odVec(point()); }
  // A string padded with zeros to a multiple of four bytes.
  std::string text() {
    std::string s;
    while (ok && left) {
      char quad[4];
      if (!take(quad, 4)) break;
      for (char c : quad) {
        if (c == 0) return s;
        s.push_back(c);
      }
    }
    ok = false;
    return s;
  }
  // A UTF-16 string ending in a zero unit, padded with zeros to a multiple of four bytes.
  OdString wideText() {
    OdString s;
    size_t taken = 0;
    while (ok && left >= 2) {
      uint8_t unit[2];
      take(unit, 2);
      taken += 2;
      const char16_t c = char16_t(unit[0] | unit[1] << 8);
      if (c == 0) {
        if (taken % 4) take(unit, 2);
        return s;
      }
      s += c;
    }
    ok = false;
    return s;
  }
};

// The circle through three points: false when they lie on one line.
bool circleThrough(const OdGePoint3d& a, const OdGePoint3d& b, const OdGePoint3d& c,
                   OdGePoint3d& centre, OdGeVector3d& normal) {
  const OdGeVector3d u = b - a, v = c - a, n = odCross(u, v);
  const double nn = odDot(n, n);
  if (!(nn > 1e-24)) return false;
  const OdGeVector3d w = (odCross(n, u) * odDot(v, v) + odCross(v, n) * odDot(u, u)) * (0.5 / nn);
  centre = a + w;
  normal = odNormalized(n);
  return true;
}

}  // namespace

std::vector<OdDbEntityPtr> OdDbProxyEntity::explodeGraphics() const {
  // Record types of the graphics, as the format numbers them.
  enum : uint32_t {
    kCircle = 2, kCircle3 = 3, kArc = 4, kArc3 = 5, kPolyline = 6, kPolygon = 7, kText = 10,
    kText2 = 11, kColor = 14, kFill = 20, kTrueColor = 22, kPushMatrix = 29,
    kPushMatrix2 = 30, kPopMatrix = 31, kPolylineNormal = 32, kWideText = 36, kWideText2 = 38
  };
  std::vector<OdDbEntityPtr> out;
  GraphicsReader all{graphics_.data(), graphics_.size()};
  all.u32();  // the size, which the vector already knows
  const uint32_t count = all.u32();
  OdCmColor color = this->color();
  bool fill = false;
  // Model transforms, innermost last; each maps a record's points into the proxy's space.
  std::vector<std::array<double, 16>> matrices;
  auto map = [&](OdGePoint3d q, double w) {
    for (auto m = matrices.rbegin(); m != matrices.rend(); ++m) {
      const auto& a = *m;
      q = {a[0] * q.x + a[1] * q.y + a[2] * q.z + a[3] * w,
           a[4] * q.x + a[5] * q.y + a[6] * q.z + a[7] * w,
           a[8] * q.x + a[9] * q.y + a[10] * q.z + a[11] * w};
    }
    return q;
  };
  // Set when a transform overflows: the record then shows nothing, since a value that is no
  // number would make the whole drawing unwritable.
  bool overflow = false;
  auto checked = [&](const OdGePoint3d& q) {
    overflow = overflow || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z);
    return q;
  };
  auto at = [&](const OdGePoint3d& q) { return checked(map(q, 1)); };
  auto along = [&](const OdGeVector3d& v) { return odVec(checked(map(odPt(v), 0))); };
  auto add = [&](OdDbEntityPtr e) {
    if (overflow) return;
    e->setColor(color, false);
    e->setLayer(layerId());
    e->setLinetype(linetypeId());
    e->setLineWeight(lineWeight());
    e->setVisibility(visibility());
    out.push_back(std::move(e));
  };
  // A run of points: a line for two, else a light polyline in their plane when they share
  // one parallel to the xy plane, else a line per edge.
  auto path = [&](std::vector<OdGePoint3d> pts, bool closed) {
    if (pts.size() < 2) return;
    const bool flat = std::all_of(pts.begin(), pts.end(),
                                  [&](const OdGePoint3d& q) { return q.z == pts[0].z; });
    if (pts.size() == 2 && !closed) {
      auto l = odNew<OdDbLine>();
      l->setStartPoint(pts[0]);
      l->setEndPoint(pts[1]);
      return add(l);
    }
    if (flat) {
      auto pl = odNew<OdDbPolyline>();
      for (size_t i = 0; i < pts.size(); ++i)
        pl->addVertexAt(unsigned(i), {pts[i].x, pts[i].y});
      pl->setElevation(pts[0].z);
      pl->setClosed(closed);
      return add(pl);
    }
    if (closed) pts.push_back(pts.front());
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      auto l = odNew<OdDbLine>();
      l->setStartPoint(pts[i]);
      l->setEndPoint(pts[i + 1]);
      add(l);
    }
  };
  auto arc = [&](const OdGePoint3d& c, double r, const OdGeVector3d& n, double from, double to) {
    const OdGeVector3d z = odNormalized(n);
    auto a = odNew<OdDbArc>();
    a->setCenter(c);
    a->setRadius(r);
    a->setNormal(z);
    a->setStartAngle(from);
    a->setEndAngle(to);
    add(a);
  };
  // The angle of world direction `v` in the plane of normal `n`.
  auto angleIn = [](const OdGeVector3d& n, const OdGeVector3d& v) {
    const OdGeOcs ocs(n);
    return std::atan2(odDot(v, ocs.y), odDot(v, ocs.x));
  };
  auto points = [&](GraphicsReader& r) {
    const uint32_t n = r.u32();
    std::vector<OdGePoint3d> pts;
    if (!r.ok || n > r.left / 24) {
      r.ok = false;
      return pts;
    }
    for (uint32_t i = 0; i < n; ++i) pts.push_back(at(r.point()));
    return pts;
  };
  for (uint32_t k = 0; k < count && all.ok && all.left >= 8; ++k) {
    GraphicsReader head = all;
    const uint32_t size = head.u32(), type = head.u32();
    if (size < 8 || size > all.left) break;
    GraphicsReader r{all.p + 8, size - 8};
    all.p += size, all.left -= size;
    overflow = false;
    try {
      switch (type) {
        case kCircle: {
          const OdGePoint3d c = r.point();
          const double radius = r.real();
          const OdGeVector3d n = r.vector();
          if (!r.ok) break;
          auto e = odNew<OdDbCircle>();
          e->setCenter(at(c));
          e->setRadius(radius * odLength(along({1, 0, 0})));
          e->setNormal(along(n));
          add(e);
          break;
        }
        case kCircle3:
        case kArc3: {
          const OdGePoint3d a = at(r.point()), b = at(r.point()), c = at(r.point());
          OdGePoint3d centre;
          OdGeVector3d n;
          if (!r.ok || !circleThrough(a, b, c, centre, n)) break;
          const double radius = odLength(a - centre);
          if (type == kCircle3) {
            auto e = odNew<OdDbCircle>();
            e->setCenter(centre);
            e->setRadius(radius);
            e->setNormal(n);
            add(e);
          } else {
            // The normal makes the way from a through b to c anticlockwise.
            arc(centre, radius, n, angleIn(n, a - centre), angleIn(n, c - centre));
          }
          break;
        }
        case kArc: {
          const OdGePoint3d c = r.point();
          const double radius = r.real();
          const OdGeVector3d n = r.vector(), start = r.vector();
          const double sweep = r.real();
          if (!r.ok) break;
          const OdGeVector3d wn = along(n), ws = along(start);
          const double from = angleIn(wn, ws);
          if (sweep >= 0)
            arc(at(c), radius * odLength(along({1, 0, 0})), wn, from, from + sweep);
          else
            arc(at(c), radius * odLength(along({1, 0, 0})), wn, from + sweep, from);
          break;
        }
        case kPolyline:
        case kPolygon: {
          std::vector<OdGePoint3d> pts = points(r);
          if (!r.ok) break;
          if (type == kPolygon && fill && (pts.size() == 3 || pts.size() == 4)) {
            // A solid's corners run in a zigzag: the fourth point sits opposite the first.
            auto s = odNew<OdDbSolid>();
            s->setPointAt(0, pts[0]);
            s->setPointAt(1, pts[1]);
            s->setPointAt(2, pts.size() == 4 ? pts[3] : pts[2]);
            s->setPointAt(3, pts[2]);
            add(s);
          } else {
            path(std::move(pts), type == kPolygon);
          }
          break;
        }
        case kPolylineNormal: {
          // A polyline and the normal of its plane, which its points already lie in.
          std::vector<OdGePoint3d> pts = points(r);
          r.vector();
          if (r.ok) path(std::move(pts), false);
          break;
        }
        case kText:
        case kText2:
        case kWideText:
        case kWideText2: {
          // The wide forms hold the same fields, the text in UTF-16.
          const bool wide = type == kWideText || type == kWideText2;
          auto string = [&] { return wide ? r.wideText() : odDecode(r.text(), CP_ANSI_1252); };
          const OdGePoint3d pos = r.point();
          const OdGeVector3d n = r.vector(), dir = r.vector();
          double height = 0, width = 1;
          OdString s;
          if (type == kText || type == kWideText) {
            height = r.real();
            width = r.real();
            r.real();  // oblique
            s = string();
          } else {
            s = string();
            r.u32();  // length
            r.u32();  // raw
            height = r.real();
            width = r.real();
          }
          if (!r.ok || s.empty()) break;
          const OdGeVector3d wn = along(n), wd = along(dir);
          auto t = odNew<OdDbText>();
          t->setNormal(wn);
          t->setPosition(at(pos));
          t->setRotation(angleIn(wn, wd));
          t->setHeight(height * odLength(wd) / std::max(odLength(dir), 1e-300));
          if (width > 0) t->setWidthFactor(width);
          t->setTextString(s);
          add(t);
          break;
        }
        case kColor: {
          const uint32_t index = r.u32();
          if (r.ok && index <= 256) color.setColorIndex(int(index));
          break;
        }
        case kTrueColor: {
          const uint32_t v = r.u32();
          if (!r.ok) break;
          switch (v >> 24) {
            case OdCmEntityColor::kByLayer: color.setColorMethod(OdCmEntityColor::kByLayer); break;
            case OdCmEntityColor::kByBlock: color.setColorMethod(OdCmEntityColor::kByBlock); break;
            case OdCmEntityColor::kByColor:
              color.setRGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
              break;
            case OdCmEntityColor::kByACI: color.setColorIndex(int(v & 0xFF)); break;
            default: break;
          }
          break;
        }
        case kFill: fill = r.u32() != 0; break;
        case kPushMatrix:
        case kPushMatrix2: {
          std::array<double, 16> m{};
          for (double& v : m) v = r.real();
          if (!r.ok) return out;  // later points would land in the wrong place
          matrices.push_back(m);
          break;
        }
        case kPopMatrix:
          if (!matrices.empty()) matrices.pop_back();
          break;
        default: break;
      }
    } catch (const OdError&) {
      // A value no entity can hold (a degenerate normal): that record shows nothing.
    }
  }
  return out;
}

namespace {

OdDbEntityPtr readProxy(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbProxyEntity>());
  std::vector<uint8_t> g;
  in.each([&](const OdDxfGroup& r, size_t&) {
    if (r.code == 310) r.appendBinary(g);
  });
  e->setGraphicsData(std::move(g));
  return e;
}

const OdDbEntityKind kKinds[] = {
    {.dxfName = "ACAD_PROXY_ENTITY", .dwgType = dwgtype::kProxyEntity, .desc = OdDbProxyEntity::desc,
     .dxfRead = readProxy},
};

}  // namespace

std::span<const OdDbEntityKind> odDbProxyEntityKinds() { return kKinds; }
