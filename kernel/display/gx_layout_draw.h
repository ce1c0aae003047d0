#pragma once

// Drawing a paper layout: its paper-space entities, and through each of its viewports the
// model space that viewport shows (its view centre and scale, its twist, clipped to its
// rectangle, without the layers it freezes). The PDF output prints the drawing's current
// layout with it; a view that shows the layouts one at a time (a tab strip) draws the one
// it shows the same way, with its own paper-to-device transform.

#include "kernel/zykern_export.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

class GX_Drawing;
class GX_Layout;
class GX_System_Setting;
struct GX_Layout_Viewport;

// The model-space to paper transform of a viewport: model points about its target, turned by
// its twist, its view centre onto its centre, its view height across its height. False for a
// view that cannot be shown (no height, a twist that is not a number).
ZYKERN_API bool gx_model_to_paper(const GX_Layout_Viewport& v, Zy_Tran& t);

// The layout the drawing file had current, when it holds something to show; null when the
// drawing shows model space.
ZYKERN_API GX_Layout* gx_current_layout(GX_Drawing& d);

// The paper extents of `layout`: its entities and its viewports' rectangles. False when it
// has neither.
ZYKERN_API bool gx_layout_extents(GX_Layout& layout, Zy_Rect& r);

// Those extents with a little room around the border (2 % each side): what a view of the
// layout, or a picture of it, shows. False when the layout has no extents.
ZYKERN_API bool gx_layout_frame(GX_Layout& layout, Zy_Pt& lt, Zy_Pt& rb);

// A picture of `layout`, `height` pixels high, of its frame on `background`, written to
// `path` in the format its extension names. `wnd` gives the device the bitmap is made for
// (null: the screen). False when the layout has no frame, the picture would be too large or
// the file cannot be written.
ZYKERN_API bool gx_export_layout_image(HWND wnd, GX_Drawing& d, GX_Layout& layout,
                                       GX_System_Setting& settings, const char* path,
                                       int height, COLORREF background);

// Draws `layout` of `d` onto `dc` by the pen rule. `paper_to_device` maps paper coordinates to
// device pixels (y down). Colours are swapped against `background` as on a printed page
// (white lines on white paper draw black); `pen_width` is the lines' width in device pixels
// (0: thinnest). With `print_pens` the page is a print: the print pens of the device's
// resolution, plot styles and the layers' plot switch instead.
ZYKERN_API void gx_draw_layout(HDC dc, GX_Drawing& d, GX_Layout& layout,
                               const Zy_Tran& paper_to_device, GX_System_Setting& settings,
                               COLORREF background, int pen_width, bool print_pens = false);
