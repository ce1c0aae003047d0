#include "exchange/kit/dxf_tokenizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "exchange/kit/od_error.h"
#include "exchange/kit/od_work.h"

namespace {

constexpr OdDxfType typeByRange(int c) {
  if (c <= 9) return OdDxfType::kString;
  if (c <= 59) return OdDxfType::kDouble;
  if (c <= 79) return OdDxfType::kInt16;
  if (c <= 89) return OdDxfType::kString;
  if (c <= 99) return OdDxfType::kInt32;
  if (c <= 109) return OdDxfType::kString;
  if (c <= 159) return OdDxfType::kDouble;
  if (c <= 169) return OdDxfType::kInt64;
  if (c <= 179) return OdDxfType::kInt16;
  if (c <= 209) return OdDxfType::kString;
  if (c <= 239) return OdDxfType::kDouble;
  if (c <= 269) return OdDxfType::kString;
  if (c <= 289) return OdDxfType::kInt16;
  if (c <= 299) return OdDxfType::kBool;
  if (c <= 309) return OdDxfType::kString;
  if (c <= 319) return OdDxfType::kBinary;
  if (c <= 369) return OdDxfType::kString;
  if (c <= 389) return OdDxfType::kInt16;
  if (c <= 399) return OdDxfType::kString;
  if (c <= 409) return OdDxfType::kInt16;
  if (c <= 419) return OdDxfType::kString;
  if (c <= 429) return OdDxfType::kInt32;
  if (c <= 439) return OdDxfType::kString;
  if (c <= 459) return OdDxfType::kInt32;
  if (c <= 469) return OdDxfType::kDouble;
  if (c <= 999) return OdDxfType::kString;
  if (c == 1004) return OdDxfType::kBinary;
  if (c <= 1009) return OdDxfType::kString;
  if (c <= 1059) return OdDxfType::kDouble;
  if (c <= 1070) return OdDxfType::kInt16;
  if (c == 1071) return OdDxfType::kInt32;
  return OdDxfType::kString;
}

// Every group asks its type: a look at a table for the codes files use.
constexpr int kTypedCodes = 1072;
constexpr auto kTypes = [] {
  std::array<OdDxfType, kTypedCodes> t{};
  for (int c = 0; c < kTypedCodes; ++c) t[size_t(c)] = typeByRange(c);
  return t;
}();

}  // namespace

OdDxfType odDxfTypeOf(int c) {
  return unsigned(c) < unsigned(kTypedCodes) ? kTypes[size_t(c)] : typeByRange(c);
}

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

[[noreturn]] void bad() { odThrow(eFilerError); }

// An ASCII group with its code and value text: typed by its code.
bool typed(OdDxfGroup& g, int code, int* decimalCommas) {
  // Structure words (entity and section names, header variable names) may come padded.
  if (code == 0 || code == 9) g.text = trim(g.text);
  g.code = code;
  g.type = odDxfTypeOf(code);
  g.decoded = false;
  g.decimalCommas = decimalCommas;
  return true;
}

}  // namespace

double OdDxfGroup::parsedDouble() const {
  if (decoded) {
    if (!std::isfinite(real)) bad();
    return real;
  }
  std::string_view s = trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) {
    const size_t comma = s.find(',');
    if (!decimalCommas || comma == std::string_view::npos || s.find(',', comma + 1) != s.npos ||
        s.find('.') != s.npos || s.size() > 64)
      bad();
    char buf[64];
    s.copy(buf, s.size());
    buf[comma] = '.';
    auto [end2, ec2] = std::from_chars(buf, buf + s.size(), v);
    if (ec2 != std::errc() || end2 != buf + s.size()) bad();
    ++*decimalCommas;
  }
  // from_chars also takes "nan" and "inf"; a drawing value must be finite.
  if (!std::isfinite(v)) bad();
  return v;
}

bool OdDxfGroup::nearestOf(uint64_t digits, int places, double& v) {
  __extension__ using U128 = unsigned __int128;
  static constexpr uint64_t kTens[] = {1,
                                       10,
                                       100,
                                       1000,
                                       10000,
                                       100000,
                                       1000000,
                                       10000000,
                                       100000000,
                                       1000000000,
                                       10000000000,
                                       100000000000,
                                       1000000000000,
                                       10000000000000,
                                       100000000000000,
                                       1000000000000000,
                                       10000000000000000,
                                       100000000000000000,
                                       1000000000000000000,
                                       10000000000000000000u};
  if (places > 19) return false;
  // Two roundings: within an ulp or so of the text's value.
  const double c = double(digits) / double(kTens[places]);
  const uint64_t bits = std::bit_cast<uint64_t>(c);
  const int biased = int(bits >> 52 & 0x7FF);
  const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) | uint64_t(1) << 52;
  // c = m * 2^e. Subnormal, infinite, a power of two (whose lower neighbour is nearer), or
  // 2^53 and more are left to the full parse.
  const int e = biased - 1075;
  if (biased == 0 || biased == 0x7FF || m == uint64_t(1) << 52 || e > 0) return false;
  // The text's value digits / 10^p lies strictly inside c's rounding interval,
  // ((2m - 1) 2^(e-1), (2m + 1) 2^(e-1)), when digits * 2^(1-e) lies strictly between
  // (2m -+ 1) * 10^p; all below 2^118 when c is near.
  const int shift = 1 - e;
  if (shift > 64 + std::countl_zero(digits)) return false;
  const U128 x = U128(digits) << shift;
  const U128 ten = kTens[places];
  // The quotient is often an ulp off: its neighbour on that side is looked at too.
  uint64_t near = m;
  if (x <= U128(2 * m - 1) * ten) --near;
  else if (x >= U128(2 * m + 1) * ten) ++near;
  if (near != m) {
    if (near == uint64_t(1) << 52 || near == uint64_t(1) << 53) return false;
    if (x <= U128(2 * near - 1) * ten || x >= U128(2 * near + 1) * ten) return false;
  }
  v = std::bit_cast<double>((bits & ~((uint64_t(1) << 52) - 1)) | (near & ((uint64_t(1) << 52) - 1)));
  return true;
}

int64_t OdDxfGroup::asInt() const {
  if (decoded) return integer;
  std::string_view s = trim(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end == s.data()) bad();
  if (end != s.data() + s.size()) {
    // Some writers put reals where integers belong ("1.0"); accept a zero fraction only.
    double d = asDouble();
    if (d != std::floor(d) || std::fabs(d) > 9.2e18) bad();
    return static_cast<int64_t>(d);
  }
  return v;
}

int32_t OdDxfGroup::asInt32() const {
  int64_t v = asInt();
  if (v < INT32_MIN || v > INT32_MAX) bad();
  return static_cast<int32_t>(v);
}

uint64_t OdDxfGroup::asHandle() const {
  std::string_view s = trim(text);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

void OdDxfGroup::badHex() { odThrow(eFilerError); }

OdDxfTokenizer::OdDxfTokenizer(const uint8_t* data, size_t size)
    : p_(reinterpret_cast<const char*>(data)), size_(size) {
  start();
}

OdDxfTokenizer::OdDxfTokenizer(OdDxfSource& source, uint64_t limit, size_t window)
    : p_(nullptr), size_(0), source_(&source), limit_(limit), window_(std::max<size_t>(window, 1)),
      started_(false) {}

void OdDxfTokenizer::start() {
  started_ = true;
  // The first bytes decide the encoding.
  while (source_ && size_ < kBinarySentinel.size() && more()) {
  }
  if (size_ >= kBinarySentinel.size() &&
      std::memcmp(p_, kBinarySentinel.data(), kBinarySentinel.size()) == 0) {
    binary_ = true;
    pos_ = kBinarySentinel.size();
    // Old binary files use one-byte group codes: the first group (0, "SECTION") shows which.
    if (source_ && size_ < pos_ + 2) more();
    shortCodes_ = pos_ + 1 < size_ && p_[pos_] == 0 && p_[pos_ + 1] == 'S';
  } else if (size_ >= 3 && static_cast<uint8_t>(p_[0]) == 0xEF &&
             static_cast<uint8_t>(p_[1]) == 0xBB && static_cast<uint8_t>(p_[2]) == 0xBF) {
    pos_ = 3;  // UTF-8 byte order mark
  }
}

bool OdDxfTokenizer::more() {
  if (!source_ || ended_) return false;
  odCheckWork();
  // A line longer than the window doubles it; the bytes already read stay where they are,
  // since groups read before may point into them.
  const size_t keep = size_ - pos_;
  const size_t want = std::max(window_, keep * 2);
  Buffer fresh;
  if (spare_.size >= want) fresh = std::exchange(spare_, {});
  else fresh = {std::make_unique_for_overwrite<char[]>(want), want};
  if (keep) std::memcpy(fresh.data.get(), p_ + pos_, keep);
  if (current_.data) retired_.push_back(std::move(current_));
  current_ = std::move(fresh);
  base_ += pos_;
  p_ = current_.data.get();
  size_ = keep;
  pos_ = 0;
  const size_t n = source_->read(current_.data.get() + keep, current_.size - keep);
  if (n == 0) {
    ended_ = true;
    return false;
  }
  read_ += n;
  if (read_ > limit_) odThrow(eOutOfMemory);
  size_ += n;
  return true;
}

void OdDxfTokenizer::release() {
  // The last group was read from the current window: the older ones may go, the largest
  // kept for the next refill.
  for (Buffer& b : retired_)
    if (b.size > spare_.size) spare_ = std::exchange(b, {});
  retired_.clear();
}

bool OdDxfTokenizer::next(OdDxfGroup& g) {
  if (!started_) start();
  if (replay_) {
    replay_ = false;
    g = last_;
    groupPos_ = lastPos_;
    lastOut_ = &g;
    return true;
  }
  groupPos_ = binary_ ? size_t(base_ + pos_) : line_ + 1;
  bool ok = binary_ ? nextBinary(g) : nextAscii(g);
  if (ok) {
    lastPos_ = groupPos_;
    lastOut_ = &g;
  }
  return ok;
}

bool OdDxfTokenizer::readLine(std::string_view& out, bool& ended) {
  if (atEnd()) return false;
  const void* nl;
  while (!(nl = std::memchr(p_ + pos_, '\n', size_ - pos_)) && more()) {
  }
  const char* start = p_ + pos_;
  size_t len = nl ? static_cast<const char*>(nl) - start : size_ - pos_;
  pos_ += len + (nl ? 1 : 0);
  ++line_;
  ended = nl != nullptr;
  if (len && start[len - 1] == '\r') --len;
  out = std::string_view(start, len);
  return true;
}

bool OdDxfTokenizer::nextAscii(OdDxfGroup& g) {
  // Most groups: a code of plain digits (right-aligned with spaces by some writers) and its
  // value, both lines whole in the bytes at hand. Anything else takes the careful way below.
  const char* p = p_ + pos_;
  const char* const limit = p_ + size_;
  const char* const first = p;
  raw_ = {};
  while (p != limit && *p == ' ') ++p;
  const char* const digits = p;
  int fast = 0;
  while (p != limit && p - digits < 5 && static_cast<unsigned char>(*p - '0') < 10)
    fast = fast * 10 + (*p++ - '0');
  if (p != digits && p != limit && *p == '\r') ++p;
  if (p != digits && p != limit && *p == '\n') {
    const char* const value = p + 1;
    if (const void* nl = std::memchr(value, '\n', size_t(limit - value))) {
      const char* stop = static_cast<const char*>(nl);
      pos_ = size_t(stop + 1 - p_);
      line_ += 2;
      raw_ = std::string_view(first, size_t(stop + 1 - first));
      if (stop != value && stop[-1] == '\r') --stop;
      g.text = std::string_view(value, size_t(stop - value));
      return typed(g, fast, &decimalCommas_);
    }
  }
  std::string_view codeLine;
  bool ended = false;
  // Blank lines at the end of a file are common; anywhere else a code must follow.
  do {
    if (!readLine(codeLine, ended)) return false;
  } while (trim(codeLine).empty() && atEnd());
  std::string_view c = trim(codeLine);
  int code = 0;
  auto [end, ec] = std::from_chars(c.data(), c.data() + c.size(), code);
  if (ec != std::errc() || end != c.data() + c.size() || c.empty()) bad();
  if (!readLine(g.text, ended)) odThrow(eUnexpectedEndOfFile);
  // A value without its line end is cut short, unless it is the file's end marker.
  if (!ended && trim(g.text) != "EOF") odThrow(eUnexpectedEndOfFile);
  return typed(g, code, &decimalCommas_);
}

std::string_view OdDxfTokenizer::skimPlain() {
  if (binary_ || replay_ || !started_) return {};
  const char* const from = p_ + pos_;
  const char* const limit = p_ + size_;
  const char* p = from;
  const char* passed = from;
  size_t groups = 0;
  for (;;) {
    // The same plain form nextAscii() takes at once; anything else is left to it.
    while (p != limit && *p == ' ') ++p;
    const char* const digits = p;
    int code = 0;
    while (p != limit && p - digits < 5 && static_cast<unsigned char>(*p - '0') < 10)
      code = code * 10 + (*p++ - '0');
    if (p == digits || code == 0 || code == 2) break;
    if (p != limit && *p == '\r') ++p;
    if (p == limit || *p != '\n') break;
    const void* nl = std::memchr(p + 1, '\n', size_t(limit - (p + 1)));
    if (!nl) break;
    p = static_cast<const char*>(nl) + 1;
    passed = p;
    ++groups;
  }
  if (!groups) return {};
  // Where the last group passed over starts is not kept: the next group read sets it.
  pos_ = size_t(passed - p_);
  line_ += 2 * groups;
  return std::string_view(from, size_t(passed - from));
}

namespace {

// Of 64 bytes, bit i for byte i: line ends, carriage returns, and the digits 1 to 9.
struct LineMasks {
  uint64_t nl = 0, cr = 0, digit = 0;
};

LineMasks lineMasks(const char* c) {
  LineMasks m;
#if defined(__SSE2__)
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 16 * k));
    const __m128i off = _mm_sub_epi8(v, _mm_set1_epi8('1'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(off, _mm_set1_epi8(8)), off);
    const int shift = 16 * k;
    m.nl |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))))) << shift;
    m.cr |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))))) << shift;
    m.digit |= uint64_t(uint32_t(_mm_movemask_epi8(digit))) << shift;
  }
#else
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t(1) << i;
    if (c[i] == '\n') m.nl |= bit;
    if (c[i] == '\r') m.cr |= bit;
    if (c[i] >= '1' && c[i] <= '9') m.digit |= bit;
  }
#endif
  return m;
}

// Bit i set when an odd number of bits up to i are.
uint64_t prefixXor(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  return x ^ x << 32;
}

// Set bits, counted in the word: without a popcount instruction in the build's target
// std::popcount is a library call, twice a chunk here.
int bitCount(uint64_t x) {
  x -= x >> 1 & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + (x >> 2 & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return int((x * 0x0101010101010101u) >> 56);
}

// The line reads as code 0 the way nextAscii() reads a code: blanks, maybe a minus, zeros.
bool codeZero(std::string_view line) {
  line = trim(line);
  if (!line.empty() && line.front() == '-') line.remove_prefix(1);
  return !line.empty() && line.find_first_not_of('0') == std::string_view::npos;
}

}  // namespace

std::string_view OdDxfTokenizer::skimToRecord(std::span<const std::string_view> names) {
  if (binary_ || replay_ || !started_) return {};
  const uint64_t at = base_ + pos_;
  if (at >= scanFrom_ && base_ + size_ <= scanTo_) return {};  // looked through already
  const char* const from = p_ + pos_;
  const char* const end = p_ + size_;
  // The groups' lines alternate from `from`, a code's line: a line end closes a code's line
  // when an even number come before it. Of those, the ones after a code of zeros are
  // looked at one by one.
  LineMasks prev;
  bool odd = false;                 // an odd number of line ends before the chunk
  size_t passedLines = 0;
  bool cut = false;
  char tail[64];
  const size_t size = size_t(end - from);
  for (size_t chunk = 0; chunk < size; chunk += 64) {
    const char* const c = from + chunk;
    const char* bytes = c;
    if (size - chunk < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, c, size - chunk);
      bytes = tail;
    }
    const LineMasks m = lineMasks(bytes);
    auto back = [&](uint64_t now, uint64_t was, int n) { return now << n | was >> (64 - n); };
    // A code of zeros has no digit 1 to 9 in its last three places before a carriage return,
    // or in fewer when its line is shorter.
    auto noDigit = [&](int n) { return ~back(m.digit, prev.digit, n); };
    const uint64_t cr = back(m.cr, prev.cr, 1);
    const uint64_t zeroEnds =
        (~cr & noDigit(1) & noDigit(2) & (noDigit(3) | back(m.nl, prev.nl, 2))) |
        (cr & noDigit(2) & noDigit(3) & (noDigit(4) | back(m.nl, prev.nl, 3)));
    const uint64_t parity = prefixXor(m.nl);
    const uint64_t afterOdd = parity ^ m.nl ^ (odd ? ~uint64_t(0) : 0);
    for (uint64_t cand = m.nl & ~afterOdd & zeroEnds; cand; cand &= cand - 1) {
      const int j = std::countr_zero(cand);
      const char* const nl = c + j;
      const char* start = nl;
      while (start > from && start[-1] != '\n') --start;
      if (!codeZero(std::string_view(start, size_t(nl - start)))) continue;
      const char* const value = nl + 1;
      const void* valueEnd = value < end ? std::memchr(value, '\n', size_t(end - value)) : nullptr;
      if (!valueEnd) {
        cut = true;  // the group is not at hand whole
        break;
      }
      const std::string_view name =
          trim(std::string_view(value, size_t(static_cast<const char*>(valueEnd) - value)));
      if (std::find(names.begin(), names.end(), name) == names.end()) continue;
      const size_t lines = passedLines + size_t(bitCount(m.nl & ((uint64_t(1) << j) - 1)));
      pos_ = size_t(start - p_);
      line_ += lines;
      raw_ = {};
      return std::string_view(from, size_t(start - from));
    }
    if (cut) break;
    passedLines += size_t(bitCount(m.nl));
    odd ^= (parity >> 63) != 0;  // the parity of the chunk's line ends
    prev = m;
  }
  scanFrom_ = at;
  scanTo_ = base_ + size_;
  return {};
}

bool OdDxfTokenizer::nextBinary(OdDxfGroup& g) {
  auto need = [&](size_t n) {
    while (size_ - pos_ < n)
      if (!more()) odThrow(eUnexpectedEndOfFile);
  };
  if (atEnd()) return false;
  int code;
  if (shortCodes_) {
    need(1);
    code = static_cast<uint8_t>(p_[pos_++]);
    if (code == 255) {
      need(2);
      code = static_cast<uint8_t>(p_[pos_]) | (static_cast<uint8_t>(p_[pos_ + 1]) << 8);
      pos_ += 2;
    }
  } else {
    need(2);
    code = static_cast<uint8_t>(p_[pos_]) | (static_cast<uint8_t>(p_[pos_ + 1]) << 8);
    pos_ += 2;
  }
  g.code = code;
  g.type = odDxfTypeOf(code);
  g.decoded = true;
  g.text = {};
  auto readLe = [&](size_t n) {
    need(n);
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint64_t(static_cast<uint8_t>(p_[pos_ + i])) << (8 * i);
    pos_ += n;
    return v;
  };
  switch (g.type) {
    case OdDxfType::kString: {
      g.decoded = false;  // texts are parsed like ASCII values when a number is asked for
      const void* z;
      while (!(z = std::memchr(p_ + pos_, 0, size_ - pos_)))
        if (!more()) odThrow(eUnexpectedEndOfFile);
      size_t len = static_cast<const char*>(z) - (p_ + pos_);
      g.text = std::string_view(p_ + pos_, len);
      pos_ += len + 1;
      break;
    }
    case OdDxfType::kDouble: {
      uint64_t bits = readLe(8);
      std::memcpy(&g.real, &bits, 8);
      g.integer = 0;
      break;
    }
    case OdDxfType::kInt16: g.integer = static_cast<int16_t>(readLe(2)); break;
    case OdDxfType::kInt32: g.integer = static_cast<int32_t>(readLe(4)); break;
    case OdDxfType::kInt64: g.integer = static_cast<int64_t>(readLe(8)); break;
    case OdDxfType::kBool: g.integer = static_cast<uint8_t>(readLe(1)); break;
    case OdDxfType::kBinary: {
      size_t n = static_cast<uint8_t>(readLe(1));
      need(n);
      g.text = std::string_view(p_ + pos_, n);
      pos_ += n;
      break;
    }
  }
  if (g.type != OdDxfType::kDouble) g.real = double(g.integer);
  return true;
}
