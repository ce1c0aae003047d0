#pragma once

// The dimension-like kinds, each in a home of its own: the seven dimension kinds, leaders
// and feature control frames (tolerances).

#include "exchange/kit/entities/db_dimension.h"
#include "exchange/kit/entities/db_fcf.h"
#include "exchange/kit/entities/db_leader.h"
