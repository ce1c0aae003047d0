// IMAGE and WIPEOUT: the classes, their DXF groups, their DWG fields and their entries.

#include "exchange/kit/entities/db_raster_image.h"

#include "exchange/kit/db_objects.h"
#include "exchange/kit/entities/db_kind_fields.h"
#include "exchange/kit/od_error.h"

// Keeps images and wipeouts as a parallelogram in space, an origin and two edge vectors, with a
// pixel size, display settings and a clip boundary, and moves them to and from DXF and DWG. In
// memory the vectors span the whole picture, while both file formats hold the vectors of one
// pixel, so each reader multiplies by the pixel size and each writer divides by it. The kind table
// at the end leads to readImage and writeImage for DXF and through imageFields to dwgFields for
// DWG. Both readers store their results through setOrientation and setClipBoundary, which throw on
// unusable geometry.
ODRX_DEFINE_MEMBERS(OdDbRasterImage, OdDbEntity)
ODRX_DEFINE_MEMBERS(OdDbWipeout, OdDbRasterImage)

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
  // The length of the cross product is the area of the parallelogram, so this refuses zero and
  // parallel edges: u = (2,0,0) with v = (4,0,0) gives 0. The finite checks are needed besides,
  // because a comparison with NaN is false and would let it pass. Nothing is assigned until all
  // checks hold, so a throw leaves the old placement intact.
  if (!finite(u) || !finite(v) || !finite(odVec(origin)) || odLength(odCross(u, v)) < 1e-300)
    odThrow(eInvalidInput);
  origin_ = origin, u_ = u, v_ = v;
}

// Needs two points or more and one of the two known types. A caller with fewer points must skip
// the call, as both readers do. The old boundary survives a throw.
void OdDbRasterImage::setClipBoundary(ClipBoundaryType type, const std::vector<OdGePoint2d>& pts) {
  if (pts.size() < 2 || (type != kRect && type != kPoly)) odThrow(eInvalidInput);
  for (const OdGePoint2d& p : pts)
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) odThrow(eInvalidInput);
  clipType_ = type;
  clip_ = pts;
}

// Reports the stored reactor handle together with this image; a handle of 0 means there is none.
void OdDbRasterImage::fileFollowers(FileFollowers& out) const {
  if (reactor_) out.emplace_back(this, reactor_);
}

// The order runs round the outline, not in a zigzag: u = (4,0,0) and v = (0,3,0) from the origin
// give (0,0), (4,0), (4,3), (0,3).
std::vector<OdGePoint3d> OdDbRasterImage::corners() const {
  return {origin_, origin_ + u_, origin_ + u_ + v_, origin_ + v_};
}

// The box covers the full picture; a clip boundary does not shrink it.
int OdDbRasterImage::getGeomExtents(OdGeExtents3d& ext) const {
  ext = {};
  for (const OdGePoint3d& p : corners()) ext.addPoint(p);
  return eOk;
}

// One routine serves both directions: each ar call writes its variable or fills it, so the order
// of the calls is the file layout and must not change. The locals start with the entity's values
// for writing, and are stored back only at the end when reading.
void dwgFields(DwgArchive& ar, OdDbRasterImage& e, uint64_t& imageDef, uint64_t reactor) {
  const bool writing = !ar.isReading();
  int classVersion = 0, display = e.displayOptions(), brightness = e.brightness(),
      contrast = e.contrast(), fade = e.fade(),
      clipType = e.clipBoundaryType() == OdDbRasterImage::kPoly ? 2 : 1;
  OdGePoint3d origin;
  OdGeVector3d u, v;
  OdGePoint2d size = e.imageSize();
  bool clipped = e.isClipped();
  std::vector<OdGePoint2d> clip = writing ? e.clipBoundary() : std::vector<OdGePoint2d>();
  if (writing) {
    // The kit keeps the whole image's vectors; the file one pixel's.
    e.getOrientation(origin, u, v);
    // An image 640 pixels wide with u = (320,0,0) is written with (0.5,0,0). The test avoids a
    // division by zero.
    if (size.x > 0) u = u * (1.0 / size.x);
    if (size.y > 0) v = v * (1.0 / size.y);
    // Without a boundary the full picture is written as a rectangle. Whole numbers are pixel
    // centres, hence the half pixel: 640 by 480 gives (-0.5,-0.5) to (639.5,479.5).
    if (clip.size() < 2) clip = {{-0.5, -0.5}, {size.x - 0.5, size.y - 0.5}}, clipType = 1;
    if (clipType == 1 && clip.size() > 2) clip.resize(2);
  }
  ar.bl(classVersion);
  ar.bd3(origin);
  ar.bd3(u);
  ar.bd3(v);
  ar.rd2(size);
  ar.bs(display);
  ar.b(clipped);
  ar.rc(brightness);
  ar.rc(contrast);
  ar.rc(fade);
  // The extra bit is there only from this version on; a wrong test would shift all fields after
  // it.
  if (ar.version() >= OdDb::vAC29) {
    bool inside = false;
    ar.b(inside);
  }
  ar.bs(clipType);
  int n = writing ? int(clip.size()) : 2;
  // A rectangle has no count in the file, so n keeps its 2 when reading; only a polygon stores
  // one.
  if (clipType != 1) ar.bl(n);
  // 128 is the size in bits of one point, two doubles. The count goes through the archive before
  // it sizes the vector.
  n = ar.listCount(n, 128);
  clip.resize(static_cast<size_t>(n));
  for (OdGePoint2d& p : clip) ar.rd2(p);
  ar.ref(imageDef, 5);
  ar.ref(reactor, 3);  // the definition's reactor
  // A failed read stops here, before any setter has run, so the entity keeps its former values.
  if (writing || ar.failed()) return;
  e.setReactorFileHandle(reactor);
  if (!(size.x > 0 && size.y > 0)) odThrow(eInvalidInput);
  // The file gives one pixel's vectors; the kit keeps the whole image's.
  e.setOrientation(origin, u * size.x, v * size.y);
  e.setImageSize(size);
  e.setDisplayOptions(display);
  e.setClipped(clipped);
  e.setBrightness(brightness);
  e.setContrast(contrast);
  e.setFade(fade);
  if (clip.size() >= 2)
    e.setClipBoundary(clipType == 2 ? OdDbRasterImage::kPoly : OdDbRasterImage::kRect, clip);
}

void dwgFields(DwgArchive& ar, OdDbRasterImageDef& e) {
  int classVersion = 0, units = 0;
  OdGePoint2d size = e.size(), pixel = e.resolutionMMPerPixel();
  OdString path = e.sourceFileName();
  bool loaded = e.isLoaded();
  ar.bl(classVersion);
  ar.rd2(size);
  ar.text(path);
  ar.b(loaded);
  ar.rc(units);
  ar.rd2(pixel);
  if (!ar.isReading() || ar.failed()) return;
  e.setSourceFileName(path);
  // The limits keep both values inside the range of int before the conversion. NaN fails the
  // comparisons too, and the definition then keeps its size.
  if (size.x >= 1 && size.y >= 1 && size.x <= 1e9 && size.y <= 1e9)
    e.setImageSize(int(size.x), int(size.y));
  e.setResolutionMMPerPixel(pixel);
}

namespace {

template <class T>
OdDbEntityPtr readImage(OdDxfEntityIn& in) {
  OdDbRasterImagePtr e = in.make(odNew<T>());
  // These defaults stand in for groups the record lacks: a picture of one pixel with unit edges.
  OdGePoint3d o;
  OdGeVector3d u{1, 0, 0}, v{0, 1, 0};
  OdGePoint2d size{1, 1};
  std::vector<OdGePoint2d> clip;
  std::vector<uint8_t> graphics;
  int clipType = 1;
  in.each([&](const OdDxfGroup& r, size_t& i) {
    switch (r.code) {
      case 10: o = in.point(i); break;
      case 11: u = in.vec(i); break;
      case 12: v = in.vec(i); break;
      case 13: { OdGePoint3d p = in.point(i); size = {p.x, p.y}; break; }
      // Each group 14 adds a point, so the boundary's length comes from the points themselves and
      // not from the count in group 91.
      case 14: { OdGePoint3d p = in.point(i); clip.push_back({p.x, p.y}); break; }
      case 70: e->setDisplayOptions(r.asInt32()); break;
      case 280: e->setClipped(r.asInt() != 0); break;
      case 281: e->setBrightness(r.asInt32()); break;
      case 282: e->setContrast(r.asInt32()); break;
      case 283: e->setFade(r.asInt32()); break;
      case 71: clipType = r.asInt32(); break;
      case 310: r.appendBinary(graphics); break;
      case 360: e->setReactorFileHandle(r.asHandle()); break;
      case 340:
        // The definition may come later in the file, so the link waits until the handle can be
        // resolved. It is made only if the object really is an image definition.
        in.later(r.asHandle(), [e](const OdDbObjectId& id) {
          if (odOpen<OdDbRasterImageDef>(id)) e->setImageDefId(id);
        });
        break;
    }
  });
  // Written as a negation so that NaN is refused along with zero and negative sizes.
  if (!(size.x > 0 && size.y > 0)) in.bad();
  // The file gives one pixel's vectors; the kit keeps the whole image's.
  try {
    e->setOrientation(o, u * size.x, v * size.y);
  } catch (const OdError&) {
    // Turns the refusal of degenerate vectors into the reader's own error for a bad record.
    in.bad();
  }
  e->setImageSize(size);
  if (clip.size() >= 2)
    e->setClipBoundary(clipType == 2 ? OdDbRasterImage::kPoly : OdDbRasterImage::kRect, clip);
  e->setGraphicsData(std::move(graphics));
  return e;
}

void writeImage(OdDxfEntityOut& o, const OdDbEntity* ent) {
  auto im = static_cast<const OdDbRasterImage*>(ent);
  const bool wipeout = dynamic_cast<const OdDbWipeout*>(ent) != nullptr;
  OdDxfSink& out = o.out;
  out.str8(100, wipeout ? "AcDbWipeout" : "AcDbRasterImage");
  out.i(90, 0);
  OdGePoint3d origin;
  OdGeVector3d u, v;
  im->getOrientation(origin, u, v);
  // The file keeps the size of one pixel; the kit the whole edges.
  const OdGePoint2d px = im->imageSize();
  // A missing pixel size counts as 1, which avoids dividing by zero and still reads back to the
  // same edges, since w and h are also what group 13 receives.
  const double w = px.x > 0 ? px.x : 1, h = px.y > 0 ? px.y : 1;
  out.pt(10, origin);
  out.pt(11, {u.x / w, u.y / w, u.z / w});
  out.pt(12, {v.x / h, v.y / h, v.z / h});
  out.pt2(13, {w, h});
  // A wipeout shows no picture: it links to no definition.
  out.handle(340, wipeout || im->imageDefId().isNull() ? 0 : im->imageDefId().getHandle());
  out.i(70, im->displayOptions());
  out.i(280, im->isClipped() ? 1 : 0);
  out.i(281, im->brightness());
  out.i(282, im->contrast());
  out.i(283, im->fade());
  out.handle(360, wipeout ? 0 : o.imageReactor);
  const std::vector<OdGePoint2d>& clip = im->clipBoundary();
  if (clip.size() >= 2) {
    out.i(71, im->clipBoundaryType());
    out.i(91, int64_t(clip.size()));
    for (const OdGePoint2d& p : clip) out.pt2(14, p);
  } else {
    // The whole picture, corner to corner in pixel space.
    out.i(71, 1);
    out.i(91, 2);
    out.pt2(14, {-0.5, -0.5});
    out.pt2(14, {w - 0.5, h - 0.5});
  }
}

// The definition's handle and its reactor travel beside the fields.
void imageFields(DwgArchive& ar, OdDbEntity& e, int, DwgOwned&, DwgEntityRefs& refs) {
  // The cast also holds for wipeouts, which derive from the raster image. imageDef is passed by
  // reference, so a read leaves the definition's handle in refs for the caller to resolve.
  dwgFields(ar, static_cast<OdDbRasterImage&>(e), refs.imageDef, refs.imageReactor);
}

// Both are numbered through the class table, so neither has a fixed DWG number.
const OdDbEntityKind kKinds[] = {
    {.dxfName = "IMAGE", .dwgType = 0, .desc = OdDbRasterImage::desc, .dxfRead = readImage<OdDbRasterImage>,
     .dxfWrite = writeImage, .dwgFields = imageFields},
    {.dxfName = "WIPEOUT", .dwgType = 0, .desc = OdDbWipeout::desc, .dxfRead = readImage<OdDbWipeout>,
     .dxfWrite = writeImage, .customClass = true, .dwgFields = imageFields},
};

}  // namespace

std::span<const OdDbEntityKind> odDbRasterImageKinds() { return kKinds; }
