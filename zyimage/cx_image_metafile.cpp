// Metafile pictures with vector drawing, rendered through the GDI layer's metafile player.

#include <algorithm>
#include <cmath>

#include "platform/gdi/gdi.h"
#include "zyimage/cx_image.h"
#include "zyimage/wmf_codec.h"

namespace {

// Metafiles state sizes in physical units; render them at screen resolution, and no side
// beyond this many pixels, whatever a file declares.
constexpr double kRenderDpi = 96.0;
constexpr LONG kMaxRenderSide = 4096;

class Metafile {
 public:
  explicit Metafile(HENHMETAFILE emf) : emf_(emf) {}
  ~Metafile() {
    if (emf_) DeleteEnhMetaFile(emf_);
  }
  Metafile(const Metafile&) = delete;
  Metafile& operator=(const Metafile&) = delete;
  HENHMETAFILE get() const { return emf_; }

 private:
  HENHMETAFILE emf_;
};

}  // namespace

bool CxImage::decode_metafile(const BYTE* buffer, DWORD size) {
  const bool enhanced = zyimage::looks_like_emf(buffer, size);
  // The player reads plain and placeable Windows metafiles (the latter with their size).
  const Metafile emf(enhanced ? SetEnhMetaFileBits(size, buffer)
                              : SetWinMetaFileBits(size, buffer, nullptr, nullptr));
  if (!emf.get()) return fail("cannot read the metafile");
  ENHMETAHEADER header;
  if (GetEnhMetaFileHeader(emf.get(), sizeof(header), &header) == 0)
    return fail("cannot read the metafile");
  // The frame is in hundredths of a millimetre; the bounds in device pixels, inclusive.
  double w = std::fabs(double(header.rclFrame.right) - header.rclFrame.left) * kRenderDpi / 2540.0;
  double h = std::fabs(double(header.rclFrame.bottom) - header.rclFrame.top) * kRenderDpi / 2540.0;
  if (w < 1 || h < 1) {
    w = std::fabs(double(header.rclBounds.right) - header.rclBounds.left) + 1;
    h = std::fabs(double(header.rclBounds.bottom) - header.rclBounds.top) + 1;
  }
  if (!(w >= 1 && h >= 1)) return fail("empty metafile");
  const double scale = std::min(1.0, kMaxRenderSide / std::max(w, h));
  const LONG pw = std::max<LONG>(1, LONG(std::lround(w * scale)));
  const LONG ph = std::max<LONG>(1, LONG(std::lround(h * scale)));

  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return fail("no device context");
  const BITMAPINFO bi = zy_dib_info_32(pw, ph);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (bmp) {
    HGDIOBJ old = SelectObject(dc, bmp);
    const RECT all{0, 0, pw, ph};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ok = PlayEnhMetaFile(dc, emf.get(), &all) != 0;
    SelectObject(dc, old);
    ok = ok && CreateFromHBITMAP(bmp);
    DeleteObject(bmp);
  }
  DeleteDC(dc);
  if (!ok) {
    Destroy();
    return fail("cannot play the metafile");
  }
  num_frames_ = 1;
  type_ = CXIMAGE_FORMAT_WMF;
  return true;
}
