// Block transfers: BitBlt, StretchBlt, StretchDIBits, AlphaBlend and GradientFill. Blits
// copy pixels through ternary raster operations and ignore ROP2, as GDI does.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/dib_view.h"
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

using namespace zy::gdi;

namespace {

// A rectangle from two corners in device pixels. The corners saturate, so that the extents
// and the corner sums QRect and the devices form from them stay representable whatever a
// caller or a metafile passes. Width and height keep their sign: negative extents mirror.
QRect corner_rect(QPointF a, QPointF b) {
  const int x0 = zy_saturate_pixel(std::round(a.x())), y0 = zy_saturate_pixel(std::round(a.y()));
  const int x1 = zy_saturate_pixel(std::round(b.x())), y1 = zy_saturate_pixel(std::round(b.y()));
  return QRect(x0, y0, x1 - x0, y1 - y0);
}

// StretchDIBits' result: the source height without its sign (INT_MIN has no positive twin).
int lines_copied(int hs) { return int(std::min<int64_t>(std::abs(int64_t(hs)), INT_MAX)); }

QRect device_rect(const Dc& dc, int x, int y, int w, int h) {
  return corner_rect(dc.to_device(x, y), dc.to_device(double(x) + w, double(y) + h));
}

// The source DC's pixels as 32-bit top-down, copied when source and target share memory.
QImage source_image(Dc& src, Dc& dst, bool with_alpha) {
  auto bmp = src.target();
  if (!bmp) return {};
  if (with_alpha && bmp->bpp == 32) {
    QImage img(bmp->width, bmp->height, QImage::Format_ARGB32_Premultiplied);
    if (img.isNull()) return img;
    for (int y = 0; y < bmp->height; ++y)
      std::memcpy(img.scanLine(y), bmp->row(y), size_t(bmp->width) * 4);
    return img;
  }
  QImage img = bmp->to_qimage();
  if (dst.target() == bmp) img = img.copy();
  return img;
}

BOOL do_stretch(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs,
                DWORD rop, const char* name) {
  auto dst = dc_of(hdst);
  if (!dst) return FALSE;
  if (dst->recording())
    log_call(*dst, fmt("%s(%d,%d,%d,%d,", name, x, y, w, h) + fmt_handle(hsrc) +
                       fmt(",%d,%d,%d,%d,%08X)", xs, ys, ws, hs, rop));
  Device* dev = dst->dev();
  if (!rop3_uses_source(rop)) {
    if (!dev) return TRUE;
    QRect r = device_rect(*dst, x, y, w, h).normalized();
    if (!r.isEmpty()) dev->fill_rect(*dst, r, *dst->st.brush, rop);
    return TRUE;
  }
  auto src = dc_of(hsrc);
  if (!src) return FALSE;
  if (dst->meta) {
    // Recorded with the source pixels as a 32-bit DIB.
    QImage img = source_image(*src, *dst, false);
    if (img.isNull()) return FALSE;
    QPointF s0 = src->to_device(xs, ys), s1 = src->to_device(double(xs) + ws, double(ys) + hs);
    QRect sr = QRect(QPoint(int(std::lround(std::min(s0.x(), s1.x()))), int(std::lround(std::min(s0.y(), s1.y())))),
                     QPoint(int(std::lround(std::max(s0.x(), s1.x()))) - 1, int(std::lround(std::max(s0.y(), s1.y()))) - 1)) &
               img.rect();
    if (sr.isEmpty()) return TRUE;
    QImage part = img.copy(sr).convertToFormat(QImage::Format_RGB32);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = part.width();
    bi.bmiHeader.biHeight = -part.height();
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    meta_dib(*dst, x, y, w, h, 0, 0, part.width(), part.height(), &bi, sizeof(BITMAPINFOHEADER),
             part.constBits(), size_t(part.sizeInBytes()), rop);
    return TRUE;
  }
  if (!dev) return TRUE;
  QImage img = source_image(*src, *dst, false);
  if (img.isNull()) return src->recording() ? TRUE : FALSE;
  const QRect sr =
      corner_rect(src->to_device(xs, ys), src->to_device(double(xs) + ws, double(ys) + hs));
  dev->image(*dst, device_rect(*dst, x, y, w, h), img, sr, rop);
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, DWORD rop) {
  return do_stretch(dst, x, y, w, h, src, xs, ys, w, h, rop, "BitBlt");
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs,
                DWORD rop) {
  return do_stretch(dst, x, y, w, h, src, xs, ys, ws, hs, rop, "StretchBlt");
}

int StretchDIBits(HDC hdc, int x, int y, int w, int h, int xs, int ys, int ws, int hs,
                  const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  auto dc = dc_of(hdc);
  DibView v;
  if (!dc || !bits || !v.init(info, bits, usage)) return 0;
  if (dc->recording()) {
    log_call(*dc, fmt("StretchDIBits(%d,%d,%d,%d,%d,%d,%d,%d,dib(%dx%dx%d),%08X)", x, y, w, h,
                      xs, ys, ws, hs, v.width, v.height, v.bpp, rop));
    return hs;
  }
  if (dc->meta) {
    size_t colors = v.bpp <= 8 ? size_t(v.ncolors) : 0;
    meta_dib(*dc, x, y, w, h, xs, ys, ws, hs, info, sizeof(BITMAPINFOHEADER) + colors * 4, bits,
             size_t(v.stride) * size_t(v.height), rop);
    return lines_copied(hs);
  }
  Device* dev = dc->dev();
  if (!dev) return 0;
  QImage img = v.to_qimage();
  if (img.isNull()) return 0;
  // For a bottom-up DIB the source origin counts from its bottom row.
  const double top = v.top_down ? double(ys) : double(v.height) - ys - hs;
  dev->image(*dc, device_rect(*dc, x, y, w, h), img,
             corner_rect(QPointF(xs, top), QPointF(double(xs) + ws, top + hs)), rop);
  return lines_copied(hs);
}

BOOL AlphaBlend(HDC hdst, int x, int y, int w, int h, HDC hsrc, int xs, int ys, int ws, int hs,
                BLENDFUNCTION blend) {
  auto dst = dc_of(hdst);
  auto src = dc_of(hsrc);
  if (!dst || !src || blend.BlendOp != AC_SRC_OVER) return FALSE;
  if (w < 0 || h < 0 || ws < 0 || hs < 0) return FALSE;
  if (dst->recording()) {
    log_call(*dst, fmt("AlphaBlend(%d,%d,%d,%d,", x, y, w, h) + fmt_handle(hsrc) +
                       fmt(",%d,%d,%d,%d,%d,%d)", xs, ys, ws, hs, blend.SourceConstantAlpha,
                           blend.AlphaFormat));
    return TRUE;
  }
  Device* dev = dst->dev();
  if (!dev) return FALSE;
  bool per_pixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  QImage img = source_image(*src, *dst, per_pixel);
  if (img.isNull()) return FALSE;
  // The source rectangle must lie inside the source surface.
  if (xs < 0 || ys < 0 || xs + ws > img.width() || ys + hs > img.height()) return FALSE;
  dev->blend(*dst, device_rect(*dst, x, y, w, h).normalized(), img, QRect(xs, ys, ws, hs),
             blend.SourceConstantAlpha, per_pixel);
  return TRUE;
}

BOOL GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG nv, void* mesh, ULONG nm, ULONG mode) {
  auto dc = dc_of(hdc);
  if (!dc || !vertices || !mesh || nv == 0) return FALSE;
  if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V) return FALSE;
  auto* rects = static_cast<const GRADIENT_RECT*>(mesh);
  for (ULONG i = 0; i < nm; ++i)
    if (rects[i].UpperLeft >= nv || rects[i].LowerRight >= nv) return FALSE;
  if (dc->recording()) {
    std::string s = fmt("GradientFill(%s", mode == GRADIENT_FILL_RECT_H ? "H" : "V");
    for (ULONG i = 0; i < nm; ++i) {
      const TRIVERTEX& a = vertices[rects[i].UpperLeft];
      const TRIVERTEX& b = vertices[rects[i].LowerRight];
      s += fmt(",[(%d,%d,%04X%04X%04X)-(%d,%d,%04X%04X%04X)]", a.x, a.y, a.Red, a.Green, a.Blue,
               b.x, b.y, b.Red, b.Green, b.Blue);
    }
    log_call(*dc, s + ")");
    return TRUE;
  }
  Device* dev = dc->dev();
  if (!dev) return FALSE;
  for (ULONG i = 0; i < nm; ++i) {
    TRIVERTEX a = vertices[rects[i].UpperLeft], b = vertices[rects[i].LowerRight];
    QRect r = device_rect(*dc, a.x, a.y, b.x - a.x, b.y - a.y);
    // Colours run from a to b along the chosen axis, whichever way the rectangle is given.
    bool horizontal = mode == GRADIENT_FILL_RECT_H;
    bool reversed = horizontal ? r.width() < 0 : r.height() < 0;
    r = r.normalized();
    if (r.isEmpty() || int64_t(r.width()) * r.height() > kMaxBitmapBytes / 4) continue;
    if (reversed) std::swap(a, b);
    int n = horizontal ? r.width() : r.height();
    QImage img(r.size(), QImage::Format_RGB32);
    if (img.isNull()) continue;
    for (int k = 0; k < n; ++k) {
      double t = n > 1 ? double(k) / (n - 1) : 0.0;
      auto ch = [t](COLOR16 c0, COLOR16 c1) {
        return uint32_t(std::lround((c0 + (double(c1) - c0) * t) / 256.0)) & 0xFF;
      };
      uint32_t px = 0xFF000000u | (ch(a.Red, b.Red) << 16) | (ch(a.Green, b.Green) << 8) |
                    ch(a.Blue, b.Blue);
      if (horizontal) {
        for (int yy = 0; yy < img.height(); ++yy)
          reinterpret_cast<uint32_t*>(img.scanLine(yy))[k] = px;
      } else {
        auto* line = reinterpret_cast<uint32_t*>(img.scanLine(k));
        std::fill(line, line + img.width(), px);
      }
    }
    dev->image(*dc, r, img, img.rect(), SRCCOPY);
  }
  return TRUE;
}
