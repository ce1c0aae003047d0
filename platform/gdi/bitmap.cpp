// Bitmaps: pixel storage in DIB layout, compatible bitmaps, DIB sections and conversions.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/dib_view.h"
#include "platform/gdi/gdi_qt.h"

#include <algorithm>
#include <cstring>

namespace zy::gdi {

namespace {

// Stores pixels as packed rows padded to four bytes and converts between depths by way of one
// common value, 0xRRGGBB. make_bitmap allocates the storage for the creating calls below, and get
// and put read and write single pixels at each depth it accepts. DibView reads a caller's header
// and bits in place: CreateDIBSection takes a layout from it, SetDIBits the pixels too. GetDIBits
// goes the other way, and to_qimage hands pixels to Qt. The creating calls finish palette, flags
// and pixels before add_handle turns the bitmap into a handle.
int stride_for(int width, int bpp) { return int(((int64_t(width) * bpp + 31) / 32) * 4); }

uint32_t pal_rgb(const RGBQUAD& q) {
  return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
}

}  // namespace

// Returns null for a bad size or depth and when memory runs out, so callers test the pointer and
// need not catch. Bitmaps of 4 and 8 bits leave here without a palette; CreateDIBSection gives its
// own one.
std::shared_ptr<Bitmap> make_bitmap(int width, int height, int bpp, bool top_down) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
    return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  // Rows round up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 3
  // with integer division would hold only 96 at 2 units, so 4 units or 16 bytes are used.
  int stride = stride_for(width, bpp);
  if (int64_t(stride) * height > kMaxBitmapBytes) return nullptr;
  auto b = std::make_shared<Bitmap>();
  b->width = width;
  b->height = height;
  b->bpp = bpp;
  b->stride = stride;
  b->top_down = top_down;
  try {
    b->data.resize(size_t(stride) * size_t(height));  // zeroed by the allocator
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (bpp == 1) {
    b->palette = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  }
  return b;
}

// Returns 0xRRGGBB with the top byte clear. Neither x nor y is checked against the size, so the
// caller keeps them in range.
uint32_t Bitmap::get(int x, int y) const {
  const uint8_t* r = row(y);
  switch (bpp) {
    case 32: {
      uint32_t v;
      std::memcpy(&v, r + size_t(x) * 4, 4);
      return v & 0xFFFFFF;
    }
    case 24: {
      const uint8_t* p = r + size_t(x) * 3;
      return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    case 16: {
      uint16_t v = uint16_t(r[size_t(x) * 2] | (r[size_t(x) * 2 + 1] << 8));
      // Five-bit channels widen so that 31 becomes 255 and 16 becomes 131. put shifts them right
      // by 3, which gives back the same five bits (131 >> 3 = 16).
      uint32_t rr = (v >> 10) & 31, gg = (v >> 5) & 31, bb = v & 31;
      return ((rr * 255 / 31) << 16) | ((gg * 255 / 31) << 8) | (bb * 255 / 31);
    }
    default: {
      // The leftmost pixel sits in the highest bits: at 4 bits an even x is the high nibble, at 1
      // bit x = 10 is byte 1 shifted right by 5.
      unsigned idx;
      if (bpp == 8) idx = r[x];
      else if (bpp == 4) idx = (r[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
      else idx = (r[x / 8] >> (7 - (x & 7))) & 1;
      // A palette may hold fewer entries than the depth can index; an index past its end reads as
      // black.
      return idx < palette.size() ? pal_rgb(palette[idx]) : 0;
    }
  }
}

// Linear search by squared RGB distance. The strict comparison keeps the lowest index among
// equals, and an empty palette gives 0. The largest distance, 3 * 255 * 255 = 195075, stays far
// below the starting value.
uint32_t Bitmap::nearest_index(uint32_t rgb) const {
  if (palette.empty()) return 0;
  int rr = int(rgb >> 16) & 255, gg = int(rgb >> 8) & 255, bb = int(rgb) & 255;
  uint32_t best = 0;
  int best_d = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    int dr = palette[i].rgbRed - rr, dg = palette[i].rgbGreen - gg, db = palette[i].rgbBlue - bb;
    int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = uint32_t(i);
    }
  }
  return best;
}

// The inverse of get. Below 16 bits the colour becomes the nearest palette index, so each pixel
// costs a palette search and the colour read back may differ from the one written.
void Bitmap::put(int x, int y, uint32_t rgb) {
  uint8_t* r = row(y);
  switch (bpp) {
    case 32: {
      // Without opaque_alpha the fourth byte is written as 0, so a put also wipes any alpha the
      // pixel had.
      uint32_t v = (rgb & 0xFFFFFF) | (opaque_alpha ? 0xFF000000u : 0u);
      std::memcpy(r + size_t(x) * 4, &v, 4);
      return;
    }
    case 24: {
      uint8_t* p = r + size_t(x) * 3;
      p[0] = uint8_t(rgb);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb >> 16);
      return;
    }
    case 16: {
      uint16_t v = uint16_t((((rgb >> 19) & 31) << 10) | (((rgb >> 11) & 31) << 5) | ((rgb >> 3) & 31));
      r[size_t(x) * 2] = uint8_t(v);
      r[size_t(x) * 2 + 1] = uint8_t(v >> 8);
      return;
    }
    case 8: r[x] = uint8_t(nearest_index(rgb)); return;
    case 4: {
      uint8_t idx = uint8_t(nearest_index(rgb) & 15);
      uint8_t& byte = r[x / 2];
      // Two pixels share the byte, so the other nibble must be carried over.
      byte = (x & 1) ? uint8_t((byte & 0xF0) | idx) : uint8_t((byte & 0x0F) | (idx << 4));
      return;
    }
    default: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      if (nearest_index(rgb) & 1) r[x / 8] |= bit;
      else r[x / 8] &= uint8_t(~bit);
    }
  }
}

QImage Bitmap::to_qimage() const {
  // This image wraps the bitmap's own memory instead of copying it. It must not outlive the
  // bitmap, and later drawing shows through; callers that keep it take a copy.
  if (bpp == 32 && top_down && !dib)
    return QImage(data.data(), width, height, stride, QImage::Format_RGB32);
  // 32-bit DIB sections carry alpha only when the caller put some there.
  bool has_alpha = false;
  // One nonzero fourth byte anywhere makes the whole image ARGB32. If all are zero, they are taken
  // as unused and set to 0xFF below, or the image would be fully transparent.
  if (bpp == 32) {
    for (int y = 0; y < height && !has_alpha; ++y) {
      const uint8_t* r = row(y);
      for (int x = 0; x < width; ++x)
        if (r[x * 4 + 3]) {
          has_alpha = true;
          break;
        }
    }
  }
  QImage img(width, height, has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (img.isNull()) return img;
  for (int y = 0; y < height; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
    if (bpp == 32) {
      std::memcpy(dst, row(y), size_t(width) * 4);
      if (!has_alpha)
        for (int x = 0; x < width; ++x) dst[x] |= 0xFF000000u;
    } else {
      for (int x = 0; x < width; ++x) dst[x] = 0xFF000000u | get(x, y);
    }
  }
  return img;
}

// ---------------------------------------------------------------------------------------

bool DibView::init(const BITMAPINFO* bi, const void* bits_in, UINT usage) {
  if (!bi) return false;
  const BITMAPINFOHEADER& h = bi->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0) return false;
  // The negative limit is compared without negating, which keeps the lowest int out before the
  // sign is flipped below.
  if (h.biWidth > kMaxBitmapSide || h.biHeight > kMaxBitmapSide || h.biHeight < -kMaxBitmapSide)
    return false;
  bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && bpp == 32))
    return false;
  width = h.biWidth;
  height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  top_down = h.biHeight < 0;
  stride = ((width * bpp + 31) / 32) * 4;
  if (int64_t(stride) * height > kMaxBitmapBytes) return false;
  // The view borrows the bits and, below, the colour table, so both must outlive it. The bits may
  // be null when only the layout is wanted, as in CreateDIBSection, but then get must not be
  // called.
  bits = static_cast<const uint8_t*>(bits_in);
  colors = nullptr;
  ncolors = 0;
  if (bpp <= 8) {
    // Zero means a full table, and larger counts are cut to what the depth can index: at 4 bits
    // both 0 and 300 give 16.
    ncolors = h.biClrUsed ? int(std::min<DWORD>(h.biClrUsed, 1u << bpp)) : (1 << bpp);
    // Palette indices into a logical palette are not supported: read them as grey.
    if (usage == DIB_RGB_COLORS)
      colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(bi) + h.biSize);
  }
  return true;
}

// Row 0 is the top of the image, so for a bottom-up DIB of height 10 it is the tenth row in
// memory.
uint32_t DibView::get(int x, int y) const {
  const uint8_t* r = bits + size_t(top_down ? y : height - 1 - y) * stride;
  switch (bpp) {
    case 32: return (uint32_t(r[x * 4 + 2]) << 16) | (uint32_t(r[x * 4 + 1]) << 8) | r[x * 4];
    case 24: return (uint32_t(r[x * 3 + 2]) << 16) | (uint32_t(r[x * 3 + 1]) << 8) | r[x * 3];
    case 16: {
      uint32_t v = uint32_t(r[x * 2] | (r[x * 2 + 1] << 8));
      uint32_t rr = (v >> 10) & 31, gg = (v >> 5) & 31, bb = v & 31;
      return ((rr * 255 / 31) << 16) | ((gg * 255 / 31) << 8) | (bb * 255 / 31);
    }
    default: {
      int idx;
      if (bpp == 8) idx = r[x];
      else if (bpp == 4) idx = (r[x / 2] >> ((x & 1) ? 0 : 4)) & 15;
      else idx = (r[x / 8] >> (7 - (x & 7))) & 1;
      if (idx >= ncolors) return 0;
      if (!colors) {
        // An even grey ramp: index 5 of 16 colours gives 5 * 255 / 15 = 85. The max keeps a
        // one-colour table from dividing by zero.
        uint32_t g = uint32_t(idx * 255 / std::max(1, ncolors - 1));
        return (g << 16) | (g << 8) | g;
      }
      return pal_rgb(colors[idx]);
    }
  }
}

// Always an opaque copy that owns its pixels; a fourth byte in 32-bit input is dropped.
QImage DibView::to_qimage() const {
  QImage img(width, height, QImage::Format_RGB32);
  if (img.isNull()) return img;
  for (int y = 0; y < height; ++y) {
    auto* dst = reinterpret_cast<uint32_t*>(img.scanLine(y));
    for (int x = 0; x < width; ++x) dst[x] = 0xFF000000u | get(x, y);
  }
  return img;
}

}  // namespace zy::gdi

using namespace zy::gdi;

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  auto dc = dc_of(hdc);
  if (!dc || width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) {
    // GDI answers an empty request with a 1x1 monochrome bitmap.
    auto b = make_bitmap(1, 1, 1, true);
    return b ? add_handle<HBITMAP>(b) : nullptr;
  }
  // Compatible with a memory DC means compatible with its selected bitmap's format.
  int bpp = 32;
  // Only a monochrome selection changes the format; any other depth, or a DC of another kind,
  // gives 32 bits.
  if (dc->dc_kind == DcKind::Memory && dc->st.bitmap && dc->st.bitmap->bpp == 1) bpp = 1;
  auto b = make_bitmap(width, height, bpp, true);
  if (!b) return nullptr;
  if (bpp == 32) {
    // The storage starts as zeros, so setting each fourth byte turns the pixels into opaque black.
    for (size_t i = 3; i < b->data.size(); i += 4) b->data[i] = 0xFF;
  }
  return add_handle<HBITMAP>(b);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bit_count, const void* bits) {
  if (planes != 1) return nullptr;
  auto b = make_bitmap(width, height, int(bit_count), true);
  if (!b) return nullptr;
  // Keeps put from forcing alpha to 0xFF here, and makes zy_bitmap_view refuse the bitmap.
  if (bit_count == 32) b->opaque_alpha = false;
  if (bits) {
    // Device-dependent bitmaps take rows aligned to 2 bytes.
    size_t src_stride = size_t(((int64_t(width) * bit_count + 15) / 16) * 2);
    // Source and stored rows can differ in length, so they are copied singly: 3 pixels of 24 bits
    // take 10 bytes in the source and 12 in the bitmap. The source row is never the longer one, so
    // the copy fits.
    for (int y = 0; y < height; ++y)
      std::memcpy(b->row(y), static_cast<const uint8_t*>(bits) + src_stride * size_t(y),
                  src_stride);
  }
  return add_handle<HBITMAP>(b);
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits,
                         HANDLE section, DWORD offset) {
  // Cleared first, so that each failing return leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  DibView v;
  if (section || !v.init(info, nullptr, usage) || (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS))
    return nullptr;
  auto b = make_bitmap(v.width, v.height, v.bpp, v.top_down);
  if (!b) return nullptr;
  b->dib = true;
  b->opaque_alpha = false;
  if (v.bpp <= 8) {
    b->palette.assign(size_t(v.ncolors), RGBQUAD{});
    for (int i = 0; i < v.ncolors; ++i) {
      if (v.colors) {
        b->palette[size_t(i)] = v.colors[i];
      } else {
        BYTE g = BYTE(i * 255 / std::max(1, v.ncolors - 1));
        b->palette[size_t(i)] = RGBQUAD{g, g, g, 0};
      }
    }
  }
  // The caller writes straight into the bitmap's storage, so data must not be resized while the
  // bitmap lives, and the pointer ends with it.
  if (bits) *bits = b->data.data();
  return add_handle<HBITMAP>(b);
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info,
              UINT usage) {
  auto b = lookup<Bitmap>(bitmap, Kind::Bitmap);
  if (!b || !info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (!bits && h.biBitCount == 0) {
    // Describe the bitmap as it is.
    h.biWidth = b->width;
    // Only a top-down DIB section reports a negative height; other bitmaps are described as
    // bottom-up even when stored top-down.
    h.biHeight = b->top_down && b->dib ? -b->height : b->height;
    h.biPlanes = 1;
    h.biBitCount = WORD(b->bpp);
    h.biCompression = BI_RGB;
    h.biSizeImage = DWORD(b->stride) * DWORD(b->height);
    h.biClrUsed = DWORD(b->palette.size());
    return b->height;
  }
  int bpp = h.biBitCount;
  if ((bpp != 24 && bpp != 32 && bpp != b->bpp) || h.biCompression != BI_RGB) return 0;
  if (h.biWidth != b->width) return 0;
  bool top_down = h.biHeight < 0;
  int stride = int(((int64_t(b->width) * bpp + 31) / 32) * 4);
  if (bpp <= 8 && usage == DIB_RGB_COLORS) {
    // The caller must leave room behind the header for the bitmap's whole palette. It is written
    // even when no bits are asked for.
    auto* pal = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + h.biSize);
    for (size_t i = 0; i < b->palette.size(); ++i) pal[i] = b->palette[i];
  }
  h.biSizeImage = DWORD(stride) * DWORD(b->height);
  if (!bits) return b->height;
  if (start >= UINT(b->height)) return 0;
  // The subtraction cannot wrap, because start was checked to lie below the height.
  UINT n = std::min<UINT>(lines, UINT(b->height) - start);
  auto* out = static_cast<uint8_t*>(bits);
  for (UINT i = 0; i < n; ++i) {
    // Scan line `start + i` counted from the bottom of the image for bottom-up output.
    int dib_line = int(start + i);
    int y = top_down ? dib_line : b->height - 1 - dib_line;
    uint8_t* dst = out + size_t(i) * size_t(stride);
    // Equal depths copy raw rows, which keeps palette indices and the fourth byte of 32-bit pixels
    // as they are. Converted 32-bit output gets 0 there instead.
    if (bpp == b->bpp) {
      std::memcpy(dst, b->row(y), size_t(std::min(stride, b->stride)));
      continue;
    }
    for (int x = 0; x < b->width; ++x) {
      uint32_t c = b->get(x, y);
      dst[x * (bpp / 8) + 0] = uint8_t(c);
      dst[x * (bpp / 8) + 1] = uint8_t(c >> 8);
      dst[x * (bpp / 8) + 2] = uint8_t(c >> 16);
      if (bpp == 32) dst[x * 4 + 3] = 0;
    }
  }
  return int(n);
}

int SetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, const void* bits,
              const BITMAPINFO* info, UINT usage) {
  auto b = lookup<Bitmap>(bitmap, Kind::Bitmap);
  DibView v;
  if (!b || !bits || !v.init(info, bits, usage) || v.width != b->width) return 0;
  if (start >= UINT(v.height)) return 0;
  UINT n = std::min<UINT>(lines, UINT(v.height) - start);
  // The target may be shorter than the DIB. The inner min stops the unsigned subtraction from
  // wrapping: start 12 on a height of 10 gives 10 - 10 = 0 lines.
  n = std::min<UINT>(n, UINT(b->height) - std::min<UINT>(start, UINT(b->height)));
  // `bits` holds only the lines start..start+n-1; view them as a DIB of that height.
  DibView part = v;
  part.height = int(n);
  for (UINT i = 0; i < n; ++i) {
    int dib_line = int(start + i);
    int y = v.top_down ? dib_line : b->height - 1 - dib_line;
    if (y < 0 || y >= b->height) continue;
    // Either way this picks stored row i. For a bottom-up part of 4 lines, i = 0 gives part_y 3,
    // which get flips back to row 0.
    int part_y = v.top_down ? int(i) : int(n) - 1 - int(i);
    for (int x = 0; x < b->width; ++x) b->put(x, y, part.get(x, part_y));
  }
  return int(n);
}

QImage zy_bitmap_view(HBITMAP bitmap) {
  auto b = lookup<Bitmap>(bitmap, Kind::Bitmap);
  // These tests admit only bitmaps for which to_qimage wraps the memory, so the result is a live
  // view that holds no pixels of its own.
  if (!b || b->bpp != 32 || !b->top_down || b->dib || !b->opaque_alpha) return {};
  return b->to_qimage();
}

QImage zy_bitmap_to_qimage(HBITMAP bitmap) {
  auto b = lookup<Bitmap>(bitmap, Kind::Bitmap);
  if (!b) return {};
  // The copy detaches the image from the bitmap's memory, so it stays valid after the bitmap is
  // deleted.
  return b->to_qimage().copy();
}

