#pragma once

// Bridges between the GDI stand-in and Qt for the layers above it (image library, viewer
// widgets, printing previews).

#include "platform/gdi/gdi.h"

#include <QImage>

// A copy of the bitmap's pixels as a top-down QImage (Format_ARGB32 for 32-bit bitmaps,
// Format_RGB32 otherwise). Null image for an unknown handle.
ZYPLATFORM_API QImage zy_bitmap_to_qimage(HBITMAP bitmap);
// The pixels of a screen-compatible memory bitmap (32-bit, top-down, opaque) as a QImage that
// shares them (no copy): valid while the bitmap exists, and it shows later drawing. Null image
// for an unknown handle or any other kind of bitmap.
ZYPLATFORM_API QImage zy_bitmap_view(HBITMAP bitmap);
// The window's backing image, shared (no copy): valid until the window is resized or
// destroyed. Null image for an unknown handle.
ZYPLATFORM_API QImage zy_window_image(HWND hwnd);

class QPainter;

// Sets a printer DC's paper to `width_mm` x `height_mm` with no margins, before StartDoc; the
// device capabilities follow. False for any other DC, a started document or a size the
// print system refuses.
ZYPLATFORM_API bool zy_printer_set_paper(HDC hdc, double width_mm, double height_mm);
// A printer DC that writes a PDF file at `path` (CP936) on paper `width_mm` x `height_mm` with
// no margins, without asking the print system; it takes StartDoc ... EndDoc as any printer
// DC. Null for a size that is not positive and finite.
ZYPLATFORM_API HDC zy_create_pdf_dc(const char* path, double width_mm, double height_mm);
// The painter of a printer DC while its document is open, for output GDI has no call for
// (text a PDF reader can find). Its coordinates are the DC's device pixels. Null otherwise.
ZYPLATFORM_API QPainter* zy_printer_painter(HDC hdc);
