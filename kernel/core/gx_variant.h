#pragma once

// GX_Variant: the VARIANT-like value a caller may attach to an entity (empty, integer, real,
// truth value or text). Copies are deep.

#include <cstdint>
#include <string>
#include <variant>

enum class GX_Variant_Kind { empty, integer, real, boolean, text };

class GX_Variant {
 public:
  GX_Variant() = default;
  explicit GX_Variant(int32_t v) : value_(v) {}
  explicit GX_Variant(double v) : value_(v) {}
  explicit GX_Variant(bool v) : value_(v) {}
  explicit GX_Variant(std::u16string v) : value_(std::move(v)) {}

  GX_Variant_Kind kind() const { return GX_Variant_Kind(value_.index()); }
  bool is_empty() const { return kind() == GX_Variant_Kind::empty; }
  void clear() { value_ = std::monostate{}; }
  // The value when it is of that kind, else 0 / false / "".
  int32_t as_int() const { return kind() == GX_Variant_Kind::integer ? std::get<int32_t>(value_) : 0; }
  double as_real() const { return kind() == GX_Variant_Kind::real ? std::get<double>(value_) : 0.0; }
  bool as_bool() const { return kind() == GX_Variant_Kind::boolean && std::get<bool>(value_); }
  std::u16string as_text() const {
    return kind() == GX_Variant_Kind::text ? std::get<std::u16string>(value_) : std::u16string();
  }
  bool operator==(const GX_Variant& o) const { return value_ == o.value_; }

 private:
  std::variant<std::monostate, int32_t, double, bool, std::u16string> value_;
};
