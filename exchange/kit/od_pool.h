#pragma once

// Memory for the kit's database objects: blocks of one size carved from 2 MB slabs, so that
// reading a drawing of hundreds of thousands of records neither calls the general heap once
// a record nor takes a page fault every 4 KB (the slabs of a large drawing are marked for
// huge pages). An emptied slab is unmapped, but one of each size.
//
// Thread-safe; a block may be freed on another thread than the one that took it. Objects of
// sanitizer builds come from the general heap, so that the checks see each one.

#include <cstddef>
#include <new>

namespace odPool {

// A block of at least `size` bytes, aligned to 16; throws std::bad_alloc.
void* take(size_t size);
// Gives back a block `take(size)` returned.
void give(void* p, size_t size) noexcept;

// Slabs held now, and blocks handed out and not yet given back (for tests).
size_t slabs();
size_t blocksInUse();

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kForObjects = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kForObjects = false;
#else
inline constexpr bool kForObjects = true;
#endif
#else
inline constexpr bool kForObjects = true;
#endif

// What a class's operator new and delete call: the slabs, or the general heap under a
// sanitizer.
inline void* takeObject(size_t size) { return kForObjects ? take(size) : ::operator new(size); }
inline void giveObject(void* p, size_t size) noexcept {
  if (kForObjects) give(p, size);
  else ::operator delete(p);
}

}  // namespace odPool
