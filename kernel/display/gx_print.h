#pragma once

// Printing model space within extents the caller has already worked out, as
// GX_Operation::print_drawing does after working them out itself: a caller that placed the
// page by the extents does not walk the drawing for them twice.

#include "kernel/zykern_export.h"
#include "platform/gdi/gdi.h"

class GX_Drawing;
class GX_Operation;
class Zy_Rect;

// `extents`: those of the drawing's model-space list. False when nothing could be drawn.
ZYKERN_API bool gx_print_within(HDC dc, GX_Drawing& d, GX_Operation& op,
                                const Zy_Rect& extents, double scale);
