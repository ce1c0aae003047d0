#pragma once

// Rectangle selection over a drawing's model-space entities. It needs only the drawing, so it
// sits in core where the operation's events can reach it.

#include "kernel/zykern_export.h"

class GX_Drawing;
class Zy_Pt;
class Zy_Void_List;

// Appends to out, each once, the model-space entities that are visible, unlocked unless
// flag[18] of the active settings allows locked ones, and whose bounds lie entirely inside
// the rectangle p1-p2 (window true) or meet it (window false). Returns how many were added.
ZYKERN_API int api_gx_rect_select(GX_Drawing& drawing, const Zy_Pt& p1, const Zy_Pt& p2,
                                  bool window, Zy_Void_List& out);

// The full selector (current space, per-kind crossing tests, groups and references) lives in
// the api layer, above the entity kinds; it installs itself here so the operation's events
// reach it. Returns the previous one; null restores the plain extents test above.
using GX_Rect_Select_Fn = int (*)(GX_Drawing&, const Zy_Pt&, const Zy_Pt&, bool, Zy_Void_List&);
ZYKERN_API GX_Rect_Select_Fn gx_install_rect_select(GX_Rect_Select_Fn fn);
