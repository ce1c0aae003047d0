#pragma once

// The entities a DWG read keeps as their records that DXF holds as groups of their own: the
// multileaders, and the kinds whose own fields a field table gives (lights).

#include <map>
#include <memory>
#include <unordered_map>

#include "exchange/kit/dwg/dwg_mleader.h"

class OdDxfKeptDwgEntities : public OdDxfKeptEntities {
 public:
  OdDxfKeptDwgEntities(const OdDbDatabase& db, int dxfVersion) : leaders_(db, dxfVersion), db_(db), version_(dxfVersion) {}
  // A kind with a field table is written when the version has the kind and the record reads
  // as one field for field; otherwise it goes as any proxy (its graphics, or named).
  Take take(const OdDbEntity& e) override;
  const OdDbOpaqueData* groups(const OdDbEntity& e) const override;
  static std::unique_ptr<OdDxfKeptEntities> make(const OdDbDatabase& db, int dxfVersion) {
    return std::make_unique<OdDxfKeptDwgEntities>(db, dxfVersion);
  }

 private:
  OdDxfKeptLeaders leaders_;
  const OdDbDatabase& db_;
  int version_;
  std::map<uint64_t, OdDbOpaqueData> groups_;
  std::unordered_map<uint64_t, OdDbObjectId> byFileHandle_;
  OdCodePageId codePage_ = CP_ANSI_1252;
};
