#pragma once

// Drawing units to pixels for the draw nodes: points are mapped by the view transform and
// truncated toward zero, saturating instead of overflowing. Polylines bound for a device
// context are clipped to a wide box first, so that a long line whose far end lies beyond the
// pixel range keeps its true slope on screen.

#include <vector>

#include "platform/win_types.h"

class Zy_Pt;
class Zy_Tran;

namespace gx_pixel {

// p * t truncated toward zero (saturated; NaN gives 0).
POINT map(const Zy_Pt& p, const Zy_Tran& t);
// The mapped points of pts[0..n) as runs of pixel points: one run when every point lies
// within the safe range, else the pieces that remain after clipping each segment (and
// dropping non-finite points). Runs hold at least two points.
void runs(const Zy_Pt* pts, int n, const Zy_Tran& t, std::vector<std::vector<POINT>>& out);
// The mapped points, each saturated (no clipping): for closed figures, which clipping would
// cut open.
void map_all(const Zy_Pt* pts, int n, const Zy_Tran& t, std::vector<POINT>& out);
// Draws the runs of pts[0..n) on hdc with its current pen.
void polyline(HDC hdc, const Zy_Pt* pts, int n, const Zy_Tran& t);

}  // namespace gx_pixel
