#pragma once

// The kinds kept mostly as data, each in a home of its own: raster images and wipeouts, OLE
// frames, modeler entities (regions, 3-D solids, bodies), proxies, shapes and multilines.

#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_mline.h"
#include "exchange/kit/entities/db_modeler_entity.h"
#include "exchange/kit/entities/db_ole2frame.h"
#include "exchange/kit/entities/db_proxy_entity.h"
#include "exchange/kit/entities/db_raster_image.h"
#include "exchange/kit/entities/db_shape.h"
