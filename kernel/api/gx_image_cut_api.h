#pragma once

// Cutting an axis-parallel rectangle (an image's frame, say) along an open polyline into the
// two closed boundaries on either side of the cut. The polyline's end segments are extended
// as rays to the border, so the cut runs from border to border.

#include "kernel/zykern_export.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_rect.h"

class Zy_Void_List;

// Appends two new closed loops (Zy_Loop*, the caller owns them) to `result`: the piece whose
// border holds the rectangle's left-top corner, then the other. Two points cut along the whole
// line through them; more points along the inner points with the end segments extended (the
// end points themselves are not used). 1 when the loops were made; 0, with nothing appended,
// for fewer than two points or a cut that does not reach the border twice.
ZYKERN_API int lines_cut_image(Zy_Rect rect, Zy_Pt_List polyline, Zy_Void_List& result);

// Where the ray from o through t meets the axis-parallel side s-e (a horizontal side given
// left to right, a vertical one top to bottom), ends and corners included: 1 with the point
// (z 0) in `out`, else 0 and `out` unchanged.
ZYKERN_API int get_pt_on_zhengradiallines(Zy_Pt o, Zy_Pt t, Zy_Pt s, Zy_Pt e, Zy_Pt& out);
