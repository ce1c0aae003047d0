#pragma once

// The control's persisted state, as a host keeps it between sessions: Prop_Store holds named
// values as text (CP936), CPropExchange moves them between the store and a control, in one
// direction per run (loading or saving), with the typed helpers controls call from
// DoPropExchange. A value missing from the store loads its default.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API Prop_Store {
 public:
  void set(std::string_view name, std::string value) {
    values_[std::string(name)] = std::move(value);
  }
  std::optional<std::string> get(std::string_view name) const;
  bool empty() const { return values_.empty(); }
  void clear() { values_.clear(); }
  const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

 private:
  std::map<std::string, std::string, std::less<>> values_;
};

class VUELIX_API CPropExchange {
 public:
  CPropExchange(Prop_Store& store, bool loading) : store_(store), loading_(loading) {}

  bool IsLoading() const { return loading_; }
  // The version the store was written with (saving: `current`, written under "_Version").
  // Loading a store without one reads `current`. Returns false when loading an older version
  // and `convert` is false: the caller keeps its defaults then.
  bool ExchangeVersion(DWORD& version, DWORD current, bool convert);

  void PX_Long(std::string_view name, int32_t& value, int32_t def);
  void PX_Short(std::string_view name, int16_t& value, int16_t def);
  void PX_String(std::string_view name, std::string& value, std::string_view def);

 private:
  Prop_Store& store_;
  bool loading_;
};

// The version number 1.0 as controls write it (major in the high word).
constexpr DWORD make_prop_version(uint16_t major, uint16_t minor) {
  return (DWORD(major) << 16) | minor;
}

}  // namespace vuelix
