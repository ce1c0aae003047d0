/*
 * Routes each message box to the service that should answer it and works out which answers its
 * flags allow. MessageBoxA and MessageBoxDetailsA ask ui_service(), which looks at the calling
 * thread's own settings first and then at the process-wide service, with a built-in default behind
 * it. The default shows a Qt box on the application's thread, through ask_on_app_thread when
 * called from a worker, or writes to stderr where no dialog is possible. The guards swap the
 * thread-local or global pointer and restore the earlier value, so nested ones must end in reverse
 * order.
 */
#include "platform/ui_service.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>

#include "platform/cancel.h"
#include "platform/codec.h"
#include "platform/ui/ui_parts.h"
#include "platform/ui_scopes.h"

namespace zy {

namespace {

// Borrowed, never deleted here; null stands for default_ui().
std::atomic<UiService*> g_service{nullptr};
std::atomic<bool> g_english{false};
thread_local UiService* t_service = nullptr;  // this thread's own (ThreadUiOverride)
thread_local bool t_later = false;            // BoxesLater is in force on this thread

// A Qt dialog where one can be shown, the headless answer otherwise.
class DefaultUi : public UiService {
 public:
  int message_box(HWND owner, std::string_view text, std::string_view caption,
                  UINT flags) override {
    const UiParts* parts = dialogs_possible() ? ui_parts() : nullptr;
    if (!parts) return headless_.message_box(owner, text, caption, flags);
    // Widgets live on the GUI thread: ask there and wait for the answer, unless the work
    // that asks is cancelled meanwhile.
    return ask_on_app_thread(
        [parts, t = std::string(text), c = std::string(caption), flags] {
          // The texts are copies because a cancelled caller may return while this still runs on
          // the application's thread.
          return parts->message_box(t, c, flags, {});
        },
        message_box_close_answer(flags));
  }
  int message_box_details(HWND owner, std::string_view text, std::string_view details,
                          std::string_view caption, UINT flags) override {
    const UiParts* parts = dialogs_possible() ? ui_parts() : nullptr;
    // The unfoldable details are shown only when already on the application's thread. Elsewhere
    // the base class joins them to the text and calls message_box, which crosses threads. Non-null
    // `parts` implies an application exists, so instance() can be dereferenced.
    if (!parts || QThread::currentThread() != QCoreApplication::instance()->thread())
      return UiService::message_box_details(owner, text, details, caption, flags);
    return parts->message_box(text, caption, flags, details);
  }

 private:
  HeadlessUi headless_;
};

DefaultUi& default_ui() {
  static DefaultUi ui;
  return ui;
}

UiService& shared_service() {
  UiService* s = g_service.load(std::memory_order_acquire);
  return s ? *s : default_ui();
}

// Hands each box to the event loop of the application's thread, to be shown by the service
// in use there and then; the caller gets the default answer.
class LaterUi : public UiService {
 public:
  int message_box(HWND owner, std::string_view text, std::string_view caption,
                  UINT flags) override {
    return message_box_details(owner, text, {}, caption, flags);
  }
  int message_box_details(HWND owner, std::string_view text, std::string_view details,
                          std::string_view caption, UINT flags) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return shared_service().message_box_details(owner, text, details, caption, flags);
    // Queued even when already on the application's thread, so the box cannot open inside the
    // current call. The strings are copied because the caller's views may be gone by then.
    QMetaObject::invokeMethod(
        app,
        [t = std::string(text), d = std::string(details), c = std::string(caption), flags] {
          // The service is picked when the event runs, not when the box was asked for. The user's
          // answer is discarded, as the caller already has its own.
          ui_service().message_box_details(nullptr, t, d, c, flags);
        },
        Qt::QueuedConnection);
    return message_box_default(flags);
  }
};

LaterUi& later_ui() {
  static LaterUi ui;
  return ui;
}

}  // namespace

// The order matters: message_box_default indexes this list. An unknown type gives a lone OK, so
// the list is never empty.
std::vector<int> message_box_buttons(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int message_box_default(UINT flags) {
  std::vector<int> b = message_box_buttons(flags);
  // The field counts from 0 in steps of 0x100. MB_YESNO | MB_DEFBUTTON2 is 0x104, index 1, IDNO;
  // MB_OK | MB_DEFBUTTON2 also has index 1, past its single button, and falls back to IDOK.
  size_t index = (flags & MB_DEFMASK) >> 8;
  return index < b.size() ? b[index] : b.front();
}

int message_box_close_answer(UINT flags) {
  std::vector<int> b = message_box_buttons(flags);
  // Examples: MB_YESNOCANCEL gives IDCANCEL, MB_OK gives IDOK, and MB_ABORTRETRYIGNORE without a
  // default flag gives IDABORT.
  if (std::find(b.begin(), b.end(), IDCANCEL) != b.end()) return IDCANCEL;
  return b.size() == 1 ? b.front() : message_box_default(flags);
}

UiService::~UiService() = default;

int UiService::message_box_details(HWND owner, std::string_view text, std::string_view details,
                                   std::string_view caption, UINT flags) {
  if (details.empty()) return message_box(owner, text, caption, flags);
  const std::string all = std::string(text) + "\n\n" + std::string(details);
  return message_box(owner, all, caption, flags);
}

// Relaxed order is enough: the flag stands alone and publishes no other data.
bool ui_english() { return g_english.load(std::memory_order_relaxed); }
void set_ui_english(bool english) { g_english.store(english, std::memory_order_relaxed); }

bool dialogs_possible() {
  // By the class's name: ZyPlatform does not link Qt Widgets.
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || !app->inherits("QApplication")) return false;
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

UiService& ui_service() {
  // A thread's own service wins over BoxesLater, so work that keeps its boxes gets them at once
  // even while a BoxesLater is in force.
  if (t_service) return *t_service;
  if (t_later) return later_ui();
  return shared_service();
}

int ask_on_app_thread(std::function<int()> ask, int fallback) {
  QCoreApplication* app = QCoreApplication::instance();
  // Waiting here for the application's thread from that same thread would never end, so the
  // question runs directly.
  if (!app || QThread::currentThread() == app->thread()) return ask();
  // Shared by the waiting thread and the queued call, so it outlives whichever finishes first. The
  // mutex guards dropped, done and answer; `ask` is set before posting and then used only by the
  // queued call.
  struct Question {
    std::mutex mutex;
    std::condition_variable answered;
    std::function<int()> ask;
    bool dropped = false, done = false;
    int answer = 0;
  };
  auto q = std::make_shared<Question>();
  q->ask = std::move(ask);
  QMetaObject::invokeMethod(
      app,
      [q] {
        {
          // The lock is released before ask() runs: held through a modal box, it would keep the
          // waiting thread from waking to check for a cancel.
          std::lock_guard lock(q->mutex);
          if (q->dropped) return;
        }
        const int answer = q->ask();
        std::lock_guard lock(q->mutex);
        q->answer = answer;
        q->done = true;
        q->answered.notify_all();
      },
      Qt::QueuedConnection);
  // A quit leaves the application's thread waiting for this one: look at the cancel often.
  std::unique_lock lock(q->mutex);
  // An answer already given wins over a cancel, as `done` is tested first. The loop also absorbs
  // spurious wake-ups.
  while (!q->done) {
    if (work_cancelled()) {
      // Set under the lock, so a question not yet begun sees it. One already on screen stays
      // there, and its answer is stored but not read.
      q->dropped = true;
      return fallback;
    }
    q->answered.wait_for(lock, std::chrono::milliseconds(20));
  }
  return q->answer;
}

// The pointer is thread-local, so the guard must be destroyed on the thread that made it.
ThreadUiOverride::ThreadUiOverride(UiService& service) : previous_(t_service) {
  t_service = &service;
}

ThreadUiOverride::~ThreadUiOverride() { t_service = previous_; }

BoxesLater::BoxesLater() : previous_(t_later) { t_later = true; }

BoxesLater::~BoxesLater() { t_later = previous_; }

// The exchange fetches the old service and installs the new one in one step; its release pairs
// with the acquire load in shared_service().
UiServiceOverride::UiServiceOverride(UiService& service)
    : previous_(g_service.exchange(&service, std::memory_order_acq_rel)) {}

UiServiceOverride::~UiServiceOverride() { g_service.store(previous_, std::memory_order_release); }

int HeadlessUi::message_box(HWND, std::string_view text, std::string_view caption, UINT flags) {
  // Example: caption "Open" and text "a\nb" give "Open: a b".
  std::string line = cp936_to_utf8(caption) + ": " + cp936_to_utf8(text);
  // One line, whatever the text holds.
  std::replace(line.begin(), line.end(), '\n', ' ');
  std::replace(line.begin(), line.end(), '\r', ' ');
  line += '\n';
  // Written in a single call and flushed at once, so the line is out even if the program stops
  // soon after.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return message_box_default(flags);
}

// previous_ is declared last, so the mutex, the entries and the script are already built when the
// exchange makes this recorder visible to other threads.
UiRecorder::UiRecorder() : previous_(g_service.exchange(this, std::memory_order_acq_rel)) {}

UiRecorder::~UiRecorder() { g_service.store(previous_, std::memory_order_release); }

void UiRecorder::answer_next(int answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(answer);
}

// Returns a copy, so the caller can read it while other threads go on recording.
std::vector<UiRecorder::Entry> UiRecorder::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

size_t UiRecorder::count() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Drops the unused scripted answers too, not only the records.
void UiRecorder::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  script_.clear();
}

int UiRecorder::message_box(HWND, std::string_view text, std::string_view caption, UINT flags) {
  std::lock_guard lock(mutex_);
  int answer = message_box_default(flags);
  if (!script_.empty()) {
    int scripted = script_.front();
    // The scripted answer is used up even when the box does not offer it: IDYES for an MB_OKCANCEL
    // box is taken off the script and IDOK is recorded and returned.
    script_.pop_front();
    std::vector<int> allowed = message_box_buttons(flags);
    if (std::find(allowed.begin(), allowed.end(), scripted) != allowed.end()) answer = scripted;
  }
  entries_.push_back(Entry{std::string(caption), std::string(text), flags, answer});
  return answer;
}

}  // namespace zy

// Null is replaced before a string_view is built, since building one from a null pointer is
// undefined.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT flags) {
  return zy::ui_service().message_box(owner, text ? std::string_view(text) : std::string_view(),
                                      caption ? std::string_view(caption) : std::string_view("Error"),
                                      flags);
}

int MessageBoxDetailsA(HWND owner, const char* text, const char* details, const char* caption,
                       UINT flags) {
  return zy::ui_service().message_box_details(
      owner, text ? std::string_view(text) : std::string_view(),
      details ? std::string_view(details) : std::string_view(),
      caption ? std::string_view(caption) : std::string_view("Error"), flags);
}
