#include "kernel/core/gx_arena.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ZY_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZY_ARENA_ASAN 1
#endif
#endif
#ifdef ZY_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#endif

struct GX_Arena::Chunk {
  // Objects living in the chunk, plus one while the arena holds it.
  std::atomic<int64_t> refs{1};
};

namespace {
constexpr size_t kAlign = 16;
constexpr size_t kHead = (sizeof(GX_Arena::Chunk) + kAlign - 1) & ~(kAlign - 1);
// Larger objects are rare (no entity's own record comes near it): the heap's.
constexpr size_t kLargest = 2048;
#ifdef ZY_ARENA_ASAN
// Under the address sanitizer each slot keeps its size before it, so that a slot given back
// is poisoned and a use after the object's delete is caught as on the heap.
constexpr size_t kSlotHead = kAlign;
#else
constexpr size_t kSlotHead = 0;
#endif

thread_local GX_Arena* t_current = nullptr;

// Slots taken whose objects are not constructed yet: more than one when the arguments of a
// new-expression make objects of their own.
struct Pending {
  const char* at;
  size_t size;
};
constexpr int kPending = 8;
thread_local Pending t_pending[kPending];
thread_local int t_pending_n = 0;

void drop(GX_Arena::Chunk* c) noexcept {
  if (c->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
#ifdef ZY_ARENA_ASAN
  ASAN_UNPOISON_MEMORY_REGION(c, GX_Arena::kChunk);
#endif
  c->~Chunk();
  std::free(c);
}
}  // namespace

GX_Arena::GX_Arena(size_t expected_bytes) { chunks_.reserve(expected_bytes / kChunk + 1); }

GX_Arena::~GX_Arena() {
  if (t_current == this) t_current = nullptr;
  for (Chunk* c : chunks_) drop(c);
}

bool GX_Arena::add_chunk() {
  void* room = std::aligned_alloc(kChunk, kChunk);
  if (!room) return false;
  open_ = new (room) Chunk;
  chunks_.push_back(open_);
  next_ = static_cast<char*>(room) + kHead;
  end_ = static_cast<char*>(room) + kChunk;
#ifdef ZY_ARENA_ASAN
  ASAN_POISON_MEMORY_REGION(next_, size_t(end_ - next_));
#endif
  return true;
}

void* GX_Arena::take(size_t size) {
  if (size > kLargest || t_pending_n == kPending) return nullptr;
  const size_t need = ((size + kAlign - 1) & ~(kAlign - 1)) + kSlotHead;
  if (size_t(end_ - next_) < need && !add_chunk()) return nullptr;
  char* p = next_ + kSlotHead;
  next_ += need;
  open_->refs.fetch_add(1, std::memory_order_relaxed);
#ifdef ZY_ARENA_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p - kSlotHead, need);
  *reinterpret_cast<size_t*>(p - kSlotHead) = need;
#endif
  t_pending[t_pending_n++] = {p, size};
  return p;
}

bool GX_Arena::claim(const void* p) {
  const auto* at = static_cast<const char*>(p);
  for (int i = t_pending_n; i-- > 0;) {
    if (at < t_pending[i].at || at >= t_pending[i].at + t_pending[i].size) continue;
    t_pending[i] = t_pending[--t_pending_n];
    return true;
  }
  return false;
}

bool GX_Arena::holds(const void* p) const {
  const auto at = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunk - 1);
  for (const Chunk* c : chunks_)
    if (reinterpret_cast<uintptr_t>(c) == at) return true;
  return false;
}

void GX_Arena::give(void* p) noexcept {
  auto* c = reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kChunk - 1));
#ifdef ZY_ARENA_ASAN
  char* slot = static_cast<char*>(p) - kSlotHead;
  ASAN_POISON_MEMORY_REGION(slot, *reinterpret_cast<size_t*>(slot));
#endif
  drop(c);
}

GX_Arena* GX_Arena::current() { return t_current; }

GX_Arena_Scope::GX_Arena_Scope(GX_Arena* arena) : before_(t_current) { t_current = arena; }

GX_Arena_Scope::~GX_Arena_Scope() { t_current = before_; }
