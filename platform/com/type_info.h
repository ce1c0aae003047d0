#pragma once

// Type information of the COM-lite layer: what a server's type library says about its
// interfaces and classes (names, help strings, flags, members), and the process's type
// library cache through which LoadRegTypeLib hands a registered library out.
//
// A server module describes each of its libraries once (add_type_library) as it starts; a
// library is handed out only while its version is registered (TypeLib\{libid}\<major.minor>,
// as register_typelib writes it). Thread-safe.

#include <memory>
#include <string>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/com/dispatch.h"
#include "platform/zyplatform_export.h"

namespace zy::com {

constexpr HRESULT TYPE_E_LIBNOTREGISTERED = int32_t(0x8002801D);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = int32_t(0x8002802B);

// The type-flag bits a library gives an interface or class.
constexpr uint32_t TYPEFLAG_FCANCREATE = 0x2;
constexpr uint32_t TYPEFLAG_FCONTROL = 0x20;
constexpr uint32_t TYPEFLAG_FHIDDEN = 0x10;
constexpr uint32_t TYPEFLAG_FDISPATCHABLE = 0x1000;

// One interface of a class: the default one, and whether it is an event (source) interface.
struct ImplType {
  IID iid;
  bool is_default = false;
  bool is_source = false;
};

struct TypeInfo {
  enum Kind { dispatch, coclass };
  Kind kind = dispatch;
  GUID guid{};
  std::string name;
  std::string help;  // CP936
  uint32_t flags = 0;
  std::vector<MemberInfo> members;  // a dispatch interface's properties and methods
  std::vector<ImplType> implemented;  // a class's interfaces
};

struct ZYPLATFORM_API TypeLib {
  GUID libid{};
  uint16_t major = 1, minor = 0;
  uint32_t lcid = 0;
  std::string name;
  std::string help;  // CP936
  std::vector<TypeInfo> types;

  // The type of that id; null when the library has none.
  const TypeInfo* find(const GUID& guid) const;
};

// Adds a library's description to the cache (a later one of the same id replaces it).
ZYPLATFORM_API void add_type_library(std::shared_ptr<const TypeLib> lib);
// The registered library of that id and version: S_OK with `out` set, or
// TYPE_E_LIBNOTREGISTERED when the version is not registered or no module described it. A
// library serves every locale (its own is neutral for the names).
ZYPLATFORM_API HRESULT LoadRegTypeLib(const GUID& libid, uint16_t major, uint16_t minor,
                                      uint32_t lcid, std::shared_ptr<const TypeLib>& out);

}  // namespace zy::com
