#pragma once

// Automation values: the VARIANT of the COM-lite layer.
//
// A Variant holds nothing (empty), null, a 16- or 32-bit integer, a real, a truth value, a
// string (UTF-16, as BSTR), a byte array (VT_ARRAY | VT_UI1) or an array of Variants (what a
// page passes for a list, and what by-reference arguments come back as). It owns its value;
// copies are deep.
//
// change_type converts between the kinds with the automation rules callers expect: reals
// round half to even into integers, out-of-range values give DISP_E_OVERFLOW, text is parsed
// and printed independent of the locale, and whatever cannot be converted gives
// DISP_E_TYPEMISMATCH. Nothing throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/zyplatform_export.h"

namespace zy::com {

using VARTYPE = uint16_t;
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_ARRAY = 0x2000;

using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

class ZYPLATFORM_API Variant {
 public:
  struct Null {
    friend bool operator==(Null, Null) { return true; }
  };

  Variant() = default;
  Variant(int16_t v) : v_(v) {}
  Variant(int32_t v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(bool v) : v_(v) {}
  Variant(std::u16string v) : v_(std::move(v)) {}
  Variant(std::vector<uint8_t> bytes) : v_(std::move(bytes)) {}
  Variant(std::vector<Variant> items) : v_(std::move(items)) {}
  // Strings from the two 8-bit encodings of the system.
  static Variant from_cp936(std::string_view s);
  static Variant from_utf8(std::string_view s);
  static Variant null() {
    Variant v;
    v.v_ = Null{};
    return v;
  }

  VARTYPE vt() const;
  bool is_empty() const { return v_.index() == 0; }

  // The value when it is of that kind (check vt() first; a wrong kind gives the zero value).
  int16_t i2() const;
  int32_t i4() const;
  double r8() const;
  bool boolean() const;
  const std::u16string& bstr() const;
  const std::vector<uint8_t>& bytes() const;
  const std::vector<Variant>& items() const;
  std::vector<Variant>& items();
  // The string as code-page-936 bytes (characters it lacks become '?') or UTF-8; "" when the
  // value is no string.
  std::string cp936() const;
  std::string utf8() const;

  friend bool operator==(const Variant&, const Variant&) = default;

 private:
  std::variant<std::monostate, Null, int16_t, int32_t, double, bool, std::u16string,
               std::vector<uint8_t>, std::vector<Variant>>
      v_;
};

// Converts `in` to kind `to` (VT_EMPTY, VT_I2, VT_I4, VT_R8, VT_BOOL, VT_BSTR,
// VT_ARRAY | VT_UI1, VT_ARRAY | VT_VARIANT, or VT_VARIANT for "as it is"). S_OK with `out`
// set, or DISP_E_TYPEMISMATCH / DISP_E_OVERFLOW with `out` untouched.
ZYPLATFORM_API HRESULT change_type(const Variant& in, VARTYPE to, Variant& out);

// The name of a kind for error texts ("long", "double", "string", ...).
ZYPLATFORM_API const char* vartype_name(VARTYPE vt);

}  // namespace zy::com
