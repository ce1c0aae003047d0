#pragma once

// The polyline kinds, each in a home of its own: the light-weight polyline, the heavy
// polylines and their vertices.

#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_heavy_polyline.h"
#include "exchange/kit/entities/db_polyline.h"
#include "exchange/kit/entities/db_vertex.h"
