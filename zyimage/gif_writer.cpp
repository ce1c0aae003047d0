/*
 * Turns an image into a single-frame GIF held in memory. encode_gif picks one of two indexing
 * paths, both of which fill an Indexed with palette indices, a colour table and an optional
 * transparent entry. It then pads the table to a size GIF permits and gives giflib the screen
 * description, transparency extension, image description and rows, in that order. giflib passes
 * its output to write_to_vector, which appends to a local buffer that reaches the caller only on
 * success.
 */
#include "zyimage/gif_writer.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "zyimage/cx_image.h"

namespace zyimage {
namespace {

// giflib calls this with each piece of output. UserData is the vector address passed to EGifOpen,
// and returning len reports a complete write.
int write_to_vector(GifFileType* gif, const GifByteType* data, int len) {
  auto* out = static_cast<std::vector<BYTE>*>(gif->UserData);
  out->insert(out->end(), data, data + len);
  return len;
}

struct MapDeleter {
  void operator()(ColorMapObject* m) const { GifFreeMapObject(m); }
};
using ColorMap = std::unique_ptr<ColorMapObject, MapDeleter>;

// GIF colour tables hold a power of two entries, at least two.
int table_size(int colors) {
  // Doubles until the colours fit: 0 or 1 gives 2, 5 gives 8, 256 stays 256.
  int n = 2;
  while (n < colors) n *= 2;
  return n;
}

// Indices of every pixel, top row first, and the colour table for them.
struct Indexed {
  std::vector<GifByteType> pixels;
  std::vector<GifColorType> colors;
  // Index into colors, or -1 when nothing is transparent.
  int transparent = -1;
};

bool index_palette_image(const CxImage& img, Indexed& out) {
  const LONG w = LONG(img.GetWidth()), h = LONG(img.GetHeight());
  out.pixels.resize(size_t(w) * h);
  // The row order is flipped: with h = 3, image row 0 lands in output row 2.
  for (LONG y = 0; y < h; ++y)
    for (LONG x = 0; x < w; ++x) out.pixels[size_t(h - 1 - y) * w + x] = img.GetPixelIndex(x, y);
  const RGBQUAD* pal = img.GetPalette();
  for (DWORD i = 0; i < img.GetNumColors(); ++i)
    out.colors.push_back(GifColorType{pal[i].rgbRed, pal[i].rgbGreen, pal[i].rgbBlue});
  // A transparent index outside the palette is ignored, so the result never names a missing entry.
  if (img.GetTransIndex() >= 0 && DWORD(img.GetTransIndex()) < img.GetNumColors())
    out.transparent = int(img.GetTransIndex());
  return true;
}

bool index_true_colour_image(const CxImage& img, Indexed& out, std::string& error) {
  const LONG w = LONG(img.GetWidth()), h = LONG(img.GetHeight());
  const size_t n = size_t(w) * h;
  const bool keyed = img.GetTransIndex() >= 0;
  const RGBQUAD key = img.GetTransColor();
  std::vector<GifByteType> r(n), g(n), b(n);
  std::vector<bool> clear(n, false);
  bool any_clear = false;
  for (LONG y = 0; y < h; ++y) {
    for (LONG x = 0; x < w; ++x) {
      const size_t i = size_t(h - 1 - y) * w + x;
      const RGBQUAD c = img.GetPixelColor(x, y, true);
      r[i] = c.rgbRed;
      g[i] = c.rgbGreen;
      b[i] = c.rgbBlue;
      const bool is_key = keyed && c.rgbRed == key.rgbRed && c.rgbGreen == key.rgbGreen &&
                          c.rgbBlue == key.rgbBlue;
      if (c.rgbReserved < 128 || is_key) {
        clear[i] = true;
        any_clear = true;
      }
    }
  }
  // One of the 256 byte indices is held back when a transparent entry will be needed.
  const int room = any_clear ? 255 : 256;
  out.pixels.resize(n);

  // Exact table when the opaque pixels have few enough colours.
  std::unordered_map<uint32_t, int> exact;
  // Stops as soon as the map exceeds room, since one colour too many already rules out the exact
  // table.
  for (size_t i = 0; i < n && int(exact.size()) <= room; ++i) {
    if (clear[i]) continue;
    const uint32_t key_rgb = (uint32_t(r[i]) << 16) | (uint32_t(g[i]) << 8) | b[i];
    // The map size before insertion is the next free index, and emplace leaves a known colour
    // alone, so map values match positions in colors.
    if (exact.emplace(key_rgb, int(exact.size())).second)
      out.colors.push_back(GifColorType{r[i], g[i], b[i]});
  }
  if (int(exact.size()) <= room) {
    for (size_t i = 0; i < n; ++i) {
      if (clear[i]) continue;
      out.pixels[i] = GifByteType(exact[(uint32_t(r[i]) << 16) | (uint32_t(g[i]) << 8) | b[i]]);
    }
  } else {
    // Drops the partial table from the counting loop and gives the quantizer a full buffer. size
    // goes in as the limit and comes back as the number of entries made.
    out.colors.assign(256, GifColorType{0, 0, 0});
    int size = room;
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &size, r.data(), g.data(), b.data(),
                          out.pixels.data(), out.colors.data()) != GIF_OK) {
      error = "colour reduction failed";
      return false;
    }
    out.colors.resize(size_t(size));
  }
  if (any_clear) {
    // The transparent entry goes last, so 10 colours give it index 10. At most 255 entries precede
    // it, which keeps the index within a byte. Clear pixels are overwritten whatever index they
    // held.
    out.transparent = int(out.colors.size());
    out.colors.push_back(GifColorType{key.rgbRed, key.rgbGreen, key.rgbBlue});
    for (size_t i = 0; i < n; ++i)
      if (clear[i]) out.pixels[i] = GifByteType(out.transparent);
  }
  return true;
}

}  // namespace

bool encode_gif(const CxImage& image, std::vector<BYTE>& out, std::string& error) {
  if (!image.IsValid()) {
    error = "no pixels";
    return false;
  }
  Indexed idx;
  // A palette image with an alpha channel takes the true-colour path, because the palette path
  // reads only indices and would lose the alpha.
  const bool ok = image.GetBpp() <= 8 && !image.AlphaIsValid()
                      ? index_palette_image(image, idx)
                      : index_true_colour_image(image, idx, error);
  if (!ok) return false;

  const int count = table_size(int(idx.colors.size()));
  // Padding is added at the end, so existing pixel and transparent indices stay valid.
  idx.colors.resize(size_t(count), GifColorType{0, 0, 0});
  ColorMap map(GifMakeMapObject(count, idx.colors.data()));
  if (!map) {
    error = "out of memory";
    return false;
  }
  const int w = int(image.GetWidth()), h = int(image.GetHeight());
  std::vector<BYTE> bytes;
  int err = 0;
  GifFileType* gif = EGifOpen(&bytes, write_to_vector, &err);
  if (!gif) {
    error = GifErrorString(err);
    return false;
  }
  EGifSetGifVersion(gif, true);
  bool good = EGifPutScreenDesc(gif, w, h, 8, 0, map.get()) == GIF_OK;
  // The graphics control extension applies to the image that follows it, so it must precede the
  // image description.
  if (good && idx.transparent >= 0) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.UserInputFlag = false;
    gcb.DelayTime = 0;
    gcb.TransparentColor = idx.transparent;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    good = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext) == GIF_OK;
  }
  good = good && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int y = 0; good && y < h; ++y)
    good = EGifPutLine(gif, idx.pixels.data() + size_t(y) * w, w) == GIF_OK;
  // Read before EGifCloseFile, which frees gif.
  if (!good) error = GifErrorString(gif->Error);
  // Closing runs even after a failure, to release gif; its own error is reported only when nothing
  // failed earlier.
  if (EGifCloseFile(gif, &err) != GIF_OK && good) {
    error = GifErrorString(err);
    good = false;
  }
  if (good) out.swap(bytes);
  return good;
}

}  // namespace zyimage
