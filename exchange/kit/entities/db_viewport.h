#pragma once

// The paper-space viewport's home: db_viewport.cpp has its DXF groups, its DWG fields and
// its entry. Its class stays with the layouts that list it (db_objects.h).

#include "exchange/kit/db_objects.h"

class DwgArchive;

void dwgFields(DwgArchive& ar, OdDbViewport& e);
