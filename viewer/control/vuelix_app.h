#pragma once

// The control module: its start-up (the language of its texts, the registry value it leaves
// under HKEY_LOCAL_MACHINE\software), its class ids and ProgIDs, the class factories of the
// control and its property page, the count of live objects, and the four server entry points
// (DllRegisterServer, DllUnregisterServer, DllGetClassObject, DllCanUnloadNow) through which
// the shell registers the control and hosts create it.

#include <atomic>
#include <string>

#include "platform/com/com_server.h"
#include "platform/com/com_types.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/vuelix_export.h"

namespace vuelix {

VUELIX_API extern const CLSID CLSID_Vuelix;
VUELIX_API extern const CLSID CLSID_VuelixPropPage;
VUELIX_API extern const GUID LIBID_VUELIXLib;
VUELIX_API extern const IID DIID__DVuelix;
VUELIX_API extern const IID DIID__DVuelixEvents;
inline constexpr const char* kControlProgId = "VUELIX.VuelixCtrl.1";
inline constexpr const char* kPageProgId = "VUELIX.VuelixPropPage.1";
// OLE misc status of the control: activate when visible, set client site first, inside-out,
// cannot link inside, recompose on resize.
inline constexpr DWORD kMiscStatus = 0x20191;

// CVuelixApp: the module object. The library has one (vuelix_app()), started on first use
// (the first entry-point call or object); tests may make their own to start with other
// settings.
class VUELIX_API CVuelixApp {
 public:
  // `english_file`: the English table (CP936 path); "" means "english_vue.ini" in the
  // kernel library's folder.
  explicit CVuelixApp(std::string english_file = {});
  CVuelixApp(const CVuelixApp&) = delete;
  CVuelixApp& operator=(const CVuelixApp&) = delete;

  // Start-up: writes the registry value, then picks the texts from the profile's LANGUAGE
  // (-1 when absent) and the system language. Runs once; later calls do nothing.
  void InitInstance();
  // Drops the English table.
  void ExitInstance();

  Language language() const { return language_; }
  // A text of the chosen table (CP936).
  const std::string& text(UINT id) const;

  // Live controls and pages, and server locks: the module may unload when both are 0.
  void object_created() { ++objects_; }
  void object_destroyed() { --objects_; }
  void lock(bool on) { on ? ++locks_ : --locks_; }
  bool can_unload() const { return objects_ == 0 && locks_ == 0; }

 private:
  std::string english_file_;
  bool started_ = false;
  Language language_ = Language::chinese;
  Resource_Strings chinese_ = Resource_Strings::chinese();
  Resource_Strings english_;
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

// The module's one instance, started.
VUELIX_API CVuelixApp& vuelix_app();

// True while the module turns an event loop of its own with a view or a print job on the
// stack (a print run, an open waiting for its reader): a host deletes no control meanwhile.
VUELIX_API bool module_busy();

}  // namespace vuelix

// The server entry points (C linkage, found by name by the shell's loader).
VUELIX_EXPORT_C HRESULT DllRegisterServer();
VUELIX_EXPORT_C HRESULT DllUnregisterServer();
// Hands out the module's factory (kept by the module) for the control or its page.
VUELIX_EXPORT_C HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out);
VUELIX_EXPORT_C HRESULT DllCanUnloadNow();
