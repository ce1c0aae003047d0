#pragma once

// The simple geometric kinds, each in a home of its own: lines, points, rays and
// construction lines, circles and arcs, ellipses, splines, solids and traces, and 3-D faces.

#include "exchange/kit/entities/db_circle.h"
#include "exchange/kit/entities/db_ellipse.h"
#include "exchange/kit/entities/db_face.h"
#include "exchange/kit/entities/db_line.h"
#include "exchange/kit/entities/db_planar_entity.h"
#include "exchange/kit/entities/db_point.h"
#include "exchange/kit/entities/db_ray.h"
#include "exchange/kit/entities/db_solid.h"
#include "exchange/kit/entities/db_spline.h"
