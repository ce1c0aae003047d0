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
