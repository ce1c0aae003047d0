#pragma once

// OLE frames: the item kept as the bytes of its compound document. The kind's whole home:
// db_ole2frame.cpp has its DXF groups, its DWG fields and its entry.
//
// Ownership: the entity owns its data by value.

#include <cstdint>
#include <vector>

#include "exchange/kit/db_object.h"

class DwgArchive;
class OdStreamBuf;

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

void dwgFields(DwgArchive& ar, OdDbOle2Frame& e);
