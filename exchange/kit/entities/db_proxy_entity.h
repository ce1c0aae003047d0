#pragma once

// Proxies: entities of classes the kit does not know. The kind's whole home:
// db_proxy_entity.cpp has its DXF groups and its entry; the writers put what the graphics
// show in its place.
//
// Ownership: the entity owns its data by value.

#include <cstdint>
#include <vector>

#include "exchange/kit/db_object.h"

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
