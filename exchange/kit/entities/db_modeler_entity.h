#pragma once

// Regions, 3-D solids and bodies: their modeler data kept as read. The kinds' whole home:
// db_modeler_entity.cpp has their DXF groups, their DWG fields and their entries.
//
// Ownership: each entity owns its data by value.

#include <cstdint>
#include <vector>

#include "exchange/kit/db_object.h"

class DwgArchive;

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
  // A DWG of 2013 or later may keep the binary data in its data storage, out of the
  // record, which is not read: such an entity was read without any data.
  bool dataInStorage() const { return inStorage_; }
  void setDataInStorage(bool on) { inStorage_ = on; }

 private:
  int version_ = 1;
  bool inStorage_ = false;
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

void dwgFields(DwgArchive& ar, OdDbModelerEntity& e);

// Whether a DXF of `version` keeps the entity's data apart from it, in the file's ACDSDATA
// section: binary data only, from 2013 on.
bool odModelerDataApart(const OdDbModelerEntity& e, int version);

// Whether a DWG of `version` has a form for the entity's data: binary data only from 2007 on,
// the older forms' readers taking the modeler text alone. A DWG writer writes an entity whose
// data does not fit without any, so a save leaves such entities out and names them.
bool odModelerDataFitsDwg(const OdDbModelerEntity& e, int version);
