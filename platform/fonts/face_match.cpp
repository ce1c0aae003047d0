// Face resolution: Windows face names onto installed fonts through an alias table and
// fontconfig, which stands in for the registry's font table.

#include "platform/codec.h"
#include "platform/fonts/font_internal.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <tuple>

namespace zy::fonts {
namespace {

constexpr uint8_t kFixedPitch = 1;  // low bits of pitch_and_family

constexpr const char* kCjk = "WenQuanYi Zen Hei";
constexpr const char* kCjkMono = "WenQuanYi Zen Hei Mono";

// A Windows face and the installed family standing in for it. `mono` serves a request for a
// fixed pitch; faces that are fixed pitch on Windows name their mono stand-in in both.
struct Alias {
  const char* windows;  // lower case, UTF-8
  const char* family;
  const char* mono;
};

constexpr Alias kAliases[] = {
    {"宋体", kCjk, kCjkMono},
    {"simsun", kCjk, kCjkMono},
    {"simsun.ttc", kCjk, kCjkMono},
    {"新宋体", kCjkMono, kCjkMono},
    {"nsimsun", kCjkMono, kCjkMono},
    {"黑体", kCjk, kCjkMono},
    {"simhei", kCjk, kCjkMono},
    {"simhei.ttf", kCjk, kCjkMono},
    {"楷体", kCjk, kCjkMono},
    {"楷体_gb2312", kCjk, kCjkMono},
    {"kaiti", kCjk, kCjkMono},
    {"kaiti_gb2312", kCjk, kCjkMono},
    {"simkai.ttf", kCjk, kCjkMono},
    {"仿宋", kCjk, kCjkMono},
    {"仿宋体", kCjk, kCjkMono},
    {"仿宋_gb2312", kCjk, kCjkMono},
    {"fangsong", kCjk, kCjkMono},
    {"fangsong_gb2312", kCjk, kCjkMono},
    {"simfang.ttf", kCjk, kCjkMono},
    {"隶书", kCjk, kCjkMono},
    {"lisu", kCjk, kCjkMono},
    {"simli.ttf", kCjk, kCjkMono},
    {"幼圆", kCjk, kCjkMono},
    {"youyuan", kCjk, kCjkMono},
    {"simyou.ttf", kCjk, kCjkMono},
    {"arial", "Liberation Sans", "Liberation Mono"},
    {"arial.ttf", "Liberation Sans", "Liberation Mono"},
    {"helvetica", "Liberation Sans", "Liberation Mono"},
    {"ms sans serif", "Liberation Sans", "Liberation Mono"},
    {"microsoft sans serif", "Liberation Sans", "Liberation Mono"},
    {"ms shell dlg", "Liberation Sans", "Liberation Mono"},
    {"ms shell dlg 2", "Liberation Sans", "Liberation Mono"},
    {"tahoma", "Liberation Sans", "Liberation Mono"},
    {"verdana", "Liberation Sans", "Liberation Mono"},
    {"times new roman", "Liberation Serif", "Liberation Mono"},
    {"times.ttf", "Liberation Serif", "Liberation Mono"},
    {"times", "Liberation Serif", "Liberation Mono"},
    {"ms serif", "Liberation Serif", "Liberation Mono"},
    {"courier new", "Liberation Mono", "Liberation Mono"},
    {"cour.ttf", "Liberation Mono", "Liberation Mono"},
    {"courier", "Liberation Mono", "Liberation Mono"},
};

std::string ascii_lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

// Case-insensitive for ASCII letters; other UTF-8 bytes compare as they are.
bool same_family(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ascii_lower(std::string(a)) == ascii_lower(std::string(b));
}

const Alias* find_alias(const std::string& name_utf8) {
  const std::string key = ascii_lower(name_utf8);
  for (const Alias& a : kAliases) {
    if (key == a.windows) return &a;
  }
  return nullptr;
}

// fontconfig keeps global state that is cheap to guard: matching is rare once the cache below
// is warm.
std::mutex& fc_mutex() {
  static std::mutex m;
  return m;
}

// Asks fontconfig for `family`; `exact` tells whether any family name of its answer (fonts
// carry localised names too) is the one asked.
FaceMatch fc_match(const std::string& family, int weight, bool italic) {
  FaceMatch out;
  std::lock_guard<std::mutex> lock(fc_mutex());
  if (!FcInit()) return out;
  FcPattern* pat = FcPatternCreate();
  if (!pat) return out;
  if (!family.empty()) {
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  }
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_OUTLINE, FcTrue);
  // Text here is mostly Chinese: when the family is unknown, prefer a face that covers it.
  FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  if (!found) return out;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    out.file = reinterpret_cast<const char*>(file);
  }
  int index = 0;
  if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) {
    out.index = index & 0xFFFF;  // the high half names a variable font's instance
  }
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    const char* n = reinterpret_cast<const char*>(name);
    if (i == 0) out.family = n;
    if (!family.empty() && same_family(n, family)) {
      out.exact = true;
      out.family = n;
    }
  }
  FcPatternDestroy(found);
  if (out.file.empty()) out.exact = false;
  return out;
}

FaceMatch resolve(const std::string& name_utf8, int weight, bool italic, bool fixed_pitch) {
  if (weight <= 0) weight = 400;
  if (const Alias* a = find_alias(name_utf8)) {
    return fc_match(fixed_pitch ? a->mono : a->family, weight, italic);
  }
  if (!name_utf8.empty()) {
    FaceMatch m = fc_match(name_utf8, weight, italic);
    if (m.exact) return m;
  }
  FaceMatch m = detail::default_face();
  m.exact = false;
  return m;
}

}  // namespace

namespace detail {

std::string face_name_utf8(std::string_view face_name) {
  face_name = face_name.substr(0, face_name.find('\0'));
  // A LOGFONT holds 31 bytes of name; a lead byte cut from its trail byte is dropped.
  size_t end = 0;
  while (end < face_name.size()) {
    size_t step = 1;
    if (zy::is_lead_byte(face_name[end])) {
      if (end + 1 >= face_name.size()) break;  // a lead byte without its trail byte
      step = 2;
    }
    if (end + step > 31) break;
    end += step;
  }
  const std::string_view cut = face_name.substr(0, end);
  std::string s = zy::cp936_to_utf8(cut);
  // Names are matched without surrounding blanks, as users type them in dialogs.
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  s = s.substr(first, s.find_last_not_of(' ') - first + 1);
  return s;
}

bool has_windows_cjk_cell(std::string_view face_name, const FaceMatch& match) {
  // A face Windows does not know falls back to the Chinese system face there as well.
  if (!match.exact) return match.family == kCjk;
  const Alias* a = find_alias(face_name_utf8(face_name));
  return a && (a->family == kCjk || a->family == kCjkMono);
}

FaceMatch default_face() {
  static const FaceMatch face = [] {
    for (const char* family : {kCjk, "DejaVu Sans", "Liberation Sans"}) {
      FaceMatch m = fc_match(family, 400, false);
      if (m.exact) return m;
    }
    return fc_match(std::string(), 400, false);
  }();
  return face;
}

}  // namespace detail

FaceMatch match_face(std::string_view face_name, int weight, bool italic,
                     uint8_t pitch_and_family) {
  const bool fixed = (pitch_and_family & 3) == kFixedPitch;
  const std::string name = detail::face_name_utf8(face_name);
  using Key = std::tuple<std::string, int, bool, bool>;
  static std::mutex m;
  static std::map<Key, FaceMatch> cache;
  Key key{ascii_lower(name), weight, italic, fixed};
  {
    std::lock_guard<std::mutex> lock(m);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  FaceMatch found = resolve(name, weight, italic, fixed);
  std::lock_guard<std::mutex> lock(m);
  // Names come from drawings; keep the cache from growing without bound on hostile input.
  if (cache.size() > 4096) cache.clear();
  cache.emplace(std::move(key), found);
  return found;
}

FaceMatch match_face(std::string_view face_name, int weight, bool italic) {
  return match_face(face_name, weight, italic, 0);
}

}  // namespace zy::fonts
