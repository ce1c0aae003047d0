#pragma once

// Band DCs of the GDI stand-in (our own addition; see gdi.h for the rest).
#include "platform/gdi/gdi.h"

// A memory DC drawing into the bitmap selected in the memory DC `frame`, on the pixels of
// `rows` only (device pixels, right and bottom excluded) whatever clip region is selected or
// removed later: several such DCs let threads paint apart rows of one frame at once. The
// bitmap stays alive while the band DC lives; delete it with DeleteDC. Null when `frame` is
// not a memory DC with a bitmap or `rows` is empty.
ZYPLATFORM_API HDC zy_create_band_dc(HDC frame, const RECT& rows);

// Takes the runs of one zy_line_batch_draw_solid call: colour, points, point counts.
using ZyRunSink = void (*)(void* context, COLORREF colour, const POINT* pts, const int* counts,
                           int runs);
// Makes the band DC `band` hand each batch of solid runs (zy_line_batch_draw_solid) to
// sink(context, ...) instead of painting it, and paint nothing at all meanwhile: a thread can
// so work out lines that other threads paint later. A null sink paints again, on the band's
// rows. FALSE for a handle that is not a band DC.
ZYPLATFORM_API BOOL zy_band_dc_sink(HDC band, ZyRunSink sink, void* context);
