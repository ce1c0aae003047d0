#pragma once

// GX_Arena: the memory a drawing's objects are made in while a file is read into it. Objects
// are bumped one after another into 64 KiB chunks; each chunk counts the objects still living
// in it and is given back when the last of them and the arena itself are gone. An object that
// leaves its drawing (an undo step, the clipboard, a holder outside the kernel) so keeps its
// chunk alive instead of dangling. A chunk's slots are not reused one by one.
//
// Objects come from an arena only on a thread that has made it current (GX_Arena_Scope) and
// only through GX_Object's operator new; everything else is a heap block as before.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kernel/zykern_export.h"

class ZYKERN_API GX_Arena {
 public:
  // `expected_bytes`: what the file about to be read is likely to need (from its counts).
  explicit GX_Arena(size_t expected_bytes = 0);
  ~GX_Arena();
  GX_Arena(const GX_Arena&) = delete;
  GX_Arena& operator=(const GX_Arena&) = delete;

  // Room for an object of `size` bytes, or null when it is too large for a chunk (the caller
  // takes it from the heap). One thread at a time. The slot is pending until claim() finds it.
  void* take(size_t size);
  // Whether p lies in a slot this thread's current arena took and no object has claimed yet;
  // the slot is claimed by the answer. What the constructor of an object asks.
  static bool claim(const void* p);
  // Whether p lies in one of this arena's chunks (a walk over them: for rare paths only).
  bool holds(const void* p) const;
  // Gives back a slot `take` of some arena returned. Any thread.
  static void give(void* p) noexcept;
  // Bytes of chunks this arena has taken.
  size_t reserved() const { return chunks_.size() * kChunk; }

  // The arena objects are made in on this thread; null: the heap.
  static GX_Arena* current();

  // Every chunk is this large and aligned to its size, so that a slot finds its chunk.
  static constexpr size_t kChunk = size_t(1) << 16;
  // The head of each chunk (its count of users).
  struct Chunk;

 private:
  bool add_chunk();
  std::vector<Chunk*> chunks_;
  Chunk* open_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
};

// Makes `arena` the current one of this thread for its lifetime (null: the heap), and puts
// back the one before.
class ZYKERN_API GX_Arena_Scope {
 public:
  explicit GX_Arena_Scope(GX_Arena* arena);
  ~GX_Arena_Scope();
  GX_Arena_Scope(const GX_Arena_Scope&) = delete;
  GX_Arena_Scope& operator=(const GX_Arena_Scope&) = delete;

 private:
  GX_Arena* before_;
};
