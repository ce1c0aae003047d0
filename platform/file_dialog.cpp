#include "platform/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMetaObject>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <cstring>

#include "platform/codec.h"
#include "platform/ui_service.h"

namespace zy {
namespace {

std::atomic<FileDialogService*> g_service{nullptr};

// "All Files (*.*);;Drawings (*.dwg *.dxf)" from the pairs.
QString qt_filter(const FileDialogRequest& r) {
  QStringList parts;
  for (const auto& [desc, patterns] : r.filters) {
    QString p = qstr_from_cp936(patterns);
    p.replace(QLatin1Char(';'), QLatin1Char(' '));
    parts << qstr_from_cp936(desc) + QStringLiteral(" (") + p + QStringLiteral(")");
  }
  return parts.join(QStringLiteral(";;"));
}

bool show_qt_dialog(const FileDialogRequest& r, std::string& chosen) {
  QString dir = r.initial_dir.empty() ? QDir::currentPath() : qstr_from_cp936(r.initial_dir);
  // Stored names may use either separator.
  dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QString start = dir;
  if (!r.initial_name.empty()) {
    QString name = qstr_from_cp936(r.initial_name);
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    start = QDir(dir).filePath(name);
  }
  QString title = qstr_from_cp936(r.title);
  QString result = r.open ? QFileDialog::getOpenFileName(nullptr, title, start, qt_filter(r))
                          : QFileDialog::getSaveFileName(nullptr, title, start, qt_filter(r));
  if (result.isEmpty()) return false;
  chosen = cp936_from_qstr(result);
  return true;
}

class DefaultFileDialog : public FileDialogService {
 public:
  bool show(const FileDialogRequest& r, std::string& chosen) override {
    if (!dialogs_possible()) return false;  // headless: cancelled
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() == app->thread()) return show_qt_dialog(r, chosen);
    bool ok = false;
    QMetaObject::invokeMethod(
        app, [&] { ok = show_qt_dialog(r, chosen); }, Qt::BlockingQueuedConnection);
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
    if (!next(desc) || desc.empty()) break;
    if (!next(pattern) || pattern.empty()) break;
    out.emplace_back(std::move(desc), std::move(pattern));
  }
  return out;
}

}  // namespace zy
