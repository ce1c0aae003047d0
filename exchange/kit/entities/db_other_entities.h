#pragma once

// Entities kept mostly as data: raster images and wipeouts, OLE frames (their compound
// document kept as bytes), modeler entities (regions, 3-D solids, bodies: their ACIS data
// kept as text), proxies, shapes and multilines.
//
// Ownership: each entity owns its data by value; an image's definition is a database id.

#include <cstdint>
#include <vector>

#include "exchange/kit/entities/db_curves.h"

class OdStreamBuf;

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
  // The four corners in world coordinates, counter-clockwise from the origin.
  std::vector<OdGePoint3d> corners() const;
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdDbObjectId def_;
  OdGePoint3d origin_;
  OdGeVector3d u_{1, 0, 0}, v_{0, 1, 0};
  OdGePoint2d size_{1, 1};
  int display_ = kShow, brightness_ = 50, contrast_ = 50, fade_ = 0;
  bool clipped_ = false;
  ClipBoundaryType clipType_ = kRect;
  std::vector<OdGePoint2d> clip_;
};
using OdDbRasterImagePtr = OdSmartPtr<OdDbRasterImage>;

// A wipeout: an image-shaped area that masks what lies below.
class OdDbWipeout : public OdDbRasterImage {
  ODRX_DECLARE_MEMBERS(OdDbWipeout);
};

class OdDbOle2Frame : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbOle2Frame);
  // The frame's corners: upper left, upper right, lower right, lower left (world).
  struct Rect {
    OdGePoint3d upLeft, upRight, lowRight, lowLeft;
  };
  Rect position() const;
  // From the two corners the files keep; the frame lies in the xy plane.
  void setPosition(const OdGePoint3d& upLeft, const OdGePoint3d& lowRight);
  void setPosition(const Rect& r) { rect_ = r; }
  int oleVersion() const { return version_; }
  void setOleVersion(int v) { version_ = v; }
  // 1 link, 2 embedded, 3 static.
  int type() const { return type_; }
  void setType(int t) { type_ = t; }
  // 0 model space, 1 paper space.
  int tileMode() const { return tile_; }
  void setTileMode(int t) { tile_ = t; }
  // Size of the item in its own units (hundredths of a millimetre).
  void setItemSize(int w, int h) { itemW_ = w, itemH_ = h; }
  int itemWidth() const { return itemW_; }
  int itemHeight() const { return itemH_; }
  // The OLE item as stored: a compound document after the item header.
  const std::vector<uint8_t>& data() const { return data_; }
  void setData(std::vector<uint8_t> d) { data_ = std::move(d); }
  // Writes the compound document (the data after its header) to `stream`.
  void getCompoundDocument(OdStreamBuf* stream) const;
  // Loads the item from `stream` (its remaining bytes, at most kMaxData).
  void setItemHandler(OdStreamBuf* stream);
  static constexpr size_t kMaxData = size_t(256) << 20;
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  Rect rect_;
  int version_ = 2, type_ = 2, tile_ = 0, itemW_ = 0, itemH_ = 0;
  std::vector<uint8_t> data_;
};
using OdDbOle2FramePtr = OdSmartPtr<OdDbOle2Frame>;

// Regions, 3-D solids and bodies keep their modeler data (ACIS text lines) as read.
class OdDbModelerEntity : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbModelerEntity);
  int modelerVersion() const { return version_; }
  void setModelerVersion(int v) { version_ = v; }
  const std::vector<OdString>& acisData() const { return sat_; }
  void setAcisData(std::vector<OdString> lines) { sat_ = std::move(lines); }
  // Binary modeler data (newer files keep it in an object); kept as bytes.
  const std::vector<uint8_t>& binaryData() const { return sab_; }
  void setBinaryData(std::vector<uint8_t> d) { sab_ = std::move(d); }

 private:
  int version_ = 1;
  std::vector<OdString> sat_;
  std::vector<uint8_t> sab_;
};

class OdDbRegion : public OdDbModelerEntity {
  ODRX_DECLARE_MEMBERS(OdDbRegion);
  // The boundary edges as lines, circles, arcs and ellipses carrying the region's common
  // data; edges of kinds the kit cannot read (splines, binary-only data) are left out.
  std::vector<OdDbEntityPtr> explode() const;
};
class OdDb3dSolid : public OdDbModelerEntity {
  ODRX_DECLARE_MEMBERS(OdDb3dSolid);
};
class OdDbBody : public OdDbModelerEntity {
  ODRX_DECLARE_MEMBERS(OdDbBody);
};

// An entity of a class the kit does not know: its class name and raw data are kept.
class OdDbProxyEntity : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbProxyEntity);
  const OdString& originalClassName() const { return className_; }
  void setOriginalClassName(const OdString& n) { className_ = n; }
  const std::vector<uint8_t>& graphicsData() const { return graphics_; }
  void setGraphicsData(std::vector<uint8_t> d) { graphics_ = std::move(d); }
  // What the graphics show, as plain entities outside any database with this proxy's layer,
  // linetype, lineweight, visibility and colour (unless the graphics set one): lines and
  // polylines, closed polylines or solids for polygons, circles, arcs and single-line
  // texts. Records of other kinds are passed over; reading stops at the first damaged one.
  std::vector<OdDbEntityPtr> explodeGraphics() const;

 private:
  OdString className_;
  std::vector<uint8_t> graphics_;
};

class OdDbShape : public OdDbPlanarEntity {
  ODRX_DECLARE_MEMBERS(OdDbShape);
  OdGePoint3d position() const { return pos_; }
  void setPosition(const OdGePoint3d& p) { pos_ = p; }
  const OdString& name() const { return name_; }
  void setName(const OdString& n) { name_ = n; }
  double size() const { return size_; }
  void setSize(double s) { size_ = s; }
  double rotation() const { return rotation_; }
  void setRotation(double a) { rotation_ = a; }
  double widthFactor() const { return width_; }
  void setWidthFactor(double w) { width_ = w; }
  double oblique() const { return oblique_; }
  void setOblique(double a) { oblique_ = a; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  OdGePoint3d pos_;
  OdString name_;
  double size_ = 1, rotation_ = 0, width_ = 1, oblique_ = 0;
};

class OdDbMline : public OdDbEntity {
  ODRX_DECLARE_MEMBERS(OdDbMline);
  const std::vector<OdGePoint3d>& vertices() const { return verts_; }
  void setVertices(std::vector<OdGePoint3d> v) { verts_ = std::move(v); }
  double scale() const { return scale_; }
  void setScale(double s) { scale_ = s; }
  int justification() const { return just_; }
  void setJustification(int j) { just_ = j; }
  bool isClosed() const { return closed_; }
  void setClosed(bool b) { closed_ = b; }
  OdGeVector3d normal() const { return normal_; }
  void setNormal(const OdGeVector3d& n) { normal_ = odNormalized(n); }
  const OdString& styleName() const { return style_; }
  void setStyleName(const OdString& s) { style_ = s; }
  int getGeomExtents(OdGeExtents3d& ext) const override;

 private:
  std::vector<OdGePoint3d> verts_;
  double scale_ = 1;
  int just_ = 0;
  bool closed_ = false;
  OdGeVector3d normal_{0, 0, 1};
  OdString style_;
};
