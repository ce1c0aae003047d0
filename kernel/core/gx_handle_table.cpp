#include "kernel/core/gx_handle_table.h"

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace gx_handles {
namespace {

// Handles are handed out in rising order, so the live ones sit in runs: a table of pages
// indexed by the handle itself costs one pointer per object (a hash map costs five words).
// A page whose objects are all gone is freed.
constexpr unsigned kPageBits = 12;
constexpr GX_Handle kPageMask = (GX_Handle(1) << kPageBits) - 1;

struct Page {
  std::array<GX_Object*, size_t(1) << kPageBits> slots{};
  uint32_t live = 0;
};

struct Table {
  std::mutex mutex;
  std::vector<std::unique_ptr<Page>> pages;
  size_t live = 0;
  GX_Handle next = 1;

  Page* page_of(GX_Handle h) const {
    const size_t p = h >> kPageBits;
    return p < pages.size() ? pages[p].get() : nullptr;
  }
  GX_Object* find(GX_Handle h) const {
    const Page* p = page_of(h);
    return p ? p->slots[h & kPageMask] : nullptr;
  }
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
  while (h == 0 || t.find(h)) ++h;
  t.next = h + 1;
  const size_t p = h >> kPageBits;
  if (p >= t.pages.size()) t.pages.resize(p + 1);
  if (!t.pages[p]) t.pages[p] = std::make_unique<Page>();
  t.pages[p]->slots[h & kPageMask] = object;
  ++t.pages[p]->live;
  ++t.live;
  return h;
}

void unregister_object(GX_Handle handle) {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  Page* page = t.page_of(handle);
  if (!page || !page->slots[handle & kPageMask]) return;
  page->slots[handle & kPageMask] = nullptr;
  --t.live;
  if (--page->live == 0) t.pages[handle >> kPageBits].reset();
}

GX_Object* lookup(GX_Handle handle) {
  if (handle == 0) return nullptr;
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.find(handle);
}

size_t live_count() {
  Table& t = table();
  std::lock_guard lock(t.mutex);
  return t.live;
}

}  // namespace gx_handles
