#pragma once

// Stopping long work early: a token the waiting thread cancels (the user's Cancel, a quit)
// and the work on another thread answers to. The work does not take the token as an
// argument: while a Cancel_Scope lives on the working thread, the readers below it ask
// work_cancelled() or call stop_if_cancelled() where they already loop, so no reader's
// interface changes for it.
//
// The check is one relaxed load of a process-wide count while nothing is cancelled, so a
// reader may make it per record.

#include <atomic>

#include "platform/zyplatform_export.h"

namespace zy {

class ZYPLATFORM_API Cancel_Token {
 public:
  Cancel_Token() = default;
  ~Cancel_Token();
  Cancel_Token(const Cancel_Token&) = delete;
  Cancel_Token& operator=(const Cancel_Token&) = delete;
  // Any thread; once is enough, later calls change nothing.
  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

// While it lives, the work of this thread answers to `token` (borrowed; it must outlive the
// scope). Scopes nest: the inner one is in force.
class ZYPLATFORM_API Cancel_Scope {
 public:
  explicit Cancel_Scope(const Cancel_Token& token);
  ~Cancel_Scope();
  Cancel_Scope(const Cancel_Scope&) = delete;
  Cancel_Scope& operator=(const Cancel_Scope&) = delete;

 private:
  const Cancel_Token* previous_;
};

// Thrown by stop_if_cancelled. Not an error of the data: readers that mend damage let it
// pass, and the whole read ends.
struct Work_Cancelled {};

// How many tokens are cancelled now, in the whole process.
ZYPLATFORM_API extern std::atomic<int> g_cancelled_tokens;

// True when the token of this thread's scope is cancelled.
ZYPLATFORM_API bool work_cancelled_here();
inline bool work_cancelled() {
  return g_cancelled_tokens.load(std::memory_order_relaxed) != 0 && work_cancelled_here();
}
inline void stop_if_cancelled() {
  if (work_cancelled()) throw Work_Cancelled{};
}

}  // namespace zy
