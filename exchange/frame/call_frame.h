#pragma once

// The frame every export of the plug-in runs around its work: it sets up the DWG kit for
// the call (search path, built-in modules, host services, initialisation, crypto service)
// and takes all of it down again on every path, and it turns kit errors into the export's
// own reaction so that none leaves the plug-in.
//
// Kit state is process-wide, so frames are serialised: one frame at a time per process
// (a frame opened again on the same thread, from inside a call, nests).
//
// Ownership: the frame owns the host services object for the call; the work borrows it.

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "exchange/services/drawing_host_services.h"

namespace zydwg {

struct FrameOptions {
  // Set the ACAD search variable and hand the folders to the kit.
  bool searchPath = false;
  // Hand the built-in module table to the kit.
  bool builtInModules = true;
  // Register the crypto class and put it into the service dictionary.
  bool crypto = true;
  // Support and fonts folders (UTF-8) for the search path.
  std::string supportDir;
  std::string fontsDir;
};

// The built-in module names, in table order.
const char* const* builtin_module_names();

class KitCallFrame {
 public:
  // Runs the set-up steps. When one fails, what was set up is taken down again and the
  // error is raised (the export's handler sees it like an error of the work).
  explicit KitCallFrame(const FrameOptions& options);
  // Takes down what the constructor set up, in reverse; never raises.
  ~KitCallFrame();
  KitCallFrame(const KitCallFrame&) = delete;
  KitCallFrame& operator=(const KitCallFrame&) = delete;

  DrawingHostServices& services() { return *services_; }
  // The stage the work is in (UTF-8); shown when an error ends a writing export.
  std::string& phase() { return phase_; }
  // The keyword of the entity kind being imported (UTF-8); shown when an error ends an
  // import.
  std::string& kindKeyword() { return kind_; }

 private:
  void teardown() noexcept;
  std::unique_lock<std::recursive_mutex> lock_;
  std::unique_ptr<DrawingHostServices> services_;
  bool initialised_ = false;
  bool cryptoRegistered_ = false;
  bool serviceAdded_ = false;
  std::string phase_;
  std::string kind_;
};

// What an export shows when an error ends its work.
enum class ErrorReport {
  PhaseText,    // the phase text (writing exports)
  KindKeyword,  // the kind keyword (imports)
  KitText,      // the kit's text for a kit error, "Unknown Error." for any other
  Silent,       // nothing (conversions, plot styles)
};

enum class Outcome { Done, KitError, OtherError };

// Runs `work` inside a frame. No error leaves: a failure of the set-up or of the work is
// caught, the frame is taken down, and only then (with the kit down and the next call free to
// start) the message box of `report` is shown.
Outcome run_export(const FrameOptions& options, ErrorReport report,
                   const std::function<void(KitCallFrame&)>& work);

// The text of an error for a message box: a kit error's formatted message followed by the
// kit's detail when it gave one ("File internal error: DWG section map: ..."), otherwise
// "Unknown Error.".
std::string error_text(const std::exception_ptr& e, DrawingHostServices* services);

// Shows `text` (UTF-8) in the plug-in's message box (OK button) through the UI service.
void show_error_box(const std::string& text);
// The same for a note that is no error (what an import mended or left out), with the
// reader's technical detail apart.
void show_note_box(const std::string& text, const std::string& details = {});

}  // namespace zydwg
