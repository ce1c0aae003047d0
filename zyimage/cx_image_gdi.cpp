// Drawing images on device contexts and moving pixels between images and device bitmaps,
// through the GDI layer's public calls only.

#include <QImage>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gdi/gdi.h"
#include "zyimage/cx_image.h"

namespace {

// A new 32-bit DIB section holding `image` (premultiplied ARGB, as AlphaBlend reads it).
HBITMAP section_from(HDC hdc, const QImage& image) {
  const BITMAPINFO bi = zy_dib_info_32(image.width(), image.height());
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bmp || !bits) {
    if (bmp) DeleteObject(bmp);
    return nullptr;
  }
  const size_t row = size_t(image.width()) * 4;
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(static_cast<BYTE*>(bits) + row * size_t(y), image.constScanLine(y), row);
  return bmp;
}

// Restores what Draw changed on the caller's device context.
class DcStateGuard {
 public:
  explicit DcStateGuard(HDC hdc) : hdc_(hdc), saved_(SaveDC(hdc)) {}
  ~DcStateGuard() {
    if (saved_ > 0) RestoreDC(hdc_, saved_);
  }
  DcStateGuard(const DcStateGuard&) = delete;
  DcStateGuard& operator=(const DcStateGuard&) = delete;

 private:
  HDC hdc_;
  int saved_;
};

}  // namespace

QImage CxImage::to_premultiplied() const {
  QImage out = ToQImage().convertToFormat(QImage::Format_ARGB32);
  if (out.isNull()) return out;
  if (trans_index_ >= 0) {
    const bool palette = GetBpp() <= 8;
    const LONG w = LONG(GetWidth()), h = LONG(GetHeight());
    for (LONG y = 0; y < h; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(int(h - 1 - y)));
      for (LONG x = 0; x < w; ++x) {
        bool clear;
        if (palette) {
          clear = GetPixelIndex(x, y) == trans_index_;
        } else {
          const QRgb c = line[x];
          clear = qRed(c) == trans_color_.rgbRed && qGreen(c) == trans_color_.rgbGreen &&
                  qBlue(c) == trans_color_.rgbBlue;
        }
        if (clear) line[x] = 0;
      }
    }
  }
  return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

namespace {

// A rectangle's extent from caller-supplied edges, saturated like the GDI layer's pixels.
LONG extent(LONG from, LONG to) { return zy_saturate_pixel(double(to) - from); }

}  // namespace

bool CxImage::Draw(HDC hdc, const RECT& rect, const RECT* clip, bool smooth) const {
  return draw_at(hdc, rect.left, rect.top, extent(rect.left, rect.right),
                 extent(rect.top, rect.bottom), clip, smooth);
}

bool CxImage::draw_at(HDC hdc, LONG x, LONG y, LONG w, LONG h, const RECT* clip,
                      bool smooth) const {
  if (!hdc || dib_.empty()) return false;
  if (w == 0 || h == 0) return false;

  DcStateGuard guard(hdc);
  if (clip && IntersectClipRect(hdc, clip->left, clip->top, clip->right, clip->bottom) == 0)
    return false;  // ERROR
  SetStretchBltMode(hdc, smooth ? HALFTONE : COLORONCOLOR);

  if (!IsTransparent() && w > 0 && h > 0) {
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib_.data());
    return StretchDIBits(hdc, x, y, w, h, 0, 0, LONG(GetWidth()), LONG(GetHeight()), bits(),
                         info, DIB_RGB_COLORS, SRCCOPY) != 0;
  }

  // Per-pixel blending. AlphaBlend takes no negative extents, so a mirrored target rectangle
  // mirrors the pixels instead.
  QImage pixels = to_premultiplied();
  if (pixels.isNull()) return false;
  if (w < 0 || h < 0) {
    pixels = pixels.mirrored(w < 0, h < 0);
    if (w < 0) x = zy_saturate_pixel(double(x) + w), w = -w;
    if (h < 0) y = zy_saturate_pixel(double(y) + h), h = -h;
  }
  HDC mem = CreateCompatibleDC(hdc);
  if (!mem) return false;
  HBITMAP bmp = section_from(hdc, pixels);
  bool ok = false;
  if (bmp) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ok = AlphaBlend(hdc, x, y, w, h, mem, 0, 0, pixels.width(), pixels.height(), blend) != 0;
    SelectObject(mem, old);
    DeleteObject(bmp);
  }
  DeleteDC(mem);
  return ok;
}

bool CxImage::Draw(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, const RECT* clip,
                   bool smooth) const {
  if (cx == -1) cx = LONG(GetWidth());
  if (cy == -1) cy = LONG(GetHeight());
  return draw_at(hdc, x, y, cx, cy, clip, smooth);
}

bool CxImage::Stretch(HDC hdc, const RECT& rect, DWORD rop) const {
  return Stretch(hdc, rect.left, rect.top, extent(rect.left, rect.right),
                 extent(rect.top, rect.bottom), rop);
}

bool CxImage::Stretch(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, DWORD rop) const {
  if (!hdc || dib_.empty()) return false;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib_.data());
  return StretchDIBits(hdc, x, y, cx, cy, 0, 0, LONG(GetWidth()), LONG(GetHeight()), bits(), info,
                       DIB_RGB_COLORS, rop) != 0;
}

bool CxImage::CreateFromHBITMAP(HBITMAP bitmap, HPALETTE /*palette*/) {
  Destroy();
  if (!bitmap) return fail("no bitmap");
  BITMAP bm;
  if (GetObjectA(bitmap, sizeof(bm), &bm) == 0) return fail("not a bitmap");
  const LONG w = bm.bmWidth, h = std::labs(bm.bmHeight);
  if (w <= 0 || h <= 0) return fail("empty bitmap");
  if (!Create(DWORD(w), DWORD(h), 24, type_)) return false;
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) {
    Destroy();
    return fail("no device context");
  }
  // Our own header asks for 24-bit bottom-up rows, exactly the layout of the pixel block.
  BITMAPINFO* info = reinterpret_cast<BITMAPINFO*>(dib_.data());
  const int lines = GetDIBits(dc, bitmap, 0, UINT(h), bits(), info, DIB_RGB_COLORS);
  DeleteDC(dc);
  // GetDIBits may fill in fields of the header; keep ours.
  header()->biSize = sizeof(BITMAPINFOHEADER);
  header()->biWidth = w;
  header()->biHeight = h;
  header()->biBitCount = 24;
  header()->biCompression = BI_RGB;
  header()->biClrUsed = 0;
  SetXDPI(xdpi_);  // the header's resolution fields from the image's own
  SetYDPI(ydpi_);
  if (lines != h) {
    Destroy();
    return fail("cannot read the bitmap's pixels");
  }
  return true;
}

HBITMAP CxImage::MakeBitmap(HDC hdc) const {
  if (dib_.empty()) return nullptr;
  // Only a real alpha channel travels; a transparent colour stays an ordinary colour here.
  const QImage pixels =
      ToQImage()
          .convertToFormat(AlphaIsValid() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
          .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (pixels.isNull()) return nullptr;
  return section_from(hdc, pixels);
}
