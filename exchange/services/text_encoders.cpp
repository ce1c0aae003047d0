#include "exchange/services/text_encoders.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/codec.h"
#include "platform/code_points.h"

namespace zydwg {

const std::array<COLORREF, 256>& dwg_palette() {
  static const std::array<COLORREF, 256> table = [] {
    std::array<COLORREF, 256> t{};
    const auto& rgb = odcmAcadPalette();
    for (size_t i = 0; i < t.size(); ++i) {
      uint32_t c = rgb[i];
      t[i] = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    }
    return t;
  }();
  return table;
}

bool set_entity_color(COLORREF color, OdCmColor& out) {
  const COLORREF c = color & 0xFFFFFF;
  if (c == 0 || c == 0xFFFFFF) {
    out.setColorIndex(7);
    return true;
  }
  const auto& pal = dwg_palette();
  for (size_t i = 0; i < pal.size(); ++i) {
    if (pal[i] == c) {
      out.setColorIndex(static_cast<int>(i));
      return true;
    }
  }
  out.setRGB(static_cast<uint8_t>(c & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
             static_cast<uint8_t>((c >> 16) & 0xFF));
  return true;
}

namespace {

bool is_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Marks a character the code page lacks in a converted run: CP936 never writes this byte,
// neither alone nor in a pair.
constexpr char kUnmapped = '\xFF';

// A run of the basic plane (no surrogate halves) in one conversion; each character the code
// page lacks becomes its escape, found by walking the output beside the run.
void append_run(std::u16string_view run, std::string& out) {
  // ASCII is the code page's own bytes: most drawing text asks for no conversion.
  if (std::all_of(run.begin(), run.end(), [](char16_t c) { return c < 0x80; })) {
    const size_t at = out.size();
    out.resize(at + run.size());
    std::transform(run.begin(), run.end(), out.begin() + std::ptrdiff_t(at),
                   [](char16_t c) { return char(c); });
    return;
  }
  std::string bytes(run.size() * 2, '\0');
  BOOL usedDefault = FALSE;
  const char unmapped[2] = {kUnmapped, 0};
  const int len = WideCharToMultiByte(zy::kAnsiCodePage, 0, run.data(), static_cast<int>(run.size()),
                                      bytes.data(), static_cast<int>(bytes.size()), unmapped,
                                      &usedDefault);
  if (len <= 0) {
    for (char16_t c : run) zy::append_unicode_escape(out, char32_t(c));
    return;
  }
  if (!usedDefault) {
    out.append(bytes.data(), static_cast<size_t>(len));
    return;
  }
  size_t k = 0;
  for (size_t u = 0; u < run.size() && k < size_t(len); ++u) {
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (bytes[k] == kUnmapped) {
      zy::append_unicode_escape(out, char32_t(run[u]));
      ++k;
    } else {
      const size_t n = zy::is_lead_byte(b) && k + 1 < size_t(len) ? 2 : 1;
      out.append(bytes, k, n);
      k += n;
    }
  }
}

}  // namespace

std::string wide_to_ansi_escaped(std::u16string_view in) {
  // The basic plane converts in runs; characters beyond it never map to the code page and are
  // escaped as they come, with no conversion asked for each.
  std::string out;
  out.reserve(in.size() * 2);
  size_t i = 0;
  while (i < in.size()) {
    size_t j = i;
    while (j < in.size() && !is_surrogate(in[j])) ++j;
    if (j > i) {
      append_run(in.substr(i, j - i), out);
      i = j;
      continue;
    }
    // One escape per character: a pair's code point, else the unit (a lone half too).
    const bool pair = in[i] <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 &&
                      in[i + 1] <= 0xDFFF;
    const char32_t cp = pair ? 0x10000 + ((char32_t(in[i]) - 0xD800) << 10) +
                                   (char32_t(in[i + 1]) - 0xDC00)
                             : char32_t(in[i]);
    zy::append_unicode_escape(out, cp);
    i += pair ? 2 : 1;
  }
  return out;
}

namespace {

// Copies `s` with its NUL into `out`; false, with `out` holding "", when it does not fit.
template <class C>
bool copyWithNul(C* out, size_t outSize, const std::basic_string<C>& s) {
  if (s.size() + 1 > outSize) {
    out[0] = 0;
    return false;
  }
  std::memcpy(out, s.c_str(), (s.size() + 1) * sizeof(C));
  return true;
}

}  // namespace

bool wide_to_ansi_escaped(char* out, size_t outSize, const char16_t* in) {
  if (!out || outSize == 0) return false;
  return copyWithNul(out, outSize,
                     wide_to_ansi_escaped(in ? std::u16string_view(in) : std::u16string_view()));
}

std::u16string ansi_to_wide(std::string_view in) { return zy::cp936_to_utf16(in); }

bool ansi_to_wide(char16_t* out, size_t outSize, const char* in) {
  if (!out || outSize == 0) return false;
  return copyWithNul(out, outSize, ansi_to_wide(in ? std::string_view(in) : std::string_view()));
}

}  // namespace zydwg
