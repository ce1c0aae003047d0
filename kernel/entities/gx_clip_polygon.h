#pragma once

// Closed outlines on their way to device pixels: mapped in double and clipped to a box well
// beyond any surface before conversion, so regions, paths and fills never see the huge or
// saturated coordinates of a deep zoom (which the platform's region code cannot take).

#include <vector>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"

class Zy_Tran;

namespace gx_clip {

// The box outlines are clipped to: the device surface of dc widened by a margin, or a fixed
// box of 2^15 pixels a side around the origin when the DC tells no size.
struct Box {
  double x0, y0, x1, y1;
};
ZYKERN_API Box surface_box(HDC dc);

// pts (already in pixels) clipped to the box as one closed polygon; empty when nothing of it
// remains or a coordinate is not finite.
ZYKERN_API std::vector<POINT> polygon_pixels(const std::vector<Zy_Pt>& pts, const Box& box);
// The same for drawing points mapped by t.
ZYKERN_API std::vector<POINT> polygon_pixels(const std::vector<Zy_Pt>& pts, const Zy_Tran& t, const Box& box);

}  // namespace gx_clip
