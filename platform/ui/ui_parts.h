#pragma once

// The platform layer's parts that need Qt Widgets or the print system: message boxes and file
// dialogs shown on a display, and print-system queues. They live in libZyPlatformUi, which
// ZyPlatform loads the first time one is wanted, so a program that never shows a dialog nor
// prints (the converter, the tests of the layers below the viewer) loads neither library.

#include <memory>
#include <string>
#include <string_view>

#include "platform/win_types.h"

class QPagedPaintDevice;
class QString;

namespace zy {

struct FileDialogRequest;

// A print-system queue a printer DC draws onto; owned by the DC.
class PrintQueue {
 public:
  virtual ~PrintQueue() = default;
  virtual QPagedPaintDevice& device() = 0;
  virtual int resolution() const = 0;
  // Sends the job to `file` as PDF instead of the queue.
  virtual void print_to_file(const QString& file) = 0;
  virtual void set_doc_name(const QString& name) = 0;
  virtual void abort() = 0;
  // The PDF file the job goes to, "" when it goes to the queue.
  virtual QString output_file() const = 0;
};

// What libZyPlatformUi hands over; texts are CP936.
struct UiParts {
  // A modal Qt message box on the application's thread; `details` "" for none.
  int (*message_box)(std::string_view text, std::string_view caption, UINT flags,
                     std::string_view details);
  // A Qt file dialog on the calling thread; true with the chosen path.
  bool (*file_dialog)(const FileDialogRequest& request, std::string& chosen);
  // The queue `name` at `dpi` ("PDF:<path>" prints to that file), null when the print
  // system has no such queue.
  std::unique_ptr<PrintQueue> (*open_print_queue)(const std::string& name, int dpi);
  // The print system's default queue, "" when none.
  std::string (*default_printer)();
};

// The parts, loaded on the first call; null when libZyPlatformUi cannot be loaded (the
// callers then behave as headless: boxes answer on stderr, dialogs are cancelled and no
// print-system queue opens).
const UiParts* ui_parts();

}  // namespace zy

// The one export of libZyPlatformUi.
extern "C" __attribute__((visibility("default"))) const zy::UiParts* zy_platform_ui_parts();
