#pragma once

// In-process servers of the COM-lite layer: the objects a class factory makes, the factory
// itself, the registration of classes, ProgIDs and type libraries in the registry store
// (HKEY_CLASSES_ROOT, kept in the user's configuration folder), and creation of a registered
// class by ProgID or class id, as a page or the shell does.
//
// A server module exports, with C linkage:
//   HRESULT DllRegisterServer();  HRESULT DllUnregisterServer();
//   HRESULT DllGetClassObject(const CLSID*, const IID*, void** factory);
//   HRESULT DllCanUnloadNow();
// DllGetClassObject hands out a zy::com::ClassFactory* that the module keeps (not owned by
// the caller).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/com_types.h"
#include "platform/com/dispatch.h"
#include "platform/com/events.h"
#include "platform/zyplatform_export.h"

namespace zy::com {

// What a class factory creates: an object reached through its dispatch interface, with its
// outgoing events when it has any.
class ZYPLATFORM_API Object {
 public:
  virtual ~Object();
  virtual Dispatch& dispatch() = 0;
  virtual EventSource* events() { return nullptr; }
};

class ZYPLATFORM_API ClassFactory {
 public:
  virtual ~ClassFactory();
  // A new object answering `iid` (IID_IUnknown, IID_IDispatch or the class's own interface);
  // E_NOINTERFACE otherwise.
  virtual HRESULT create_instance(const IID& iid, std::unique_ptr<Object>& out) = 0;
  // Keeps the server loaded while locked (counted).
  virtual HRESULT lock_server(bool lock) = 0;
};

using DllGetClassObjectFn = HRESULT (*)(const CLSID*, const IID*, void**);
using DllRegisterServerFn = HRESULT (*)();

// The two component categories that let a page script and initialise a control.
ZYPLATFORM_API extern const GUID CATID_SafeForScripting;
ZYPLATFORM_API extern const GUID CATID_SafeForInitializing;

// One creatable class as the registry describes it. Texts are CP936.
struct ClassRegistration {
  CLSID clsid;
  std::string progid;     // "" for none
  std::string type_name;  // default value of the class key
  std::string server;     // the module file (InprocServer32)
  std::string threading = "Apartment";
  bool control = false;     // adds Control, Insertable, MiscStatus, ToolboxBitmap32
  DWORD misc_status = 0;
  int toolbox_bitmap = 0;
  std::optional<GUID> typelib;
  std::string version = "1.0";
};

// Writes the class key (CLSID\{id} with InprocServer32, ProgID, TypeLib, Version, and for a
// control its flags) and the ProgID key (default value the type name, CLSID). Writing again
// replaces the values. S_OK, or SELFREG_E_CLASS when the store refuses a write.
ZYPLATFORM_API HRESULT register_class(const ClassRegistration& reg);
// Removes the ProgID key and everything of the class key except its "Implemented
// Categories", which stay as categories registered for the class do on Windows. S_OK also
// when nothing was registered.
ZYPLATFORM_API HRESULT unregister_class(const CLSID& clsid, std::string_view progid);
// Marks the class as implementing the categories (CLSID\{id}\Implemented Categories\{cat}).
ZYPLATFORM_API HRESULT register_categories(const CLSID& clsid, const std::vector<GUID>& cats);

struct TypeLibRegistration {
  GUID libid;
  std::string version = "1.0";
  std::string help;    // default value of the version key
  std::string server;  // the file holding the library
  uint32_t lcid = 0;
  // Interfaces the library describes: id and name.
  std::vector<std::pair<IID, std::string>> interfaces;
};

// TypeLib\{libid}\<version> (help, <lcid>\linux = server, FLAGS) and Interface\{iid} keys.
// S_OK or SELFREG_E_TYPELIB.
ZYPLATFORM_API HRESULT register_typelib(const TypeLibRegistration& reg);
ZYPLATFORM_API HRESULT unregister_typelib(const TypeLibRegistration& reg);

// Client side. The class id a ProgID names; nullopt when it is not registered.
ZYPLATFORM_API std::optional<CLSID> clsid_from_progid(std::string_view progid);
// Loads the class's registered server module (it stays loaded), asks it for the class's
// factory and creates an object. REGDB_E_CLASSNOTREG when the class is not registered,
// CLASS_E_CLASSNOTAVAILABLE when the module cannot be loaded or does not serve the class,
// otherwise the factory's result.
ZYPLATFORM_API HRESULT create_instance(const CLSID& clsid, const IID& iid,
                                       std::unique_ptr<Object>& out);
ZYPLATFORM_API HRESULT create_instance(std::string_view progid, const IID& iid,
                                       std::unique_ptr<Object>& out);

}  // namespace zy::com
