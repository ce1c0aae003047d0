#include "exchange/kit/od_pool.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <new>

namespace odPool {
namespace {

constexpr size_t kSlab = size_t(2) << 20;
constexpr size_t kGrain = 16;
constexpr size_t kLargest = 512;
constexpr size_t kClasses = kLargest / kGrain;

struct Pool;

// At the start of each slab; the blocks follow.
struct Slab {
  Pool* pool;
  Slab *prev, *next;  // among the slabs of its size with room left
  void* free;         // blocks given back
  size_t block, cls, used, live;
  bool listed;
};
constexpr size_t kFirst = (sizeof(Slab) + 63) / 64 * 64;
// An empty slab kept for its size holds on to no more of its pages than this.
constexpr size_t kKeepTouched = size_t(64) << 10;

struct Pool {
  std::mutex lock;
  Slab* room[kClasses] = {};
  size_t held[kClasses] = {};
  size_t slabs = 0, blocks = 0;

  void link(Slab* s) {
    s->prev = nullptr;
    s->next = room[s->cls];
    if (s->next) s->next->prev = s;
    room[s->cls] = s;
    s->listed = true;
  }
  void unlink(Slab* s) {
    (s->prev ? s->prev->next : room[s->cls]) = s->next;
    if (s->next) s->next->prev = s->prev;
    s->listed = false;
  }

  Slab* grow(size_t cls) {
    // Twice the size mapped, then trimmed to a slab aligned to its size, so that a block
    // finds its slab by masking its address.
    void* m = mmap(nullptr, 2 * kSlab, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t at = reinterpret_cast<uintptr_t>(m);
    const uintptr_t aligned = (at + kSlab - 1) & ~(kSlab - 1);
    if (aligned > at) munmap(m, aligned - at);
    if (aligned + kSlab < at + 2 * kSlab) munmap(reinterpret_cast<void*>(aligned + kSlab), at + kSlab - aligned);
    // A size that already filled a slab is in bulk use: huge pages spare a fault every 4 KB.
    // A small drawing's first slab of each size keeps small pages and a small footprint.
    if (held[cls]) madvise(reinterpret_cast<void*>(aligned), kSlab, MADV_HUGEPAGE);
    Slab* s = new (reinterpret_cast<void*>(aligned)) Slab{this, nullptr, nullptr, nullptr, (cls + 1) * kGrain, cls, kFirst, 0, false};
    ++held[cls];
    ++slabs;
    link(s);
    return s;
  }
};

Pool& pool() {
  // Never destroyed: objects may be freed during the program's exit.
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

void* take(size_t size) {
  if (size == 0) size = 1;
  if (size > kLargest) return ::operator new(size);
  const size_t cls = (size - 1) / kGrain;
  Pool& pl = pool();
  std::lock_guard<std::mutex> hold(pl.lock);
  Slab* s = pl.room[cls];
  if (!s) s = pl.grow(cls);
  void* p;
  if (s->free) {
    p = s->free;
    s->free = *static_cast<void**>(p);
  } else {
    p = reinterpret_cast<char*>(s) + s->used;
    s->used += s->block;
  }
  ++s->live;
  ++pl.blocks;
  if (!s->free && s->used + s->block > kSlab) pl.unlink(s);
  return p;
}

void give(void* p, size_t size) noexcept {
  if (!p) return;
  if (size == 0) size = 1;
  if (size > kLargest) {
    ::operator delete(p);
    return;
  }
  Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(p) & ~(kSlab - 1));
  Pool& pl = *s->pool;
  std::lock_guard<std::mutex> hold(pl.lock);
  *static_cast<void**>(p) = s->free;
  s->free = p;
  --s->live;
  --pl.blocks;
  if (!s->listed) pl.link(s);
  // An empty slab is unmapped, unless it is the only one of its size with room (a drawing
  // that makes and frees one object at a time should not map a slab each time).
  if (s->live != 0) return;
  if (s->prev || s->next) {
    pl.unlink(s);
    --pl.held[s->cls];
    --pl.slabs;
    // Unmapped at once: memory the open's next stages take from the heap may then be
    // these pages, and the peak stays where it was.
    munmap(s, kSlab);
  } else if (s->used > kKeepTouched) {
    // The one kept: its pages go back, its blocks are carved afresh.
    madvise(reinterpret_cast<char*>(s) + kKeepTouched, kSlab - kKeepTouched, MADV_DONTNEED);
    s->used = kFirst;
    s->free = nullptr;
  }
}

size_t slabs() {
  Pool& pl = pool();
  std::lock_guard<std::mutex> hold(pl.lock);
  return pl.slabs;
}

size_t blocksInUse() {
  Pool& pl = pool();
  std::lock_guard<std::mutex> hold(pl.lock);
  return pl.blocks;
}

}  // namespace odPool
