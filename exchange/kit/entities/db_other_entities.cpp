#include "exchange/kit/entities/db_other_entities.h"

#include "exchange/kit/entities/db_acis.h"
#include "exchange/kit/od_error.h"
#include "exchange/kit/od_stream.h"

ODRX_DEFINE_MEMBERS(OdDbRasterImage, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbWipeout, OdDbRasterImage)
ODRX_DEFINE_MEMBERS(OdDbOle2Frame, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbModelerEntity, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbRegion, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDb3dSolid, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDbBody, OdDbModelerEntity)
ODRX_DEFINE_MEMBERS(OdDbProxyEntity, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbShape, OdDbPlanarEntity)
ODRX_DEFINE_MEMBERS(OdDbMline, OdDbEntity)

namespace {
bool finite(const OdGeVector3d& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

void OdDbRasterImage::getOrientation(OdGePoint3d& origin, OdGeVector3d& u,
                                     OdGeVector3d& v) const {
  origin = origin_, u = u_, v = v_;
}

void OdDbRasterImage::setOrientation(const OdGePoint3d& origin, const OdGeVector3d& u,
                                     const OdGeVector3d& v) {
  if (!finite(u) || !finite(v) || !finite(odVec(origin)) || odLength(odCross(u, v)) < 1e-300)
    odThrow(eInvalidInput);
  origin_ = origin, u_ = u, v_ = v;
}

void OdDbRasterImage::setClipBoundary(ClipBoundaryType type, const std::vector<OdGePoint2d>& pts) {
  if (pts.size() < 2 || (type != kRect && type != kPoly)) odThrow(eInvalidInput);
  for (const OdGePoint2d& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) odThrow(eInvalidInput);
  clipType_ = type;
  clip_ = pts;
}

std::vector<OdGePoint3d> OdDbRasterImage::corners() const {
  return {origin_, origin_ + u_, origin_ + u_ + v_, origin_ + v_};
}

int OdDbRasterImage::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : corners()) ext.addPoint(p);
  return eOk;
}

OdDbOle2Frame::Rect OdDbOle2Frame::position() const { return rect_; }

void OdDbOle2Frame::setPosition(const OdGePoint3d& ul, const OdGePoint3d& lr) {
  rect_.upLeft = ul;
  rect_.lowRight = lr;
  rect_.upRight = {lr.x, ul.y, ul.z};
  rect_.lowLeft = {ul.x, lr.y, lr.z};
}

void OdDbOle2Frame::getCompoundDocument(OdStreamBuf* stream) const {
  if (!stream) odThrow(eNullObjectPointer);
  // The compound document starts at its signature; anything before is the item header.
  static constexpr uint8_t kSig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  size_t at = 0;
  for (size_t i = 0; i + 8 <= data_.size(); ++i)
    if (std::equal(kSig, kSig + 8, data_.begin() + i)) {
      at = i;
      break;
    }
  if (data_.size() > at) stream->putBytes(data_.data() + at, uint32_t(data_.size() - at));
}

void OdDbOle2Frame::setItemHandler(OdStreamBuf* stream) {
  if (!stream) odThrow(eNullObjectPointer);
  const uint64_t left = stream->length() - std::min(stream->length(), stream->tell());
  if (left > kMaxData) odThrow(eOutOfMemory);
  std::vector<uint8_t> d(static_cast<size_t>(left));
  if (!d.empty()) stream->getBytes(d.data(), uint32_t(d.size()));
  data_ = std::move(d);
}

int OdDbOle2Frame::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : {rect_.upLeft, rect_.upRight, rect_.lowRight, rect_.lowLeft})
    ext.addPoint(p);
  return eOk;
}

int OdDbShape::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  OdGeOcs ocs(normal());
  OdGePoint3d o = ocs.toOcs(pos_);
  for (double dx : {0.0, size_ * width_})
    for (double dy : {0.0, size_}) {
      const double c = std::cos(rotation_), s = std::sin(rotation_);
      ext.addPoint(ocs.toWcs({o.x + dx * c - dy * s, o.y + dx * s + dy * c, o.z}));
    }
  return eOk;
}

int OdDbMline::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : verts_) ext.addPoint(p);
  return ext.isValid() ? eOk : eInvalidExtents;
}

std::vector<OdDbEntityPtr> OdDbRegion::explode() const {
  std::vector<OdDbEntityPtr> parts = odAcisEdgeCurves(acisData());
  for (const OdDbEntityPtr& p : parts) {
    p->setColor(color(), false);
    p->setLayer(layerId());
    p->setLinetype(linetypeId());
    p->setLineWeight(lineWeight());
  }
  return parts;
}
