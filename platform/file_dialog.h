#pragma once

// The one way the libraries below the user interface ask the user for a file name.
//
// The default service shows a Qt file dialog when a widgets application runs on a real
// display; headless it answers "cancelled". Tests install a FileDialogRecorder, which records
// every request and answers from a script.

#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

namespace zy {

// Texts are CP936. A filter is a description and a pattern list separated by ';'
// ("*.dwg;*.dxf").
struct FileDialogRequest {
  HWND owner = nullptr;
  bool open = true;           // false: a save dialog, which asks before overwriting
  std::string initial_name;   // file name (or path) shown at first; may be empty
  std::string initial_dir;    // empty: the current directory
  std::string title;
  std::vector<std::pair<std::string, std::string>> filters;
};

class ZYPLATFORM_API FileDialogService {
 public:
  virtual ~FileDialogService();
  // True with the chosen path (CP936) when the user confirmed a name; false when cancelled.
  virtual bool show(const FileDialogRequest& request, std::string& chosen) = 0;
};

// The service in use (never null).
ZYPLATFORM_API FileDialogService& file_dialog_service();

// Installs `service` (borrowed) and puts the previous one back when the guard goes.
class ZYPLATFORM_API FileDialogOverride {
 public:
  explicit FileDialogOverride(FileDialogService& service);
  ~FileDialogOverride();
  FileDialogOverride(const FileDialogOverride&) = delete;
  FileDialogOverride& operator=(const FileDialogOverride&) = delete;

 private:
  FileDialogService* previous_;
};

// Records every request; answers with the scripted paths in order (an empty script entry,
// or a used-up script, means "cancelled"). Installs itself for its lifetime.
class ZYPLATFORM_API FileDialogRecorder : public FileDialogService {
 public:
  FileDialogRecorder();
  ~FileDialogRecorder() override;
  FileDialogRecorder(const FileDialogRecorder&) = delete;
  FileDialogRecorder& operator=(const FileDialogRecorder&) = delete;

  void answer_next(std::string path);
  void cancel_next() { answer_next(std::string()); }
  std::vector<FileDialogRequest> requests() const;
  bool show(const FileDialogRequest& request, std::string& chosen) override;

 private:
  mutable std::mutex mutex_;
  std::vector<FileDialogRequest> requests_;
  std::deque<std::string> script_;
  FileDialogService* previous_;
};

// Splits a filter list in the Windows form "desc\0pattern\0desc\0pattern\0\0" into pairs.
// Reads at most `max_bytes`; an entry cut off by that bound, or a description without a
// pattern, ends the list. At most 256 pairs.
ZYPLATFORM_API std::vector<std::pair<std::string, std::string>> parse_filter_list(
    const char* list, size_t max_bytes = 65536);

}  // namespace zy
