#pragma once

// Drawing a list of entities (GX_Drawable*) outside any view: fitted around a pixel position
// into a device context the host owns, or into an off-screen bitmap saved as an image file or
// put on the clipboard. The list's extents are fitted with one scale and y flipped (drawing y
// up, pixels down); each entity draws itself, nothing else is drawn.

#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_tran.h"

class Zy_Void_List;

// Draws the entities in red (a one-pixel pen, entities may choose their own) so that the
// extents fill width x height less 2 pixels a side, centred on (centre_x, centre_y). Returns
// the drawing-to-pixel transform; the identity, with nothing drawn, for a null hdc, an empty
// list, or a width or height below 1. Extents of no width scale by the height alone and the
// other way round; extents that are a single point are drawn at scale 1 on the centre.
ZYKERN_API Zy_Tran api_gx_draw_object_list_on_dc(HDC hdc, Zy_Void_List& list, int centre_x,
                                                 int centre_y, int width, int height);

// Renders the entities into a width x height bitmap on `background` (COLORREF), each in its
// own colour (its complement when that is the background), and saves it to `path` (CP936), the
// format chosen by the extension: bmp, gif, tif, png, wmf, anything else JPEG. With an empty
// path the bitmap goes to the clipboard; true when the clipboard took it. False for an empty
// list, extents thinner than 0.001 either way, a side of 1 pixel or less, a picture above the
// export cap (g_export_image_max_pixels, and 65535 a side), or a failed save.
ZYKERN_API bool api_gx_draw_object_list_to_file(const char* path, Zy_Void_List& list, int width,
                                                int height, long background);
