/*
 * Formats and parses numbers with '.' as the decimal point by running the C library under a "C"
 * locale of its own. Formatting switches the calling thread to that locale and back, so other
 * threads and the process setting are untouched; parsing hands the locale to strtod_l and switches
 * nothing.
 */
#include "platform/numfmt.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace zy {

namespace {

// Created on first use and kept until the process ends, since threads may be using it at any time.
locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Switches this thread to the "C" locale for the guard's lifetime.
class CLocaleScope {
 public:
  CLocaleScope() : old_(uselocale(c_locale())) {}
  ~CLocaleScope() { uselocale(old_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t old_;
};

std::string vformat_c(const char* fmt, va_list ap) {
  CLocaleScope scope;
  char small[256];
  // The first pass uses up `ap`, so a second pass needs its own copy.
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  if (n < 0) {
    va_end(ap2);
    return {};
  }
  // `n` excludes the NUL: 255 characters still fit the stack buffer, 256 do not.
  // format_double(1e300, 2, 'f') needs 304 and takes the second pass.
  if (size_t(n) < sizeof small) {
    va_end(ap2);
    return std::string(small, size_t(n));
  }
  std::string out(size_t(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), fmt, ap2);
  va_end(ap2);
  out.resize(size_t(n));
  return out;
}

}  // namespace

std::string format_double(double v, int precision, char conv) {
  switch (conv) {
    case 'g': case 'G': case 'e': case 'E': case 'f': case 'F': break;
    default: conv = 'g';
  }
  if (precision < 0) precision = 6;
  if (precision > 400) precision = 400;  // beyond any double's digits
  const char fmt[] = {'%', '.', '*', conv, '\0'};
  return format_c(fmt, precision, v);
}

int vsnprintf_c(char* buf, size_t size, const char* fmt, va_list ap) {
  CLocaleScope scope;
  return std::vsnprintf(buf, size, fmt, ap);
}

int snprintf_c(char* buf, size_t size, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf_c(buf, size, fmt, ap);
  va_end(ap);
  return n;
}

std::string format_c(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat_c(fmt, ap);
  va_end(ap);
  return s;
}

double strtod_c(const char* s, char** end) {
  if (!s) {
    if (end) *end = nullptr;
    return 0.0;
  }
  return strtod_l(s, end, c_locale());
}

double atof_c(const char* s) { return strtod_c(s, nullptr); }

size_t parse_double(std::string_view s, double* out) {
  // strtod needs a terminator.
  std::string buf(s);
  char* end = nullptr;
  double v = strtod_c(buf.c_str(), &end);
  // " 1,5" yields 1.0 with 2 characters used: the blank counts and the comma stops the parse.
  size_t used = size_t(end - buf.c_str());
  if (out) *out = used ? v : 0.0;
  return used;
}

}  // namespace zy
