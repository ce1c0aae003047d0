#pragma once

// The layouts a file names, applied to a database its reader has filled. The DXF and DWG
// readers collect the same facts from their own records and finish through this one step.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "exchange/kit/db_database.h"
#include "exchange/kit/db_objects.h"

struct OdLayoutRecord {
  OdString name;
  int tab = 0;
  uint64_t handle = 0, block = 0, viewport = 0;  // file handles
  double paperW = 0, paperH = 0;
  OdDbPlotSettingsData plot;  // as the file holds it
  std::optional<OdDbLayoutFrame> frame;
};

// Names the file's paper spaces after their layouts (further paper spaces become layouts
// rather than plain blocks), sets tabs, sheets and active viewports, keeps the overall paper
// viewport `defaultViewport` of a new database only where the file has no viewport of its own
// and draws on paper, and gives every paper layout an active viewport. `find` maps a file
// handle to the object read for it (null when there is none).
void odApplyLayouts(OdDbDatabase& db, const std::vector<OdLayoutRecord>& records,
                    const std::function<OdDbObjectId(uint64_t)>& find,
                    OdDbObjectId defaultViewport);
// Once applied: the file handle and layout of each record whose block became a layout's.
std::vector<std::pair<uint64_t, OdDbObjectId>> odLayoutIds(
    const std::vector<OdLayoutRecord>& records, const std::function<OdDbObjectId(uint64_t)>& find);
