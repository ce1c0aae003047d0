#pragma once

// Drawing units to pixels for the draw nodes: points are mapped by the view transform and
// truncated toward zero, saturating instead of overflowing. Polylines bound for a device
// context are clipped to a wide box first, so that a long line whose far end lies beyond the
// pixel range keeps its true slope on screen.

#include <vector>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class GX_Drawable;
class Zy_Pt;
class Zy_Qdc;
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

// box widened to take p; the first point is the whole box.
void widen(RECT& box, const POINT& p, bool first);
// same_point(p, q), without the call where one coordinate alone tells them apart (their
// distance is at least each coordinate's difference): most outlines are open.
bool ends_meet(const Zy_Pt& p, const Zy_Pt& q);
// For a frame's sorting, of an entity drawn as its bare display points: when they are the
// two ends of one segment that both map inside `surface`'s clip box, the pixel ends that
// draw would stroke on it, with the entity's screen box kept as draw keeps it. False, with
// nothing kept, otherwise (draw then does the whole of it).
ZYKERN_API bool segment(GX_Drawable& e, const Zy_Qdc& surface, const Zy_Tran& view, POINT ends[2]);

}  // namespace gx_pixel
