#pragma once

// Small fixtures shared by the image tests.

#include <QByteArray>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

#include "zyimage/cx_image.h"

namespace zyimage_test {

// A 24-bit image whose pixel (x, y) has a colour unique to (x, y): red 20·x, green 20·y,
// blue 100 (so fewer than 256 colours for sizes up to 12 x 12).
inline CxImage make_pattern(DWORD w, DWORD h) {
  CxImage img;
  img.Create(w, h, 24, CXIMAGE_FORMAT_BMP);
  for (DWORD y = 0; y < h; ++y)
    for (DWORD x = 0; x < w; ++x)
      img.SetPixelColor(LONG(x), LONG(y), RGB(BYTE(20 * x), BYTE(20 * y), 100));
  return img;
}

inline bool same_rgb(RGBQUAD a, RGBQUAD b, int tolerance = 0) {
  const auto near = [&](int p, int q) { return p - q <= tolerance && q - p <= tolerance; };
  return near(a.rgbRed, b.rgbRed) && near(a.rgbGreen, b.rgbGreen) && near(a.rgbBlue, b.rgbBlue);
}

// Whether pixel (x, y) is drawn clear: by the alpha channel, else by the transparent index
// (palette images) or transparent colour (24-bit images).
inline bool is_clear(const CxImage& img, LONG x, LONG y) {
  if (img.AlphaIsValid()) return img.AlphaGet(x, y) == 0;
  if (img.GetTransIndex() < 0) return false;
  if (img.GetBpp() <= 8) return img.GetPixelIndex(x, y) == img.GetTransIndex();
  return same_rgb(img.GetPixelColor(x, y), img.GetTransColor());
}

// CRC-32 as PNG chunks carry it.
inline uint32_t png_crc(const char* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= uint8_t(data[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A GIF89a file of several frames, written by hand so the reader is tested against bytes
// our own writer did not make. Each frame is w x h pixels of palette indices (0..3) over a
// four-colour global table. The LZW stream uses literal codes only, with a clear code before
// every pair of pixels so the code width stays at 3 bits.
struct GifFrame {
  std::vector<uint8_t> indices;  // top row first
  int transparent = -1;
};

inline QByteArray make_gif(int w, int h, const uint8_t palette[4][3],
                           const std::vector<GifFrame>& frames) {
  QByteArray out("GIF89a");
  const auto u16 = [&](int v) {
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
  };
  u16(w);
  u16(h);
  out.append(char(0x91));  // global table of 4 entries
  out.append(char(0));
  out.append(char(0));
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) out.append(char(palette[i][c]));
  for (const GifFrame& f : frames) {
    out.append("\x21\xF9\x04", 3);
    out.append(char(f.transparent >= 0 ? 0x09 : 0x08));  // restore to background; transparency
    u16(10);
    out.append(char(f.transparent >= 0 ? f.transparent : 0));
    out.append(char(0));
    out.append(char(0x2C));
    u16(0);
    u16(0);
    u16(w);
    u16(h);
    out.append(char(0));
    out.append(char(2));  // minimum code size
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int bits = 0;
    const auto put = [&](uint32_t code) {
      acc |= code << bits;
      bits += 3;
      while (bits >= 8) {
        data.push_back(uint8_t(acc & 0xFF));
        acc >>= 8;
        bits -= 8;
      }
    };
    for (size_t i = 0; i < f.indices.size(); ++i) {
      if (i % 2 == 0) put(4);  // clear
      put(f.indices[i]);
    }
    put(5);  // end of information
    if (bits > 0) data.push_back(uint8_t(acc & 0xFF));
    for (size_t i = 0; i < data.size(); i += 255) {
      const size_t n = std::min<size_t>(255, data.size() - i);
      out.append(char(n));
      out.append(reinterpret_cast<const char*>(data.data() + i), qsizetype(n));
    }
    out.append(char(0));
  }
  out.append(char(0x3B));
  return out;
}

}  // namespace zyimage_test
