/*
 * Turns entities held as raw DWG records into DXF groups, kept by object handle. take() decodes a
 * record and stores its groups, and groups() looks them up, so take() has to come first. Entities
 * that are not raw records with a known form are passed to `leaders_`, which groups() also asks
 * when it finds no entry of its own.
 */
#include "exchange/kit/dwg/dwg_dxf_kept.h"

#include "exchange/kit/db_database.h"
#include "exchange/kit/dwg/dwg_archive.h"
#include "exchange/kit/dwg/dwg_forms.h"
#include "exchange/kit/dwg/dwg_raw.h"
#include "exchange/kit/dxfout/dxf_common.h"

OdDxfKeptEntities::Take OdDxfKeptDwgEntities::take(const OdDbEntity& e) {
  const auto* raw = dynamic_cast<const OdDbDwgRawEntity*>(&e);
  if (!raw || !raw->record() || !odDwgEntityForm(raw->dxfClass().dxfName)) return leaders_.take(e);
  OdDbOpaqueData data;
  data.setKind(raw->dxfClass().dxfName);
  if (!odDxfOpaqueWritable(data, version_)) return Take::kOther;
  // The handle map and code page are worked out for the first entity that gets this far and kept
  // for later ones.
  if (byFileHandle_.empty()) {
    byFileHandle_ = odDwgIdsByFileHandle(db_);
    OdString pageName;
    codePage_ = odDxfFileCodePage(const_cast<OdDbDatabase*>(&db_), pageName);
  }
  struct Ids : DwgIdResolver {
    const std::unordered_map<uint64_t, OdDbObjectId>& map;
    explicit Ids(const std::unordered_map<uint64_t, OdDbObjectId>& m) : map(m) {}
    OdDbObjectId idOf(uint64_t f) const override {
      auto it = map.find(f);
      return it == map.end() ? OdDbObjectId() : it->second;
    }
  } ids(byFileHandle_);
  std::vector<OdDbXrecordItem> own;
  // Nothing is stored until decoding has succeeded, so a refused entity leaves no entry behind.
  if (!odDwgEntityFormRead(data.kind(), *raw->record(), codePage_, raw->fileHandle(), ids, own)) return Take::kOther;
  data.setDxfClass(raw->dxfClass());
  data.setDxfVersion(version_);
  data.setGroups(std::move(own));
  groups_[e.objectId().getHandle()] = std::move(data);
  return Take::kWritten;
}

const OdDbOpaqueData* OdDxfKeptDwgEntities::groups(const OdDbEntity& e) const {
  auto it = groups_.find(e.objectId().getHandle());
  return it == groups_.end() ? leaders_.groups(e) : &it->second;
}
