// Reading and writing pictures: Qt's image plug-ins decode every format they know and encode
// most; BMP is written straight from the pixel block, GIF through giflib.

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QList>
#include <QSize>

#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "zyimage/cx_image.h"
#include "zyimage/gif_writer.h"
#include "zyimage/jpeg2000_codec.h"
#include "zyimage/wmf_codec.h"

namespace {

// Qt's name of the reader or writer for a type code; empty when Qt has none.
QByteArray qt_format(DWORD type) {
  switch (type) {
    case CXIMAGE_FORMAT_BMP: return "bmp";
    case CXIMAGE_FORMAT_GIF: return "gif";
    case CXIMAGE_FORMAT_JPG: return "jpeg";
    case CXIMAGE_FORMAT_PNG: return "png";
    case CXIMAGE_FORMAT_ICO: return "ico";
    case CXIMAGE_FORMAT_TIF: return "tiff";
    case CXIMAGE_FORMAT_TGA: return "tga";
    case CXIMAGE_FORMAT_WBMP: return "wbmp";
    case CXIMAGE_FORMAT_PNM: return "ppm";
    default: return {};
  }
}

DWORD type_of_qt_format(const QByteArray& f) {
  const QByteArray n = f.toLower();
  if (n == "bmp" || n == "dib") return CXIMAGE_FORMAT_BMP;
  if (n == "gif") return CXIMAGE_FORMAT_GIF;
  if (n == "jpeg" || n == "jpg") return CXIMAGE_FORMAT_JPG;
  if (n == "png") return CXIMAGE_FORMAT_PNG;
  if (n == "ico" || n == "cur") return CXIMAGE_FORMAT_ICO;
  if (n == "tiff" || n == "tif") return CXIMAGE_FORMAT_TIF;
  if (n == "tga") return CXIMAGE_FORMAT_TGA;
  if (n == "wbmp") return CXIMAGE_FORMAT_WBMP;
  if (n == "pbm" || n == "pgm" || n == "ppm") return CXIMAGE_FORMAT_PNM;
  return CXIMAGE_FORMAT_UNKNOWN;
}

// In floating point: files declare any resolution, and ppm * 254 overflows an int.
LONG ppm_to_dpi(int ppm) { return ppm > 0 ? LONG(ppm * 0.0254 + 0.5) : 0; }

// A TGA file: the version 2 footer, or a plausible uncompressed or run-length header.
bool looks_like_tga(const BYTE* b, DWORD size) {
  if (size >= 26 && std::memcmp(b + size - 18, "TRUEVISION-XFILE.", 18) == 0) return true;
  if (size < 18 || b[1] > 1) return false;
  const BYTE type = b[2], depth = b[16];
  const bool known_type = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 ||
                          type == 11;
  const bool known_depth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
  return known_type && known_depth && (b[12] | b[13]) != 0 && (b[14] | b[15]) != 0;
}

// False when a BMP file's header declares more rows than its bytes can describe (see
// CxImage::kMaxBmpRleRowsPerByte). The reader reads headers of unknown size as the old 12-byte
// form: the layout is the one whose width matches the size the reader declared. Headers the
// reader refuses, or that match neither layout, pass here.
bool bmp_fits_its_bytes(const BYTE* b, DWORD size, const QSize& declared) {
  if (size < 26 || b[0] != 'B' || b[1] != 'M') return true;
  const uint32_t header = zyimage::u32(b + 14);
  uint64_t bpp, header_bytes;
  uint32_t compression = BI_RGB;
  if (size >= 34 && int32_t(zyimage::u32(b + 18)) == declared.width()) {
    header_bytes = header;
    bpp = zyimage::u16(b + 28);
    if (header >= 20) compression = zyimage::u32(b + 30);
  } else if (int16_t(zyimage::u16(b + 18)) == declared.width()) {
    header_bytes = 12;
    bpp = zyimage::u16(b + 24);
  } else {
    return true;
  }
  const uint64_t width = uint64_t(std::abs(int64_t(declared.width())));
  const uint64_t rows = uint64_t(std::abs(int64_t(declared.height())));
  // Pixels start where the file header says; an offset that makes no sense counts
  // everything after the header (palette included) as pixels, to refuse only the impossible.
  const uint64_t offset = zyimage::u32(b + 10);
  const uint64_t start = offset >= 14 + header_bytes && offset <= size ? offset : 14 + header_bytes;
  const uint64_t data = size > start ? size - start : 0;
  constexpr uint32_t kAlphaBitFields = 6;
  if (compression == BI_RLE8 || compression == BI_RLE4)
    return rows <= data * CxImage::kMaxBmpRleRowsPerByte + 1;
  if (compression != BI_RGB && compression != BI_BITFIELDS && compression != kAlphaBitFields)
    return true;
  if (rows == 0 || width == 0 || bpp == 0) return true;
  const uint64_t row_bits = width * bpp;
  const uint64_t stride = (row_bits + 31) / 32 * 4;
  return (rows - 1) * stride + (row_bits + 7) / 8 <= data;
}

struct ReaderLimit {
  // Qt refuses to allocate more than this for one decoded picture (in MiB).
  ReaderLimit() { QImageReader::setAllocationLimit(int(CxImage::kMaxPixelBytes >> 20)); }
};

}  // namespace

// ---- Decoding ------------------------------------------------------------------------------

bool CxImage::Load(const char* filename, DWORD imagetype) {
  if (!filename || !*filename) {
    Destroy();
    return fail("no file name");
  }
  QFile file(QString::fromStdString(zy::to_native_path(filename)));
  if (!file.open(QIODevice::ReadOnly)) {
    Destroy();
    return fail("cannot open file");
  }
  const qint64 size = file.size();
  if (size <= 0 || uint64_t(size) > kMaxInputBytes) {
    Destroy();
    return fail(size <= 0 ? "empty file" : "file too large");
  }
  const QByteArray data = file.readAll();
  if (data.size() != size) {
    Destroy();
    return fail("cannot read file");
  }
  return Decode(reinterpret_cast<const BYTE*>(data.constData()), DWORD(data.size()), imagetype);
}

bool CxImage::Decode(const BYTE* buffer, DWORD size, DWORD imagetype) {
  // A picture too big for the memory left fails like any bad picture.
  try {
    return decode_any(buffer, size, imagetype);
  } catch (const std::bad_alloc&) {
    Destroy();
    return fail("out of memory");
  }
}

bool CxImage::DeclaredSize(const BYTE* buffer, DWORD size, DWORD imagetype, DWORD& width,
                           DWORD& height) {
  static const ReaderLimit limit;
  if (!buffer || size == 0 || uint64_t(size) > kMaxInputBytes) return false;
  if (zyimage::looks_like_emf(buffer, size) || zyimage::looks_like_wmf(buffer, size) ||
      zyimage::is_jpeg2000(buffer, size))
    return false;
  QBuffer device;
  device.setData(QByteArray::fromRawData(reinterpret_cast<const char*>(buffer), qsizetype(size)));
  device.open(QIODevice::ReadOnly);
  QImageReader reader(&device, qt_format(imagetype));
  reader.setAutoDetectImageFormat(true);
  const QSize s = reader.size();
  if (s.width() <= 0 || s.height() <= 0) return false;
  width = DWORD(s.width());
  height = DWORD(s.height());
  return true;
}

bool CxImage::decode_any(const BYTE* buffer, DWORD size, DWORD imagetype) {
  Destroy();
  num_frames_ = 0;
  trans_index_ = -1;
  if (!buffer || size == 0) return fail("no data");
  if (uint64_t(size) > kMaxInputBytes) return fail("data too large");
  const bool emf = zyimage::looks_like_emf(buffer, size);
  if (emf || zyimage::looks_like_wmf(buffer, size)) {
    if (frame_ != 0) return fail("frame out of range");
    // A metafile that only carries a picture gives that picture's own pixels; anything else
    // is rendered by the metafile player.
    std::vector<BYTE> bmp;
    std::string error;
    if (!emf && zyimage::extract_wmf_dib(buffer, size, bmp, error)) {
      if (!decode_qt(bmp.data(), DWORD(bmp.size()), CXIMAGE_FORMAT_BMP)) return false;
      type_ = CXIMAGE_FORMAT_WMF;
      return true;
    }
    return decode_metafile(buffer, size);
  }
  // JPEG 2000 files and codestreams are told apart by content: "j2k" files are often either.
  if (zyimage::is_jpeg2000(buffer, size)) {
    if (frame_ != 0) return fail("frame out of range");
    QImage picture;
    std::string error;
    if (!zyimage::decode_jpeg2000(buffer, size, picture, error)) return fail(error.c_str());
    if (!FromQImage(picture)) return false;
    num_frames_ = 1;
    type_ = buffer[0] == 0xFF ? CXIMAGE_FORMAT_JPC : CXIMAGE_FORMAT_JP2;
    return true;
  }
  return decode_qt(buffer, size, imagetype);
}

bool CxImage::decode_qt(const BYTE* buffer, DWORD size, DWORD imagetype) {
  static const ReaderLimit limit;
  if (frame_ < 0 || frame_ >= kMaxFrames) return fail("frame out of range");
  const QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(buffer), qsizetype(size));

  // The named format first; a file whose name lies about its content (a PNG called .jpg) is
  // then read by what its bytes say.
  QList<QByteArray> formats;
  if (!qt_format(imagetype).isEmpty()) formats.push_back(qt_format(imagetype));
  {
    // Detect by content up front: the reader does not tell afterwards what it found.
    QBuffer probe;
    probe.setData(data);
    probe.open(QIODevice::ReadOnly);
    const QByteArray detected = QImageReader::imageFormat(&probe);
    if (!detected.isEmpty() && !formats.contains(detected)) formats.push_back(detected);
  }
  // TGA has no signature at the start, so content detection misses it.
  if (looks_like_tga(buffer, size) && !formats.contains("tga")) formats.push_back("tga");
  QString error = "unknown image format";
  for (const QByteArray& use : formats) {
    QBuffer device;
    device.setData(data);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, use);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false);
    if (!reader.canRead()) continue;
    // A top-down BMP declares a negative height: the size is what counts (-1 is unknown).
    const QSize signed_size = reader.size();
    const auto magnitude = [](int v) { return v >= -1 ? v : v == INT_MIN ? INT_MAX : -v; };
    const QSize declared(magnitude(signed_size.width()), magnitude(signed_size.height()));
    if (declared.isValid() &&
        (DWORD(declared.width()) > kMaxDimension || DWORD(declared.height()) > kMaxDimension ||
         uint64_t(declared.width()) * uint64_t(declared.height()) * 4 > kMaxPixelBytes)) {
      error = "image too large";
      continue;
    }
    if (use == "bmp" && !bmp_fits_its_bytes(buffer, size, signed_size)) {
      error = "image data cut short";
      continue;
    }
    const int count = std::clamp(reader.imageCount(), 1, kMaxFrames);
    if (frame_ >= count) {
      error = "frame out of range";
      continue;
    }
    // Frame i is reached by decoding every frame before it; bound that work as well.
    if (declared.isValid() &&
        uint64_t(frame_ + 1) * uint64_t(declared.width()) * uint64_t(declared.height()) >
            kMaxFramePixels) {
      error = "animation too large";
      continue;
    }
    // Frames are composed by the reader (disposal and offsets included), so frame i is what
    // the animation shows at step i.
    QImage picture;
    for (LONG i = 0; i <= frame_; ++i) {
      picture = reader.read();
      if (picture.isNull()) break;
    }
    if (picture.isNull()) {
      error = reader.errorString();
      continue;
    }
    if (!FromQImage(picture)) return false;
    num_frames_ = count;
    type_ = type_of_qt_format(use);
    return true;
  }
  return fail(error.toUtf8().constData());
}

bool CxImage::FromQImage(const QImage& image) {
  Destroy();
  if (image.isNull()) return fail("no pixels");
  const DWORD w = DWORD(image.width()), h = DWORD(image.height());
  const bool mono = image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB;
  const bool indexed = mono || image.format() == QImage::Format_Indexed8;
  trans_index_ = -1;
  if (indexed) {
    const QList<QRgb> table = image.colorTable();
    if (!Create(w, h, mono ? 1 : 8, type_)) return false;
    RGBQUAD* pal = GetPalette();
    int clear = 0, partial = 0;
    for (int i = 0; i < table.size() && DWORD(i) < GetNumColors(); ++i) {
      const QRgb c = table[i];
      pal[i] = RGBQUAD{BYTE(qBlue(c)), BYTE(qGreen(c)), BYTE(qRed(c)), 0};
      if (qAlpha(c) == 0) {
        if (clear++ == 0) trans_index_ = i;
      } else if (qAlpha(c) < 255) {
        ++partial;
      }
    }
    // One fully clear entry is a transparent index; anything finer needs a channel.
    const bool channel = partial > 0 || clear > 1;
    if (channel) {
      trans_index_ = -1;
      AlphaCreate();
    }
    if (trans_index_ >= 0) SetTransColor(pal[trans_index_]);
    // Whole rows: both sides keep 1-bit rows most significant bit first.
    const QImage src = image.format() == QImage::Format_MonoLSB
                           ? image.convertToFormat(QImage::Format_Mono)
                           : image;
    if (src.isNull()) return fail("out of memory");
    const size_t row_used = mono ? (w + 7) / 8 : w;
    const BYTE last_mask = mono && w % 8 ? BYTE(0xFF << (8 - w % 8)) : BYTE(0xFF);
    for (DWORD y = 0; y < h; ++y) {
      const uchar* line = src.constScanLine(int(h - 1 - y));
      BYTE* dst = row(LONG(y));
      std::memcpy(dst, line, row_used);
      dst[row_used - 1] &= last_mask;
      if (!channel) continue;
      for (DWORD x = 0; x < w; ++x) {
        const int index = mono ? (line[x / 8] >> (7 - x % 8)) & 1 : line[x];
        if (index < table.size()) alpha_[size_t(y) * w + x] = BYTE(qAlpha(table[index]));
      }
    }
  } else {
    const bool has_alpha = image.hasAlphaChannel();
    const QImage src =
        image.convertToFormat(has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (src.isNull()) return fail("out of memory");
    if (!Create(w, h, 24, type_)) return false;
    bool any_clear = false;
    for (DWORD y = 0; y < h; ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(int(h - 1 - y)));
      BYTE* dst = row(LONG(y));
      for (DWORD x = 0; x < w; ++x) {
        dst[3 * x] = BYTE(qBlue(line[x]));
        dst[3 * x + 1] = BYTE(qGreen(line[x]));
        dst[3 * x + 2] = BYTE(qRed(line[x]));
        any_clear = any_clear || (has_alpha && qAlpha(line[x]) != 255);
      }
    }
    if (any_clear) {
      AlphaCreate();
      for (DWORD y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(int(h - 1 - y)));
        for (DWORD x = 0; x < w; ++x) alpha_[size_t(y) * w + x] = BYTE(qAlpha(line[x]));
      }
    }
  }
  if (image.dotsPerMeterX() > 0) SetXDPI(ppm_to_dpi(image.dotsPerMeterX()));
  if (image.dotsPerMeterY() > 0) SetYDPI(ppm_to_dpi(image.dotsPerMeterY()));
  last_error_.clear();
  return true;
}

QImage CxImage::ToQImage() const {
  if (dib_.empty()) return QImage();
  const int w = int(GetWidth()), h = int(GetHeight());
  QImage out;
  if (GetBpp() <= 8 && !AlphaIsValid()) {
    out = QImage(w, h, QImage::Format_Indexed8);
    if (out.isNull()) return out;
    QList<QRgb> table;
    const RGBQUAD* pal = GetPalette();
    for (DWORD i = 0; i < GetNumColors(); ++i)
      table.push_back(qRgba(pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue,
                            LONG(i) == trans_index_ ? 0 : 255));
    out.setColorTable(table);
    for (int y = 0; y < h; ++y) {
      uchar* line = out.scanLine(h - 1 - y);
      for (int x = 0; x < w; ++x) line[x] = GetPixelIndex(x, y);
    }
  } else {
    out = QImage(w, h, AlphaIsValid() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (out.isNull()) return out;
    const bool palette = GetBpp() <= 8;
    for (int y = 0; y < h; ++y) {
      QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(h - 1 - y));
      const BYTE* src = row(y);
      const BYTE* alpha = AlphaIsValid() ? alpha_.data() + size_t(y) * w : nullptr;
      for (int x = 0; x < w; ++x) {
        const BYTE a = alpha ? alpha[x] : 255;
        if (palette) {
          const RGBQUAD c = GetPalette()[GetPixelIndex(x, y)];
          line[x] = qRgba(c.rgbRed, c.rgbGreen, c.rgbBlue, a);
        } else {
          line[x] = qRgba(src[3 * x + 2], src[3 * x + 1], src[3 * x], a);
        }
      }
    }
  }
  out.setDotsPerMeterX(int(std::lround(xdpi_ * 10000.0 / 254.0)));
  out.setDotsPerMeterY(int(std::lround(ydpi_ * 10000.0 / 254.0)));
  return out;
}

// ---- Encoding ------------------------------------------------------------------------------

bool CxImage::encode_bmp(std::vector<BYTE>& out) const {
  BITMAPFILEHEADER file;
  const uint64_t total = sizeof(file) + dib_.size();
  if (total > std::numeric_limits<DWORD>::max()) return false;
  file.bfType = 0x4D42;  // "BM"
  file.bfSize = DWORD(total);
  file.bfOffBits = DWORD(sizeof(file) + sizeof(BITMAPINFOHEADER) + GetPaletteSize());
  out.resize(size_t(total));
  std::memcpy(out.data(), &file, sizeof(file));
  std::memcpy(out.data() + sizeof(file), dib_.data(), dib_.size());
  return true;
}

// Uncompressed true-colour TGA (Qt reads TGA but cannot write it), rows bottom-up as stored.
bool CxImage::encode_tga(std::vector<BYTE>& out) const {
  const DWORD w = GetWidth(), h = GetHeight();
  const bool alpha = AlphaIsValid();
  const int bytes = alpha ? 4 : 3;
  out.assign(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = BYTE(w & 0xFF);
  out[13] = BYTE(w >> 8);
  out[14] = BYTE(h & 0xFF);
  out[15] = BYTE(h >> 8);
  out[16] = BYTE(8 * bytes);
  out[17] = alpha ? 8 : 0;  // alpha bits; origin bottom-left
  out.reserve(out.size() + size_t(w) * h * bytes);
  for (DWORD y = 0; y < h; ++y) {
    for (DWORD x = 0; x < w; ++x) {
      const RGBQUAD c = GetPixelColor(LONG(x), LONG(y), true);
      out.push_back(c.rgbBlue);
      out.push_back(c.rgbGreen);
      out.push_back(c.rgbRed);
      if (alpha) out.push_back(c.rgbReserved);
    }
  }
  // The version 2 footer (no extension or developer areas), which readers look for.
  static const char footer[26] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
  out.insert(out.end(), footer, footer + sizeof(footer));
  return true;
}

namespace {

bool qt_writes(DWORD imagetype) {
  const QByteArray format = qt_format(imagetype);
  if (format.isEmpty()) return false;
  // PNG is written through libpng (write_png) or Qt's own handler; asking for the list
  // would load every image plugin.
  if (imagetype == CXIMAGE_FORMAT_PNG) return true;
  return QImageWriter::supportedImageFormats().contains(format);
}

void png_append(png_structp png, png_bytep data, size_t n) {
  try {
    static_cast<QByteArray*>(png_get_io_ptr(png))
        ->append(reinterpret_cast<const char*>(data), qsizetype(n));
  } catch (...) {
    png_error(png, "out of memory");
  }
}

// A 32-bit picture as PNG through libpng itself, as Qt writes it (RGB, or RGBA with its
// alpha, and the resolution): Qt's writer would first load every image plugin to ask whether
// one writes PNG in its place. False for other pixel formats.
bool write_png(const QImage& picture, QByteArray& bytes) {
  const QImage::Format f = picture.format();
  const bool alpha = f == QImage::Format_ARGB32 || f == QImage::Format_ARGB32_Premultiplied;
  if (!alpha && f != QImage::Format_RGB32) return false;
  const QImage rows =
      picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  if (rows.isNull()) throw std::bad_alloc();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::bad_alloc();
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::bad_alloc();  // the only failure writing into memory
  }
  png_set_write_fn(png, &bytes, png_append, nullptr);
  png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (picture.dotsPerMeterX() > 0 && picture.dotsPerMeterY() > 0)
    png_set_pHYs(png, info, png_uint_32(picture.dotsPerMeterX()),
                 png_uint_32(picture.dotsPerMeterY()), PNG_RESOLUTION_METER);
  png_write_info(png, info);
  for (int y = 0; y < rows.height(); ++y) png_write_row(png, rows.constScanLine(y));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool write_qt(const QImage& picture, DWORD imagetype, QByteArray& bytes) {
  if (imagetype == CXIMAGE_FORMAT_PNG && write_png(picture, bytes)) return true;
  QBuffer device(&bytes);
  device.open(QIODevice::WriteOnly);
  QImageWriter writer(&device, qt_format(imagetype));
  if (imagetype == CXIMAGE_FORMAT_JPG) writer.setQuality(90);
  return writer.write(picture);
}

}  // namespace

bool CxImage::encode_qt(std::vector<BYTE>& out, DWORD imagetype) const {
  if (!qt_writes(imagetype)) return false;
  QImage picture;
  if (imagetype == CXIMAGE_FORMAT_JPG && AlphaIsValid()) {
    // JPEG has no transparency: show clear parts over the background colour.
    CxImage flat(*this);
    flat.AlphaStrip();
    picture = flat.ToQImage();
  } else {
    picture = ToQImage();
  }
  if (picture.isNull()) return false;
  QByteArray bytes;
  if (!write_qt(picture, imagetype, bytes)) return false;
  out.assign(bytes.begin(), bytes.end());
  return true;
}

bool CxImage::SavePixels(QImage pixels, const char* filename, DWORD imagetype) {
  if (!filename || !*filename) return fail("no file name");
  if (pixels.isNull()) return fail("no pixels");
  // The types Encode sends to its own writers, and icons with their size limit, go through Save.
  if (imagetype != CXIMAGE_FORMAT_PNG && imagetype != CXIMAGE_FORMAT_JPG &&
      imagetype != CXIMAGE_FORMAT_TIF)
    return fail("cannot write this image type");
  if (!qt_writes(imagetype)) return fail("cannot write this image type");
  // Held once, the resolution is set without detaching the pixels.
  pixels.setDotsPerMeterX(int(std::lround(xdpi_ * 10000.0 / 254.0)));
  pixels.setDotsPerMeterY(int(std::lround(ydpi_ * 10000.0 / 254.0)));
  QByteArray bytes;
  try {
    if (!write_qt(pixels, imagetype, bytes)) return fail("cannot write this image type");
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
  if (!zy::write_file_atomic(zy::to_native_path(filename),
                             std::string_view(bytes.constData(), size_t(bytes.size()))))
    return fail("cannot write file");
  last_error_.clear();
  return true;
}

bool CxImage::Encode(std::vector<BYTE>& out, DWORD imagetype) {
  try {
    return encode_any(out, imagetype);
  } catch (const std::bad_alloc&) {
    out.clear();
    return fail("out of memory");
  }
}

bool CxImage::encode_any(std::vector<BYTE>& out, DWORD imagetype) {
  out.clear();
  if (dib_.empty()) return fail("no pixels");
  std::string error;
  switch (imagetype) {
    case CXIMAGE_FORMAT_BMP:
      if (!encode_bmp(out)) return fail("image too large for BMP");
      break;
    case CXIMAGE_FORMAT_GIF:
      if (!zyimage::encode_gif(*this, out, error)) return fail(error.c_str());
      break;
    case CXIMAGE_FORMAT_TGA:
      encode_tga(out);
      break;
    case CXIMAGE_FORMAT_ICO:
      // Icons hold at most 256 pixels a side; the writer would shrink larger pictures silently.
      if (GetWidth() > 256 || GetHeight() > 256) return fail("image too large for an icon");
      if (!encode_qt(out, imagetype)) return fail("cannot write this image type");
      break;
    case CXIMAGE_FORMAT_UNKNOWN:
      return fail("no image type");
    case CXIMAGE_FORMAT_WMF:
      if (!zyimage::encode_wmf(*this, out, error)) return fail(error.c_str());
      break;
    case CXIMAGE_FORMAT_JP2:
    case CXIMAGE_FORMAT_JPC:
      if (!zyimage::encode_jpeg2000(ToQImage(), imagetype == CXIMAGE_FORMAT_JP2, out, error))
        return fail(error.c_str());
      break;
    default:
      if (!encode_qt(out, imagetype)) return fail("cannot write this image type");
  }
  last_error_.clear();
  return true;
}

bool CxImage::Encode(BYTE*& buffer, LONG& size, DWORD imagetype) {
  buffer = nullptr;
  size = 0;
  std::vector<BYTE> bytes;
  if (!Encode(bytes, imagetype)) return false;
  if (bytes.size() > size_t(std::numeric_limits<LONG>::max())) return fail("encoded image too large");
  buffer = static_cast<BYTE*>(std::malloc(bytes.size()));
  if (!buffer) return fail("out of memory");
  std::memcpy(buffer, bytes.data(), bytes.size());
  size = LONG(bytes.size());
  return true;
}

bool CxImage::FreeMemory(void* buffer) {
  std::free(buffer);
  return true;
}

bool CxImage::Save(const char* filename, DWORD imagetype) {
  if (!filename || !*filename) return fail("no file name");
  std::vector<BYTE> bytes;
  if (!Encode(bytes, imagetype)) return false;
  // Written beside the target, synced and renamed over it: a crash leaves old or new, whole.
  if (!zy::write_file_atomic(zy::to_native_path(filename),
                             std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                              bytes.size())))
    return fail("cannot write file");
  return true;
}
