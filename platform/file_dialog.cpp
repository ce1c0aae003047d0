/*
 * Routes each request for a file name to the service currently installed, or to the Qt-backed
 * default when g_service is null. An override or recorder swaps a service into g_service on
 * construction and restores the one it found on destruction, so such objects must be destroyed in
 * reverse order of creation. parse_filter_list stands apart and turns a Windows filter string into
 * the pairs a request carries.
 */
#include "platform/file_dialog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <cstring>

#include "platform/ui/ui_parts.h"
#include "platform/ui_service.h"

namespace zy {
namespace {

std::atomic<FileDialogService*> g_service{nullptr};

class DefaultFileDialog : public FileDialogService {
 public:
  bool show(const FileDialogRequest& r, std::string& chosen) override {
    const UiParts* parts = dialogs_possible() ? ui_parts() : nullptr;
    if (!parts) return false;  // headless: cancelled
    QCoreApplication* app = QCoreApplication::instance();
    // Called directly here, because a blocking queued call to the current thread would deadlock.
    if (QThread::currentThread() == app->thread()) return parts->file_dialog(r, chosen);
    bool ok = false;
    // Blocks the calling thread until the application thread's event loop has run the dialog,
    // which is why the lambda may capture locals by reference.
    QMetaObject::invokeMethod(
        app, [&] { ok = parts->file_dialog(r, chosen); }, Qt::BlockingQueuedConnection);
    return ok;
  }
};

DefaultFileDialog& default_dialog() {
  static DefaultFileDialog d;
  return d;
}

}  // namespace

FileDialogService::~FileDialogService() = default;

FileDialogService& file_dialog_service() {
  FileDialogService* s = g_service.load(std::memory_order_acquire);
  return s ? *s : default_dialog();
}

FileDialogOverride::FileDialogOverride(FileDialogService& service)
    : previous_(g_service.exchange(&service, std::memory_order_acq_rel)) {}

FileDialogOverride::~FileDialogOverride() { g_service.store(previous_, std::memory_order_release); }

FileDialogRecorder::FileDialogRecorder()
    : previous_(g_service.exchange(this, std::memory_order_acq_rel)) {}

FileDialogRecorder::~FileDialogRecorder() { g_service.store(previous_, std::memory_order_release); }

void FileDialogRecorder::answer_next(std::string path) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(path));
}

std::vector<FileDialogRequest> FileDialogRecorder::requests() const {
  std::lock_guard lock(mutex_);
  // A copy, taken under the lock, so the caller can read it while further requests come in.
  return requests_;
}

bool FileDialogRecorder::show(const FileDialogRequest& request, std::string& chosen) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  if (script_.empty()) return false;
  std::string answer = std::move(script_.front());
  script_.pop_front();
  if (answer.empty()) return false;
  chosen = std::move(answer);
  return true;
}

std::vector<std::pair<std::string, std::string>> parse_filter_list(const char* list,
                                                                  size_t max_bytes) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!list) return out;
  size_t pos = 0;
  auto next = [&](std::string& s) {
    if (pos >= max_bytes) return false;
    const void* nul = std::memchr(list + pos, '\0', max_bytes - pos);
    if (!nul) return false;  // cut off by the bound
    size_t len = static_cast<const char*>(nul) - (list + pos);
    s.assign(list + pos, len);
    pos += len + 1;
    return true;
  };
  while (out.size() < 256) {
    std::string desc, pattern;
    // The empty string made by the closing double NUL ends the list: "A\0*.a\0\0" gives one pair,
    // A with *.a.
    if (!next(desc) || desc.empty()) break;
    if (!next(pattern) || pattern.empty()) break;
    out.emplace_back(std::move(desc), std::move(pattern));
  }
  return out;
}

}  // namespace zy
