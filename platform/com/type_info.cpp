/*
 * Holds the process-wide list of type library descriptions. add_type_library fills it;
 * LoadRegTypeLib first needs the registry to know the version and only then searches the list, so
 * a library must be both registered and described. One mutex guards the list in both.
 */
#include "platform/com/type_info.h"

#include <cstdio>
#include <mutex>

#include "platform/com/com_server.h"
#include "platform/registry.h"

namespace zy::com {

namespace {

struct Cache {
  std::mutex lock;
  std::vector<std::shared_ptr<const TypeLib>> libs;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

const TypeInfo* TypeLib::find(const GUID& guid) const {
  for (const TypeInfo& t : types)
    if (t.guid == guid) return &t;
  return nullptr;
}

void add_type_library(std::shared_ptr<const TypeLib> lib) {
  if (!lib) return;
  Cache& c = cache();
  std::lock_guard<std::mutex> g(c.lock);
  for (auto& l : c.libs)
    if (l->libid == lib->libid && l->major == lib->major && l->minor == lib->minor) {
      // Callers holding the old description keep it alive through their own shared_ptr.
      l = std::move(lib);
      return;
    }
  c.libs.push_back(std::move(lib));
}

HRESULT LoadRegTypeLib(const GUID& libid, uint16_t major, uint16_t minor, uint32_t,
                       std::shared_ptr<const TypeLib>& out) {
  out.reset();
  char version[16];
  // Decimal: 2 and 10 give "2.10"; at most 11 characters are needed.
  std::snprintf(version, sizeof version, "%u.%u", unsigned(major), unsigned(minor));
  const std::string key = "TypeLib\\" + guid_to_string(libid) + "\\" + version;
  if (!reg_get_string(HKEY_CLASSES_ROOT, key, "")) return TYPE_E_LIBNOTREGISTERED;
  Cache& c = cache();
  std::lock_guard<std::mutex> g(c.lock);
  for (const auto& l : c.libs)
    if (l->libid == libid && l->major == major && l->minor == minor) {
      out = l;
      return S_OK;
    }
  return TYPE_E_LIBNOTREGISTERED;
}

}  // namespace zy::com
