/*
 * Converts text between code page 936, UTF-16 and UTF-8, and steps through, searches, compares and
 * folds 936 text. UTF-16 is the hub: 936 to UTF-8 and back takes two conversions, with iconv doing
 * the 936 side and Qt the UTF-8 side. The Windows-style functions add argument checks and buffer
 * rules to the same helpers. The byte-level functions move a character at a time, since the second
 * byte of a pair can equal an ASCII letter or a backslash.
 */
#include "platform/codec.h"
#include "platform/code_points.h"

#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <stdexcept>
#include <type_traits>

namespace {

constexpr char16_t kReplacement = u'\uFFFD';

// Naming the byte order keeps iconv from writing or expecting a byte order mark, which plain
// "UTF-16" could bring in.
const char* utf16_name() {
  return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// One iconv descriptor per thread and direction: a descriptor carries shift state and must
// not be shared between threads.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    // A throw here leaves the `thread_local` handle unconstructed, so the thread's next conversion
    // tries to open it again.
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~IconvHandle() { iconv_close(cd_); }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // reset state
    return cd_;
  }

 private:
  iconv_t cd_;
};

iconv_t decoder() {
  // Opened on the thread's first call and closed when the thread ends. `get` resets it each time,
  // so a conversion that stopped midway leaves nothing behind for the next.
  thread_local IconvHandle h(utf16_name(), "CP936");
  return h.get();
}

iconv_t encoder() {
  thread_local IconvHandle h("CP936", utf16_name());
  return h.get();
}

// Below 0x80 CP936 is ASCII: text that stays there (most names and paths) is converted without
// iconv, whose code-page modules are then loaded only for text that needs them.
template <class C>
bool all_ascii(std::basic_string_view<C> s) {
  for (C c : s)
    if (static_cast<std::make_unsigned_t<C>>(c) >= 0x80) return false;
  return true;
}

// CP936 bytes to UTF-16; invalid bytes become U+FFFD one by one. `bad` counts them.
std::u16string decode_936(std::string_view s, size_t* bad) {
  std::u16string out;
  if (all_ascii(s)) {
    out.assign(s.begin(), s.end());
    if (bad) *bad = 0;
    return out;
  }
  out.reserve(s.size());
  iconv_t cd = decoder();
  char* in = const_cast<char*>(s.data());
  size_t in_left = s.size();
  char16_t buf[256];
  size_t errors = 0;
  while (in_left > 0) {
    char* o = reinterpret_cast<char*>(buf);
    size_t o_left = sizeof(buf);
    // iconv moves `in` and lowers `in_left` even when it stops early, so whatever it converted
    // first is appended before the error is looked at.
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, (sizeof(buf) - o_left) / sizeof(char16_t));
    if (r == static_cast<size_t>(-1)) {
      // The buffer is merely full; the next round goes on from `in` with an empty one.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated at the end): replace one byte and go on.
      out.push_back(kReplacement);
      // Stepping one byte guarantees progress and lets the following byte start a character. For
      // 0x41 0x81 the result is "A" and U+FFFD, with one error.
      ++in;
      --in_left;
      ++errors;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (bad) *bad = errors;
  return out;
}

// UTF-16 to CP936; unmapped characters and lone surrogates become `def`. `bad` counts them.
std::string encode_936(std::u16string_view s, std::string_view def, size_t* bad) {
  std::string out;
  if (all_ascii(s)) {
    out.resize(s.size());
    std::transform(s.begin(), s.end(), out.begin(), [](char16_t c) { return char(c); });
    if (bad) *bad = 0;
    return out;
  }
  out.reserve(s.size() * 2);
  iconv_t cd = encoder();
  char* in = reinterpret_cast<char*>(const_cast<char16_t*>(s.data()));
  size_t in_left = s.size() * sizeof(char16_t);
  char buf[512];
  size_t errors = 0;
  while (in_left > 0) {
    char* o = buf;
    size_t o_left = sizeof(buf);
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    out.append(buf, sizeof(buf) - o_left);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // Skip one whole character: a surrogate pair counts as one.
      size_t skip = sizeof(char16_t);
      char16_t c;
      std::memcpy(&c, in, sizeof c);
      // D83D DE00 is skipped as a pair and gives one `def` and one error. D83D before 0041 skips
      // only the first unit, so the "A" is still converted.
      if (c >= 0xD800 && c <= 0xDBFF && in_left >= 2 * sizeof(char16_t)) {
        char16_t c2;
        std::memcpy(&c2, in + sizeof c, sizeof c2);
        if (c2 >= 0xDC00 && c2 <= 0xDFFF) skip = 2 * sizeof(char16_t);
      }
      skip = std::min(skip, in_left);
      in += skip;
      in_left -= skip;
      out.append(def);
      ++errors;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (bad) *bad = errors;
  return out;
}

std::u16string decode_utf8(std::string_view s, size_t* bad) {
  // Stateless, so a sequence cut off at the end is an error now instead of being held for a later
  // call.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString q = dec.decode(QByteArrayView(s.data(), qsizetype(s.size())));
  // Unlike the 936 helpers, this reports only whether there was an error, not how many.
  if (bad) *bad = dec.hasError() ? 1 : 0;
  return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), size_t(q.size()));
}

// Lone surrogates become U+FFFD (encoded), as Qt does.
std::string encode_utf8(std::u16string_view s) {
  QByteArray b = QStringView(s.data(), qsizetype(s.size())).toUtf8();
  return std::string(b.constData(), size_t(b.size()));
}

// The ANSI and OEM code pages both mean 936 here, whatever the machine's locale.
bool is_936(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == zy::kAnsiCodePage; }

// Only ASCII letters fold. Bytes from 0x80 up pass unchanged, so folding never damages a lead
// byte, and the locale has no say.
unsigned char fold_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

unsigned char fold_upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

char fold_lower(char c) { return static_cast<char>(fold_lower(static_cast<unsigned char>(c))); }
char fold_upper(char c) { return static_cast<char>(fold_upper(static_cast<unsigned char>(c))); }

}  // namespace

// Converts into a temporary string first, so `dst` is untouched on failure or when it is too
// small. A `dst_len` of 0 asks for the needed size. The result 0 means failure, but also an empty
// input with `src_len` 0.
int MultiByteToWideChar(UINT cp, DWORD flags, const char* src, int src_len, char16_t* dst,
                        int dst_len) {
  if (!src || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst)) return 0;
  if (!is_936(cp) && cp != CP_UTF8) return 0;
  // With -1 the terminator is converted and counted too: "AB" gives 3. With an explicit length no
  // terminator is added.
  size_t n = src_len == -1 ? std::strlen(src) + 1 : size_t(src_len);
  std::string_view in(src, n);
  size_t bad = 0;
  std::u16string w = is_936(cp) ? decode_936(in, &bad) : decode_utf8(in, &bad);
  if (bad && (flags & MB_ERR_INVALID_CHARS)) return 0;
  if (w.size() > size_t(INT32_MAX)) return 0;
  if (dst_len == 0) return int(w.size());
  if (w.size() > size_t(dst_len)) return 0;
  std::memcpy(dst, w.data(), w.size() * sizeof(char16_t));
  return int(w.size());
}

// Sizes count bytes, so one Chinese character needs 2 in code page 936 but 3 in UTF-8. As in the
// other direction, `dst` is written only once the whole result is known to fit.
int WideCharToMultiByte(UINT cp, DWORD flags, const char16_t* src, int src_len, char* dst,
                        int dst_len, const char* default_char, BOOL* used_default) {
  if (!src || src_len < -1 || dst_len < 0 || (dst_len > 0 && !dst)) return 0;
  if (!is_936(cp) && cp != CP_UTF8) return 0;
  // UTF-8 can encode every character, so asking for a default character is refused, as Windows
  // does.
  if (cp == CP_UTF8 && (default_char || used_default)) return 0;
  size_t n = src_len == -1 ? std::char_traits<char16_t>::length(src) + 1 : size_t(src_len);
  std::u16string_view in(src, n);
  std::string m;
  if (is_936(cp)) {
    size_t bad = 0;
    // Only the first byte of `default_char` is used; null or an empty string falls back to "?".
    std::string_view def = default_char && *default_char ? std::string_view(default_char, 1)
                                                         : std::string_view("?");
    m = encode_936(in, def, &bad);
    if (used_default) *used_default = bad ? TRUE : FALSE;
  } else {
    m = encode_utf8(in);
  }
  if (m.size() > size_t(INT32_MAX)) return 0;
  if (dst_len == 0) return int(m.size());
  if (m.size() > size_t(dst_len)) return 0;
  std::memcpy(dst, m.data(), m.size());
  return int(m.size());
}

namespace zy {

std::u16string cp936_to_utf16(std::string_view s) { return decode_936(s, nullptr); }

std::string utf16_to_cp936(std::u16string_view s) { return encode_936(s, "?", nullptr); }

std::string cp936_to_utf8(std::string_view s) { return encode_utf8(decode_936(s, nullptr)); }

std::string utf8_to_cp936(std::string_view s) {
  return encode_936(decode_utf8(s, nullptr), "?", nullptr);
}

std::u16string utf8_to_utf16(std::string_view s) { return decode_utf8(s, nullptr); }

std::string utf16_to_utf8(std::u16string_view s) { return encode_utf8(s); }

QString qstr_from_cp936(std::string_view s) {
  std::u16string w = decode_936(s, nullptr);
  return QString(reinterpret_cast<const QChar*>(w.data()), qsizetype(w.size()));
}

std::string cp936_from_qstr(const QString& s) {
  return encode_936(std::u16string_view(reinterpret_cast<const char16_t*>(s.utf16()),
                                        size_t(s.size())),
                    "?", nullptr);
}

// Decodes the whole text just for its error count; the result is dropped.
bool is_valid_cp936(std::string_view s) {
  size_t bad = 0;
  decode_936(s, &bad);
  return bad == 0;
}

const char* mbcs_next(const char* p) {
  if (!p || !*p) return p;
  // A lead byte right before the terminator counts as one byte, so the step never jumps over the
  // end.
  if (is_lead_byte(*p) && p[1]) return p + 2;
  return p + 1;
}

char* mbcs_next(char* p) { return const_cast<char*>(mbcs_next(static_cast<const char*>(p))); }

// Walks forward from `start`, because a byte alone does not show whether it begins a character or
// ends a pair. For 41 D6 D0 and `p` at the end, the steps reach offsets 1 and 3, so the answer is
// offset 1. The cost grows with the distance from `start`.
const char* mbcs_prev(const char* start, const char* p) {
  if (!start || !p || p <= start) return start;
  const char* cur = start;
  for (;;) {
    const char* nx = (is_lead_byte(*cur) && cur + 1 < p) ? cur + 2 : cur + 1;
    if (nx >= p) return cur;
    cur = nx;
  }
}

// Moves at least one byte until the end and then stays at `s.size()`, which is what ends the loops
// built on it.
size_t mbcs_next_offset(std::string_view s, size_t pos) {
  if (pos >= s.size()) return s.size();
  if (is_lead_byte(s[pos]) && pos + 1 < s.size()) return pos + 2;
  return pos + 1;
}

char32_t cp936_char_at(std::string_view s, size_t pos, size_t* len) {
  const size_t next = mbcs_next_offset(s, pos);
  if (len) *len = next - pos;
  if (pos >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[pos]);
  // ASCII needs no conversion. A NUL byte returns 0 as well, the same value as an unmapped
  // character.
  if (c < 0x80) return c;
  if (next - pos == 1 && is_lead_byte(c)) return 0;
  char16_t w[2] = {};
  const int n = MultiByteToWideChar(kAnsiCodePage, MB_ERR_INVALID_CHARS, s.data() + pos,
                                    int(next - pos), w, 2);
  return n == 1 ? char32_t(w[0]) : 0;
}

size_t mbcs_find(std::string_view s, char c) {
  // Only character starts are compared, so a search for a backslash does not stop at a second byte
  // of 0x5C.
  for (size_t i = 0; i < s.size(); i = mbcs_next_offset(s, i))
    if (s[i] == c) return i;
  return std::string_view::npos;
}

size_t mbcs_rfind(std::string_view s, char c) {
  size_t found = std::string_view::npos;
  // Searches forward and keeps the last hit, since character starts cannot be told when scanning
  // from the end.
  for (size_t i = 0; i < s.size(); i = mbcs_next_offset(s, i))
    if (s[i] == c) found = i;
  return found;
}

namespace {

// Shared walk for the compare forms over counted strings.
int compare_mbcs(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t n = std::min(a.size(), b.size());
  // Up to `i` both texts are equal apart from ASCII case, and `i` is at a character start in both.
  while (i < n) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (is_lead_byte(ca) && is_lead_byte(cb) && ca == cb) {
      // Same lead byte: the trail bytes compare exactly, never folded.
      if (i + 1 >= n) break;
      unsigned char ta = static_cast<unsigned char>(a[i + 1]);
      unsigned char tb = static_cast<unsigned char>(b[i + 1]);
      if (ta != tb) return ta < tb ? -1 : 1;
      i += 2;
      continue;
    }
    unsigned char la = fold_lower(ca), lb = fold_lower(cb);
    // Different lead bytes, or a lead byte against a single byte, are also decided here by plain
    // byte value.
    if (la != lb) return la < lb ? -1 : 1;
    ++i;
  }
  // Everything compared so far was equal, so the shorter text sorts first: "ab" before "ABC".
  if (a.size() == b.size()) return 0;
  if (i < a.size() && i < b.size()) {
    // Stopped inside a shared lead byte at the shorter end: compare what is left bytewise.
    unsigned char ta = static_cast<unsigned char>(a[i]), tb = static_cast<unsigned char>(b[i]);
    if (ta != tb) return ta < tb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int stricmp_mbcs(std::string_view a, std::string_view b) { return compare_mbcs(a, b); }

bool iequals_mbcs(std::string_view a, std::string_view b) {
  // Folding never changes a length, so unequal sizes settle it without a walk.
  return a.size() == b.size() && compare_mbcs(a, b) == 0;
}

int stricmp_mbcs(const char* a, const char* b) {
  // Null sorts before any string, even an empty one, and equals only null.
  if (!a || !b) return a == b ? 0 : (!a ? -1 : 1);
  return compare_mbcs(a, b);
}

int strnicmp_mbcs(const char* a, const char* b, size_t n) {
  if (!a || !b) return a == b ? 0 : (!a ? -1 : 1);
  // `n` counts bytes and may split a pair: with `n` 1, D6 D0 and D6 D1 compare equal on their
  // shared lead byte.
  return compare_mbcs(std::string_view(a, strnlen(a, n)), std::string_view(b, strnlen(b, n)));
}

void lower_in_place_mbcs(std::string& s) {
  // Second bytes are stepped over: 0x41 in a pair is not an "A", and changing it would make
  // another character.
  for (size_t i = 0; i < s.size(); i = mbcs_next_offset(s, i)) s[i] = fold_lower(s[i]);
}

void upper_in_place_mbcs(std::string& s) {
  for (size_t i = 0; i < s.size(); i = mbcs_next_offset(s, i)) s[i] = fold_upper(s[i]);
}

std::string to_lower_mbcs(std::string_view s) {
  std::string r(s);
  lower_in_place_mbcs(r);
  return r;
}

std::string to_upper_mbcs(std::string_view s) {
  std::string r(s);
  upper_in_place_mbcs(r);
  return r;
}

}  // namespace zy

char* zy_strlwr(char* s) {
  // Folding before the step is harmless, as it leaves lead bytes alone. A null `s` skips the loop
  // and is returned.
  for (char* p = s; p && *p; p = zy::mbcs_next(p)) *p = fold_lower(*p);
  return s;
}

char* zy_strupr(char* s) {
  for (char* p = s; p && *p; p = zy::mbcs_next(p)) *p = fold_upper(*p);
  return s;
}
