/*
 * Serves the control library to COM: it registers and unregisters the type library and two
 * classes, and hands out the factory that creates either class. The DLL entry points reach one
 * process-wide application object through vuelix_app(), which chooses the language and installs
 * the strings before use. Class requests then pass to static factories, whose lock calls return to
 * that same object. Registration takes its class names from the application's text, so they follow
 * the chosen language.
 */
#include "viewer/control/vuelix_app.h"

#include "kernel/core/gx_kernel_globals.h"
#include "platform/codec.h"
#include "platform/loader.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/control/vuelix_prop_page.h"
#include "viewer/print/print_job.h"
#include "viewer/view/open_path.h"

namespace vuelix {

namespace {


// The parse result is dereferenced without a test, so the text must be a well-formed GUID.
GUID parse(const char* text) { return *zy::com::guid_from_string(text); }

// The class factories: one static instance each, handed out by DllGetClassObject.
template <class T>
class Factory : public zy::com::ClassFactory {
 public:
  explicit Factory(const IID& own) : own_(own) {}
  HRESULT create_instance(const IID& iid, std::unique_ptr<zy::com::Object>& out) override {
    // An unsupported interface is refused before anything is built, leaving out untouched. For the
    // page factory own_ is IID_IDispatch itself, so only two distinct interfaces pass.
    if (!(iid == zy::com::IID_IUnknown || iid == zy::com::IID_IDispatch || iid == own_))
      return E_NOINTERFACE;
    out = std::make_unique<T>();
    return S_OK;
  }
  HRESULT lock_server(bool lock) override {
    vuelix_app().lock(lock);
    return S_OK;
  }

 private:
  // Held by reference, so the IID must outlive the factory; the namespace-scope and library
  // constants passed below do.
  const IID& own_;
};

Factory<CVuelixCtrl>& control_factory() {
  static Factory<CVuelixCtrl> f(DIID__DVuelix);
  return f;
}

Factory<CVuelixPropPage>& page_factory() {
  static Factory<CVuelixPropPage> f(zy::com::IID_IDispatch);
  return f;
}

// This library's file, as the registry names the server (CP936).
std::string server_path() {
  // An address inside this library identifies its file; the process's executable would be
  // whichever program loaded the control.
  return zy::utf8_to_cp936(zy::module_path_of(reinterpret_cast<const void*>(&DllRegisterServer)));
}

zy::com::TypeLibRegistration typelib() {
  zy::com::TypeLibRegistration t;
  t.libid = LIBID_VUELIXLib;
  t.help = "Vuelix ActiveX Control module";
  t.server = server_path();
  t.lcid = 0x409;
  t.interfaces = {{DIID__DVuelix, "_DVuelix"}, {DIID__DVuelixEvents, "_DVuelixEvents"}};
  return t;
}

}  // namespace

// These identities are written to the registry and compared in DllGetClassObject; changing one
// cuts off clients and registrations that use the old value.
const CLSID CLSID_Vuelix = parse("{E779898A-F62F-4673-8CD8-FFF1CD087EDC}");
const CLSID CLSID_VuelixPropPage = parse("{DC3FA6AB-8E1F-4040-9201-6D3B2EB6055B}");
const GUID LIBID_VUELIXLib = parse("{02EAABF8-2D8E-4548-B958-BB1CC6234D69}");
const IID DIID__DVuelix = parse("{2A49E96D-2081-4925-9415-587C44A0726D}");
const IID DIID__DVuelixEvents = parse("{A4418F58-64A1-4CFE-AB2C-541DA967A75A}");

CVuelixApp::CVuelixApp(std::string english_file) : english_file_(std::move(english_file)) {
  // Only an empty name gets the default beside the module holding g_limit_save; a given name is
  // kept as it is.
  if (english_file_.empty())
    english_file_ = zy::utf8_to_cp936(
        zy::module_dir_of(reinterpret_cast<const void*>(&g_limit_save)) + "english_vue.ini");
}

void CVuelixApp::InitInstance() {
  if (started_) return;
  // Set before the work below, so a nested vuelix_app() call returns at once instead of
  // initialising again.
  started_ = true;
  // The type library's description, handed out once the library is registered.
  zy::com::add_type_library(CVuelixCtrl::type_library());
  // Nothing in the system reads this value; it is kept for outside tools that look for it.
  zy::reg_set_string(HKEY_LOCAL_MACHINE, zy::utf8_to_cp936("software\\Vuelix浏览控件"), "",
                     zy::utf8_to_cp936("浏览控件"));
  const bool english_found = english_.load(english_file_);
  // The API returns an unsigned value, so a missing entry's -1 arrives as 0xFFFFFFFF; the cast
  // restores -1, distinct from a stored 0.
  const int setting = static_cast<int32_t>(
      GetPrivateProfileIntA(kSettingSection, "LANGUAGE", -1, kProfileFile));
  language_ = choose_language(setting, system_language_id(), english_found);
  use_strings(language_, &english_);
}

void CVuelixApp::ExitInstance() {
  // The string lookup was given a pointer to english_, so it is detached before that table is
  // replaced. Clearing started_ lets the next vuelix_app() call load everything again.
  use_strings(Language::chinese, nullptr);
  english_ = Resource_Strings();
  language_ = Language::chinese;
  started_ = false;
}

const std::string& CVuelixApp::text(UINT id) const {
  // An English entry that is empty falls through to the Chinese text, so a partial translation
  // still works.
  if (language_ == Language::english && !english_.text(id).empty()) return english_.text(id);
  return chinese_.text(id);
}

CVuelixApp& vuelix_app() {
  static CVuelixApp app;
  app.InitInstance();
  return app;
}

bool module_busy() { return print_run_active() || open_read_active(); }

}  // namespace vuelix

using namespace vuelix;

HRESULT DllRegisterServer() {
  CVuelixApp& app = vuelix_app();
  if (FAILED(zy::com::register_typelib(typelib()))) return SELFREG_E_TYPELIB;
  zy::com::ClassRegistration control;
  control.clsid = CLSID_Vuelix;
  control.progid = kControlProgId;
  control.type_name = app.text(res::control_type_name);
  control.server = server_path();
  control.control = true;
  control.misc_status = kMiscStatus;
  control.toolbox_bitmap = 3;
  control.typelib = LIBID_VUELIXLib;
  zy::com::ClassRegistration page;
  page.clsid = CLSID_VuelixPropPage;
  page.type_name = app.text(res::page_type_name);
  page.server = server_path();
  // The page is tried only once the control has registered. A failure returns without undoing
  // earlier steps, so the type library stays registered.
  if (FAILED(zy::com::register_class(control)) || FAILED(zy::com::register_class(page)))
    return SELFREG_E_CLASS;
  // Failures here leave a control that pages cannot script; they are not reported, as before.
  zy::com::register_categories(CLSID_Vuelix, {zy::com::CATID_SafeForScripting,
                                               zy::com::CATID_SafeForInitializing});
  return S_OK;
}

HRESULT DllUnregisterServer() {
  vuelix_app();
  if (FAILED(zy::com::unregister_typelib(typelib()))) return SELFREG_E_TYPELIB;
  if (FAILED(zy::com::unregister_class(CLSID_Vuelix, kControlProgId)) ||
      FAILED(zy::com::unregister_class(CLSID_VuelixPropPage, "")))
    return SELFREG_E_CLASS;
  return S_OK;
}

HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The result is already null here, so each later failure leaves the caller a null pointer.
  if (!clsid || !iid) return E_INVALIDARG;
  vuelix_app();
  if (!(*iid == zy::com::IID_IClassFactory || *iid == zy::com::IID_IUnknown))
    return E_NOINTERFACE;
  zy::com::ClassFactory* f = nullptr;
  if (*clsid == CLSID_Vuelix) f = &control_factory();
  else if (*clsid == CLSID_VuelixPropPage) f = &page_factory();
  if (!f) return CLASS_E_CLASSNOTAVAILABLE;
  *out = f;
  return S_OK;
}

HRESULT DllCanUnloadNow() { return vuelix_app().can_unload() ? S_OK : S_FALSE; }
