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
    const QRect sr = src->pixel_box(xs, ys, double(xs) + ws, double(ys) + hs) & img.rect();
    if (sr.isEmpty()) return TRUE;
    QImage part = img.copy(sr).convertToFormat(QImage::Format_RGB32);
    const BITMAPINFO bi = zy_dib_info_32(part.width(), part.height());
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
  if (xs < 0 || ys < 0 || int64_t(xs) + ws > img.width() || int64_t(ys) + hs > img.height())
    return FALSE;
  dev->blend(*dst, device_rect(*dst, x, y, w, h).normalized(), img, QRect(xs, ys, ws, hs),
             blend.SourceConstantAlpha, per_pixel);
  return TRUE;
}

namespace {

// A 16-bit gradient channel as 8 bits. Rounding must not wrap full intensity (0xFFFF) to 0.
uint32_t channel8(double c16) { return uint32_t(std::clamp<long>(std::lround(c16 / 256.0), 0, 255)); }

uint32_t mix(const TRIVERTEX& a, const TRIVERTEX& b, double t) {
  auto ch = [t](COLOR16 c0, COLOR16 c1) { return channel8(c0 + (double(c1) - c0) * t); };
  return 0xFF000000u | (ch(a.Red, b.Red) << 16) | (ch(a.Green, b.Green) << 8) |
         ch(a.Blue, b.Blue);
}

void fill_gradient_rect(Dc& dc, Device& dev, TRIVERTEX a, TRIVERTEX b, bool horizontal) {
  QRect r = corner_rect(dc.to_device(a.x, a.y), dc.to_device(b.x, b.y));
  // Colours run from a to b along the chosen axis, whichever way the rectangle is given.
  bool reversed = horizontal ? r.width() < 0 : r.height() < 0;
  r = r.normalized();
  if (r.isEmpty() || int64_t(r.width()) * r.height() > kMaxBitmapBytes / 4) return;
  if (reversed) std::swap(a, b);
  int n = horizontal ? r.width() : r.height();
  QImage img(r.size(), QImage::Format_RGB32);
  if (img.isNull()) return;
  for (int k = 0; k < n; ++k) {
    uint32_t px = mix(a, b, n > 1 ? double(k) / (n - 1) : 0.0);
    if (horizontal) {
      for (int yy = 0; yy < img.height(); ++yy)
        reinterpret_cast<uint32_t*>(img.scanLine(yy))[k] = px;
    } else {
      auto* line = reinterpret_cast<uint32_t*>(img.scanLine(k));
      std::fill(line, line + img.width(), px);
    }
  }
  dev.image(dc, r, img, img.rect(), SRCCOPY);
}

// A Gouraud-shaded triangle: every pixel whose centre lies inside (edges included) takes the
// vertex colours weighted by its barycentric coordinates. Drawn through an image whose
// outside is transparent, so the pixels around the triangle stay as they were.
void fill_gradient_triangle(Dc& dc, Device& dev, const TRIVERTEX& a, const TRIVERTEX& b,
                            const TRIVERTEX& c) {
  const QPointF p[3] = {dc.to_device(a.x, a.y), dc.to_device(b.x, b.y), dc.to_device(c.x, c.y)};
  const double area = (p[1].x() - p[0].x()) * (p[2].y() - p[0].y()) -
                      (p[2].x() - p[0].x()) * (p[1].y() - p[0].y());
  if (area == 0 || !std::isfinite(area)) return;
  QRect box = corner_rect(QPointF(std::min({p[0].x(), p[1].x(), p[2].x()}),
                                  std::min({p[0].y(), p[1].y(), p[2].y()})),
                          QPointF(std::max({p[0].x(), p[1].x(), p[2].x()}),
                                  std::max({p[0].y(), p[1].y(), p[2].y()})));
  box = box.adjusted(-1, -1, 1, 1) & QRect(QPoint(0, 0), dev.size());
  if (box.isEmpty() || int64_t(box.width()) * box.height() > kMaxBitmapBytes / 4) return;
  QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
  if (img.isNull()) return;
  img.fill(0);
  const TRIVERTEX* v[3] = {&a, &b, &c};
  for (int y = 0; y < img.height(); ++y) {
    auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
    const double py = box.top() + y + 0.5;
    for (int x = 0; x < img.width(); ++x) {
      const double px = box.left() + x + 0.5;
      double w[3];
      for (int i = 0; i < 3; ++i) {
        const QPointF& e0 = p[(i + 1) % 3];
        const QPointF& e1 = p[(i + 2) % 3];
        w[i] = ((e1.x() - e0.x()) * (py - e0.y()) - (px - e0.x()) * (e1.y() - e0.y())) / area;
      }
      if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
      auto ch = [&](COLOR16 TRIVERTEX::*m) {
        return channel8(w[0] * (v[0]->*m) + w[1] * (v[1]->*m) + w[2] * (v[2]->*m));
      };
      line[x] = 0xFF000000u | (ch(&TRIVERTEX::Red) << 16) | (ch(&TRIVERTEX::Green) << 8) |
                ch(&TRIVERTEX::Blue);
    }
  }
  dev.blend(dc, box, img, img.rect(), 255, true);
}

}  // namespace

BOOL GradientFill(HDC hdc, TRIVERTEX* vertices, ULONG nv, void* mesh, ULONG nm, ULONG mode) {
  auto dc = dc_of(hdc);
  if (!dc || !vertices || !mesh || nv == 0) return FALSE;
  const bool triangles = mode == GRADIENT_FILL_TRIANGLE;
  if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V && !triangles) return FALSE;
  // Each mesh element as its vertex indices: two for a rectangle, three for a triangle.
  const int per = triangles ? 3 : 2;
  auto index = [&](ULONG i, int k) {
    if (triangles) {
      const auto& t = static_cast<const GRADIENT_TRIANGLE*>(mesh)[i];
      return k == 0 ? t.Vertex1 : k == 1 ? t.Vertex2 : t.Vertex3;
    }
    const auto& r = static_cast<const GRADIENT_RECT*>(mesh)[i];
    return k == 0 ? r.UpperLeft : r.LowerRight;
  };
  for (ULONG i = 0; i < nm; ++i)
    for (int k = 0; k < per; ++k)
      if (index(i, k) >= nv) return FALSE;
  if (dc->recording()) {
    std::string s = fmt("GradientFill(%s", triangles ? "T" : mode == GRADIENT_FILL_RECT_H ? "H" : "V");
    for (ULONG i = 0; i < nm; ++i) {
      for (int k = 0; k < per; ++k) {
        const TRIVERTEX& a = vertices[index(i, k)];
        s += fmt(k == 0 ? ",[(%d,%d,%04X%04X%04X)" : "-(%d,%d,%04X%04X%04X)", a.x, a.y, a.Red,
                 a.Green, a.Blue);
      }
      s += "]";
    }
    log_call(*dc, s + ")");
    return TRUE;
  }
  Device* dev = dc->dev();
  if (!dev) return FALSE;
  for (ULONG i = 0; i < nm; ++i) {
    if (triangles)
      fill_gradient_triangle(*dc, *dev, vertices[index(i, 0)], vertices[index(i, 1)],
                             vertices[index(i, 2)]);
    else
      fill_gradient_rect(*dc, *dev, vertices[index(i, 0)], vertices[index(i, 1)],
                         mode == GRADIENT_FILL_RECT_H);
  }
  return TRUE;
}
