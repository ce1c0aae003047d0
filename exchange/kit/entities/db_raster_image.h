#pragma once

// Raster images and wipeouts. The kinds' whole home: db_raster_image.cpp has their DXF
// groups, their DWG fields (and those of the image definition) and their entries.
//
// Ownership: each entity owns its clip boundary and graphics by value; its definition is a
// database id.

#include <cstdint>
#include <utility>
#include <vector>

#include "exchange/kit/db_object.h"

class DwgArchive;
class OdDbRasterImageDef;

class OdDbRasterImage : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbRasterImage);
  enum ClipBoundaryType { kInvalid = 0, kRect = 1, kPoly = 2 };
  enum ImageDisplayOpt { kShow = 1, kShowUnAligned = 2, kClip = 4, kTransparent = 8 };
  OdDbObjectId imageDefId() const { return def_; }
  void setImageDefId(const OdDbObjectId& id) { def_ = id; }
  // Origin (lower-left corner) and the vectors along the image's width and height, each as
  // long as the whole image is (the files store them per pixel; readers multiply back).
  void getOrientation(OdGePoint3d& origin, OdGeVector3d& u, OdGeVector3d& v) const;
  // Parallel or zero vectors raise eInvalidInput.
  void setOrientation(const OdGePoint3d& origin, const OdGeVector3d& u, const OdGeVector3d& v);
  // Image size in pixels.
  OdGePoint2d imageSize() const { return size_; }
  void setImageSize(const OdGePoint2d& s) { size_ = s; }
  int displayOptions() const { return display_; }
  void setDisplayOptions(int d) { display_ = d; }
  bool isClipped() const { return clipped_; }
  void setClipped(bool b) { clipped_ = b; }
  ClipBoundaryType clipBoundaryType() const { return clipType_; }
  // Pixel coordinates; two points make a rectangle, more a polygon. Fewer than two or a
  // non-finite point raise eInvalidInput.
  void setClipBoundary(ClipBoundaryType type, const std::vector<OdGePoint2d>& pts);
  const std::vector<OdGePoint2d>& clipBoundary() const { return clip_; }
  int brightness() const { return brightness_; }
  int contrast() const { return contrast_; }
  int fade() const { return fade_; }
  void setBrightness(int v) { brightness_ = v; }
  void setContrast(int v) { contrast_ = v; }
  void setFade(int v) { fade_ = v; }
  // The image's own graphics as its file gave them (the frame or clip outline), for readers
  // that do not draw images; empty when it had none.
  const std::vector<uint8_t>& graphicsData() const { return graphics_; }
  void setGraphicsData(std::vector<uint8_t> d) { graphics_ = std::move(d); }
  // The four corners in world coordinates, counter-clockwise from the origin.
  std::vector<OdGePoint3d> corners() const;
  int getGeomExtents(OdGeExtents3d& ext) const override;
  // The handle the file gave the image's link to its definition; 0 for none.
  uint64_t reactorFileHandle() const { return reactor_; }
  void setReactorFileHandle(uint64_t h) { reactor_ = h; }
  void fileFollowers(FileFollowers& out) const override;

 private:
  OdDbObjectId def_;
  OdGePoint3d origin_;
  OdGeVector3d u_{1, 0, 0}, v_{0, 1, 0};
  OdGePoint2d size_{1, 1};
  int display_ = kShow, brightness_ = 50, contrast_ = 50, fade_ = 0;
  bool clipped_ = false;
  ClipBoundaryType clipType_ = kRect;
  std::vector<OdGePoint2d> clip_;
  std::vector<uint8_t> graphics_;
  uint64_t reactor_ = 0;
};
using OdDbRasterImagePtr = OdSmartPtr<OdDbRasterImage>;

// A wipeout: an image-shaped area that masks what lies below.
class OdDbWipeout : public OdDbRasterImage {
  ODRX_DECLARE_MEMBERS(OdDbWipeout);
};

// Images and wipeouts; `imageDef` receives the definition's handle. Writing, `reactor` is
// the handle of the link to the definition; reading, the image keeps the file's.
void dwgFields(DwgArchive& ar, OdDbRasterImage& e, uint64_t& imageDef, uint64_t reactor = 0);
void dwgFields(DwgArchive& ar, OdDbRasterImageDef& e);
