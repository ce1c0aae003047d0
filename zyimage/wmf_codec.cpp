#include "zyimage/wmf_codec.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "zyimage/cx_image.h"

namespace zyimage {
namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableBytes = 22;
constexpr size_t kHeaderBytes = 18;

// Record functions (the high byte of a function is its usual parameter count).
constexpr uint16_t kEof = 0x0000;
constexpr uint16_t kSetWindowOrg = 0x020B;
constexpr uint16_t kSetWindowExt = 0x020C;
constexpr uint16_t kStretchDib = 0x0F43;
constexpr uint16_t kDibStretchBlt = 0x0B41;
constexpr uint16_t kDibBitBlt = 0x0940;
constexpr uint16_t kSetDibToDev = 0x0D33;

// State records that may stand beside the picture without drawing anything.
bool is_state_record(uint16_t f) {
  switch (f) {
    case 0x020B:  // window origin
    case 0x020C:  // window extent
    case 0x020D:  // viewport origin
    case 0x020E:  // viewport extent
    case 0x0103:  // map mode
    case 0x0107:  // stretch mode
    case 0x001E:  // save DC
    case 0x0127:  // restore DC
    case 0x0102:  // background mode
    case 0x0104:  // ROP2
    case 0x0106:  // fill mode
    case 0x0201:  // background colour
    case 0x0209:  // text colour
    case 0x0231:  // mapper flags
      return true;
    default:
      return false;
  }
}

void put16(std::vector<BYTE>& v, uint32_t x) {
  v.push_back(BYTE(x & 0xFF));
  v.push_back(BYTE((x >> 8) & 0xFF));
}
void put32(std::vector<BYTE>& v, uint32_t x) {
  put16(v, x & 0xFFFF);
  put16(v, x >> 16);
}

// Offset of the DIB inside a raster record's parameters, or 0 when it carries none.
size_t dib_offset(uint16_t function, uint32_t record_words) {
  const uint32_t bare = (function >> 8) + 3u;  // the size of the form without a bitmap
  switch (function) {
    case kStretchDib: return 4 + 2 + 16;
    case kSetDibToDev: return 2 + 2 + 2 + 12;
    case kDibStretchBlt: return record_words == bare ? 0 : 4 + 16;
    case kDibBitBlt: return record_words == bare ? 0 : 4 + 12;
    default: return 0;
  }
}

}  // namespace

bool looks_like_wmf(const BYTE* b, size_t size) {
  if (size >= kPlaceableBytes + kHeaderBytes && u32(b) == kPlaceableKey) return true;
  return size >= kHeaderBytes && (u16(b) == 1 || u16(b) == 2) && u16(b + 2) == 9 &&
         (u16(b + 4) == 0x0100 || u16(b + 4) == 0x0300);
}

bool looks_like_emf(const BYTE* b, size_t size) {
  return size >= 44 && u32(b) == EMR_HEADER && u32(b + 40) == ENHMETA_SIGNATURE;
}

bool encode_wmf(const CxImage& image, std::vector<BYTE>& out, std::string& error) {
  const auto* dib = static_cast<const BYTE*>(image.GetDIB());
  if (!dib) {
    error = "no pixels";
    return false;
  }
  const uint32_t w = image.GetWidth(), h = image.GetHeight();
  if (w > 32767 || h > 32767) {
    error = "image too large for a metafile";
    return false;
  }
  const size_t dib_bytes = sizeof(BITMAPINFOHEADER) + image.GetPaletteSize() +
                           size_t(image.GetEffWidth()) * h;
  // Record sizes count 16-bit words in 32 bits.
  const uint64_t picture_words = (6 + 4 + 2 + 16 + uint64_t(dib_bytes)) / 2;
  const uint64_t total_words = kHeaderBytes / 2 + 5 + 5 + picture_words + 3;
  if (total_words > 0xFFFFFFFFu) {
    error = "image too large for a metafile";
    return false;
  }
  std::vector<BYTE> v;
  v.reserve(kPlaceableBytes + size_t(total_words) * 2);

  const LONG dpi = image.GetXDPI() > 0 && image.GetXDPI() <= 1440 ? image.GetXDPI() : 96;
  put32(v, kPlaceableKey);
  put16(v, 0);  // handle
  put16(v, 0);  // bounds: left, top, right, bottom
  put16(v, 0);
  put16(v, w);
  put16(v, h);
  put16(v, uint32_t(dpi));
  put32(v, 0);
  uint16_t sum = 0;
  for (size_t i = 0; i < 20; i += 2) sum ^= u16(v.data() + i);
  put16(v, sum);

  put16(v, 1);       // in-memory metafile
  put16(v, 9);       // header words
  put16(v, 0x0300);  // version
  put32(v, uint32_t(total_words));
  put16(v, 0);  // objects
  put32(v, uint32_t(picture_words));
  put16(v, 0);

  put32(v, 5);
  put16(v, kSetWindowOrg);
  put16(v, 0);  // y, x
  put16(v, 0);
  put32(v, 5);
  put16(v, kSetWindowExt);
  put16(v, h);  // y, x
  put16(v, w);

  put32(v, uint32_t(picture_words));
  put16(v, kStretchDib);
  put32(v, SRCCOPY);
  put16(v, DIB_RGB_COLORS);
  put16(v, h);  // source height, width, y, x
  put16(v, w);
  put16(v, 0);
  put16(v, 0);
  put16(v, h);  // target height, width, y, x
  put16(v, w);
  put16(v, 0);
  put16(v, 0);
  v.insert(v.end(), dib, dib + dib_bytes);

  put32(v, 3);
  put16(v, kEof);
  out.swap(v);
  return true;
}

bool extract_wmf_dib(const BYTE* data, size_t size, std::vector<BYTE>& bmp, std::string& error) {
  error = "not a raster metafile";
  size_t pos = 0;
  if (size >= kPlaceableBytes && u32(data) == kPlaceableKey) pos = kPlaceableBytes;
  if (size - pos < kHeaderBytes || u16(data + pos + 2) != 9) return false;
  pos += kHeaderBytes;

  const BYTE* dib = nullptr;
  size_t dib_bytes = 0;
  while (pos + 6 <= size) {
    const uint32_t words = u32(data + pos);
    const uint16_t function = u16(data + pos + 4);
    if (words < 3 || words > (size - pos) / 2) {
      error = "damaged metafile record";
      return false;
    }
    const size_t bytes = size_t(words) * 2;
    if (function == kEof) break;
    const size_t at = dib_offset(function, words);
    if (at != 0) {
      if (dib) {
        error = "metafile drawings are not supported";  // more than one picture
        return false;
      }
      if (6 + at + sizeof(BITMAPINFOHEADER) > bytes) {
        error = "damaged metafile record";
        return false;
      }
      dib = data + pos + 6 + at;
      dib_bytes = bytes - 6 - at;
    } else if (!is_state_record(function)) {
      error = "metafile drawings are not supported";
      return false;
    }
    pos += bytes;
  }
  if (!dib) return false;

  // The pixels start after the header and its colour table; the BMP reader needs that offset.
  const uint32_t header = u32(dib);
  if (header < 12 || header > dib_bytes) {
    error = "damaged metafile picture";
    return false;
  }
  size_t table = 0;
  if (header == 12) {
    const uint16_t bpp = u16(dib + 10);
    table = bpp <= 8 ? size_t(3) << bpp : 0;
  } else {
    const uint16_t bpp = u16(dib + 14);
    const uint32_t compression = header >= 20 ? u32(dib + 16) : 0;
    const uint32_t used = header >= 36 ? u32(dib + 32) : 0;
    if (bpp <= 8) table = 4 * size_t(used && used < (1u << bpp) ? used : (1u << bpp));
    if (compression == 3 && header == 40) table += 12;  // bit-field masks
  }
  if (header + table > dib_bytes) {
    error = "damaged metafile picture";
    return false;
  }
  BITMAPFILEHEADER file;
  file.bfType = 0x4D42;
  file.bfSize = DWORD(sizeof(file) + dib_bytes);
  file.bfOffBits = DWORD(sizeof(file) + header + table);
  bmp.resize(sizeof(file) + dib_bytes);
  std::memcpy(bmp.data(), &file, sizeof(file));
  std::memcpy(bmp.data() + sizeof(file), dib, dib_bytes);
  return true;
}

}  // namespace zyimage
