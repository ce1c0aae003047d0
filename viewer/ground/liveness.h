#pragma once

// Liveness: a token an object holds for as long as it lives. Code that turns a nested event
// loop (a dialog's exec, processEvents, a wait for a worker) takes a watch first and asks it
// afterwards: a host may have dropped the object meanwhile, and then nothing of it may be
// touched again. A copy of the holder is another object with a token of its own.
//
// Ownership: the holder owns the token; watches only observe it. Single-threaded.

#include <memory>

namespace vuelix {

class Liveness {
 public:
  class Watch {
   public:
    // The holder was destroyed since the watch was taken.
    bool gone() const { return token_.expired(); }

   private:
    friend class Liveness;
    explicit Watch(const std::shared_ptr<const char>& t) : token_(t) {}
    std::weak_ptr<const char> token_;
  };

  Liveness() = default;
  Liveness(const Liveness&) {}
  Liveness& operator=(const Liveness&) { return *this; }
  Watch watch() const { return Watch(token_); }

 private:
  std::shared_ptr<const char> token_ = std::make_shared<const char>('\0');
};

}  // namespace vuelix
