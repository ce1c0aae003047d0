#include "exchange/services/text_encoders.h"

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

std::string wide_to_ansi_escaped(std::u16string_view in) {
  // Most text converts whole; only text with unmappable characters goes one by one.
  if (in.empty()) return {};
  {
    std::string whole(in.size() * 2, '\0');
    BOOL usedDefault = FALSE;
    int len = WideCharToMultiByte(zy::kAnsiCodePage, 0, in.data(), static_cast<int>(in.size()),
                                  whole.data(), static_cast<int>(whole.size()), nullptr,
                                  &usedDefault);
    if (len > 0 && !usedDefault) {
      whole.resize(static_cast<size_t>(len));
      return whole;
    }
  }
  std::string out;
  out.reserve(in.size() * 2);
  size_t i = 0;
  while (i < in.size()) {
    if (in[i] < 0x80) {  // ASCII is the same in CP936
      out += static_cast<char>(in[i++]);
      continue;
    }
    // One character: a surrogate pair travels together.
    size_t n = (in[i] >= 0xD800 && in[i] <= 0xDBFF && i + 1 < in.size() &&
                in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
                   ? 2
                   : 1;
    char buf[8];
    BOOL usedDefault = FALSE;
    int len = WideCharToMultiByte(zy::kAnsiCodePage, 0, in.data() + i,
                                  static_cast<int>(n), buf, sizeof buf, nullptr, &usedDefault);
    if (len > 0 && !usedDefault) {
      out.append(buf, static_cast<size_t>(len));
    } else {
      // One escape per character: a pair's code point, else the unit (a lone half too).
      const char32_t cp = n == 2 ? 0x10000 + ((char32_t(in[i]) - 0xD800) << 10) +
                                       (char32_t(in[i + 1]) - 0xDC00)
                                 : char32_t(in[i]);
      zy::append_unicode_escape(out, cp);
    }
    i += n;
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
