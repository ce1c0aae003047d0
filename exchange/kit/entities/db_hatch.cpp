#include "exchange/kit/entities/db_hatch.h"

#include "exchange/kit/od_error.h"

ODRX_DEFINE_MEMBERS(OdDbHatch, OdDbEntity)

void OdDbHatch::setHatchStyle(int s) {
  if (s < 0 || s > 2) odThrow(eInvalidInput);
  style_ = static_cast<HatchStyle>(s);
}

const OdDbHatchLoop& OdDbHatch::loopAt(int i) const {
  odCheckIndex(i, numLoops());
  return loops_[i];
}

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
  if (loopType & kPolyline) odThrow(eInvalidInput);
  OdDbHatchLoop loop;
  loop.type = loopType;
  loop.edges = edges;
  appendLoop(std::move(loop));
}

void OdDbHatch::appendLoop(OdDbHatchLoop loop) {
  if (!loop.bulges.empty() && loop.bulges.size() != loop.vertices.size()) odThrow(eInvalidInput);
  if (loops_.size() >= size_t(kMaxLoops)) return void(++leftOut_);
  loops_.push_back(std::move(loop));
}

void OdDbHatch::getLoopAt(int i, std::vector<OdGePoint2d>& vertices,
                          std::vector<double>& bulges) const {
  const OdDbHatchLoop& l = loopAt(i);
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
  loopAt(i);
  loops_.erase(loops_.begin() + i);
}

void OdDbHatch::setPattern(HatchPatternType type, const OdString& name) {
  if (type < kUserDefined || type > kCustomDefined) odThrow(eInvalidInput);
  patternType_ = type;
  patternName_ = name;
  solid_ = odNamesEqual(name, u"SOLID");
  if (solid_) lines_.clear();
}

void OdDbHatch::setPatternScale(double s) {
  if (!(s > 0) || !std::isfinite(s)) odThrow(eInvalidInput);
  scale_ = s;
}

void OdDbHatch::getPatternDefinitionAt(int i, double& angle, double& baseX, double& baseY,
                                       double& offsetX, double& offsetY,
                                       std::vector<double>& dashes) const {
  odCheckIndex(i, numPatternDefinitions());
  const OdHatchPatternLine& l = lines_[i];
  angle = l.m_dLineAngle;
  baseX = l.m_basePoint.x, baseY = l.m_basePoint.y;
  offsetX = l.m_patternOffset.x, offsetY = l.m_patternOffset.y;
  dashes = l.m_dashes;
}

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
  if (colors.size() != values.size()) odThrow(eInvalidInput);
  gradColors_ = colors;
  gradValues_ = values;
}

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
          if (!e.ccw) std::swap(a0, a1), a0 = -a0, a1 = -a1;
          odAddArcExtents(ext, ocs, {e.center.x, e.center.y, elevation_}, e.radius, a0, a1);
          break;
        }
        case OdDbHatchEdge::kEllArc: {
          // The whole ellipse's box bounds any arc of it.
          const double a = std::hypot(e.majorAxis.x, e.majorAxis.y), b = a * e.ratio;
          const double t = std::atan2(e.majorAxis.y, e.majorAxis.x);
          const double hx = std::hypot(a * std::cos(t), b * std::sin(t));
          const double hy = std::hypot(a * std::sin(t), b * std::cos(t));
          add({e.center.x - hx, e.center.y - hy});
          add({e.center.x + hx, e.center.y + hy});
          break;
        }
        case OdDbHatchEdge::kSpline:
          for (const OdGePoint2d& p : e.controlPoints) add(p);
          for (const OdGePoint2d& p : e.fitPoints) add(p);
          break;
      }
    }
  }
  return ext.isValid() ? eOk : eInvalidExtents;
}
