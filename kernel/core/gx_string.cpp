/*
 * Stores text in one of two buffers and converts between code page 936 and UTF-16 when asked.
 * Constructors from raw text go through assignment or set, which empty the string first and then
 * call assign_narrow or assign_wide; those two fix the mode, the buffer and the length together.
 * Readers switch on the mode, so it must match the filled buffer. In narrow mode the wide buffer
 * is merely a cache for unicode(), which is why copies and comparisons leave it out.
 */
#include "kernel/core/gx_string.h"

#include <cstring>

#include "platform/codec.h"

const GX_String GX_String::kNull;

namespace {

// Looks for a zero byte within n bytes, so the source needs no terminator: "ab", a zero byte and
// "cd" with n = 5 give 2.
size_t bounded_len(const char* p, int n) {
  if (!p || n <= 0) return 0;
  const void* z = std::memchr(p, 0, size_t(n));
  return z ? size_t(static_cast<const char*>(z) - p) : size_t(n);
}

// A negative n means no bound. The bound is tested before p[i] is read, so a buffer of exactly n
// units without a terminator is not read past its end.
size_t wide_len(const char16_t* p, int n) {
  if (!p) return 0;
  size_t i = 0;
  while ((n < 0 || i < size_t(n)) && p[i] != 0) ++i;
  return i;
}

}  // namespace

GX_String::GX_String(const GX_String& other)
    : mode_(other.mode_), length_(other.length_), narrow_(other.narrow_) {
  // A narrow source's cached UTF-16 form is not copied; the copy makes its own on demand.
  if (mode_ == kWide && other.wide_) wide_ = std::make_unique<std::u16string>(*other.wide_);
}

GX_String::GX_String(GX_String&& other) noexcept
    : mode_(other.mode_),
      length_(other.length_),
      narrow_(std::move(other.narrow_)),
      wide_(std::move(other.wide_)) {
  // A moved-from std::string has unspecified content, so the source is reset to a consistent empty
  // state.
  other.clear();
}

GX_String::GX_String(const char* text) { *this = text; }
GX_String::GX_String(const unsigned char* text) { *this = text; }
GX_String::GX_String(const char16_t* text) { *this = text; }
GX_String::GX_String(int n, const char* text) { set(n, text); }
GX_String::GX_String(int n, const unsigned char* text) { set(n, text); }
GX_String::GX_String(int n, const char16_t* text) { set(n, text); }

GX_String& GX_String::operator=(const GX_String& other) {
  if (this == &other) return *this;
  mode_ = other.mode_;
  length_ = other.length_;
  narrow_ = other.narrow_;
  wide_.reset();
  if (mode_ == kWide && other.wide_) wide_ = std::make_unique<std::u16string>(*other.wide_);
  return *this;
}

GX_String& GX_String::operator=(GX_String&& other) noexcept {
  if (this == &other) return *this;
  mode_ = other.mode_;
  length_ = other.length_;
  narrow_ = std::move(other.narrow_);
  wide_ = std::move(other.wide_);
  other.clear();
  return *this;
}

GX_String& GX_String::operator=(const char* text) {
  clear();
  if (text) assign_narrow(text, std::strlen(text));
  return *this;
}

GX_String& GX_String::operator=(const unsigned char* text) {
  return *this = reinterpret_cast<const char*>(text);
}

GX_String& GX_String::operator=(const char16_t* text) {
  clear();
  if (text) assign_wide(text, wide_len(text, -1));
  return *this;
}

void GX_String::set(int n, const char* text) {
  clear();
  // Every byte of the first n is kept; a zero byte ends the text early.
  assign_narrow(text, bounded_len(text, n));
}

void GX_String::set(int n, const unsigned char* text) {
  set(n, reinterpret_cast<const char*>(text));
}

void GX_String::set(int n, const char16_t* text) {
  clear();
  // The n > 0 test is needed because wide_len takes a negative count as unbounded; set(-1, text)
  // must give the empty string.
  if (n > 0) assign_wide(text, wide_len(text, n));
}

void GX_String::clear() {
  mode_ = kEmpty;
  length_ = 0;
  narrow_.clear();
  narrow_.shrink_to_fit();
  // Also drops the UTF-16 cache, so unicode() cannot return the previous text after a change.
  wide_.reset();
}

void GX_String::assign_narrow(const char* p, size_t n) {
  // Leaves the string as it is, so callers clear it first; a zero-length text therefore stays in
  // kEmpty mode.
  if (!p || n == 0) return;
  narrow_.assign(p, n);
  mode_ = kNarrow;
  length_ = int32_t(n);
}

void GX_String::assign_wide(const char16_t* p, size_t n) {
  if (!p || n == 0) return;
  // Storing such text narrow lets u"A1" compare equal to "A1", since operator== demands equal
  // modes.
  if (is_ascii(int(n), p)) {
    narrow_.resize(n);
    for (size_t i = 0; i < n; ++i) narrow_[i] = char(p[i] & 0xFF);
    mode_ = kNarrow;
  } else {
    wide_ = std::make_unique<std::u16string>(p, n);
    mode_ = kWide;
  }
  length_ = int32_t(n);
}

const char* GX_String::ascii() const {
  if (mode_ != kNarrow) return nullptr;
  return narrow_.c_str();
}

const char16_t* GX_String::unicode() const {
  switch (mode_) {
    case kEmpty:
      return nullptr;
    case kWide:
      return wide_->c_str();
    case kNarrow:
      // Fills the cache even though the method is const. length() still counts bytes: one
      // double-byte character has length 2 but decodes to a single unit.
      if (!wide_) wide_ = std::make_unique<std::u16string>(zy::cp936_to_utf16(narrow_));
      return wide_->c_str();
  }
  return nullptr;
}

std::string GX_String::to_cp936() const {
  if (mode_ == kWide) return zy::utf16_to_cp936(*wide_);
  return narrow_;
}

bool GX_String::is_ascii(int n, const char16_t* p) {
  for (int i = 0; i < n; ++i)
    if (p[i] >= 128) return false;
  return true;
}

bool GX_String::is_ascii(int n, const char* p) {
  for (int i = 0; i < n; ++i)
    if (static_cast<unsigned char>(p[i]) >= 128) return false;
  return true;
}

// Truncates without any code page conversion: 0x4E2D becomes 0x2D. Use to_cp936() to encode text.
std::unique_ptr<unsigned char[]> GX_String::to_ascii(int n, const char16_t* p) {
  if (n <= 0 || !p) return nullptr;
  auto out = std::make_unique<unsigned char[]>(size_t(n) + 1);
  for (int i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(p[i] & 0xFF);
  out[n] = 0;
  return out;
}

std::unique_ptr<char16_t[]> GX_String::to_unicode(int n, const unsigned char* p) {
  if (n <= 0 || !p) return nullptr;
  auto out = std::make_unique<char16_t[]>(size_t(n) + 1);
  // A double-byte character becomes two separate units here, unlike in unicode(), which decodes
  // it.
  for (int i = 0; i < n; ++i) out[i] = p[i];
  out[n] = 0;
  return out;
}

unsigned char GX_String::to_binary(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // For 'B' this is 66 - 65 + 10 = 11.
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

bool GX_String::operator==(const GX_String& other) const {
  if (mode_ != other.mode_ || length_ != other.length_) return false;
  if (mode_ == kWide) return *wide_ == *other.wide_;
  return narrow_ == other.narrow_;
}

// A null text builds an empty string, so it equals an empty one.
bool GX_String::operator==(const char* text) const { return *this == GX_String(text); }
