#pragma once

// Splits DXF bytes into group code / value pairs, ASCII or binary, without copying: text
// values are views into the caller's buffer, or into the window a streamed tokenizer reads
// its source through. Numbers are parsed without the C locale.
//
// Ownership: the tokenizer borrows the buffer, which must outlive it and its groups. A
// streamed tokenizer owns its window; its groups stay valid until release() or its end.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

// How a group code's value is typed (DXF code ranges).
enum class OdDxfType : uint8_t { kString, kDouble, kInt16, kInt32, kInt64, kBool, kBinary };
OdDxfType odDxfTypeOf(int code);

struct OdDxfGroup {
  int code = 0;
  OdDxfType type = OdDxfType::kString;
  // ASCII: the value line without its line end. Binary: the string or the chunk bytes.
  std::string_view text;
  // Binary files carry numbers already decoded.
  bool decoded = false;
  // Counts reals written with a decimal comma ("-6,63671875"); null: such a real is malformed.
  int* decimalCommas = nullptr;
  double real = 0;
  int64_t integer = 0;

  // Typed values. Malformed or non-finite numbers raise eFilerError. A real with exactly one
  // comma and no point is read with the comma as its decimal point (some writers follow the
  // locale), and counted.
  double asDouble() const {
    double v;
    if (!decoded && plainReal(text, v)) return v;
    return parsedDouble();
  }
  int64_t asInt() const;
  int32_t asInt32() const;
  // A handle (hexadecimal text); 0 for an empty or malformed one.
  uint64_t asHandle() const;
  // A binary chunk (codes 310-319, 1004): raw bytes in binary files, hexadecimal text in
  // ASCII ones. Appends to `out`; bad hexadecimal raises eFilerError.
  template <class Vec>
  void appendBinary(Vec& out) const {
    if (decoded) {
      out.insert(out.end(), text.begin(), text.end());
      return;
    }
    appendHex(out, text);
  }
  template <class Vec>
  static void appendHex(Vec& out, std::string_view hex) {
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\r')) hex.remove_suffix(1);
    if (hex.size() % 2) badHex();
    for (size_t i = 0; i < hex.size(); i += 2) out.push_back(uint8_t(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  }

 private:
  // A real written plainly ("-12.500000": a sign, up to 19 digits, a point), the most a file
  // holds, read at once: its digits as a whole number within 2^53 divided by a power of ten
  // within 10^22, both exact in a double, is the nearest double to the text, as the full
  // parse would give; more digits are checked (nearestOf()). False for anything else, which
  // the full parse reads or refuses.
  static bool plainReal(std::string_view s, double& v) {
    static constexpr double kTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p != end && *p == '-';
    p += negative;
    uint64_t digits = 0;
    const char* first = p;
    while (p != end && static_cast<unsigned char>(*p - '0') < 10) digits = digits * 10 + unsigned(*p++ - '0');
    const char* whole = p;
    if (p != end && *p == '.') {
      ++p;
      while (p != end && static_cast<unsigned char>(*p - '0') < 10) digits = digits * 10 + unsigned(*p++ - '0');
    }
    const ptrdiff_t places = whole == p ? 0 : p - whole - 1;
    const ptrdiff_t count = (whole - first) + places;
    if (p != end || count == 0 || count > 19) return false;
    double d;
    if (digits > (uint64_t(1) << 53)) {
      if (!nearestOf(digits, int(places), d)) return false;
    } else {
      d = double(digits) / kTens[places];
    }
    v = negative ? -d : d;
    return true;
  }
  // Digits past 2^53 (17-digit reals as most writers give them) over a power of ten: the
  // quotient of the two doubles, kept when an exact comparison in 128 bits shows it is the
  // nearest double to the text; false when that is not shown (a tie, a value of 2^53 or
  // more), for the full parse to read.
  static bool nearestOf(uint64_t digits, int places, double& v);
  double parsedDouble() const;
  static int nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    badHex();
  }
  [[noreturn]] static void badHex();
};

// Where a streamed tokenizer's bytes come from.
class OdDxfSource {
 public:
  virtual ~OdDxfSource() = default;
  // Up to `n` bytes into `to`; 0 at the end. A read error raises.
  virtual size_t read(char* to, size_t n) = 0;
};

class OdDxfTokenizer {
 public:
  static constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};
  static constexpr size_t kWindow = 256 << 10;
  OdDxfTokenizer(const uint8_t* data, size_t size);
  // Streams `source` (borrowed) through a window of about `window` bytes, which grows to
  // hold a longer line; more than `limit` bytes in all raise eOutOfMemory.
  OdDxfTokenizer(OdDxfSource& source, uint64_t limit, size_t window = kWindow);

  bool isBinary() const { return binary_; }
  // The next group; false at the end of the data. A malformed group raises eFilerError, a
  // group cut short eUnexpectedEndOfFile.
  bool next(OdDxfGroup& g);
  // Makes the group just read come back on the next call (one group deep). It is taken from
  // the caller's group then, which must still hold it: copying every group as it is read was
  // a tenth of a plain file's tokenising.
  void unread() {
    if (lastOut_) last_ = *lastOut_;
    replay_ = true;
  }
  // 1-based line of the last group read (ASCII), or its byte offset (binary).
  size_t position() const { return binary_ ? size_t(base_ + pos_) : line_; }
  // Where the last group read starts: its code's line (ASCII) or byte offset (binary).
  size_t groupPosition() const { return groupPos_; }
  // ASCII: the bytes of the last group read, code and value lines with their line ends, when
  // both lay whole in the bytes at hand; empty otherwise. Valid until the next call.
  std::string_view lastRaw() const { return raw_; }
  // ASCII: passes over the groups ahead, up to one of code 0 or 2 or one the bytes at hand
  // do not hold whole in the plain form (digits, then the value); their bytes, which stay
  // until the next release(). Nothing after unread() or in a binary file.
  std::string_view skimPlain();
  // ASCII: passes over the whole groups ahead up to the first one of code 0 whose value (as
  // next() gives it) is one of `names`, which is left to be read; found from the lines' ends,
  // no group is read. Their bytes, which stay until the next release(). Nothing when no such
  // group lies whole in the bytes at hand, after unread(), or in a binary file.
  std::string_view skimToRecord(std::span<const std::string_view> names);
  // Reals read with a decimal comma so far.
  int decimalCommas() const { return decimalCommas_; }
  // Where the bytes not yet read start, counted from the data's or the source's start.
  uint64_t offset() const { return base_ + pos_; }
  // Streamed: the groups read before the last one are no longer looked at, so the windows
  // they lie in may go. Nothing for a buffer.
  void release();

 private:
  void start();
  bool nextAscii(OdDxfGroup& g);
  bool nextBinary(OdDxfGroup& g);
  // The next line without its line end; `ended` tells whether it had one.
  bool readLine(std::string_view& out, bool& ended);
  // Streamed: reads on into a fresh window that starts with the bytes not yet taken (the
  // old window lives until release()); false at the source's end.
  bool more();
  bool atEnd() { return pos_ >= size_ && !more(); }

  const char* p_;
  size_t size_, pos_ = 0, line_ = 0;
  // Streaming: the source, the window and the windows groups may still point into.
  OdDxfSource* source_ = nullptr;
  uint64_t limit_ = 0, read_ = 0, base_ = 0;  // base_: the window's offset in the source
  size_t window_ = 0;
  bool started_ = true, ended_ = false;
  struct Buffer {
    std::unique_ptr<char[]> data;
    size_t size = 0;
  };
  Buffer current_, spare_;
  std::vector<Buffer> retired_;
  bool binary_ = false, shortCodes_ = false, replay_ = false;
  size_t groupPos_ = 0, lastPos_ = 0;
  int decimalCommas_ = 0;
  std::string_view raw_;
  // skimToRecord() found no group it looks for from scanFrom_ to scanTo_ (source offsets).
  uint64_t scanFrom_ = 0, scanTo_ = 0;
  OdDxfGroup last_;
  const OdDxfGroup* lastOut_ = nullptr;  // the caller's group the last one was read into
};
