// DXF reading and writing of HATCH: boundary loops, pattern lines and gradients.

#include <algorithm>

#include "exchange/kit/dxf_entity_in.h"
#include "exchange/kit/dxf_entities.h"
#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_entity_kinds.h"
#include "exchange/kit/entities/db_hatch.h"
#include "exchange/kit/od_version.h"

namespace {

// Converts hatches between DXF groups and OdDbHatch, one function for each direction, which the
// kind table at the end ties to the name HATCH. Reading walks the record with one shared index: a
// switch takes loose groups in whatever order they come, while loops, pattern lines and seed
// points are consumed in strict sequence by helpers that move the same index. Pattern name, type,
// lines and gradient colours are gathered in locals and applied after the walk, because they
// depend on one another. Writing emits a fixed order that the strict part of the reader accepts.
OdDbEntityPtr readHatch(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbHatch>());
  const size_t xd = in.size();
  size_t i = 0;
  // The loops and pattern lines are ordered groups: `take` insists on the next code.
  auto peek = [&](int code) { return i < xd && in[i].code == code; };
  // Running off the end counts as a wrong code, since `peek` is false there. The index has already
  // moved on when the caller gets the group.
  auto take = [&](int code) -> const OdDxfGroup& {
    if (!peek(code)) in.bad();
    return in[i++];
  };
  // Boundary geometry is two-dimensional, so z is dropped here; the hatch's height comes from the
  // separate elevation point.
  auto takePt = [&](int code) {
    if (!peek(code)) in.bad();
    OdGePoint3d p = in.point(i);
    ++i;
    return OdGePoint2d{p.x, p.y};
  };
  // The limit is measured after the count's own group is consumed: with 10 groups behind it, 10
  // passes and 11 is refused. This stops a huge number before a loop runs on it.
  auto count = [&](int code) {
    int64_t n = take(code).asInt();
    // Each item takes at least one group, so a count beyond the groups left is damage.
    if (n < 0 || n > int64_t(xd - i)) in.bad();
    return static_cast<int>(n);
  };
  // These hold until the end of the walk and are the defaults for a record without group 2 or 76.
  OdString name = u"SOLID";
  int patternType = 1;
  OdHatchPattern lines;
  std::vector<OdCmColor> colors;
  bool gradient = false;
  // Cases that move the index themselves end in `continue`; those that `break` rely on the single
  // step at the bottom, as do codes with no case. Mixing the two would skip a group or read one
  // twice.
  while (i < xd) {
    const OdDxfGroup& r = in[i];
    switch (r.code) {
      // Loop and seed points use code 10 too, but their own cases consume them, so a 10 that
      // arrives here is read as the elevation point, of which just z is kept.
      case 10: {
        OdGePoint3d p = in.point(i);
        e->setElevation(p.z);
        ++i;
        continue;
      }
      case 210: e->setNormal(in.normal(i)); ++i; continue;
      case 2: name = in.text(r); break;
      case 71: e->setAssociative(r.asInt() != 0); break;
      case 91: {
        // A record the reader cut short names more loops than it holds: the loops it holds
        // whole are kept, and the one it ends in (or at) is left out.
        const bool cut = in.cut();
        // `count` would reject a cut record that names more loops than groups remain, so the
        // number is limited instead; the tries end at the first loop that proves broken.
        const int loops = cut ? int(std::clamp<int64_t>(take(91).asInt(), 0, int64_t(xd - i)))
                              : count(91);
        // Builds the loop apart from the hatch, so a failure part way leaves nothing half-made in
        // it. The index then stands in the middle of the loop, which the caller must deal with.
        auto readLoop = [&] {
          OdDbHatchLoop loop;
          loop.type = take(92).asInt32();
          // This bit chooses between two layouts, a vertex list or a list of typed edges. The
          // other bits stay in loop.type and are written back as they were.
          if (loop.type & OdDbHatch::kPolyline) {
            bool bulges = take(72).asInt() != 0;
            loop.closed = take(73).asInt() != 0;
            int n = count(93);
            for (int v = 0; v < n; ++v) {
              loop.vertices.push_back(takePt(10));
              // A vertex may lack its bulge even though group 72 announced them. Storing 0, a
              // straight segment, keeps `bulges` the same length as `vertices`.
              if (bulges) loop.bulges.push_back(peek(42) ? take(42).asDouble() : 0.0);
            }
          } else {
            int n = count(93);
            for (int k2 = 0; k2 < n; ++k2) {
              OdDbHatchEdge edge;
              int t = take(72).asInt32();
              switch (t) {
                case 1:
                  edge.type = OdDbHatchEdge::kLine;
                  edge.start = takePt(10);
                  edge.end = takePt(11);
                  break;
                case 2:
                  edge.type = OdDbHatchEdge::kCirArc;
                  edge.center = takePt(10);
                  edge.radius = take(40).asDouble();
                  // The file gives edge angles in degrees and the edge keeps them converted;
                  // hatchEdge applies the opposite factor.
                  edge.startAngle = take(50).asDouble() * in.kDeg;
                  edge.endAngle = take(51).asDouble() * in.kDeg;
                  edge.ccw = take(73).asInt() != 0;
                  break;
                case 3:
                  edge.type = OdDbHatchEdge::kEllArc;
                  edge.center = takePt(10);
                  edge.majorAxis = takePt(11);
                  edge.ratio = take(40).asDouble();
                  edge.startAngle = take(50).asDouble() * in.kDeg;
                  edge.endAngle = take(51).asDouble() * in.kDeg;
                  edge.ccw = take(73).asInt() != 0;
                  break;
                case 4: {
                  edge.type = OdDbHatchEdge::kSpline;
                  edge.degree = take(94).asInt32();
                  edge.rational = take(73).asInt() != 0;
                  edge.periodic = take(74).asInt() != 0;
                  // Both counts stand before either list. Declarators are evaluated left to right,
                  // so 95 is consumed before 96 as the sequence demands.
                  int nk = count(95), nc = count(96);
                  for (int q = 0; q < nk; ++q) edge.knots.push_back(take(40).asDouble());
                  for (int q = 0; q < nc; ++q) {
                    edge.controlPoints.push_back(takePt(10));
                    // A weight is taken wherever one is present, whatever the rational flag says,
                    // so `weights` can be shorter than `controlPoints`.
                    if (peek(42)) edge.weights.push_back(take(42).asDouble());
                  }
                  if (peek(97)) {
                    int nf = count(97);
                    for (int q = 0; q < nf; ++q) edge.fitPoints.push_back(takePt(11));
                    if (peek(12)) edge.startTangent = takePt(12);
                    if (peek(13)) edge.endTangent = takePt(13);
                  }
                  // Degrees 1 to 25 pass. Anything else fails an intact record, and in a cut one
                  // ends the reading of loops.
                  if (edge.degree < 1 || edge.degree > 25) in.bad();
                  break;
                }
                default: in.bad();
              }
              loop.edges.push_back(std::move(edge));
            }
          }
          // The handles of the source objects are consumed and not kept; stepping over them brings
          // the index to the next loop's group 92.
          if (peek(97)) {
            int src = count(97);
            for (int q = 0; q < src; ++q) take(330);
          }
          return loop;
        };
        for (int k = 0; k < loops; ++k) {
          // In an intact record nothing is caught, so one malformed loop fails the whole entity.
          if (!cut) {
            e->appendLoop(readLoop());
            continue;
          }
          // A loop is whole only when the record goes on after it: the cut may have taken a
          // last coordinate, which a point would read as 0.
          try {
            OdDbHatchLoop loop = readLoop();
            if (i >= xd) break;
            e->appendLoop(std::move(loop));
          } catch (const OdError& err) {
            // Running out of memory says nothing about the record, so it must not pass for a
            // broken loop.
            if (err.code() == eOutOfMemory) throw;
            i = xd;  // what is left is the broken loop's
            break;
          }
        }
        // Loops the hatch did not keep were still read in full, so the index is right; the loss is
        // reported as a repair.
        if (e->loopsLeftOut())
          in.repaired("hatch boundary loops past " + std::to_string(OdDbHatch::kMaxLoops) +
                      " left out");
        continue;
      }
      case 75: e->setHatchStyle(std::clamp(r.asInt32(), 0, 2)); break;
      // Clamping keeps the later cast to HatchPatternType within 0 to 2: a 7 becomes 2.
      case 76: patternType = std::clamp(r.asInt32(), 0, 2); break;
      case 52: e->setPatternAngle(r.asDouble() * in.kDeg); break;
      case 41: {
        // A zero or negative scale is ignored and the hatch keeps the one it has.
        double s = r.asDouble();
        if (s > 0) e->setPatternScale(s);
        break;
      }
      case 77: e->setPatternDouble(r.asInt() != 0); break;
      case 78: {
        int n = count(78);
        for (int k = 0; k < n; ++k) {
          OdHatchPatternLine l;
          l.m_dLineAngle = take(53).asDouble() * in.kDeg;
          l.m_basePoint.x = take(43).asDouble();
          l.m_basePoint.y = take(44).asDouble();
          l.m_patternOffset.x = take(45).asDouble();
          l.m_patternOffset.y = take(46).asDouble();
          int d = count(79);
          for (int q = 0; q < d; ++q) l.m_dashes.push_back(take(49).asDouble());
          lines.push_back(std::move(l));
        }
        continue;
      }
      case 98: {
        int n = count(98);
        std::vector<OdGePoint2d> seeds;
        for (int k = 0; k < n; ++k) seeds.push_back(takePt(10));
        e->setSeedPoints(std::move(seeds));
        continue;
      }
      case 450: gradient = r.asInt() != 0; break;
      case 452: e->setGradientOneColorMode(r.asInt() != 0); break;
      // Unlike the pattern angle, this group is in radians, so no degree factor is applied here or
      // in the writer.
      case 460: e->setGradientAngle(r.asDouble()); break;
      case 461: e->setGradientShift(r.asDouble()); break;
      case 462: e->setShadeTintValue(r.asDouble()); break;
      case 470: e->setGradient(OdDbHatch::kPreDefinedGradient, in.text(r)); break;
      case 63: {
        int c = r.asInt32();
        OdCmColor col;
        // An index outside 0 to 256 leaves a default colour, but an entry is still added so that
        // the number of colours, and with it their spacing, stays right.
        if (c >= 0 && c <= 256) col.setColorIndex(c);
        colors.push_back(col);
        break;
      }
      case 421: {
        // A gradient colour: its RGB replaces the index just given, or stands alone.
        uint32_t v = uint32_t(r.asInt());
        OdCmColor col;
        // Red sits in bits 16 to 23, then green, then blue: 0xFF8000 gives 255, 128, 0. The casts
        // cut off higher bits.
        col.setRGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        if (i > 0 && in[i - 1].code == 63 && !colors.empty()) colors.back() = col;
        else colors.push_back(col);
        break;
      }
    }
    ++i;
  }
  // The pattern must be set before isSolidFill is asked. For a solid fill, lines that were read
  // are dropped.
  e->setPattern(static_cast<OdDbHatch::HatchPatternType>(patternType), name);
  if (!e->isSolidFill()) e->setPatternDefinitionLines(std::move(lines));
  if (gradient) {
    e->setHatchObjectType(OdDbHatch::kGradientObject);
    std::vector<double> values;
    // Colours are spread evenly by their order: three get 0, 0.5 and 1. A single colour gets 0,
    // which avoids dividing by zero.
    for (size_t k = 0; k < colors.size(); ++k)
      values.push_back(colors.size() > 1 ? double(k) / double(colors.size() - 1) : 0.0);
    e->setGradientColors(colors, values);
  }
  return e;
}

// Mirrors the edge switch in readHatch code for code; the reader insists on this order, so change
// both together.
void hatchEdge(OdDxfSink& out, int version, const OdDbHatchEdge& e) {
  out.i(72, e.type);
  switch (e.type) {
    case OdDbHatchEdge::kLine:
      out.pt2(10, e.start);
      out.pt2(11, e.end);
      break;
    case OdDbHatchEdge::kCirArc:
      out.pt2(10, e.center);
      out.d(40, e.radius);
      out.d(50, e.startAngle * OdDxfEntityOut::kDeg);
      out.d(51, e.endAngle * OdDxfEntityOut::kDeg);
      out.i(73, e.ccw ? 1 : 0);
      break;
    case OdDbHatchEdge::kEllArc:
      out.pt2(10, e.center);
      out.pt2(11, e.majorAxis);
      out.d(40, e.ratio);
      out.d(50, e.startAngle * OdDxfEntityOut::kDeg);
      out.d(51, e.endAngle * OdDxfEntityOut::kDeg);
      out.i(73, e.ccw ? 1 : 0);
      break;
    case OdDbHatchEdge::kSpline: {
      out.i(94, e.degree);
      out.i(73, e.rational ? 1 : 0);
      out.i(74, e.periodic ? 1 : 0);
      out.i(95, int64_t(e.knots.size()));
      out.i(96, int64_t(e.controlPoints.size()));
      for (double k : e.knots) out.d(40, k);
      for (size_t k = 0; k < e.controlPoints.size(); ++k) {
        out.pt2(10, e.controlPoints[k]);
        // A rational spline gets a weight for each control point, and 1.0, the neutral weight,
        // fills in where the list is short.
        if (e.rational) out.d(42, k < e.weights.size() ? e.weights[k] : 1.0);
      }
      // Fit data joined spline edges in the 2010 format.
      if (version >= OdDb::vAC29) {
        out.i(97, int64_t(e.fitPoints.size()));
        for (const OdGePoint2d& p : e.fitPoints) out.pt2(11, p);
        if (!e.fitPoints.empty()) {
          out.pt2(12, e.startTangent);
          out.pt2(13, e.endTangent);
        }
      }
      break;
    }
  }
}

// The unchecked cast rests on the kind entry, which pairs this writer with OdDbHatch::desc.
void writeHatch(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto h = static_cast<const OdDbHatch*>(ent);
  OdDxfSink& out = o.out;
  const int version = o.version;
  out.str8(100, "AcDbHatch");
  out.pt(10, {0, 0, h->elevation()});
  const OdGeVector3d n = h->normal();
  out.pt(210, {n.x, n.y, n.z});
  // A gradient is a solid fill with colours.
  const bool solid = h->isSolidFill() || h->isGradient();
  out.str(2, solid ? OdString(u"SOLID") : h->patternName());
  out.i(70, solid ? 1 : 0);
  // Boundary objects are not written, so the hatch cannot claim to follow them.
  out.i(71, 0);
  out.i(91, h->numLoops());
  for (int k = 0; k < h->numLoops(); ++k) {
    const OdDbHatchLoop& loop = h->loopAt(k);
    out.i(92, loop.type);
    if (loop.type & OdDbHatch::kPolyline) {
      // Once group 72 says 1, each vertex gets a 42; a short bulge list is padded with 0.
      const bool bulges = !loop.bulges.empty();
      out.i(72, bulges ? 1 : 0);
      out.i(73, loop.closed ? 1 : 0);
      out.i(93, int64_t(loop.vertices.size()));
      for (size_t v = 0; v < loop.vertices.size(); ++v) {
        out.pt2(10, loop.vertices[v]);
        if (bulges) out.d(42, v < loop.bulges.size() ? loop.bulges[v] : 0.0);
      }
    } else {
      out.i(93, int64_t(loop.edges.size()));
      for (const OdDbHatchEdge& e : loop.edges) hatchEdge(out, version, e);
    }
    // No source objects follow, in keeping with the 0 written for group 71.
    out.i(97, 0);
  }
  out.i(75, h->hatchStyle());
  out.i(76, h->patternType());
  if (!solid) {
    out.d(52, h->patternAngle() * OdDxfEntityOut::kDeg);
    out.d(41, h->patternScale());
    out.i(77, h->patternDouble() ? 1 : 0);
    const OdHatchPattern& lines = h->patternDefinitionLines();
    out.i(78, int64_t(lines.size()));
    for (const OdHatchPatternLine& l : lines) {
      out.d(53, l.m_dLineAngle * OdDxfEntityOut::kDeg);
      // The base point's two values are adjacent codes, not ten apart.
      out.d(43, l.m_basePoint.x);
      out.d(44, l.m_basePoint.y);
      out.d(45, l.m_patternOffset.x);
      out.d(46, l.m_patternOffset.y);
      out.i(79, int64_t(l.m_dashes.size()));
      for (double d : l.m_dashes) out.d(49, d);
    }
  }
  const std::vector<OdGePoint2d> seeds = h->seedPoints();
  out.i(98, int64_t(seeds.size()));
  for (const OdGePoint2d& p : seeds) out.pt2(10, p);
  // Before this version the gradient groups are left out and the hatch goes out as a plain solid
  // fill.
  if (h->isGradient() && version >= OdDb::vAC24) {
    std::vector<OdCmColor> colors;
    std::vector<double> values;
    h->getGradientColors(colors, values);
    out.i(450, 1);
    out.i(451, 0);
    out.i(452, h->gradientOneColorMode() ? 1 : 0);
    out.i(453, int64_t(colors.size()));
    for (size_t k = 0; k < colors.size(); ++k) {
      out.d(463, k < values.size() ? values[k] : 0.0);
      // Group 421 must come straight after 63: the reader merges the two into one colour only when
      // they are adjacent, and would otherwise count two.
      out.i(63, colors[k].colorIndex());
      const OdCmColor& c = colors[k];
      out.i(421, (c.red() << 16) | (c.green() << 8) | c.blue());
    }
    out.d(460, h->gradientAngle());
    out.d(461, h->gradientShift());
    out.d(462, h->shadeTintValue());
    out.str(470, h->gradientName());
  }
}

const OdDbEntityKind kKinds[] = {
    {"HATCH", dwgtype::kHatch, OdDbHatch::desc, readHatch, writeHatch},
};

}  // namespace

std::span<const OdDbEntityKind> odDbHatchKinds() { return kKinds; }
