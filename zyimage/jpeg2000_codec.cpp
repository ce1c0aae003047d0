/*
 * Converts between JPEG 2000 data in memory and QImage through OpenJPEG. Each direction gives the
 * library a stream whose callbacks work on a small cursor struct: Source reads the caller's bytes,
 * Sink grows a vector. Decoding reads the header, checks its dimensions, decodes the components
 * and merges them into 32-bit pixels through sample. Encoding splits the pixels into 8-bit
 * components and compresses them without loss. Smart pointers release the library objects on every
 * return path after they take ownership.
 */
#include "zyimage/jpeg2000_codec.h"

#include <openjpeg.h>

#include <QImage>

#include <algorithm>
#include <cstring>
#include <memory>

#include "zyimage/cx_image.h"

namespace zyimage {
namespace {

// ---- Memory streams ----------------------------------------------------------------------

struct Source {
  const BYTE* data;
  size_t size;
  size_t pos;
};

// Copies what remains when less than n is left. At the end it returns -1 rather than 0, which is
// how OpenJPEG recognises the end of a stream.
OPJ_SIZE_T source_read(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  if (s->pos >= s->size) return OPJ_SIZE_T(-1);
  const size_t k = std::min<size_t>(n, s->size - s->pos);
  std::memcpy(buf, s->data + s->pos, k);
  s->pos += k;
  return k;
}

OPJ_OFF_T source_skip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  // Skips are clamped to the buffer and the distance actually moved is returned: from pos 10, a
  // skip of -25 goes to 0 and returns -10.
  if (n < 0) {
    const size_t back = std::min<size_t>(size_t(-n), s->pos);
    s->pos -= back;
    return -OPJ_OFF_T(back);
  }
  const size_t k = std::min<size_t>(size_t(n), s->size - std::min(s->pos, s->size));
  s->pos += k;
  return OPJ_OFF_T(k);
}

OPJ_BOOL source_seek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Source*>(user);
  // Seeking to exactly size is accepted; the next read then reports the end.
  if (n < 0 || size_t(n) > s->size) return OPJ_FALSE;
  s->pos = size_t(n);
  return OPJ_TRUE;
}

struct Sink {
  std::vector<BYTE>* out;
  size_t pos;
};

OPJ_SIZE_T sink_write(void* buf, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  // Grows only when the write passes the current end, so writing after a backward seek replaces
  // earlier bytes and keeps those behind them.
  if (s->out->size() < s->pos + n) s->out->resize(s->pos + n);
  std::memcpy(s->out->data() + s->pos, buf, n);
  s->pos += n;
  return n;
}

OPJ_OFF_T sink_skip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  // Moving before the start is refused with the position unchanged.
  if (n < 0 && size_t(-n) > s->pos) return -1;
  s->pos = size_t(OPJ_OFF_T(s->pos) + n);
  // A forward skip past the end fills the gap with zero bytes, keeping pos within the vector.
  if (s->out->size() < s->pos) s->out->resize(s->pos);
  return n;
}

OPJ_BOOL sink_seek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  if (n < 0) return OPJ_FALSE;
  s->pos = size_t(n);
  if (s->out->size() < s->pos) s->out->resize(s->pos);
  return OPJ_TRUE;
}

// Does nothing, so library messages are dropped and callers learn of failures through return
// values and the error string.
void quiet(const char*, void*) {}

struct CodecDeleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using Codec = std::unique_ptr<opj_codec_t, CodecDeleter>;
using Stream = std::unique_ptr<opj_stream_t, StreamDeleter>;
using Image = std::unique_ptr<opj_image_t, ImageDeleter>;

void silence(opj_codec_t* codec) {
  opj_set_error_handler(codec, quiet, nullptr);
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_info_handler(codec, quiet, nullptr);
}

bool is_jp2_file(const BYTE* b, size_t n) {
  static const BYTE sig[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
  // The length is tested first so that a short buffer is not read past its end.
  return n >= 12 && std::memcmp(b, sig, 12) == 0;
}

bool is_codestream(const BYTE* b, size_t n) {
  return n >= 4 && b[0] == 0xFF && b[1] == 0x4F && b[2] == 0xFF && b[3] == 0x51;
}

// A component sample scaled to 8 bits.
BYTE sample(const opj_image_comp_t& c, OPJ_UINT32 x, OPJ_UINT32 y) {
  // Maps a picture position to a possibly subsampled component: with dx = 2, x = 5 reads column 2.
  // The clamp keeps edge pixels inside the component. It needs c.w and c.h above zero, which
  // decode_jpeg2000 checks beforehand.
  const OPJ_UINT32 cx = std::min(x / std::max<OPJ_UINT32>(c.dx, 1), c.w - 1);
  const OPJ_UINT32 cy = std::min(y / std::max<OPJ_UINT32>(c.dy, 1), c.h - 1);
  int64_t v = c.data[size_t(cy) * c.w + cx];
  // Shifts signed samples to start at zero: at 8 bits, -128 becomes 0 and 127 becomes 255.
  if (c.sgnd) v += int64_t(1) << (c.prec - 1);
  const OPJ_UINT32 prec = std::clamp<OPJ_UINT32>(c.prec, 1, 31);
  const int64_t max = (int64_t(1) << prec) - 1;
  v = std::clamp<int64_t>(v, 0, max);
  // Deep samples lose their low bits, so 12-bit 4095 becomes 4095 >> 4 = 255. Shallow ones are
  // stretched to the full range, so 4-bit 15 becomes 15 * 255 / 15 = 255.
  return BYTE(prec >= 8 ? v >> (prec - 8) : v * 255 / max);
}

}  // namespace

bool is_jpeg2000(const BYTE* data, size_t size) {
  return is_jp2_file(data, size) || is_codestream(data, size);
}

bool decode_jpeg2000(const BYTE* data, size_t size, QImage& out, std::string& error) {
  const bool jp2 = is_jp2_file(data, size);
  if (!jp2 && !is_codestream(data, size)) {
    error = "not a JPEG 2000 picture";
    return false;
  }
  // Declared before the stream so that it outlives it; the stream keeps only a pointer to it, with
  // no free function.
  Source src{data, size, 0};
  Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
  Codec codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!stream || !codec) {
    error = "out of memory";
    return false;
  }
  silence(codec.get());
  opj_stream_set_user_data(stream.get(), &src, nullptr);
  opj_stream_set_user_data_length(stream.get(), size);
  opj_stream_set_read_function(stream.get(), source_read);
  opj_stream_set_skip_function(stream.get(), source_skip);
  opj_stream_set_seek_function(stream.get(), source_seek);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec.get(), &params)) {
    error = "bad JPEG 2000 decoder set-up";
    return false;
  }
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) {
    // raw has no owner yet on this path, so it is released by hand; Image takes over after the
    // header succeeds.
    opj_image_destroy(raw);
    error = "bad JPEG 2000 header";
    return false;
  }
  Image image(raw);
  // The header's size is checked before any pixel is decoded.
  const uint64_t w = image->x1 > image->x0 ? image->x1 - image->x0 : 0;
  // The sides are unsigned, so the comparison keeps an inverted extent from wrapping to a huge
  // size; it gives 0 and is rejected below.
  const uint64_t h = image->y1 > image->y0 ? image->y1 - image->y0 : 0;
  if (w == 0 || h == 0 || image->numcomps == 0 || image->numcomps > 16) {
    error = "bad JPEG 2000 header";
    return false;
  }
  // Counts four bytes per sample for each component, as OpenJPEG stores them: 1000 x 1000 with 3
  // components counts as 12,000,000 bytes.
  if (w > CxImage::kMaxDimension || h > CxImage::kMaxDimension ||
      w * h * 4 * image->numcomps > CxImage::kMaxPixelBytes) {
    error = "image too large";
    return false;
  }
  if (!opj_decode(codec.get(), stream.get(), image.get()) ||
      !opj_end_decompress(codec.get(), stream.get())) {
    error = "cannot decode JPEG 2000 data";
    return false;
  }
  const OPJ_UINT32 n = image->numcomps;
  // Every component must have samples, a size and a precision, because sample divides and indexes
  // by them without checking.
  for (OPJ_UINT32 i = 0; i < n; ++i) {
    const opj_image_comp_t& c = image->comps[i];
    if (!c.data || c.w == 0 || c.h == 0 || c.prec == 0) {
      error = "cannot decode JPEG 2000 data";
      return false;
    }
  }
  // Grey, grey + alpha, colour, colour + alpha.
  const bool colour = n >= 3;
  // Two components mean grey with alpha at index 1; four mean colour with alpha at index 3. With
  // three there is no alpha, and components past the fourth are ignored.
  const OPJ_UINT32 alpha_index = colour ? 3 : 1;
  const bool has_alpha = n > alpha_index;
  out = QImage(int(w), int(h), has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (out.isNull()) {
    error = "out of memory";
    return false;
  }
  for (OPJ_UINT32 y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(int(y)));
    for (OPJ_UINT32 x = 0; x < w; ++x) {
      const BYTE r = sample(image->comps[0], x, y);
      const BYTE g = colour ? sample(image->comps[1], x, y) : r;
      const BYTE b = colour ? sample(image->comps[2], x, y) : r;
      const BYTE a = has_alpha ? sample(image->comps[alpha_index], x, y) : 255;
      line[x] = qRgba(r, g, b, a);
    }
  }
  return true;
}

bool encode_jpeg2000(const QImage& picture, bool jp2, std::vector<BYTE>& out,
                     std::string& error) {
  const bool alpha = picture.hasAlphaChannel();
  // Both formats hold one QRgb per pixel with colour not premultiplied by alpha, so the loop below
  // can read either.
  const QImage src = picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (src.isNull()) {
    error = "no pixels";
    return false;
  }
  const OPJ_UINT32 w = OPJ_UINT32(src.width()), h = OPJ_UINT32(src.height());
  const OPJ_UINT32 n = alpha ? 4 : 3;
  opj_image_cmptparm_t parms[4];
  // Zeroes the fields not set below, including each component's origin.
  std::memset(parms, 0, sizeof(parms));
  for (OPJ_UINT32 i = 0; i < n; ++i) {
    parms[i].dx = parms[i].dy = 1;
    parms[i].w = w;
    parms[i].h = h;
    parms[i].prec = 8;
    parms[i].sgnd = 0;
  }
  Image image(opj_image_create(n, parms, OPJ_CLRSPC_SRGB));
  if (!image) {
    error = "out of memory";
    return false;
  }
  // opj_image_create sizes the components but not the picture area, so the area is set here.
  image->x0 = image->y0 = 0;
  image->x1 = w;
  image->y1 = h;
  // Marks the fourth component as opacity instead of a further colour.
  if (alpha) image->comps[3].alpha = 1;
  for (OPJ_UINT32 y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(src.constScanLine(int(y)));
    for (OPJ_UINT32 x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      image->comps[0].data[i] = qRed(line[x]);
      image->comps[1].data[i] = qGreen(line[x]);
      image->comps[2].data[i] = qBlue(line[x]);
      if (alpha) image->comps[3].data[i] = qAlpha(line[x]);
    }
  }
  opj_cparameters_t params;
  opj_set_default_encoder_parameters(&params);
  // Lossless; as many wavelet levels as the smaller side allows (the library refuses more).
  params.tcp_numlayers = 1;
  // A rate of 0 asks for no compression limit in the single layer, which keeps the encoding
  // lossless.
  params.tcp_rates[0] = 0;
  params.cp_disto_alloc = 1;
  // Counts resolutions, one more than the wavelet splits. A smaller side of 1 gives 1, a side of 5
  // gives 3 since 4 <= 5 < 8, and from 32 upwards it stays at 6.
  int levels = 1;
  while (levels < 6 && (OPJ_UINT32(1) << levels) <= std::min(w, h)) ++levels;
  params.numresolution = levels;

  Codec codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
  if (!codec || !stream) {
    error = "out of memory";
    return false;
  }
  silence(codec.get());
  std::vector<BYTE> bytes;
  Sink sink{&bytes, 0};
  opj_stream_set_user_data(stream.get(), &sink, nullptr);
  opj_stream_set_write_function(stream.get(), sink_write);
  opj_stream_set_skip_function(stream.get(), sink_skip);
  opj_stream_set_seek_function(stream.get(), sink_seek);
  // The calls must run in this order, and the first failure skips the rest.
  if (!opj_setup_encoder(codec.get(), &params, image.get()) ||
      !opj_start_compress(codec.get(), image.get(), stream.get()) ||
      !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
    error = "cannot encode JPEG 2000 data";
    return false;
  }
  stream.reset();  // flushes what is still buffered
  // Swapped only after the stream is gone, since the stream writes into bytes through sink. A
  // failed encode leaves out untouched.
  out.swap(bytes);
  return true;
}

}  // namespace zyimage
