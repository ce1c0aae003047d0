/*
 * Moves typed values to or from a text store, in the direction fixed when the exchange is built.
 * Numbers are saved as decimal text and parsed strictly on loading, so absent or malformed text
 * gives the caller's default, not an error.
 */
#include "viewer/control/vuelix_prop_exchange.h"

#include <charconv>

namespace vuelix {
namespace {

constexpr std::string_view kVersionKey = "_Version";

// The whole text must be one number that fits T: "12x", " 12", "+5", an empty text and, for
// int16_t, "40000" all give none.
template <class T>
std::optional<T> parse_int(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  T v{};
  const char* end = text->data() + text->size();
  const auto [p, ec] = std::from_chars(text->data(), end, v);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> Prop_Store::get(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

bool CPropExchange::ExchangeVersion(DWORD& version, DWORD current, bool convert) {
  if (!loading_) {
    version = current;
    store_.set(kVersionKey, std::to_string(version));
    return true;
  }
  // A value that is not a version counts as none: the store was not written by a control.
  version = parse_int<DWORD>(store_.get(kVersionKey)).value_or(current);
  // `version` holds the stored number even when this refuses it.
  return convert || version >= current;
}

void CPropExchange::PX_Long(std::string_view name, int32_t& value, int32_t def) {
  if (loading_) value = parse_int<int32_t>(store_.get(name)).value_or(def);
  else store_.set(name, std::to_string(value));
}

void CPropExchange::PX_Short(std::string_view name, int16_t& value, int16_t def) {
  if (loading_) value = parse_int<int16_t>(store_.get(name)).value_or(def);
  else store_.set(name, std::to_string(value));
}

void CPropExchange::PX_String(std::string_view name, std::string& value, std::string_view def) {
  if (loading_) value = store_.get(name).value_or(std::string(def));
  else store_.set(name, value);
}

}  // namespace vuelix
