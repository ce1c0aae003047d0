/*
 * Converts kit text between UTF-16, UTF-8 and the drawing code pages, and resolves the escapes
 * that stand for characters a code page lacks. The UTF-8 functions are written out by hand, while
 * code pages go through iconv with descriptors kept per thread. A kit code page leads to a Windows
 * number, then to an iconv name, then to a cached descriptor. Where iconv can't open a page,
 * odDecode and odEncode fall back to the UTF-8 functions. Malformed input doesn't stop a
 * conversion: it yields U+FFFD or an escape and the loop goes on.
 */
#include "exchange/kit/od_string.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

std::string odUtf8(std::u16string_view s) {
  std::string out;
  // One byte per unit is exact for ASCII; other text makes the string grow.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      // Each half of a pair carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600, written as F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lead byte gives the sequence length `n` and the first bits of the character; each following
// byte adds six more. A faulty sequence costs one byte, not `n`, so valid text right behind it
// survives: E2 41 gives U+FFFD and then "A".
OdString odWide(std::string_view s) {
  OdString out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    uint32_t c;
    size_t n;
    if (b < 0x80) {
      c = b, n = 1;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, n = 2;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, n = 3;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, n = 4;
    } else {
      // A continuation byte without a lead (80 to BF), or F8 and above, can't start a character.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // A sequence cut off by the end of the input is refused before its missing bytes would be
    // read.
    bool ok = i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (t & 0x3F);
    }
    // The smallest value allowed for each length, indexed by `n`. It refuses overlong forms: C0 AF
    // would decode to 0x2F, which is below 0x80.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (c >= 0x10000) {
      // The reverse of the joining in odUtf8: 0x1F600 less 0x10000 is 0xF600, which splits into
      // D83D and DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += n;
  }
  return out;
}

// Independent of the locale, so names compare the same on every machine.
static char16_t upperAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

bool odNamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upperAscii(a[i]) != upperAscii(b[i])) return false;
  return true;
}

OdString odUpperAscii(std::u16string_view s) {
  OdString r(s);
  for (char16_t& c : r) c = upperAscii(c);
  return r;
}

int odWindowsCodePage(OdCodePageId cp) {
  switch (cp) {
    case CP_ASCII: return 20127;
    case CP_ANSI_874: return 874;
    case CP_ANSI_932: return 932;
    case CP_ANSI_936:
    case CP_GB2312: return 936;
    case CP_ANSI_949: return 949;
    case CP_ANSI_950: return 950;
    case CP_ANSI_1200: return 1200;
    case CP_ANSI_1250: return 1250;
    case CP_ANSI_1251: return 1251;
    case CP_ANSI_1252: return 1252;
    case CP_ANSI_1253: return 1253;
    case CP_ANSI_1254: return 1254;
    case CP_ANSI_1255: return 1255;
    case CP_ANSI_1256: return 1256;
    case CP_ANSI_1257: return 1257;
    // Zero also covers CP_UNDEFINED, and odIconvName turns it into an empty name.
    default: return 0;
  }
}

// Going through the Windows number makes CP_GB2312 and CP_ANSI_936 share one name. The results are
// string literals, which lets IconvCache keep the bare pointers.
const char* odIconvName(OdCodePageId cp) {
  switch (odWindowsCodePage(cp)) {
    case 20127: return "ASCII";
    case 874: return "CP874";
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1200: return "UTF-16LE";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    default: return "";
  }
}

OdString odHandleText(uint64_t handle) {
  // A 64-bit value has at most 16 hexadecimal digits, and to_chars adds no terminator, hence the
  // loop up to `end`.
  char hex[24];
  char* const end = std::to_chars(hex, hex + sizeof hex, handle, 16).ptr;
  OdString out;
  // to_chars writes lower-case letters, so they are shifted here: 0x2AF comes out as "2af" and
  // ends as "2AF". Zero gives "0".
  for (const char* c = hex; c != end; ++c) out += char16_t(*c >= 'a' ? *c - 'a' + 'A' : *c);
  return out;
}

namespace {

// Opening a converter loads its tables again every time, and a descriptor must not be shared
// between threads: each thread keeps one per code page and direction for its lifetime. The
// set of names is fixed, so the cache stays small whatever code pages files ask for.
class IconvCache {
 public:
  ~IconvCache() {
    for (const Entry& e : entries_)
      if (e.cd != kNone) iconv_close(e.cd);
  }
  // A descriptor in its initial state, or kNone when iconv lacks the code page.
  iconv_t get(const char* name, bool decode) {
    for (const Entry& e : entries_)
      if (e.decode == decode && std::strcmp(e.name, name) == 0) {
        // An earlier conversion may have stopped in the middle of a character or in a shifted
        // state; this call with null arguments returns the descriptor to its start.
        if (e.cd != kNone) iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    iconv_t cd = decode ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    // A failed open is stored too, so a page that iconv lacks is not looked up again on this
    // thread.
    entries_.push_back({name, decode, cd});
    return cd;
  }
  // The value iconv_open returns on failure.
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

 private:
  struct Entry {
    // Not copied, so it must point to text that outlives the cache.
    const char* name;
    bool decode;
    iconv_t cd;
  };
  std::vector<Entry> entries_;
};

// A code page without an iconv name is handled as ASCII: its bytes above 7F then decode to U+FFFD,
// and characters beyond ASCII encode as escapes. The descriptor belongs to the thread's cache and
// must not be closed by the caller.
iconv_t converter(OdCodePageId cp, bool decode) {
  thread_local IconvCache cache;
  const char* name = odIconvName(cp);
  return cache.get(*name ? name : "ASCII", decode);
}

// The escape of a code unit the code page lacks: \U+ and four hexadecimal digits. A character
// beyond U+FFFF goes as its two UTF-16 halves, the form other readers take: ezdxf reads four
// digits only (eight would give U+0001 and four letters), and joined the halves are the
// character.
void appendEscape(std::string& out, char16_t unit) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\U+%04X", static_cast<unsigned>(unit));
  out += buf;
}

}  // namespace

OdString odDecode(std::string_view bytes, OdCodePageId cp) {
  iconv_t cd = converter(cp, true);
  OdString out;
  if (cd == IconvCache::kNone) return odWide(bytes);
  // iconv takes a pointer to non-const input, so it gets a copy.
  std::vector<char> in(bytes.begin(), bytes.end());
  char* src = in.data();
  size_t left = in.size();
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    for (char* p = buf; p + 1 < dst; p += 2)
      out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) |
                                   (static_cast<unsigned char>(p[1]) << 8));
    // E2BIG only means that `buf` is full. iconv has already moved `src` and `left` forward, so
    // the next pass goes on from there.
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // An invalid or cut byte: one replacement character, then resynchronise.
      out += u'\uFFFD';
      ++src;
      --left;
      // The reset keeps the state left by the bad byte from affecting the bytes after it.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

std::string odEncode(std::u16string_view text, OdCodePageId cp) {
  iconv_t cd = converter(cp, false);
  std::string out;
  std::vector<char> in;
  in.reserve(text.size() * 2);
  for (char16_t c : text) {
    // Low byte first, to match the "UTF-16LE" that the descriptor was opened with.
    in.push_back(static_cast<char>(c & 0xFF));
    in.push_back(static_cast<char>(c >> 8));
  }
  if (cd == IconvCache::kNone) return odUtf8(text);
  char* src = in.data();
  size_t left = in.size();
  char buf[4096];
  while (left > 0) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      // No mapping (or a lone surrogate): escape the code unit, never drop it; a pair's
      // second half follows as its own escape.
      const size_t idx = static_cast<size_t>(src - in.data()) / 2;
      src += 2;
      left -= 2;
      appendEscape(out, text[idx]);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  return out;
}

// Gives -1 as soon as one character isn't a hexadecimal digit. Callers pass four digits, so a
// valid result lies between 0 and 0xFFFF and can't be mistaken for -1.
static int hexValue(std::u16string_view s) {
  int v = 0;
  for (char16_t c : s) {
    v <<= 4;
    if (c >= u'0' && c <= u'9') v |= c - u'0';
    else if (c >= u'a' && c <= u'f') v |= c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') v |= c - u'A' + 10;
    else return -1;
  }
  return v;
}

OdString odResolveTextEscapes(OdString s) {
  // Text without an escape prefix, the common case, is returned without being rebuilt.
  if (s.find(u"\\U+") == OdString::npos && s.find(u"\\M+") == OdString::npos &&
      s.find(u"\\u+") == OdString::npos && s.find(u"\\m+") == OdString::npos)
    return s;
  OdString out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'\\' && i + 2 < s.size() && s[i + 2] == u'+') {
      char16_t k = s[i + 1] | 0x20;
      const std::u16string_view rest = std::u16string_view(s).substr(i + 3);
      const int unit = k == u'u' && rest.size() >= 4 ? hexValue(rest.substr(0, 4)) : -1;
      if (unit >= 0) {
        // Plane 1 to 16 followed by four more digits is one character beyond U+FFFF; the
        // escapes of its two UTF-16 halves, as older files write it, pair up by themselves.
        const int low =
            unit >= 1 && unit <= 0x10 && rest.size() >= 8 ? hexValue(rest.substr(4, 4)) : -1;
        if (low >= 0) {
          // "\U+0001F600" gives unit 1 and low 0xF600, so 0x1F600, stored as D83D DE00.
          const char32_t cp = char32_t(unit) << 16 | char32_t(low);
          out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
          out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
          // Together with the loop's own ++i this passes the 11 characters of the long form; the 6
          // and 7 below do the same for 7 and 8.
          i += 10;
        } else {
          out += static_cast<char16_t>(unit);
          i += 6;
        }
        continue;
      } else if (k == u'm' && i + 8 <= s.size()) {
        // Indexed by the digit after "\M+". The undefined entries make 0 and 4 fail the test
        // below, so such text stays as written.
        static constexpr OdCodePageId kPages[6] = {CP_UNDEFINED, CP_ANSI_932, CP_ANSI_950,
                                                   CP_ANSI_949, CP_UNDEFINED, CP_ANSI_936};
        int page = s[i + 3] - u'0';
        int v = hexValue(std::u16string_view(s).substr(i + 4, 4));
        if (page >= 1 && page <= 5 && kPages[page] != CP_UNDEFINED && v >= 0) {
          // The double-byte character is stored lead byte first: "\M+182A0" gives 82 A0, which
          // CP932 decodes to U+3042.
          char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
          out += odDecode(std::string_view(bytes, 2), kPages[page]);
          i += 7;
          continue;
        }
      }
    }
    // Also reached by a malformed escape: its backslash is copied here and the rest follows as
    // ordinary text.
    out += s[i];
  }
  return out;
}

namespace {

// The table is searched by name and by code page. An alias such as "DOS932" must come after the
// main name, because the search by code page takes the first match.
struct CodePageName {
  const char* name;
  OdCodePageId cp;
};
// The first name of a code page is the one files carry.
constexpr CodePageName kCodePageNames[] = {
    {"ANSI_874", CP_ANSI_874},   {"ANSI_932", CP_ANSI_932},   {"ANSI_936", CP_ANSI_936},
    {"ANSI_949", CP_ANSI_949},   {"ANSI_950", CP_ANSI_950},   {"ANSI_1250", CP_ANSI_1250},
    {"ANSI_1251", CP_ANSI_1251}, {"ANSI_1252", CP_ANSI_1252}, {"ANSI_1253", CP_ANSI_1253},
    {"ANSI_1254", CP_ANSI_1254}, {"ANSI_1255", CP_ANSI_1255}, {"ANSI_1256", CP_ANSI_1256},
    {"ANSI_1257", CP_ANSI_1257}, {"GB2312", CP_GB2312},       {"ASCII", CP_ASCII},
    {"DOS932", CP_ANSI_932},     {"BIG5", CP_ANSI_950}};

}  // namespace

OdCodePageId odDxfCodePageByName(std::string_view name, bool* known) {
  std::string n(name);
  // The cast matters because toupper is undefined for negative values, which a char above 7F may
  // have. Only case is forgiven: spaces around the name make it unknown.
  for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (known) *known = true;
  for (const CodePageName& e : kCodePageNames)
    if (n == e.name) return e.cp;
  if (known) *known = false;
  return CP_ANSI_1252;
}

const char* odDxfCodePageName(OdCodePageId cp) {
  for (const CodePageName& e : kCodePageNames)
    if (e.cp == cp) return e.name;
  // Reached for CP_UNDEFINED and CP_ANSI_1200, among others, so callers must be ready for null.
  return nullptr;
}
