#pragma once

// Pixel drawing helpers: markers, lines and outlines on a device context, at pixel positions
// given as doubles (x and y; z is ignored). Coordinates are truncated toward zero and
// saturate instead of overflowing. Each uses the pen and brush already selected into the
// device context, except where said otherwise; a null device context draws nothing.

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

class Zy_Tran;

// p's x and y truncated toward zero, saturating (NaN gives 0): the pixel every helper uses.
inline POINT zy_pixel_point(const Zy_Pt& p) { return POINT{zy_saturate_pixel(p.x), zy_saturate_pixel(p.y)}; }
// The polyline pts[0..n) mapped by t to pixels, as runs of at least two points: one run when
// every mapped point lies in the box [x0, x1] x [y0, y1], else what is left after clipping
// each segment to the box and dropping non-finite points (a run ends where a segment was cut
// short). The box keeps long lines leaving it at their true slope.
ZYBASE_API void zy_pixel_runs(const Zy_Pt* pts, int n, const Zy_Tran& t, double x0, double y0,
                              double x1, double y1, std::vector<std::vector<POINT>>& out);
// The same runs one after another in `points`, with their lengths in `counts`; both are
// cleared first and keep their capacity, so a caller drawing many polylines allocates once.
ZYBASE_API void zy_pixel_runs(const Zy_Pt* pts, int n, const Zy_Tran& t, double x0, double y0,
                              double x1, double y1, std::vector<POINT>& points,
                              std::vector<int>& counts);

// Marker styles of api_gx_draw_point.
enum : int {
  ZY_MARK_SQUARE = 0,   // square of half-width `size` (grips)
  ZY_MARK_CROSS = 1,    // upright cross of arm `size`
  ZY_MARK_CENTRE = 2,   // diagonal cross of arm `size` (centres)
  ZY_MARK_CIRCLE = 3,   // circle of radius `size`
  ZY_MARK_DIAMOND = 4,  // diamond of half-diagonal `size`
};

// A point marker centred on p. `style` is one of ZY_MARK_* (any other value draws a single
// pixel); `size` is the half-width in pixels (values below 1 count as 1); `flag` non-zero
// fills closed markers with the selected brush, 0 draws their outline only.
ZYBASE_API void api_gx_draw_point(HDC hdc, const Zy_Pt& p, int style, int size, int flag);
// A line from a to b (GDI rules: the last pixel is left out).
ZYBASE_API void api_gx_draw_line(HDC hdc, const Zy_Pt& a, const Zy_Pt& b);
ZYBASE_API void api_gx_draw_line(HDC hdc, int x1, int y1, int x2, int y2);
// The rectangle with opposite corners a and b, grown by `grow` pixels on every side (0.0:
// exactly between the corners, both included). `fill` non-zero fills it with the selected
// brush; 0 draws the outline only.
ZYBASE_API void api_gx_draw_rect(HDC hdc, const Zy_Pt& a, const Zy_Pt& b, double grow, int fill);
// A triangle; `fill` as for api_gx_draw_rect.
ZYBASE_API void api_gx_draw_triangle(HDC hdc, const Zy_Pt& a, const Zy_Pt& b, const Zy_Pt& c,
                                     int fill);
// A circle of radius r (pixels) about c; `fill` as for api_gx_draw_rect.
ZYBASE_API void api_gx_draw_circle(HDC hdc, const Zy_Pt& c, double r, int fill);
// The arc about `centre` of radius r from `start` to `end`, counter-clockwise in the
// drawing's sense: on screen when g_y_dir is set (drawing y grows upward), in pixel
// coordinates otherwise.
ZYBASE_API void api_gx_draw_arc(HDC hdc, const Zy_Pt& start, const Zy_Pt& end,
                                const Zy_Pt& centre, double r);
// An ellipse about c with the given semi-axes (pixels), its major axis turned by `rotation`
// radians in the same sense as api_gx_draw_arc; `fill` as for api_gx_draw_rect.
ZYBASE_API void api_gx_draw_ellipse(HDC hdc, const Zy_Pt& c, double major, double minor,
                                    double rotation, int fill);
