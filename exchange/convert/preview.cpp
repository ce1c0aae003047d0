#include "exchange/convert/preview.h"

#include <QImage>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "exchange/frame/call_frame.h"
#include "exchange/kit/dwg/dwg_sentinels.h"
#include "exchange/kit/dxf/dxf_reader.h"
#include "exchange/kit/od_error.h"
#include "exchange/services/file_streams.h"
#include "platform/codec.h"

namespace zydwg {

namespace {

constexpr int kMaxPictureSide = 8192;
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
// A picture block larger than this is no thumbnail; it is left out.
constexpr uint32_t kMaxPictureBlock = 64u << 20;

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int16_t s16(const uint8_t* p) { return int16_t(u16(p)); }
uint32_t u32(const uint8_t* p) { return uint32_t(u16(p)) | (uint32_t(u16(p + 2)) << 16); }

bool has_png_signature(const std::vector<uint8_t>& b) {
  static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return b.size() >= 8 && std::memcmp(b.data(), sig, 8) == 0;
}

// Paints a DIB given as header + colour table (copied, so aligned) and its pixels.
bool stretch(HDC dc, int x, int y, int W, int H, const std::vector<uint32_t>& info,
             const uint8_t* pixels, int w, int h) {
  const Fit_Rect r = fit_preview_rect(w, h, W, H);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  return StretchDIBits(dc, x + r.left, y + r.top, r.right - r.left, r.bottom - r.top, 0, 0, w, h,
                       pixels, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                       SRCCOPY) != 0;
}

bool draw_bitmap(const std::vector<uint8_t>& b, HDC dc, int x, int y, int W, int H) {
  if (b.size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, b.data(), sizeof h);
  const int bpp = h.biBitCount;
  if (h.biSize < sizeof h || h.biSize > b.size() || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biWidth > kMaxPictureSide || h.biHeight > kMaxPictureSide || h.biHeight < -kMaxPictureSide)
    return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
  size_t masks = 0;
  if (h.biCompression == BI_BITFIELDS && bpp == 32) masks = h.biSize == sizeof h ? 12 : 0;
  else if (h.biCompression != BI_RGB) return false;
  // The stated number of colours is honoured; an 8-bit picture with 300 colours is damaged.
  uint64_t colors = 0;
  if (bpp <= 8) {
    if (h.biClrUsed > (1u << bpp)) return false;
    colors = h.biClrUsed ? h.biClrUsed : (1u << bpp);
  } else {
    colors = h.biClrUsed;
  }
  const uint64_t table = uint64_t(h.biSize) + masks + colors * 4;
  const int rows = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  const uint64_t stride = ((uint64_t(h.biWidth) * uint64_t(bpp) + 31) / 32) * 4;
  if (table > b.size() || stride * uint64_t(rows) > b.size() - table) return false;
  // The header as the surface reads it: a plain 40-byte header followed by the colours.
  std::vector<uint32_t> info((sizeof h + size_t(bpp <= 8 ? colors : 0) * 4 + 3) / 4);
  BITMAPINFOHEADER plain = h;
  plain.biSize = sizeof h;
  std::memcpy(info.data(), &plain, sizeof plain);
  if (bpp <= 8)
    std::memcpy(reinterpret_cast<uint8_t*>(info.data()) + sizeof h, b.data() + h.biSize + masks,
                size_t(colors) * 4);
  return stretch(dc, x, y, W, H, info, b.data() + table, h.biWidth, rows);
}

bool draw_png(const std::vector<uint8_t>& png, HDC dc, int x, int y, int W, int H) {
  QImage img;
  if (!img.loadFromData(png.data(), int(std::min<size_t>(png.size(), INT32_MAX)), "PNG"))
    return false;
  if (img.width() > kMaxPictureSide || img.height() > kMaxPictureSide) return false;
  img = img.convertToFormat(QImage::Format_RGB32);
  BITMAPINFOHEADER h;
  h.biSize = sizeof h;
  h.biWidth = img.width();
  h.biHeight = -img.height();  // top-down rows, as QImage keeps them
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_RGB;
  std::vector<uint32_t> info(sizeof h / 4);
  std::memcpy(info.data(), &h, sizeof h);
  // Rows of a 32-bit QImage are already DWORD-aligned, as a DIB's are.
  return stretch(dc, x, y, W, H, info, img.constBits(), img.width(), img.height());
}

bool draw_metafile(const std::vector<uint8_t>& m, HDC dc, int x, int y, int W, int H) {
  size_t at = 0;
  int w = 0, h = 0;
  if (m.size() >= 22 && u32(m.data()) == kPlaceableKey) {
    const int inch = u16(m.data() + 14);
    if (inch > 0) {
      w = int((int64_t(s16(m.data() + 10)) - s16(m.data() + 6)) * 254 / inch);
      h = int((int64_t(s16(m.data() + 12)) - s16(m.data() + 8)) * 254 / inch);
    }
    at = 22;
  }
  if (m.size() - at < 18) return false;
  const uint8_t* meta = m.data() + at;
  const int type = u16(meta);
  const uint64_t bytes = uint64_t(u32(meta + 6)) * 2;
  if ((type != 1 && type != 2) || bytes < 18 || bytes > m.size() - at) return false;
  const Fit_Rect r = fit_preview_rect(w, h, W, H);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  HENHMETAFILE emf = SetWinMetaFileBits(UINT(bytes), meta, nullptr, nullptr);
  if (!emf) return false;
  const RECT target{x + r.left, y + r.top, x + r.right, y + r.bottom};
  const bool ok = PlayEnhMetaFile(dc, emf, &target) != FALSE;
  DeleteEnhMetaFile(emf);
  return ok;
}

// A DWG (R13 on) names in its file header where its picture directory lies, in every
// version; the directory gives each block's file address and size. Only those bytes are
// read, never the drawing. True when the directory was found (it may list no picture).
bool read_dwg_picture(OdStreamBuf& s, Preview_Data& data) {
  const uint64_t size = s.length();
  uint8_t head[0x11];
  if (size < sizeof head) return false;
  s.getBytes(head, sizeof head);
  if (std::memcmp(head, "AC10", 4) != 0) return false;
  const uint64_t at = u32(head + 0x0D);
  uint8_t dir[21];
  if (at > size || size - at < sizeof dir) return false;
  s.seek(int64_t(at), OdDb::kSeekFromStart);
  s.getBytes(dir, sizeof dir);
  if (std::memcmp(dir, kDwgImageStart, sizeof kDwgImageStart) != 0) return false;
  const uint32_t count = dir[20];
  if (uint64_t(count) * 9 > size - at - sizeof dir) return false;
  std::vector<uint8_t> entries(size_t(count) * 9);
  if (count) s.getBytes(entries.data(), uint32_t(entries.size()));
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = entries.data() + size_t(i) * 9;
    const uint32_t start = u32(e + 1), bytes = u32(e + 5);
    std::vector<uint8_t>* block = e[0] == 1   ? &data.header
                                  : e[0] == 2 ? &data.bitmap
                                  : e[0] == 3 ? &data.metafile
                                  : e[0] == 6 ? &data.png
                                              : nullptr;
    // A block outside the file is damaged and skipped.
    if (!block || bytes == 0 || bytes > kMaxPictureBlock || start > size || bytes > size - start)
      continue;
    block->resize(bytes);
    s.seek(int64_t(start), OdDb::kSeekFromStart);
    s.getBytes(block->data(), bytes);
  }
  return true;
}

}  // namespace

Fit_Rect fit_preview_rect(int w, int h, int W, int H) {
  Fit_Rect r;
  if (w <= 0 || h <= 0 || W <= 0 || H <= 0) return r;
  int64_t f, e;
  if (w < h) {
    e = std::min(h, H);
    f = int64_t(w) * e / h;
    if (f > W) {
      e = int64_t(W) * e / f;
      f = W;
    }
  } else {
    f = std::min(w, W);
    e = int64_t(h) * f / w;
    if (e > H) {
      f = int64_t(H) * f / e;
      e = H;
    }
  }
  r.left = int((W - f) / 2);
  r.top = int((H - e) / 2);
  r.right = r.left + int(f);
  r.bottom = r.top + int(e);
  return r;
}

void read_preview_data(Preview_Data& data, const char* path) {
  data = {};
  if (!path || !*path) return;
  std::string ext(path);
  if (ext.size() < 4) return;
  ext = ext.substr(ext.size() - 4);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ext != ".dwg" && ext != ".dxf") return;
  const OdString name = zy::cp936_to_utf16(path);
  FrameOptions options;
  options.builtInModules = false;
  options.crypto = false;
  const Outcome read = run_export(options, ErrorReport::Silent, [&](KitCallFrame&) {
    // Read through the descriptor: the services' reader would copy the whole file first.
    auto stream = odNew<Win32FileStream>();
    stream->open(name, Oda::kShareDenyNo, Oda::kFileRead, Oda::kOpenExisting);
    if (ext == ".dwg") {
      if (!read_dwg_picture(*stream, data)) data = {};
    } else {
      std::vector<uint8_t> image;
      // Read from the end, where the thumbnail is kept, not whole.
      if (!odDxfReadThumbnail(stream.get(), image)) return;
      (has_png_signature(image) ? data.png : data.bitmap) = std::move(image);
    }
  });
  // A read cut short (the file shrank meanwhile) leaves no half-read picture.
  if (read != Outcome::Done) data = {};
}

bool draw_preview_data(const Preview_Data& data, HDC dc, int x, int y, int W, int H) {
  if (!dc) return false;
  if (!data.bitmap.empty()) return draw_bitmap(data.bitmap, dc, x, y, W, H);
  if (!data.png.empty()) return draw_png(data.png, dc, x, y, W, H);
  if (!data.metafile.empty()) return draw_metafile(data.metafile, dc, x, y, W, H);
  return false;
}

bool Draw_DWG_DXF_Preview(HDC dc, const char* path, int x, int y, int W, int H) {
  Preview_Data data;
  read_preview_data(data, path);
  return draw_preview_data(data, dc, x, y, W, H);
}

}  // namespace zydwg
