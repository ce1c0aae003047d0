#pragma once

// Where the boxes of work on other threads and inside paints go: asked on the application's
// thread without hanging a quit, kept by the work that asked for them, or shown once the
// event loop is back.

#include <functional>

#include "platform/ui_service.h"
#include "platform/zyplatform_export.h"

namespace zy {

// Runs `ask` on the application's thread (a worker's question to the user) and waits for its
// answer. When the work of the calling thread is cancelled meanwhile (platform/cancel.h: a
// quit or the user's Cancel), it stops waiting and returns `fallback`; a question not yet
// begun is then dropped. `ask` must not touch the caller's stack. On the application's
// thread, or without an application, it runs `ask` at once.
ZYPLATFORM_API int ask_on_app_thread(std::function<int()> ask, int fallback);

// While it lives, the boxes asked for on this thread go to `service` (borrowed), and those of
// other threads do not: a piece of work keeps its own boxes without taking other code's.
class ZYPLATFORM_API ThreadUiOverride {
 public:
  explicit ThreadUiOverride(UiService& service);
  ~ThreadUiOverride();
  ThreadUiOverride(const ThreadUiOverride&) = delete;
  ThreadUiOverride& operator=(const ThreadUiOverride&) = delete;

 private:
  UiService* previous_;
};

// While it lives, a box this thread asks for is not shown at once but from the event loop once
// the thread is back in it, and the caller gets the box's default answer now: for work that
// must not run a modal loop in its middle (a frame drawn inside a paint event). Without an
// application the box goes to the service at once.
class ZYPLATFORM_API BoxesLater {
 public:
  BoxesLater();
  ~BoxesLater();
  BoxesLater(const BoxesLater&) = delete;
  BoxesLater& operator=(const BoxesLater&) = delete;

 private:
  bool previous_;
};

}  // namespace zy
