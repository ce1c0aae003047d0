#include "kernel/core/gx_handle_table.h"

#include <mutex>
#include <unordered_map>

namespace gx_handles {
namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<GX_Handle, GX_Object*> objects;
  GX_Handle next = 1;
};

// Built on first use and never destroyed, so objects destroyed during library unload still
// find it.
Table& table() {
  static Table* t = new Table;
  return *t;
}

}  // namespace

GX_Handle register_object(GX_Object* object) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  GX_Handle h = t.next;
  // Skip 0 and handles still in use once the counter has wrapped.
  while (h == 0 || t.objects.count(h)) ++h;
  t.next = h + 1;
  t.objects.emplace(h, object);
  return h;
}

void unregister_object(GX_Handle handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  t.objects.erase(handle);
}

GX_Object* lookup(GX_Handle handle) {
  if (handle == 0) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(handle);
  return it == t.objects.end() ? nullptr : it->second;
}

size_t live_count() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.objects.size();
}

}  // namespace gx_handles
