#pragma once

// Band DCs of the GDI stand-in (our own addition; see gdi.h for the rest).
#include "platform/gdi/gdi.h"

// A memory DC drawing into the bitmap selected in the memory DC `frame`, on the pixels of
// `rows` only (device pixels, right and bottom excluded) whatever clip region is selected or
// removed later: several such DCs let threads paint apart rows of one frame at once. The
// bitmap stays alive while the band DC lives; delete it with DeleteDC. Null when `frame` is
// not a memory DC with a bitmap or `rows` is empty.
ZYPLATFORM_API HDC zy_create_band_dc(HDC frame, const RECT& rows);
