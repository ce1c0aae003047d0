// HATCH: the class, its DXF groups, its DWG fields and its entry.

#include "exchange/kit/entities/db_hatch.h"

#include <algorithm>

#include "exchange/kit/dwg_types.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_version.h"

// Holds a hatch's boundary loops, pattern and gradient, and carries them to and from DXF and DWG.
// A loop's kPolyline bit decides which half of it counts, vertices with bulges or edges, and the
// accessors, readers and writers branch on that bit. Both readers build one loop at a time and
// pass it to appendLoop, which caps the number kept and counts the rest. Both set the pattern's
// type and name before its definition lines, because setPattern decides from the name whether the
// fill is solid, and a solid fill has no lines. The table at the end ties these functions to the
// HATCH record.
ODRX_DEFINE_MEMBERS(OdDbHatch, OdDbEntity)

void OdDbHatch::setHatchStyle(int s) {
  // Raises an error instead of clamping, so both file readers clamp the style to 0..2 before they
  // call this.
  if (s < 0 || s > 2) odThrow(eInvalidInput);
  style_ = static_cast<HatchStyle>(s);
}

// The one index check for loops: loopTypeAt, both getLoopAt forms and removeLoopAt go through it.
// The reference points into loops_, so appending or removing a loop can leave it dangling.
const OdDbHatchLoop& OdDbHatch::loopAt(int i) const {
  odCheckIndex(i, numLoops());
  return loops_[i];
}

// Adds the polyline bit itself, so a caller may pass just kExternal: 1 | 2 is stored as 3. Bulges
// are either absent or one per vertex, since the two lists are walked by the same index.
void OdDbHatch::appendLoop(int loopType, const std::vector<OdGePoint2d>& vertices,
                           const std::vector<double>& bulges) {
  if (!bulges.empty() && bulges.size() != vertices.size()) odThrow(eInvalidInput);
  OdDbHatchLoop loop;
  loop.type = loopType | kPolyline;
  loop.vertices = vertices;
  loop.bulges = bulges;
  appendLoop(std::move(loop));
}

void OdDbHatch::appendLoop(int loopType, const std::vector<OdDbHatchEdge>& edges) {
  // With the polyline bit set, the writers would look at the vertices and never at these edges, so
  // the mix is refused.
  if (loopType & kPolyline) odThrow(eInvalidInput);
  OdDbHatchLoop loop;
  loop.type = loopType;
  loop.edges = edges;
  appendLoop(std::move(loop));
}

// The other two overloads and both file readers end here, so the bulge rule and the cap hold for
// every stored loop. Taking the loop by value lets callers move large ones in.
void OdDbHatch::appendLoop(OdDbHatchLoop loop) {
  if (!loop.bulges.empty() && loop.bulges.size() != loop.vertices.size()) odThrow(eInvalidInput);
  // A full hatch raises no error: loop 100,001 is dropped and leftOut_ becomes 1. Callers that
  // care must ask loopsLeftOut. The bulge check comes first, so a malformed loop still throws when
  // the hatch is full.
  if (loops_.size() >= size_t(kMaxLoops)) return void(++leftOut_);
  loops_.push_back(std::move(loop));
}

void OdDbHatch::getLoopAt(int i, std::vector<OdGePoint2d>& vertices,
                          std::vector<double>& bulges) const {
  const OdDbHatchLoop& l = loopAt(i);
  // Checked before anything is assigned, so the caller's vectors are unchanged when this throws.
  if (!(l.type & kPolyline)) odThrow(eInvalidInput);
  vertices = l.vertices;
  bulges = l.bulges;
}

void OdDbHatch::getLoopAt(int i, std::vector<OdDbHatchEdge>& edges) const {
  const OdDbHatchLoop& l = loopAt(i);
  if (l.type & kPolyline) odThrow(eInvalidInput);
  edges = l.edges;
}

void OdDbHatch::removeLoopAt(int i) {
  // Called only for its index check, which must come before the iterator arithmetic below. Later
  // loops move down by one, so after removing loop 1 of three, the old loop 2 is loop 1.
  loopAt(i);
  loops_.erase(loops_.begin() + i);
}

// The name alone decides whether the fill is solid. Changing to SOLID drops the definition lines,
// while changing between other names keeps the old lines until setPatternDefinitionLines replaces
// them.
void OdDbHatch::setPattern(HatchPatternType type, const OdString& name) {
  if (type < kUserDefined || type > kCustomDefined) odThrow(eInvalidInput);
  patternType_ = type;
  patternName_ = name;
  solid_ = odNamesEqual(name, u"SOLID");
  if (solid_) lines_.clear();
}

void OdDbHatch::setPatternScale(double s) {
  // Written as !(s > 0) so that NaN, which fails every comparison, is refused along with zero and
  // negative scales.
  if (!(s > 0) || !std::isfinite(s)) odThrow(eInvalidInput);
  scale_ = s;
}

void OdDbHatch::getPatternDefinitionAt(int i, double& angle, double& baseX, double& baseY,
                                       double& offsetX, double& offsetY,
                                       std::vector<double>& dashes) const {
  // Must come before lines_ is indexed, as operator[] does no check of its own.
  odCheckIndex(i, numPatternDefinitions());
  const OdHatchPatternLine& l = lines_[i];
  angle = l.m_dLineAngle;
  baseX = l.m_basePoint.x, baseY = l.m_basePoint.y;
  offsetX = l.m_patternOffset.x, offsetY = l.m_patternOffset.y;
  dashes = l.m_dashes;
}

// Also turns the hatch into a gradient object, so isGradient is true from here on. The colours are
// not touched; they come through setGradientColors.
void OdDbHatch::setGradient(GradientPatternType type, const OdString& name) {
  gradType_ = type;
  gradName_ = name;
  objectType_ = kGradientObject;
}

void OdDbHatch::getGradientColors(std::vector<OdCmColor>& colors,
                                  std::vector<double>& values) const {
  colors = gradColors_;
  values = gradValues_;
}

void OdDbHatch::setGradientColors(const std::vector<OdCmColor>& colors,
                                  const std::vector<double>& values) {
  // Position k belongs to colour k, so lists of unequal length have no meaning. The object type
  // stays as it was.
  if (colors.size() != values.size()) odThrow(eInvalidInput);
  gradColors_ = colors;
  gradValues_ = values;
}

// Loop data is flat, in the hatch's own plane, so each point gets the elevation as z and is turned
// to world coordinates before it widens the box. The box is reset first; a hatch whose loops give
// no points returns eInvalidExtents.
int OdDbHatch::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  OdGeOcs ocs(normal_);
  auto add = [&](const OdGePoint2d& p) { ext.addPoint(ocs.toWcs({p.x, p.y, elevation_})); };
  for (const OdDbHatchLoop& l : loops_) {
    for (const OdGePoint2d& p : l.vertices) add(p);
    for (const OdDbHatchEdge& e : l.edges) {
      switch (e.type) {
        case OdDbHatchEdge::kLine: add(e.start), add(e.end); break;
        case OdDbHatchEdge::kCirArc: {
          double a0 = e.startAngle, a1 = e.endAngle;
          // Clockwise arcs are stored with mirrored angles. Swapping and negating them gives the
          // same arc counter-clockwise: a stored 0 to 90 degrees becomes -90 to 0.
          if (!e.ccw) std::swap(a0, a1), a0 = -a0, a1 = -a1;
          odAddArcExtents(ext, ocs, {e.center.x, e.center.y, elevation_}, e.radius, a0, a1);
          break;
        }
        case OdDbHatchEdge::kEllArc: {
          // The whole ellipse's box bounds any arc of it.
          const double a = std::hypot(e.majorAxis.x, e.majorAxis.y), b = a * e.ratio;
          const double t = std::atan2(e.majorAxis.y, e.majorAxis.x);
          // Half-width and half-height of an ellipse whose major axis is turned by t. For a major
          // axis of (0, 2) and ratio 0.5, a is 2, b is 1 and t is 90 degrees, so hx is 1 and hy is
          // 2.
          const double hx = std::hypot(a * std::cos(t), b * std::sin(t));
          const double hy = std::hypot(a * std::sin(t), b * std::cos(t));
          add({e.center.x - hx, e.center.y - hy});
          add({e.center.x + hx, e.center.y + hy});
          break;
        }
        case OdDbHatchEdge::kSpline:
          // Control points usually lie off the curve, so the box may be larger than the spline
          // itself.
          for (const OdGePoint2d& p : e.controlPoints) add(p);
          for (const OdGePoint2d& p : e.fitPoints) add(p);
          break;
      }
    }
  }
  return ext.isValid() ? eOk : eInvalidExtents;
}

// One field list serves both directions: each call on the archive either writes the local it is
// given or fills it from the file. The order of the calls is therefore the file layout, and moving
// one changes reading and writing alike. Locals start from the entity's values, and when reading
// they go back through its setters.
void dwgFields(DwgArchive& ar, OdDbHatch& e) {
  const bool writing = !ar.isReading();
  DwgBitReader& d = ar.data();
  bool gradient = false;
  std::vector<OdCmColor> colors;
  std::vector<double> shifts;
  if (ar.r2004()) {
    // Fetched only for writing; when reading, both lists start empty and are sized from the count
    // in the file.
    if (writing) e.getGradientColors(colors, shifts);
    int isGradient = e.isGradient() ? 1 : 0, reserved = 0, oneColor = e.gradientOneColorMode(),
        nColors = writing ? int(colors.size()) : 0;
    double angle = e.gradientAngle(), shift = e.gradientShift(), tint = e.shadeTintValue();
    ar.bl(isGradient);
    ar.bl(reserved);
    ar.bd(angle);
    ar.bd(shift);
    ar.bl(oneColor);
    ar.bd(tint);
    ar.bl(nColors);
    // The resizes and the loop use the count that listCount returns, not the raw number from the
    // file. The other lists in this function follow the same pattern.
    nColors = ar.listCount(nColors, 4);
    colors.resize(size_t(nColors));
    shifts.resize(size_t(nColors));
    for (int i = 0; i < nColors; ++i) {
      OdCmColor& col = colors[size_t(i)];
      DwgColor c;
      // A true colour is packed as red, green, blue from the high byte down, and the reading half
      // below unpacks it with the same shifts. Other colours travel as their index.
      if (col.isByColor())
        c.hasRgb = true, c.rgb = uint32_t(col.red() << 16 | col.green() << 8 | col.blue());
      else
        c.index = col.colorIndex();
      ar.bd(shifts[size_t(i)]);
      ar.color(c);
      // The rest of the loop only turns a colour read from the file back into an OdCmColor. An
      // index outside 0..256 leaves the default colour in its slot, so colours and shifts stay the
      // same length.
      if (writing) continue;
      if (c.hasRgb)
        col.setRGB(uint8_t(c.rgb >> 16), uint8_t(c.rgb >> 8), uint8_t(c.rgb));
      else if (c.index >= 0 && c.index <= 256)
        col.setColorIndex(c.index);
    }
    OdString gradientName = e.gradientName();
    ar.text(gradientName);
    gradient = isGradient != 0;
    // The colours are not stored yet; they wait in the locals until the whole record has been
    // read.
    if (gradient && !writing) {
      e.setGradientAngle(angle);
      e.setGradientShift(shift);
      e.setGradientOneColorMode(oneColor != 0);
      e.setShadeTintValue(tint);
      e.setGradient(OdDbHatch::kPreDefinedGradient, gradientName);
    }
  }
  double elevation = e.elevation();
  OdGeVector3d n = e.normal();
  OdString name = e.patternName();
  bool solid = e.isSolidFill(), associative = e.associative();
  // Before 2004 a gradient is a solid fill (in its first colour, which the writer gives the
  // entity).
  if (writing && !ar.r2004() && e.isGradient()) solid = true, name = u"SOLID";
  int nPaths = e.numLoops();
  ar.bd(elevation);
  ar.bd3(n);
  ar.text(name);
  ar.b(solid);
  ar.b(associative);
  ar.bl(nPaths);
  nPaths = ar.listCount(nPaths, 34);
  bool derived = false;
  for (int p = 0; p < nPaths && !ar.failed(); ++p) {
    // Writing works on a copy, because the calls below take their fields by reference and the
    // spline branch may change the rational flag.
    OdDbHatchLoop loop = writing ? e.loopAt(p) : OdDbHatchLoop();
    int flags = loop.type;
    ar.bl(flags);
    loop.type = flags;
    // One loop with the kDerived bit (4) is enough to make the pixel size field appear after the
    // pattern, so the flag is gathered over all loops.
    derived = derived || (flags & 4);
    // Bit 2 is kPolyline. Without it the loop is a list of edges.
    if (!(flags & 2)) {
      int ns = int(loop.edges.size());
      ar.bl(ns);
      ns = ar.listCount(ns, 8);
      loop.edges.resize(size_t(ns));
      for (int s = 0; s < ns && !ar.failed(); ++s) {
        OdDbHatchEdge& edge = loop.edges[size_t(s)];
        // The numeric values of OdDbHatchEdge::Type are the kind codes in the file, here and in
        // DXF group 72, so the enumerators must not be renumbered.
        int kind = edge.type;
        ar.rc(kind);
        switch (kind) {
          case 1:
            ar.rd2(edge.start);
            ar.rd2(edge.end);
            break;
          case 2:
            edge.type = OdDbHatchEdge::kCirArc;
            ar.rd2(edge.center);
            ar.bd(edge.radius);
            ar.bd(edge.startAngle);
            ar.bd(edge.endAngle);
            ar.b(edge.ccw);
            break;
          case 3:
            edge.type = OdDbHatchEdge::kEllArc;
            ar.rd2(edge.center);
            ar.rd2(edge.majorAxis);
            ar.bd(edge.ratio);
            ar.bd(edge.startAngle);
            ar.bd(edge.endAngle);
            ar.b(edge.ccw);
            break;
          case 4: {
            edge.type = OdDbHatchEdge::kSpline;
            int nk = int(edge.knots.size()), nc = int(edge.controlPoints.size());
            // A spline is written as rational only with exactly one weight per control point. With
            // 4 control points and 3 weights it goes out as non-rational, and the weights are left
            // out.
            if (writing) edge.rational = edge.rational && edge.weights.size() == size_t(nc);
            ar.bl(edge.degree);
            ar.b(edge.rational);
            ar.b(edge.periodic);
            ar.bl(nk);
            ar.bl(nc);
            nk = ar.listCount(nk, 2);
            nc = ar.listCount(nc, 128);
            edge.knots.resize(static_cast<size_t>(nk));
            for (double& k : edge.knots) ar.bd(k);
            edge.controlPoints.resize(size_t(nc));
            // Sized before the loop that indexes it. When reading, this makes room for one weight
            // per control point.
            if (edge.rational) edge.weights.resize(size_t(nc), 1.0);
            for (int c = 0; c < nc; ++c) {
              ar.rd2(edge.controlPoints[size_t(c)]);
              if (edge.rational) ar.bd(edge.weights[size_t(c)]);
            }
            if (ar.r2010()) {
              int nf = int(edge.fitPoints.size());
              ar.bl(nf);
              nf = ar.listCount(nf, 128);
              edge.fitPoints.resize(static_cast<size_t>(nf));
              for (OdGePoint2d& pt : edge.fitPoints) ar.rd2(pt);
            }
            // The same degree limits as in readHatch. Failing the stream also ends the edge and
            // loop iterations, since both test ar.failed().
            if (!writing && (edge.degree < 1 || edge.degree > 25)) d.fail();
            break;
          }
          default:
            // An unknown kind has no known length, so nothing after it could be placed. Writing
            // raises an error; reading marks the stream as failed.
            if (writing) odThrow(eInvalidInput);
            d.fail();
            break;
        }
      }
    } else {
      bool bulges = !loop.bulges.empty();
      int nv = int(loop.vertices.size());
      ar.b(bulges);
      ar.b(loop.closed);
      ar.bl(nv);
      nv = ar.listCount(nv, 128);
      loop.vertices.resize(size_t(nv));
      // Either one bulge per vertex or none, which is what appendLoop demands of the finished
      // loop.
      loop.bulges.resize(bulges ? size_t(nv) : 0, 0.0);
      for (int v = 0; v < nv; ++v) {
        ar.rd2(loop.vertices[size_t(v)]);
        if (bulges) ar.bd(loop.bulges[size_t(v)]);
      }
    }
    int handles = 0;  // boundary objects are not kept
    ar.bl(handles);
    // Only a loop read without failure is added, so a loop in which the stream broke off never
    // reaches the hatch.
    if (!writing && !ar.failed()) e.appendLoop(std::move(loop));
  }
  int style = e.hatchStyle(), patternType = e.patternType();
  ar.bs(style);
  ar.bs(patternType);
  OdHatchPattern lines = writing ? e.patternDefinitionLines() : OdHatchPattern();
  // A solid fill has no angle, scale or line fields in the file, so the flag read earlier decides
  // whether these are expected at all.
  if (!solid) {
    double angle = e.patternAngle(), scale = e.patternScale();
    bool isDouble = e.patternDouble();
    int nLines = int(lines.size());
    ar.bd(angle);
    ar.bd(scale);
    ar.b(isDouble);
    ar.bs(nLines);
    nLines = ar.listCount(nLines, 10);
    lines.resize(size_t(nLines));
    for (int i = 0; i < nLines && !ar.failed(); ++i) {
      OdHatchPatternLine& l = lines[size_t(i)];
      int nd = int(l.m_dashes.size());
      ar.bd(l.m_dLineAngle);
      ar.bd(l.m_basePoint.x);
      ar.bd(l.m_basePoint.y);
      ar.bd(l.m_patternOffset.x);
      ar.bd(l.m_patternOffset.y);
      ar.bs(nd);
      nd = ar.listCount(nd, 2);
      l.m_dashes.resize(static_cast<size_t>(nd));
      for (double& dash : l.m_dashes) ar.bd(dash);
    }
    if (!writing) {
      e.setPatternAngle(angle);
      // setPatternScale raises an error for zero or less; skipping such a value keeps the scale
      // the entity already has.
      if (scale > 0) e.setPatternScale(scale);
      e.setPatternDouble(isDouble);
    }
  }
  // The pixel size is written as 1, and the value read is dropped. It must still be consumed, or
  // the seed count after it would be read from the wrong place.
  if (derived) {
    double pixel = 1;
    ar.bd(pixel);
  }
  std::vector<OdGePoint2d> seeds = e.seedPoints();
  int nSeeds = int(seeds.size());
  ar.bl(nSeeds);
  nSeeds = ar.listCount(nSeeds, 128);
  seeds.resize(size_t(nSeeds));
  for (OdGePoint2d& pt : seeds) ar.rd2(pt);
  // After a failed read the plane, style, seeds and pattern name stay as they were; loops already
  // appended remain.
  if (writing || ar.failed()) return;
  e.setElevation(elevation);
  e.setNormal(odDwgFileNormal(n));
  e.setAssociative(associative);
  e.setHatchStyle(std::clamp(style, 0, 2));
  e.setSeedPoints(std::move(seeds));
  // The file's solid flag outranks its name: a record flagged solid but carrying another name
  // becomes SOLID. Style and type are clamped because their setters raise errors on values out of
  // range.
  e.setPattern(static_cast<OdDbHatch::HatchPatternType>(std::clamp(patternType, 0, 2)),
               solid ? OdString(u"SOLID") : name);
  // Must follow setPattern, which settles isSolidFill. A record named SOLID loses its lines here
  // even if its solid flag was off.
  if (!e.isSolidFill()) e.setPatternDefinitionLines(std::move(lines));
  if (gradient && !colors.empty()) {
    e.setHatchObjectType(OdDbHatch::kGradientObject);
    e.setGradientColors(colors, shifts);
  }
}

namespace {

// Walks the record's groups with one index, i, shared by the lambdas below. Simple groups are
// handled in any order; loops, pattern lines and seeds are consumed whole by their own case. Name,
// type, lines and gradient colours are held back until the end, since they depend on each other.
OdDbEntityPtr readHatch(OdDxfEntityIn& in) {
  auto e = in.make(odNew<OdDbHatch>());
  const size_t xd = in.size();
  size_t i = 0;
  // The loops and pattern lines are ordered groups: `take` insists on the next code.
  auto peek = [&](int code) { return i < xd && in[i].code == code; };
  // Steps past the group it returns, so a successful call moves i by exactly one.
  auto take = [&](int code) -> const OdDxfGroup& {
    if (!peek(code)) in.bad();
    return in[i++];
  };
  // A point takes one step of the index, and its z is dropped because loop and seed points are
  // flat.
  auto takePt = [&](int code) {
    if (!peek(code)) in.bad();
    OdGePoint3d p = in.point(i);
    ++i;
    return OdGePoint2d{p.x, p.y};
  };
  // By the time of the check, i is already past the count group: with 12 groups left, a count of
  // 20 is refused before any loop runs on it.
  auto count = [&](int code) {
    int64_t n = take(code).asInt();
    // Each item takes at least one group, so a count beyond the groups left is damage.
    if (n < 0 || n > int64_t(xd - i)) in.bad();
    return static_cast<int>(n);
  };
  // A record without group 2 keeps this name and so becomes a solid fill.
  OdString name = u"SOLID";
  int patternType = 1;
  OdHatchPattern lines;
  std::vector<OdCmColor> colors;
  bool gradient = false;
  // Cases that move i themselves must end in `continue`; those that end in `break` rely on the ++i
  // at the bottom. Mixing them up would skip a group or read one twice.
  while (i < xd) {
    const OdDxfGroup& r = in[i];
    switch (r.code) {
      // Only the z of this point is used, as the elevation. The code 10 points of loops and seeds
      // do not arrive here, because cases 91 and 98 consume them.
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
        // A cut record's count is clamped to the groups it has, where a complete record with the
        // same count would be refused.
        const int loops = cut ? int(std::clamp<int64_t>(take(91).asInt(), 0, int64_t(xd - i)))
                              : count(91);
        auto readLoop = [&] {
          OdDbHatchLoop loop;
          loop.type = take(92).asInt32();
          if (loop.type & OdDbHatch::kPolyline) {
            bool bulges = take(72).asInt() != 0;
            loop.closed = take(73).asInt() != 0;
            int n = count(93);
            for (int v = 0; v < n; ++v) {
              loop.vertices.push_back(takePt(10));
              // A vertex without its own group 42 gets 0, a straight segment, which keeps one
              // bulge per vertex as appendLoop requires.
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
                  // The file has degrees and the edge keeps radians, so 90 is stored as about
                  // 1.5708. hatchEdge converts back.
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
                  int nk = count(95), nc = count(96);
                  for (int q = 0; q < nk; ++q) edge.knots.push_back(take(40).asDouble());
                  for (int q = 0; q < nc; ++q) {
                    edge.controlPoints.push_back(takePt(10));
                    // Weights are optional for each point, so this list can end up shorter than
                    // the control points. The DXF writer fills the gap with 1.0, and the DWG
                    // writer then drops the rational flag.
                    if (peek(42)) edge.weights.push_back(take(42).asDouble());
                  }
                  if (peek(97)) {
                    int nf = count(97);
                    for (int q = 0; q < nf; ++q) edge.fitPoints.push_back(takePt(11));
                    if (peek(12)) edge.startTangent = takePt(12);
                    if (peek(13)) edge.endTangent = takePt(13);
                  }
                  if (edge.degree < 1 || edge.degree > 25) in.bad();
                  break;
                }
                default: in.bad();
              }
              loop.edges.push_back(std::move(edge));
            }
          }
          // The source object references are not kept, but they must be consumed: the next loop
          // starts with take(92), which would fail on a leftover 330.
          if (peek(97)) {
            int src = count(97);
            for (int q = 0; q < src; ++q) take(330);
          }
          return loop;
        };
        for (int k = 0; k < loops; ++k) {
          if (!cut) {
            // In a complete record an error inside a loop is not caught here, so it ends the
            // reading of the whole hatch.
            e->appendLoop(readLoop());
            continue;
          }
          // A loop is whole only when the record goes on after it: the cut may have taken a
          // last coordinate, which a point would read as 0.
          try {
            OdDbHatchLoop loop = readLoop();
            // Reaching the end exactly means the last value may be incomplete, so this loop is
            // dropped even though it parsed.
            if (i >= xd) break;
            e->appendLoop(std::move(loop));
          } catch (const OdError& err) {
            // Running out of memory is no sign of a cut record, so it is passed on instead of
            // being taken for a broken loop.
            if (err.code() == eOutOfMemory) throw;
            // Also ends the outer loop. Otherwise leftover groups of the broken loop would be
            // taken for the hatch's own, such as a vertex's code 10 for the elevation.
            i = xd;  // what is left is the broken loop's
            break;
          }
        }
        if (e->loopsLeftOut())
          in.repaired("hatch boundary loops past " + std::to_string(OdDbHatch::kMaxLoops) +
                      " left out");
        continue;
      }
      case 75: e->setHatchStyle(std::clamp(r.asInt32(), 0, 2)); break;
      // Kept in a local because setPattern takes type and name together, and group 2 may come
      // before or after this one.
      case 76: patternType = std::clamp(r.asInt32(), 0, 2); break;
      case 52: e->setPatternAngle(r.asDouble() * in.kDeg); break;
      case 41: {
        double s = r.asDouble();
        // A zero or negative scale is ignored, which leaves the default of 1.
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
          // Collected in a local, since whether the lines are kept depends on the name, which is
          // settled only after the last group.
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
      case 460: e->setGradientAngle(r.asDouble()); break;
      case 461: e->setGradientShift(r.asDouble()); break;
      case 462: e->setShadeTintValue(r.asDouble()); break;
      case 470: e->setGradient(OdDbHatch::kPreDefinedGradient, in.text(r)); break;
      case 63: {
        int c = r.asInt32();
        OdCmColor col;
        // An index out of range still adds a default colour, so the number of colours, and with it
        // their spacing, does not change.
        if (c >= 0 && c <= 256) col.setColorIndex(c);
        colors.push_back(col);
        break;
      }
      case 421: {
        // A gradient colour: its RGB replaces the index just given, or stands alone.
        uint32_t v = uint32_t(r.asInt());
        // The low three bytes are red, green and blue: 16744448 (hex FF8000) gives 255, 128, 0.
        OdCmColor col;
        col.setRGB(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
        // Only the group directly before counts. The sequence 63, 421, 63, 421 therefore gives two
        // colours, not four.
        if (i > 0 && in[i - 1].code == 63 && !colors.empty()) colors.back() = col;
        else colors.push_back(col);
        break;
      }
    }
    ++i;
  }
  // Comes before the lines are stored, because isSolidFill below reports what this call made of
  // the name.
  e->setPattern(static_cast<OdDbHatch::HatchPatternType>(patternType), name);
  if (!e->isSolidFill()) e->setPatternDefinitionLines(std::move(lines));
  if (gradient) {
    e->setHatchObjectType(OdDbHatch::kGradientObject);
    std::vector<double> values;
    // Positions are spread evenly from 0 to 1: three colours get 0, 0.5 and 1, and a single colour
    // gets 0, which avoids dividing by zero.
    for (size_t k = 0; k < colors.size(); ++k)
      values.push_back(colors.size() > 1 ? double(k) / double(colors.size() - 1) : 0.0);
    e->setGradientColors(colors, values);
  }
  return e;
}

// Writes one edge in the group order in which readHatch takes it. That reader insists on each next
// code, so the two must change together.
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
        // Fills in 1.0 where the weights run short, so a rational spline has one weight per
        // control point in the file.
        if (e.rational) out.d(42, k < e.weights.size() ? e.weights[k] : 1.0);
      }
      // Fit data joined spline edges in the 2010 format.
      if (version >= OdDb::vAC29) {
        out.i(97, int64_t(e.fitPoints.size()));
        for (const OdGePoint2d& p : e.fitPoints) out.pt2(11, p);
        // Tangents accompany fit points only; the reader looks for codes 12 and 13 without
        // insisting on them.
        if (!e.fitPoints.empty()) {
          out.pt2(12, e.startTangent);
          out.pt2(13, e.endTangent);
        }
      }
      break;
    }
  }
}

// Writes the groups in a fixed order, with each count ahead of its items, as readHatch's `count`
// and `take` need. The cast is valid because the table below pairs this function with OdDbHatch.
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
  // Repeats what the name already says; readHatch works out solidity from group 2 and has no case
  // for this code.
  out.i(70, solid ? 1 : 0);
  // Boundary objects are not written, so the hatch cannot claim to follow them.
  out.i(71, 0);
  out.i(91, h->numLoops());
  for (int k = 0; k < h->numLoops(); ++k) {
    const OdDbHatchLoop& loop = h->loopAt(k);
    out.i(92, loop.type);
    if (loop.type & OdDbHatch::kPolyline) {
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
    out.i(97, 0);
  }
  out.i(75, h->hatchStyle());
  out.i(76, h->patternType());
  // Gradients count as solid here, so their angle, scale and definition lines are not written.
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
  // For older versions a gradient leaves only the SOLID fill written above, without colours or
  // name.
  if (h->isGradient() && version >= OdDb::vAC24) {
    std::vector<OdCmColor> colors;
    std::vector<double> values;
    h->getGradientColors(colors, values);
    out.i(450, 1);
    out.i(451, 0);
    out.i(452, h->gradientOneColorMode() ? 1 : 0);
    out.i(453, int64_t(colors.size()));
    for (size_t k = 0; k < colors.size(); ++k) {
      // The position goes ahead of the colour pair on purpose: readHatch joins a 421 to its 63
      // only when the two are adjacent, so nothing may be written between them.
      out.d(463, k < values.size() ? values[k] : 0.0);
      out.i(63, colors[k].colorIndex());
      const OdCmColor& c = colors[k];
      // Packs the bytes the way readHatch splits them: 255, 128, 0 becomes 16744448.
      out.i(421, (c.red() << 16) | (c.green() << 8) | c.blue());
    }
    out.d(460, h->gradientAngle());
    out.d(461, h->gradientShift());
    out.d(462, h->shadeTintValue());
    out.str(470, h->gradientName());
  }
}

// The DXF name, the DWG type and the functions for each format sit in one entry, so they must all
// belong to the same class; writeHatch casts on that assumption.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "HATCH", .dwgType = dwgtype::kHatch, .desc = OdDbHatch::desc, .dxfRead = readHatch,
     .dxfWrite = writeHatch, .dwgFields = odDwgFieldsOf<OdDbHatch>},
};

}  // namespace

// The span refers to a constant array with static storage, so it stays valid for the whole run and
// owns nothing.
std::span<const OdDbEntityKind> odDbHatchKinds() { return kKinds; }
