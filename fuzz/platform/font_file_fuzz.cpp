// Font files come from the system, from drawings' folders and from downloads. The first byte
// picks the path: a font file realised and asked for metrics, advances, outline paths and
// native glyph outlines; or an outline made straight from the bytes (points, tags and
// contour ends as a damaged font could give them) laid out in the native form.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "platform/fonts/font_internal.h"

namespace {

std::string g_path;

void font_file(const uint8_t* data, size_t size, uint8_t mode) {
  zyfuzz::write_file(g_path, data, size);
  zy::fonts::LogFont request;
  request.height = -(8 + mode % 40);
  request.weight = (mode & 0x40) ? 700 : 400;
  request.italic = (mode & 0x20) != 0;
  request.underline = (mode & 0x10) != 0;
  const auto font = zy::fonts::detail::open_font_file(g_path, 0, request);
  if (!font) abort();
  (void)font->metrics();
  const std::u16string text = u"Ag\u4E2D ";
  (void)font->advance(text);
  (void)font->path(text);
  for (char16_t ch : {u'A', u'g', u'\u4E2D', char16_t(0xFFFF)}) {
    zy::fonts::Font::GlyphMetrics gm;
    const int32_t need = font->native_outline(ch, &gm, nullptr, 0);
    if (need <= 0) continue;
    std::vector<uint8_t> buf(size_t(need) + 8, 0x5A);
    if (font->native_outline(ch, &gm, buf.data(), uint32_t(need)) < 0) abort();
    for (size_t i = size_t(need); i < buf.size(); ++i)
      if (buf[i] != 0x5A) abort();
  }
}

// Bytes as an outline: counts, then contour ends, tags and points.
void raw_outline(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const int contours = data[0] % 8, points = data[1];
  data += 2;
  size -= 2;
  if (size < size_t(contours) * 2 + size_t(points) * 9) return;
  std::vector<short> ends(size_t(contours) + 1);
  std::vector<char> tags(size_t(points) + 1);
  std::vector<FT_Vector> pts(size_t(points) + 1);
  for (int c = 0; c < contours; ++c, data += 2) ends[size_t(c)] = short(data[0] | data[1] << 8);
  for (int p = 0; p < points; ++p) tags[size_t(p)] = char(*data++);
  for (int p = 0; p < points; ++p) {
    int32_t x, y;
    std::memcpy(&x, data, 4);
    std::memcpy(&y, data + 4, 4);
    pts[size_t(p)] = FT_Vector{x, y};
    data += 8;
  }
  FT_Outline outline{};
  outline.n_contours = short(contours);
  outline.n_points = short(points);
  outline.points = pts.data();
  outline.tags = tags.data();
  outline.contours = ends.data();
  std::vector<uint8_t> out;
  if (!zy::fonts::detail::encode_native_outline(outline, out) && !out.empty()) abort();
}

}  // namespace

// fontconfig keeps its parsed configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_path = zyfuzz::scratch_file("font_file_fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 0x80) raw_outline(data + 1, size - 1);
  else font_file(data + 1, size - 1, data[0]);
  return 0;
}
