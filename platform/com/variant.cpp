/*
 * Implements the Variant accessors and the conversions between its kinds. The typed const
 * accessors test the stored alternative first and fall back to a zero value. change_type switches
 * on the target kind; numeric targets pass through as_real, which turns the source into a double,
 * and integer and byte targets then through round_into for rounding and range. Results are built
 * locally and assigned to out last, so a failure leaves out alone, and in and out may be the same
 * object.
 */
#include "platform/com/variant.h"

#include <cmath>
#include <limits>

#include "platform/codec.h"
#include "platform/numfmt.h"

namespace zy::com {

namespace {

// Shared empty values that the const accessors return by reference on a kind mismatch; a temporary
// would dangle.
const std::u16string kNoString;
const std::vector<uint8_t> kNoBytes;
const std::vector<Variant> kNoItems;

// A whole number from text, the way a script's number would be read: blanks around it, a
// sign, decimals, an exponent. nullopt when the text is not one number.
bool parse_number(const std::u16string& text, double& out) {
  std::string s = utf16_to_utf8(text);
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  // Empty or blank text is refused, so it gives a type mismatch, whereas an empty Variant converts
  // to 0.
  if (b == std::string::npos) return false;
  s = s.substr(b, e - b + 1);
  double v = 0;
  if (parse_double(s, &v) != s.size()) return false;
  out = v;
  return true;
}

// Rounds half to even, as automation does for reals going into integers; false when the
// result does not fit [lo, hi] or the value is no number.
bool round_into(double v, double lo, double hi, double& out) {
  // NaN would pass both range comparisons below and reach the callers' integer casts, which are
  // undefined for it.
  if (!std::isfinite(v)) return false;
  const double r = std::nearbyint(v);  // default rounding mode: half to even
  // Checked after rounding: for a 16-bit target 32767.4 becomes 32767 and fits, while 32767.5 goes
  // to the even 32768 and overflows.
  if (r < lo || r > hi) return false;
  out = r;
  return true;
}

// The value as a real when it is a number, a truth value, empty or numeric text.
HRESULT as_real(const Variant& in, double& out) {
  switch (in.vt()) {
    case VT_EMPTY: out = 0; return S_OK;
    case VT_I2: out = in.i2(); return S_OK;
    case VT_I4: out = in.i4(); return S_OK;
    case VT_R8: out = in.r8(); return S_OK;
    // True counts as -1, matching VARIANT_TRUE; as an item of a byte list it therefore overflows.
    case VT_BOOL: out = in.boolean() ? -1.0 : 0.0; return S_OK;
    case VT_BSTR: return parse_number(in.bstr(), out) ? S_OK : DISP_E_TYPEMISMATCH;
    default: return DISP_E_TYPEMISMATCH;
  }
}

std::u16string text_of_real(double v) {
  // Shortest text that reads back as the same value.
  std::string s = format_double(v, 15);
  // 0.1 survives 15 digits; 0.1 + 0.2 does not, and 17 digits identify any finite double.
  if (atof_c(s.c_str()) != v) s = format_double(v, 17);
  return utf8_to_utf16(s);
}

}  // namespace

Variant Variant::from_cp936(std::string_view s) { return Variant(cp936_to_utf16(s)); }
Variant Variant::from_utf8(std::string_view s) { return Variant(utf8_to_utf16(s)); }

VARTYPE Variant::vt() const {
  // Indexed by the variant's alternative, so the order must match the declaration of v_: int16_t
  // is alternative 2 and gives VT_I2. A new alternative needs its entry at the same position.
  static constexpr VARTYPE kinds[] = {VT_EMPTY, VT_NULL, VT_I2, VT_I4, VT_R8,
                                      VT_BOOL, VT_BSTR, VT_ARRAY | VT_UI1,
                                      VT_ARRAY | VT_VARIANT};
  return kinds[v_.index()];
}

int16_t Variant::i2() const { return std::holds_alternative<int16_t>(v_) ? std::get<int16_t>(v_) : 0; }
int32_t Variant::i4() const { return std::holds_alternative<int32_t>(v_) ? std::get<int32_t>(v_) : 0; }
double Variant::r8() const { return std::holds_alternative<double>(v_) ? std::get<double>(v_) : 0.0; }
bool Variant::boolean() const { return std::holds_alternative<bool>(v_) && std::get<bool>(v_); }
const std::u16string& Variant::bstr() const {
  return std::holds_alternative<std::u16string>(v_) ? std::get<std::u16string>(v_) : kNoString;
}
const std::vector<uint8_t>& Variant::bytes() const {
  return std::holds_alternative<std::vector<uint8_t>>(v_) ? std::get<std::vector<uint8_t>>(v_)
                                                          : kNoBytes;
}
const std::vector<Variant>& Variant::items() const {
  return std::holds_alternative<std::vector<Variant>>(v_) ? std::get<std::vector<Variant>>(v_)
                                                          : kNoItems;
}
std::vector<Variant>& Variant::items() {
  // Unlike the const overload this changes the value: any other kind is dropped and replaced by an
  // empty list.
  if (!std::holds_alternative<std::vector<Variant>>(v_)) v_ = std::vector<Variant>{};
  return std::get<std::vector<Variant>>(v_);
}
std::string Variant::cp936() const { return utf16_to_cp936(bstr()); }
std::string Variant::utf8() const { return utf16_to_utf8(bstr()); }

HRESULT change_type(const Variant& in, VARTYPE to, Variant& out) {
  const VARTYPE from = in.vt();
  // Covers null to null too; any other kind asked to become VT_NULL ends in the default branch
  // below.
  if (to == VT_VARIANT || to == from) {
    out = in;
    return S_OK;
  }
  switch (to) {
    case VT_EMPTY:
      out = Variant();
      return S_OK;
    case VT_I2:
    case VT_I4: {
      double v = 0;
      if (HRESULT hr = as_real(in, v); FAILED(hr)) return hr;
      const bool wide = to == VT_I4;
      double r = 0;
      if (!round_into(v, wide ? -2147483648.0 : -32768.0, wide ? 2147483647.0 : 32767.0, r))
        return DISP_E_OVERFLOW;
      out = wide ? Variant(int32_t(r)) : Variant(int16_t(r));
      return S_OK;
    }
    case VT_R8: {
      double v = 0;
      if (HRESULT hr = as_real(in, v); FAILED(hr)) return hr;
      out = Variant(v);
      return S_OK;
    }
    case VT_BOOL: {
      if (from == VT_BSTR) {
        // Only these two words are special, whatever their letter case; other text must be a
        // number, so "0" is false, "2" is true and "yes" is a mismatch.
        const std::string t = to_lower_mbcs(in.utf8());
        if (t == "true" || t == "false") {
          out = Variant(t == "true");
          return S_OK;
        }
      }
      double v = 0;
      if (HRESULT hr = as_real(in, v); FAILED(hr)) return hr;
      out = Variant(v != 0.0);
      return S_OK;
    }
    case VT_BSTR:
      switch (from) {
        case VT_EMPTY: out = Variant(std::u16string()); return S_OK;
        case VT_I2: out = Variant::from_utf8(std::to_string(in.i2())); return S_OK;
        case VT_I4: out = Variant::from_utf8(std::to_string(in.i4())); return S_OK;
        case VT_R8: out = Variant(text_of_real(in.r8())); return S_OK;
        case VT_BOOL: out = Variant::from_utf8(in.boolean() ? "True" : "False"); return S_OK;
        default: return DISP_E_TYPEMISMATCH;
      }
    case VT_ARRAY | VT_UI1: {
      if (from != (VT_ARRAY | VT_VARIANT)) return DISP_E_TYPEMISMATCH;
      // A script's list of numbers, each a byte.
      std::vector<uint8_t> bytes;
      bytes.reserve(in.items().size());
      for (const Variant& item : in.items()) {
        double v = 0;
        if (HRESULT hr = as_real(item, v); FAILED(hr)) return hr;
        double r = 0;
        // One bad item fails the whole list: in {1, 2.5, 300} 2.5 becomes 2, then 300 overflows
        // and the collected bytes are discarded.
        if (!round_into(v, 0, 255, r)) return DISP_E_OVERFLOW;
        bytes.push_back(uint8_t(r));
      }
      out = Variant(std::move(bytes));
      return S_OK;
    }
    case VT_ARRAY | VT_VARIANT: {
      if (from != (VT_ARRAY | VT_UI1)) return DISP_E_TYPEMISMATCH;
      std::vector<Variant> items;
      items.reserve(in.bytes().size());
      // Widened to VT_I4, since Variant has no single-byte kind; converting back gives the same
      // bytes.
      for (uint8_t b : in.bytes()) items.emplace_back(int32_t(b));
      out = Variant(std::move(items));
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

const char* vartype_name(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_R8: return "double";
    case VT_BOOL: return "boolean";
    case VT_BSTR: return "string";
    case VT_VARIANT: return "variant";
    case VT_ARRAY | VT_UI1: return "byte array";
    case VT_ARRAY | VT_VARIANT: return "array";
    default: return "unknown";
  }
}

}  // namespace zy::com
