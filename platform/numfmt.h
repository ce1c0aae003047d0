#pragma once

// Number formatting and parsing that ignore the process locale. Drawings, profiles and
// exchange files always use '.' as the decimal point, while Qt or the host may switch
// LC_NUMERIC to a locale with a decimal comma at any time.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/zyplatform_export.h"

namespace zy {

// printf-style formatting of one double: conv is 'g', 'G', 'e', 'E', 'f' or 'F' and
// `precision` is what follows the '.', e.g. format_double(v, 11) == "%.11g". A negative
// precision means the default (6). Anything else in `conv` is treated as 'g'.
ZYPLATFORM_API std::string format_double(double v, int precision, char conv = 'g');

// snprintf / vsnprintf in the "C" locale, same arguments and result.
ZYPLATFORM_API int snprintf_c(char* buf, size_t size, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
ZYPLATFORM_API int vsnprintf_c(char* buf, size_t size, const char* fmt, va_list ap);
// sprintf into a std::string, in the "C" locale.
ZYPLATFORM_API std::string format_c(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// strtod in the "C" locale: leading white space, sign, decimal or hex digits, exponent,
// inf/nan. `*end` (when given) points after the last character used, or at `s` when
// nothing parsed (the result then is 0).
ZYPLATFORM_API double strtod_c(const char* s, char** end);
// atof in the "C" locale (0 when nothing parses).
ZYPLATFORM_API double atof_c(const char* s);
// Prefix parse of a counted string, as strtod_c. Returns the number of characters used
// (0 when nothing parsed) and stores the value in `*out`.
ZYPLATFORM_API size_t parse_double(std::string_view s, double* out);

}  // namespace zy
