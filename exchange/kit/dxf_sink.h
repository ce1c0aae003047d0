#pragma once

// Group-code output for DXF files: the ASCII form (a code line and a value line) and the
// binary form (sentinel, 2-byte codes, typed little-endian values). The value type follows
// the group code, so callers write code/value pairs and the sink picks the encoding.
//
// Ownership: a sink borrows the stream it writes to; bytes are buffered and reach the stream
// on flush() (also when the buffer fills). A stream error is raised as the stream's OdError.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/kit/od_ge.h"
#include "exchange/kit/od_stream.h"
#include "exchange/kit/od_string.h"

// How a group code's value is stored.
enum class OdDxfValueKind { kString, kDouble, kInt16, kInt32, kInt64, kBool, kBinary, kHandle };
OdDxfValueKind odDxfKindOf(int groupCode);

// Shortest text for `v` with at most `digits` significant digits when that reads back as the
// same double, else the shortest text that does (17 digits at most). Always carries a '.' or
// an exponent so that readers take it as a real. Locale-independent; `v` must be finite.
std::string odDxfFormatDouble(double v, int digits);

struct OdDbWrittenHandles;

class OdDxfSink {
 public:
  // `codePage` is what texts are encoded in (UTF-8 for 2007 and later files).
  OdDxfSink(OdStreamBuf* stream, OdCodePageId codePage, bool utf8);
  virtual ~OdDxfSink() = default;

  // Values are written by code. A double that is not finite raises eInvalidInput: such a
  // value would make a file no reader accepts.
  void str(int code, std::u16string_view s);
  void str8(int code, std::string_view ascii) {
    putCode(code);
    putString(code, ascii);
  }
  void i(int code, int64_t v);
  void d(int code, double v);
  // Writes a point as code, code+10, code+20 (the last only when `dims` is 3).
  void pt(int code, const OdGePoint3d& p, int dims = 3);
  void pt2(int code, const OdGePoint2d& p) { pt(code, {p.x, p.y, 0}, 2); }
  void handle(int code, uint64_t h);
  // Every handle written goes through `m` (a database's handles to the file's); borrowed.
  void setWrittenHandles(const OdDbWrittenHandles* m) { written_ = m; }
  void bin(int code, const uint8_t* data, size_t n);

  // Text in the file's encoding (characters without a mapping as \U+XXXX); exposed so that
  // callers can measure a text against a byte limit before writing it.
  std::string encode(std::u16string_view s) const;
  void flush();

 protected:
  virtual void putCode(int code) = 0;
  virtual void putString(int code, std::string_view bytes) = 0;
  virtual void putInt(int code, OdDxfValueKind kind, int64_t v) = 0;
  virtual void putDouble(int code, double v) = 0;
  virtual void putBinary(int code, const uint8_t* data, size_t n) = 0;
  void raw(const void* p, size_t n);
  void raw(std::string_view s) { raw(s.data(), s.size()); }

 private:
  OdStreamBuf* stream_;
  OdCodePageId codePage_;
  bool utf8_;
  std::vector<uint8_t> buf_;
  const OdDbWrittenHandles* written_ = nullptr;
};

class OdDxfAsciiSink : public OdDxfSink {
 public:
  OdDxfAsciiSink(OdStreamBuf* stream, OdCodePageId cp, bool utf8, int precision)
      : OdDxfSink(stream, cp, utf8), precision_(precision) {}

 protected:
  void putCode(int code) override;
  void putString(int code, std::string_view bytes) override;
  void putInt(int code, OdDxfValueKind kind, int64_t v) override;
  void putDouble(int code, double v) override;
  void putBinary(int code, const uint8_t* data, size_t n) override;

 private:
  void line(std::string_view s);
  int precision_;
};

// Binary DXF: "AutoCAD Binary DXF\r\n\x1a\0" first, then every group as a 2-byte code and
// its value (strings zero-terminated, numbers little-endian, binary chunks with a length byte).
// R12 files (`oneByteCodes`) give codes below 255 in one byte and others as 255 and two bytes.
class OdDxfBinarySink : public OdDxfSink {
 public:
  OdDxfBinarySink(OdStreamBuf* stream, OdCodePageId cp, bool utf8, bool oneByteCodes = false);
  static constexpr std::string_view kSentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

 protected:
  void putCode(int code) override;
  void putString(int code, std::string_view bytes) override;
  void putInt(int code, OdDxfValueKind kind, int64_t v) override;
  void putDouble(int code, double v) override;
  void putBinary(int code, const uint8_t* data, size_t n) override;

 private:
  bool oneByte_;
};
