/*
 * Keeps a picture as one packed DIB in a single byte vector: header, palette, then rows padded to
 * four bytes and stored bottom-up. Transparency lives in a separate plane of one byte per pixel,
 * which is empty when the picture has none. Create lays out the buffer, and the accessors work out
 * sizes and addresses from its header, so pixel pointers hold only until the buffer is replaced.
 * Operations that change the size or depth fill a second image first and then move its contents
 * into the target. Failures are noted through fail and reported as false or null.
 */
#include "zyimage/cx_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr DWORD kHeaderBytes = sizeof(BITMAPINFOHEADER);

// Rounds a row up to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words or 32
// bytes. The 64-bit product keeps a large width from wrapping.
DWORD row_bytes(DWORD width, DWORD bpp) { return DWORD(((uint64_t(width) * bpp + 31) / 32) * 4); }

// Gives 2, 16 or 256 palette entries for 1, 4 or 8 bits, and none for 24.
DWORD colors_for(DWORD bpp) { return bpp <= 8 ? (1u << bpp) : 0; }

// Pixels per metre as a BMP header stores a resolution in dots per inch.
// Past about 54.5 million dpi the figure no longer fits the field; it saturates.
LONG dpi_to_ppm(LONG dpi) {
  if (dpi <= 0) return 0;
  // 96 dpi comes to 3779.53 and is stored as 3780.
  const double ppm = std::round(dpi * 10000.0 / 254.0);
  constexpr LONG kMax = std::numeric_limits<LONG>::max();
  // Compared as doubles before the conversion, since casting a value that LONG cannot hold is
  // undefined.
  return ppm >= double(kMax) ? kMax : LONG(ppm);
}

RGBQUAD from_colorref(COLORREF c) {
  RGBQUAD q;
  q.rgbRed = GetRValue(c);
  q.rgbGreen = GetGValue(c);
  q.rgbBlue = GetBValue(c);
  q.rgbReserved = 0;
  return q;
}

// The added 127 rounds to nearest. Alpha 255 gives fg exactly and alpha 0 gives bg; fg 200 over bg
// 100 at alpha 128 gives 150.
BYTE blend(BYTE fg, BYTE bg, BYTE alpha) { return BYTE((fg * alpha + bg * (255 - alpha) + 127) / 255); }

}  // namespace

CxImage::CxImage(DWORD imagetype) : type_(imagetype) {}

CxImage::CxImage(const char* filename, DWORD imagetype) : type_(imagetype) {
  // The result is dropped because a constructor cannot return it; callers have to ask the object
  // whether it holds pixels.
  Load(filename, imagetype);
}

CxImage::CxImage(const BYTE* buffer, DWORD size, DWORD imagetype) : type_(imagetype) {
  Decode(buffer, size, imagetype);
}

CxImage::CxImage(const CxImage& src, bool copypixels, bool copyselection, bool copyalpha) {
  Copy(src, copypixels, copyselection, copyalpha);
}

CxImage& CxImage::operator=(const CxImage& src) {
  // Copy's result is not passed on, so running out of memory shows as an image without pixels.
  if (this != &src) Copy(src);
  return *this;
}

CxImage::~CxImage() = default;

// Returns false so that a caller can record the reason and leave in one statement.
bool CxImage::fail(const char* why) {
  last_error_ = why;
  return false;
}

// ---- Pixel memory ----------------------------------------------------------------------

void* CxImage::Create(DWORD width, DWORD height, DWORD bpp, DWORD imagetype) {
  // The old picture goes before the arguments are checked, so a failed Create leaves the image
  // empty. It also means that the old and new buffers are not held at the same time.
  Destroy();
  type_ = imagetype;
  bool with_alpha = false;
  // Pixels are never stored with 16 or 32 bits. Both become 24-bit rows, and 32 also asks for an
  // alpha plane to hold the fourth byte.
  if (bpp == 16 || bpp == 32) {
    with_alpha = bpp == 32;
    bpp = 24;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24) {
    fail("unsupported bits per pixel");
    return nullptr;
  }
  if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
    fail("image size out of range");
    return nullptr;
  }
  const DWORD colors = colors_for(bpp);
  // Worked out in 64 bits, so the limit test sees the true size even where a DWORD would wrap.
  const uint64_t pixel_bytes = uint64_t(row_bytes(width, bpp)) * height;
  if (pixel_bytes > kMaxPixelBytes) {
    fail("image too large");
    return nullptr;
  }
  // Callers test for null pixel memory to report "out of memory"; never let it throw.
  try {
    // Filling with zeros matters beyond the pixels: row padding and header fields not set below
    // rely on it.
    dib_.assign(kHeaderBytes + colors * sizeof(RGBQUAD) + pixel_bytes, 0);
  } catch (const std::bad_alloc&) {
    dib_.clear();
    fail("out of memory");
    return nullptr;
  }
  BITMAPINFOHEADER* h = header();
  h->biSize = kHeaderBytes;
  h->biWidth = LONG(width);
  h->biHeight = LONG(height);
  h->biPlanes = 1;
  h->biBitCount = WORD(bpp);
  h->biCompression = BI_RGB;
  h->biSizeImage = DWORD(pixel_bytes);
  // The resolution members outlive Destroy, so a value set before Create still reaches the new
  // header.
  h->biXPelsPerMeter = dpi_to_ppm(xdpi_);
  h->biYPelsPerMeter = dpi_to_ppm(ydpi_);
  h->biClrUsed = colors;
  RGBQUAD* pal = GetPalette();
  for (DWORD i = 0; i < colors; ++i) {
    // The default palette is an even grey ramp: steps of 17 for 16 colours, and plain black and
    // white for 2. More than one colour is needed for the division.
    const BYTE v = BYTE(colors > 1 ? i * 255 / (colors - 1) : 0);
    pal[i] = RGBQUAD{v, v, v, 0};
  }
  if (with_alpha && !AlphaCreate()) {
    Destroy();
    fail("out of memory");
    return nullptr;
  }
  last_error_.clear();
  return dib_.data();
}

bool CxImage::CreateFromArray(const BYTE* array, DWORD width, DWORD height, DWORD bitsperpixel,
                              DWORD bytesperline, bool flip) {
  if (!array) return fail("no pixel array");
  if (bitsperpixel != 1 && bitsperpixel != 4 && bitsperpixel != 8 && bitsperpixel != 24 &&
      bitsperpixel != 32)
    return fail("unsupported bits per pixel");
  // Compared in bits, so tightly packed lines without padding are accepted: 3 pixels at 24 bits
  // need just 9 bytes.
  if (uint64_t(bytesperline) * 8 < uint64_t(width) * bitsperpixel)
    return fail("line length shorter than a row");
  // Frees the current buffer, so array must not point into this image's own pixels.
  if (!Create(width, height, bitsperpixel, type_)) return false;
  // 32-bit rows whose fourth byte is zero throughout are colour-and-padding rows (the usual
  // blue, green, red, 0 layout), not a fully transparent picture.
  bool zero_alpha = bitsperpixel == 32;
  // Stops at the first non-zero fourth byte.
  for (DWORD y = 0; zero_alpha && y < height; ++y)
    for (DWORD x = 0; zero_alpha && x < width; ++x)
      zero_alpha = array[uint64_t(y) * bytesperline + 4 * x + 3] == 0;
  // Source lines may be shorter or longer than the padded rows here, so the smaller length is
  // copied. With 9-byte lines and 12-byte rows, the last 3 bytes keep Create's zeros.
  const DWORD copy = std::min<DWORD>(bytesperline, bitsperpixel == 32 ? width * 4 : GetEffWidth());
  for (DWORD y = 0; y < height; ++y) {
    // Row 0 is the bottom one, so top-down data needs flip, which reads the last source line
    // first.
    const BYTE* src = array + uint64_t(flip ? height - 1 - y : y) * bytesperline;
    BYTE* dst = row(LONG(y));
    if (bitsperpixel != 32) {
      std::memcpy(dst, src, std::min(copy, GetEffWidth()));
      continue;
    }
    // Splits four-byte pixels into three colour bytes and the plane that Create made for 32 bits.
    for (DWORD x = 0; x < width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
      alpha_[size_t(y) * width + x] = src[4 * x + 3];
    }
  }
  // Without a plane AlphaGet answers 255, so the picture counts as opaque.
  if (zero_alpha) AlphaDelete();
  return true;
}

// Pixels and alpha go together, so no plane is left that fits another size. Type, resolution,
// transparency settings and frame numbers stay.
bool CxImage::Destroy() {
  dib_.clear();
  dib_.shrink_to_fit();
  alpha_.clear();
  alpha_.shrink_to_fit();
  return true;
}

void* CxImage::GetDIB() const { return dib_.empty() ? nullptr : const_cast<BYTE*>(dib_.data()); }

bool CxImage::IsValid() const { return !dib_.empty(); }

// Valid only while there is a buffer, so callers test dib_ first. The const_cast lets const
// methods share this accessor with those that write.
BITMAPINFOHEADER* CxImage::header() const {
  return reinterpret_cast<BITMAPINFOHEADER*>(const_cast<BYTE*>(dib_.data()));
}

DWORD CxImage::GetWidth() const { return dib_.empty() ? 0 : DWORD(header()->biWidth); }
DWORD CxImage::GetHeight() const { return dib_.empty() ? 0 : DWORD(header()->biHeight); }
WORD CxImage::GetBpp() const { return dib_.empty() ? 0 : header()->biBitCount; }
DWORD CxImage::GetEffWidth() const { return dib_.empty() ? 0 : row_bytes(GetWidth(), GetBpp()); }
DWORD CxImage::GetNumColors() const { return dib_.empty() ? 0 : colors_for(GetBpp()); }

BYTE* CxImage::bits() const {
  return const_cast<BYTE*>(dib_.data()) + kHeaderBytes + GetPaletteSize();
}

// No range check: y must be from 0 to the height less one, and 0 is the bottom row.
BYTE* CxImage::row(LONG y) const { return bits() + size_t(y) * GetEffWidth(); }

// Also false for an empty image, which spares the pixel methods a separate test before they read
// the header.
bool CxImage::inside(LONG x, LONG y) const {
  return !dib_.empty() && x >= 0 && y >= 0 && DWORD(x) < GetWidth() && DWORD(y) < GetHeight();
}

void CxImage::SetXDPI(LONG dpi) {
  // Kept beside the header because the header holds rounded pixels per metre and disappears with
  // the buffer.
  xdpi_ = dpi;
  if (!dib_.empty()) header()->biXPelsPerMeter = dpi_to_ppm(dpi);
}

void CxImage::SetYDPI(LONG dpi) {
  ydpi_ = dpi;
  if (!dib_.empty()) header()->biYPelsPerMeter = dpi_to_ppm(dpi);
}

// ---- Pixels ----------------------------------------------------------------------------

BYTE CxImage::GetPixelIndex(LONG x, LONG y) const {
  // Gives 0 here and for 24-bit images, which a caller cannot tell from a real index 0.
  if (!inside(x, y)) return 0;
  const WORD bpp = GetBpp();
  const BYTE* r = row(y);
  switch (bpp) {
    case 8:
      return r[x];
    case 4:
      // Two pixels share a byte, the left one in the high half.
      return (x & 1) ? (r[x >> 1] & 0x0F) : (r[x >> 1] >> 4);
    case 1:
      // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
      return (r[x >> 3] >> (7 - (x & 7))) & 1;
    default:
      return 0;
  }
}

void CxImage::SetPixelIndex(LONG x, LONG y, BYTE index) {
  if (!inside(x, y)) return;
  const WORD bpp = GetBpp();
  // Refusing an index beyond the palette also keeps the 4-bit merge below from spilling into the
  // neighbouring pixel.
  if (bpp > 8 || index >= GetNumColors()) return;
  BYTE* r = row(y);
  if (bpp == 8) {
    r[x] = index;
  } else if (bpp == 4) {
    BYTE& b = r[x >> 1];
    // Keeps the other pixel's half of the byte.
    b = (x & 1) ? BYTE((b & 0xF0) | index) : BYTE((b & 0x0F) | (index << 4));
  } else {
    const BYTE mask = BYTE(0x80 >> (x & 7));
    r[x >> 3] = index ? BYTE(r[x >> 3] | mask) : BYTE(r[x >> 3] & ~mask);
  }
}

RGBQUAD CxImage::GetPixelColor(LONG x, LONG y, bool getalpha) const {
  RGBQUAD c{0, 0, 0, 0};
  if (!inside(x, y)) return c;
  if (GetBpp() <= 8) {
    c = GetPalette()[GetPixelIndex(x, y)];
  } else {
    // Rows hold blue, green, red in that order.
    const BYTE* p = row(y) + size_t(x) * 3;
    c.rgbBlue = p[0];
    c.rgbGreen = p[1];
    c.rgbRed = p[2];
  }
  // Overwrites whatever the palette entry had in this byte. With getalpha and no plane the answer
  // is 255, otherwise 0.
  c.rgbReserved = getalpha ? AlphaGet(x, y) : 0;
  return c;
}

void CxImage::SetPixelColor(LONG x, LONG y, RGBQUAD color, bool setalpha) {
  if (!inside(x, y)) return;
  if (GetBpp() <= 8) {
    // Searches the palette for this pixel, so filling large palette images by colour costs far
    // more than by index.
    SetPixelIndex(x, y, nearest_index(color));
  } else {
    BYTE* p = row(y) + size_t(x) * 3;
    p[0] = color.rgbBlue;
    p[1] = color.rgbGreen;
    p[2] = color.rgbRed;
  }
  // Setting alpha does not create a plane; without one the value is dropped.
  if (setalpha && AlphaIsValid()) alpha_[size_t(y) * GetWidth() + x] = color.rgbReserved;
}

void CxImage::SetPixelColor(LONG x, LONG y, COLORREF color) {
  SetPixelColor(x, y, from_colorref(color), false);
}

// Picks the smallest squared distance over the three channels; ties go to the lower index. With a
// black and white palette, grey 100 scores 30000 against 72075 and becomes black.
BYTE CxImage::nearest_index(RGBQUAD c) const {
  const RGBQUAD* pal = GetPalette();
  const DWORD n = GetNumColors();
  BYTE best = 0;
  long best_d = -1;
  for (DWORD i = 0; i < n; ++i) {
    const long db = long(pal[i].rgbBlue) - c.rgbBlue;
    const long dg = long(pal[i].rgbGreen) - c.rgbGreen;
    const long dr = long(pal[i].rgbRed) - c.rgbRed;
    const long d = db * db + dg * dg + dr * dr;
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = BYTE(i);
      if (d == 0) break;
    }
  }
  return best;
}

void CxImage::DrawLine(int x1, int x2, int y1, int y2, COLORREF color) {
  DrawLine(x1, x2, y1, y2, from_colorref(color), false);
}

// Mind the argument order: both x values come first, then both y values. Both end points are
// drawn.
void CxImage::DrawLine(int x1, int x2, int y1, int y2, RGBQUAD color, bool setalpha) {
  if (dib_.empty()) return;
  // Wide integers, because the difference of two int coordinates may not fit an int.
  const long long w = GetWidth(), h = GetHeight();
  long long ax = x1, ay = y1, bx = x2, by = y2;
  // Endpoints from drawing code can lie far outside. Far-out lines are first cut to a box
  // around the image, so the walk below never runs longer than a few image sizes.
  const long long reach = 2 * std::max(w, h) + 2;
  const auto far = [&](long long v, long long size) { return v < -reach || v > size + reach; };
  // Cuts the line, taken as a start plus t times its direction, to the box from -1 to the image
  // size. On a 100 by 100 image, (-1000, 50) to (1000, 50) keeps t from 0.4995 to 0.55, so the
  // walk covers 102 points instead of 2001.
  if (far(ax, w) || far(bx, w) || far(ay, h) || far(by, h)) {
    double t0 = 0.0, t1 = 1.0;
    const double px = double(ax), py = double(ay), dx = double(bx - ax), dy = double(by - ay);
    const double lo[2] = {-1.0, -1.0}, hi[2] = {double(w), double(h)};
    const double p0[2] = {px, py}, d[2] = {dx, dy};
    for (int k = 0; k < 2; ++k) {
      // Parallel to this pair of sides: there is no crossing to compute, and dividing by zero is
      // avoided. The line is either between them or misses the image.
      if (d[k] == 0.0) {
        if (p0[k] < lo[k] || p0[k] > hi[k]) return;
        continue;
      }
      double ta = (lo[k] - p0[k]) / d[k], tb = (hi[k] - p0[k]) / d[k];
      // A line running towards smaller coordinates meets the high side first.
      if (ta > tb) std::swap(ta, tb);
      // The visible part runs from the latest entry to the earliest exit; when these cross over,
      // nothing is visible.
      t0 = std::max(t0, ta);
      t1 = std::min(t1, tb);
      if (t0 > t1) return;
    }
    ax = std::llround(px + t0 * dx);
    ay = std::llround(py + t0 * dy);
    bx = std::llround(px + t1 * dx);
    by = std::llround(py + t1 * dy);
  }
  // Bresenham's walk with dy kept negative, so one error term serves every slope. From (0, 0) to
  // (4, 2) it sets (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
  const long long dx = std::llabs(bx - ax), dy = -std::llabs(by - ay);
  const int sx = ax < bx ? 1 : -1;
  const int sy = ay < by ? 1 : -1;
  long long err = dx + dy;
  long long x = ax, y = ay;
  // Counts down to 0 inclusive, so a line of one point still sets its pixel.
  for (long long steps = std::max(dx, -dy); steps >= 0; --steps) {
    if (x >= 0 && y >= 0 && x < w && y < h) SetPixelColor(LONG(x), LONG(y), color, setalpha);
    // Taken before either update, so both tests judge the same error; when both pass, the step is
    // diagonal.
    const long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// ---- Palette and transparency -------------------------------------------------------------

RGBQUAD* CxImage::GetPalette() const {
  // Null for 24-bit and for empty images, so callers check the depth or the colour count before
  // using it.
  if (GetNumColors() == 0) return nullptr;
  return reinterpret_cast<RGBQUAD*>(const_cast<BYTE*>(dib_.data()) + kHeaderBytes);
}

DWORD CxImage::GetPaletteSize() const { return GetNumColors() * sizeof(RGBQUAD); }

RGBQUAD CxImage::GetPaletteColor(BYTE index) const {
  if (index >= GetNumColors()) return RGBQUAD{0, 0, 0, 0};
  return GetPalette()[index];
}

void CxImage::SetPaletteColor(BYTE index, BYTE r, BYTE g, BYTE b, BYTE alpha) {
  if (index >= GetNumColors()) return;
  // The arguments come as red, green, blue, but the entry stores blue first.
  GetPalette()[index] = RGBQUAD{b, g, r, alpha};
}

void CxImage::SetPaletteColor(BYTE index, RGBQUAD color) {
  if (index >= GetNumColors()) return;
  GetPalette()[index] = color;
}

void CxImage::SetPaletteColor(BYTE index, COLORREF color) {
  SetPaletteColor(index, GetRValue(color), GetGValue(color), GetBValue(color), 0);
}

// Every negative value becomes -1, meaning none. The index is not checked against the palette
// here, so code that looks up its colour has to do so.
void CxImage::SetTransIndex(LONG index) { trans_index_ = index < 0 ? -1 : index; }

void CxImage::SetTransColor(RGBQUAD color) {
  trans_color_ = color;
  trans_color_.rgbReserved = 0;
}

bool CxImage::IsTransparent() const { return trans_index_ >= 0 || AlphaIsValid(); }

// ---- Alpha ---------------------------------------------------------------------------------

bool CxImage::AlphaCreate() {
  if (dib_.empty()) return false;
  // An existing plane is kept with its values.
  if (!alpha_.empty()) return true;
  try {
    // Starts opaque, so adding a plane does not change how the picture looks.
    alpha_.assign(size_t(GetWidth()) * GetHeight(), 255);
  } catch (const std::bad_alloc&) {
    alpha_.clear();
    return false;
  }
  return true;
}

void CxImage::AlphaDelete() {
  alpha_.clear();
  alpha_.shrink_to_fit();
}

// Without a plane the range is empty and nothing happens.
void CxImage::AlphaSet(BYTE level) { std::fill(alpha_.begin(), alpha_.end(), level); }

void CxImage::AlphaSet(LONG x, LONG y, BYTE level) {
  if (AlphaIsValid() && inside(x, y)) alpha_[size_t(y) * GetWidth() + x] = level;
}

BYTE CxImage::AlphaGet(LONG x, LONG y) const {
  // Opaque is the answer without a plane and outside the image.
  if (!AlphaIsValid() || !inside(x, y)) return 255;
  return alpha_[size_t(y) * GetWidth() + x];
}

// Mixes the pixels over trans_color_ by their alpha and leaves a 24-bit image without a plane,
// whatever the depth was before.
void CxImage::AlphaStrip() {
  if (!AlphaIsValid()) return;
  const LONG w = LONG(GetWidth()), h = LONG(GetHeight());
  CxImage out;
  out.Create(DWORD(w), DWORD(h), 24, type_);
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x) {
      const RGBQUAD c = GetPixelColor(x, y, true);
      const RGBQUAD mixed{blend(c.rgbBlue, trans_color_.rgbBlue, c.rgbReserved),
                          blend(c.rgbGreen, trans_color_.rgbGreen, c.rgbReserved),
                          blend(c.rgbRed, trans_color_.rgbRed, c.rgbReserved), 0};
      out.SetPixelColor(x, y, mixed);
    }
  }
  // Has to come after the mixing, which uses the old colour, and before the swap, which takes the
  // palette away.
  if (GetBpp() <= 8 && trans_index_ >= 0 && DWORD(trans_index_) < GetNumColors())
    trans_color_ = GetPalette()[trans_index_];
  const LONG xdpi = xdpi_, ydpi = ydpi_;
  dib_.swap(out.dib_);
  AlphaDelete();
  // The swapped-in header carries the temporary image's resolution, so this image's own is written
  // again.
  SetXDPI(xdpi);
  SetYDPI(ydpi);
}

// ---- Copies and geometry -------------------------------------------------------------------

bool CxImage::Copy(const CxImage& src, bool copypixels, bool copyselection, bool copyalpha) {
  if (this == &src) return true;
  type_ = src.type_;
  frame_ = src.frame_;
  num_frames_ = src.num_frames_;
  trans_index_ = src.trans_index_;
  trans_color_ = src.trans_color_;
  xdpi_ = src.xdpi_;
  ydpi_ = src.ydpi_;
  last_error_ = src.last_error_;
  try {
    dib_ = src.dib_;
    // Without copyalpha the old plane must go, since it was sized for the previous picture.
    if (copyalpha)
      alpha_ = src.alpha_;
    else
      AlphaDelete();
  } catch (const std::bad_alloc&) {
    // Drops both parts, so new pixels are never paired with an old plane.
    Destroy();
    return fail("out of memory");
  }
  // Clears the pixels but keeps header and palette, giving a blank picture of the same format.
  if (!copypixels && !dib_.empty())
    std::fill(dib_.begin() + kHeaderBytes + GetPaletteSize(), dib_.end(), BYTE(0));
  // False when the source was empty, although its settings were copied.
  return IsValid();
}

bool CxImage::Mirror() {
  if (dib_.empty()) return false;
  const LONG w = LONG(GetWidth()), h = LONG(GetHeight());
  for (LONG y = 0; y < h; ++y) {
    // Works inwards from both ends; with an odd width the middle column stays where it is.
    for (LONG x = 0, x2 = w - 1; x < x2; ++x, --x2) {
      if (GetBpp() <= 8) {
        const BYTE a = GetPixelIndex(x, y), b = GetPixelIndex(x2, y);
        SetPixelIndex(x, y, b);
        SetPixelIndex(x2, y, a);
      } else {
        std::swap_ranges(row(y) + 3 * x, row(y) + 3 * x + 3, row(y) + 3 * x2);
      }
      if (AlphaIsValid()) std::swap(alpha_[size_t(y) * w + x], alpha_[size_t(y) * w + x2]);
    }
  }
  return true;
}

bool CxImage::Flip() {
  if (dib_.empty()) return false;
  const LONG w = LONG(GetWidth()), h = LONG(GetHeight());
  const DWORD eff = GetEffWidth();
  for (LONG y = 0, y2 = h - 1; y < y2; ++y, --y2) {
    // Whole padded rows change places, so this works at any depth. Alpha rows have no padding and
    // are w bytes long.
    std::swap_ranges(row(y), row(y) + eff, row(y2));
    if (AlphaIsValid())
      std::swap_ranges(alpha_.begin() + size_t(y) * w, alpha_.begin() + size_t(y + 1) * w,
                       alpha_.begin() + size_t(y2) * w);
  }
  return true;
}

// Fills a separate image before touching the target, so turning in place and passing this image as
// dst both work.
bool CxImage::rotate90(CxImage* dst, bool left) {
  if (dib_.empty()) return fail("no pixels");
  const LONG w = LONG(GetWidth()), h = LONG(GetHeight());
  CxImage out;
  if (!out.Create(DWORD(h), DWORD(w), GetBpp(), type_)) return fail(out.GetLastError());
  // Create put a grey ramp there, and the copied indices need the original colours.
  if (GetBpp() <= 8) std::memcpy(out.GetPalette(), GetPalette(), GetPaletteSize());
  if (AlphaIsValid()) out.AlphaCreate();
  // Rows run bottom-up, so (x, y) has y pointing up: a quarter turn to the left sends
  // (x, y) to (h - 1 - y, x), to the right to (y, w - 1 - x).
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x) {
      // In a 3 by 2 image turned left, (0, 0) goes to (1, 0) and (2, 1) to (0, 2).
      const LONG nx = left ? h - 1 - y : y;
      const LONG ny = left ? x : w - 1 - x;
      if (GetBpp() <= 8)
        out.SetPixelIndex(nx, ny, GetPixelIndex(x, y));
      else
        std::memcpy(out.row(ny) + 3 * nx, row(y) + 3 * x, 3);
      // The turned plane has rows of h entries, not w.
      if (AlphaIsValid()) out.alpha_[size_t(ny) * h + nx] = alpha_[size_t(y) * w + x];
    }
  }
  out.trans_index_ = trans_index_;
  out.trans_color_ = trans_color_;
  out.frame_ = frame_;
  out.num_frames_ = num_frames_;
  // The axes trade places, and their resolutions with them.
  out.SetXDPI(ydpi_);
  out.SetYDPI(xdpi_);
  CxImage& target = dst ? *dst : *this;
  // Swapping hands over the buffers without copying pixels.
  target.dib_.swap(out.dib_);
  target.alpha_.swap(out.alpha_);
  target.type_ = type_;
  target.trans_index_ = out.trans_index_;
  target.trans_color_ = out.trans_color_;
  target.frame_ = out.frame_;
  target.num_frames_ = out.num_frames_;
  target.xdpi_ = out.xdpi_;
  target.ydpi_ = out.ydpi_;
  return true;
}

bool CxImage::RotateLeft(CxImage* dst) { return rotate90(dst, true); }
bool CxImage::RotateRight(CxImage* dst) { return rotate90(dst, false); }

// Positive angles turn counter-clockwise. Right angles can take exact paths that keep depth and
// palette; other turns resample into a 24-bit image.
bool CxImage::Rotate2(float angle, CxImage* dst, InterpolationMethod method,
                      OverflowMethod overflow, const RGBQUAD* replacement,
                      bool optimizerightangles, bool keepsize) {
  if (dib_.empty()) return fail("no pixels");
  if (!std::isfinite(angle)) return fail("bad angle");
  double deg = std::fmod(double(angle), 360.0);
  // fmod keeps the sign, so -90 becomes 270 here.
  if (deg < 0) deg += 360.0;
  if (optimizerightangles) {
    constexpr double eps = 1e-6;
    const auto near = [&](double a) { return std::fabs(deg - a) < eps; };
    // 360 is tested too, because a tiny negative angle ends up just below it.
    if (near(0) || near(360)) {
      if (dst) dst->Copy(*this);
      return true;
    }
    // A quarter turn exchanges width and height, so with keepsize it is exact only for a square
    // image.
    if (!keepsize || GetWidth() == GetHeight()) {
      if (near(90)) return RotateLeft(dst);
      if (near(270)) return RotateRight(dst);
    }
    if (near(180)) {
      CxImage& target = dst ? *dst : *this;
      if (dst) dst->Copy(*this);
      // Mirroring and flipping together make a half-turn, and the size stays the same.
      return target.Mirror() && target.Flip();
    }
  }

  const double rad = deg * M_PI / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  const double w = GetWidth(), h = GetHeight();
  double nw = w, nh = h;
  if (!keepsize) {
    // The box around the turned picture: 100 by 50 at 30 degrees gives 112 by 93.
    nw = std::floor(std::fabs(w * c) + std::fabs(h * s) + 0.5);
    nh = std::floor(std::fabs(w * s) + std::fabs(h * c) + 0.5);
  }
  CxImage out;
  if (!out.Create(DWORD(std::max(1.0, nw)), DWORD(std::max(1.0, nh)), 24, type_))
    return fail(out.GetLastError());

  // What lands outside the source.
  RGBQUAD fill = trans_color_;
  bool fill_transparent = false;
  // A given replacement colour wins under OM_COLOR. Transparent filling applies to OM_TRANSPARENT,
  // and to OM_BACKGROUND when no transparent index is set; other cases fill with opaque
  // trans_color_.
  if (overflow == OM_COLOR && replacement) {
    fill = *replacement;
  } else if (overflow == OM_TRANSPARENT || (overflow == OM_BACKGROUND && trans_index_ < 0)) {
    fill_transparent = true;
  }
  // A plane is needed for transparent corners even when the source has none.
  const bool with_alpha = AlphaIsValid() || fill_transparent;
  if (with_alpha) out.AlphaCreate();
  // Looked up now because the 24-bit result has no palette for trans_index_ to point into.
  RGBQUAD background = trans_color_;
  if (GetBpp() <= 8 && trans_index_ >= 0 && DWORD(trans_index_) < GetNumColors())
    background = GetPalette()[trans_index_];

  const LONG ow = LONG(out.GetWidth()), oh = LONG(out.GetHeight());
  const double ocx = ow / 2.0, ocy = oh / 2.0, icx = w / 2.0, icy = h / 2.0;
  struct Sample {
    double b, g, r, a;
  };
  const auto source = [&](LONG x, LONG y) -> Sample {
    const RGBQUAD p = GetPixelColor(x, y, true);
    return Sample{double(p.rgbBlue), double(p.rgbGreen), double(p.rgbRed), double(p.rgbReserved)};
  };
  for (LONG y = 0; y < oh; ++y) {
    for (LONG x = 0; x < ow; ++x) {
      // Pixel centre relative to the centre, turned back into the source (y points up).
      const double dx = x + 0.5 - ocx, dy = y + 0.5 - ocy;
      // Turns backwards from each target pixel to its source position, so the result has no holes,
      // as pushing source pixels forward could leave.
      const double sx = c * dx + s * dy + icx, sy = -s * dx + c * dy + icy;
      RGBQUAD p = fill;
      // Replaces any alpha value that came with the replacement colour.
      p.rgbReserved = fill_transparent ? 0 : 255;
      // Tested before the conversion to LONG, which cuts towards zero and would turn -0.5 into
      // column 0.
      if (sx >= 0 && sy >= 0 && sx < w && sy < h) {
        if (method == IM_NEAREST_NEIGHBOUR) {
          p = GetPixelColor(LONG(sx), LONG(sy), true);
        } else {
          // Pixel centres lie at half positions: sx = 3.25 becomes 2.75, a mix of columns 2 and 3
          // with weights 0.25 and 0.75. Clamping repeats the edge pixels within the outer half
          // pixel.
          const double fx = std::clamp(sx - 0.5, 0.0, w - 1), fy = std::clamp(sy - 0.5, 0.0, h - 1);
          const LONG x0 = LONG(fx), y0 = LONG(fy);
          const LONG x1 = std::min(x0 + 1, LONG(w) - 1), y1 = std::min(y0 + 1, LONG(h) - 1);
          const double tx = fx - x0, ty = fy - y0;
          const Sample a = source(x0, y0), b = source(x1, y0), cc = source(x0, y1),
                       d = source(x1, y1);
          // The member pointer lets one function blend any channel. Weights add up to 1, so the
          // result stays within a byte.
          const auto mix = [&](double Sample::*m) {
            const double top = a.*m * (1 - tx) + b.*m * tx;
            const double bottom = cc.*m * (1 - tx) + d.*m * tx;
            return BYTE(std::lround(top * (1 - ty) + bottom * ty));
          };
          p = RGBQUAD{mix(&Sample::b), mix(&Sample::g), mix(&Sample::r), mix(&Sample::a)};
        }
      }
      out.SetPixelColor(x, y, p, with_alpha);
    }
  }
  out.trans_index_ = trans_index_;
  out.trans_color_ = background;
  out.SetXDPI(xdpi_);
  out.SetYDPI(ydpi_);
  out.frame_ = frame_;
  out.num_frames_ = num_frames_;
  out.last_error_.clear();
  CxImage& target = dst ? *dst : *this;
  // Assigned last, because the loop reads this image, which may itself be the target.
  target = out;
  return true;
}
