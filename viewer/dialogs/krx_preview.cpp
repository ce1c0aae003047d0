/*
 * Turns the preview of a KRX header into an RGB32 QImage, from a block of memory or from a file.
 * Both entries put the first 20 bytes through pixel_bytes, which checks signature, sides and
 * length, and to_image reads pixels only after that. A failed check or a short read ends in a null
 * image.
 */
#include "viewer/dialogs/krx_preview.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace vuelix {
namespace {

constexpr size_t kHeadText = 12;
constexpr size_t kSizes = 8;

uint32_t le32(const uint8_t* p) {
  // Each byte is widened before its shift, so a high byte of 0x80 or more cannot run into a sign
  // bit. Bytes 40 01 00 00 give 320.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The pixel bytes the header announces, or 0 when it announces none or lies.
uint64_t pixel_bytes(const uint8_t* head, uint64_t total, uint32_t& w, uint32_t& h) {
  // The length test comes first: it keeps the reads of head in bounds and the subtraction below
  // from wrapping.
  if (total < kHeadText + kSizes || std::memcmp(head, "(KRX V", 6) != 0 || head[kHeadText] == '{')
    return 0;
  w = le32(head + kHeadText);
  h = le32(head + kHeadText + 4);
  if (w == 0 || h == 0 || w > kMaxKrxPreviewSide || h > kMaxKrxPreviewSide) return 0;
  const uint64_t bytes = uint64_t(w) * h * 4;
  // A 64 x 48 picture has 12288 pixel bytes, so the total must be at least 12308.
  return bytes <= total - kHeadText - kSizes ? bytes : 0;
}

QImage to_image(const uint8_t* px, uint32_t w, uint32_t h) {
  QImage out(int(w), int(h), QImage::Format_RGB32);
  if (out.isNull()) return out;
  for (uint32_t y = 0; y < h; ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
    const uint8_t* p = px + size_t(y) * w * 4;
    for (uint32_t x = 0; x < w; ++x, p += 4) line[x] = qRgb(p[0], p[1], p[2]);
  }
  return out;
}

}  // namespace

QImage decode_krx_preview(const uint8_t* data, size_t size) {
  uint32_t w = 0, h = 0;
  if (!data || pixel_bytes(data, size, w, h) == 0) return {};
  return to_image(data + kHeadText + kSizes, w, h);
}

QImage read_krx_preview(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return {};
  uint8_t head[kHeadText + kSizes];
  if (f.read(reinterpret_cast<char*>(head), sizeof head) != qint64(sizeof head)) return {};
  uint32_t w = 0, h = 0;
  const uint64_t bytes = pixel_bytes(head, uint64_t(f.size()), w, h);
  if (bytes == 0) return {};
  // The first read stopped right after the sizes, so the next one starts at the pixels.
  std::vector<uint8_t> px(bytes);
  if (f.read(reinterpret_cast<char*>(px.data()), qint64(bytes)) != qint64(bytes)) return {};
  return to_image(px.data(), w, h);
}

}  // namespace vuelix
