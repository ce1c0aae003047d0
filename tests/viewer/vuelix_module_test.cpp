// The control module: its texts in the language the setting and the system ask for, its
// registration in the registry store, and creation of the control by ProgID.

#include <gtest/gtest.h>

#include "platform/codec.h"
#include "platform/com/com_server.h"
#include "platform/loader.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_app.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/control/vuelix_prop_page.h"

using namespace zy::com;

namespace {

// Exercises the control's module from outside: the app object that chooses its texts, and the
// entry points that register it, hand out class factories and tell whether it may unload. The
// language tests store a setting, start an app object and read its texts back, ending it with
// ExitInstance. The server tests go through the registry store or a factory and watch
// DllCanUnloadNow as objects and locks come and go. Each test builds its own Viewer_Env first,
// since the expected results count on no value or registration left by another.
std::string english_table() {
  return std::string(ZY_TEST_BINARY_DIR) + "/lib/english_vue.ini";
}

TEST(VuelixLanguage, TheSettingAndTheSystemLanguageChooseTheTexts) {
  struct Case {
    const char* setting;  // null: absent
    const char* locale;
    bool english_file;
    vuelix::Language expect;
  };
  using L = vuelix::Language;
  // An absent setting and -1 both defer to the locale; 0 and 1 override it, so 0 under en_US gives
  // Chinese and 1 under zh_CN gives English.
  const Case cases[] = {
      {nullptr, "en_US.UTF-8", true, L::english},
      {nullptr, "zh_CN.UTF-8", true, L::chinese},
      {"-1", "de_DE.UTF-8", true, L::english},
      {"-1", "zh_CN.GB18030", true, L::chinese},
      {"-1", "zh_TW.UTF-8", true, L::english},  // only Chinese (PRC) keeps the built-in texts
      {"0", "en_US.UTF-8", true, L::chinese},
      {"1", "zh_CN.UTF-8", true, L::english},
      {"1", "zh_CN.UTF-8", false, L::chinese},  // no English table: Chinese, no message
      {"2", "en_US.UTF-8", true, L::chinese},   // any other value: Chinese
      {nullptr, "C", true, L::english},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting ? c.setting : "absent") + " " + c.locale);
    // A new environment for each row keeps a stored LANGUAGE from reaching the next one. The last
    // row, absent under "C", follows a row that stored 2 and would come out Chinese if that value
    // were still there.
    Viewer_Env env;
    // LC_ALL outranks LANG and the other LC_ variables, so the row's locale holds whatever the
    // machine is set to.
    ScopedEnv all("LC_ALL", c.locale);
    if (c.setting)
      WritePrivateProfileStringA(vuelix::kSettingSection, "LANGUAGE", c.setting,
                                 vuelix::kProfileFile);
    // Nothing writes none.ini, so its path stands for a missing English table.
    vuelix::CVuelixApp app(c.english_file ? english_table() : env.dir().file("none.ini"));
    app.InitInstance();
    EXPECT_EQ(app.language(), c.expect);
    // The texts come out in code page 936, so the Chinese literal is converted from UTF-8 before
    // the comparison; the English one is plain ASCII and needs no conversion.
    EXPECT_EQ(app.text(vuelix::res::control_type_name),
              c.expect == L::english ? "Vuelix Viewer Control"
                                     : zy::utf8_to_cp936("Vuelix 浏览控件"));
    EXPECT_EQ(app.text(vuelix::res::page_caption), "General");
    EXPECT_EQ(env.boxes().count(), 0u);
    // Start-up leaves its registry value under the machine's software key.
    EXPECT_EQ(zy::reg_get_string(HKEY_LOCAL_MACHINE, zy::utf8_to_cp936("software\\Vuelix浏览控件"), ""),
              zy::utf8_to_cp936("浏览控件"));
    app.ExitInstance();  // the later tests see the built-in texts
  }
}

TEST(VuelixLanguage, SetLanguageWritesTheSettingForTheNextStart) {
  Viewer_Env env;
  ScopedEnv all("LC_ALL", "zh_CN.UTF-8");
  CVuelixCtrl ctrl;
  // The valid 1 goes first, so that 2 and -7 have a stored value they could spoil. The call
  // answers S_OK and 0 for all three, which leaves the profile as the place where the difference
  // shows.
  for (int lang : {1, 2, -7}) {
    Variant r;
    ASSERT_EQ(ctrl.dispatch().call("SetLanguage", {Variant(int16_t(lang)), Variant(int16_t(0))}, &r),
              S_OK);
    EXPECT_EQ(r, Variant(int32_t(0)));
  }
  // 2 and -7 changed nothing: the value stays 1.
  EXPECT_EQ(zy::profile_value(vuelix::kProfileFile, vuelix::kSettingSection, "LANGUAGE"), "1");
  // The locale still asks for Chinese, so English here can come only from the value that
  // SetLanguage stored.
  vuelix::CVuelixApp next(english_table());
  next.InitInstance();
  EXPECT_EQ(next.language(), vuelix::Language::english);
  next.ExitInstance();
}

TEST(VuelixServer, RegistersItsClassesAndIsCreatedByProgId) {
  Viewer_Env env;
  ASSERT_EQ(clsid_from_progid(vuelix::kControlProgId), std::nullopt);
  // The second round runs over keys that already exist and must succeed as well.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(DllRegisterServer(), S_OK);

  const std::string cls = "CLSID\\" + guid_to_string(vuelix::CLSID_Vuelix);
  EXPECT_EQ(clsid_from_progid(vuelix::kControlProgId), vuelix::CLSID_Vuelix);
  EXPECT_EQ(zy::reg_get_string(HKEY_CLASSES_ROOT, cls + "\\ProgID", ""), vuelix::kControlProgId);
  EXPECT_EQ(zy::reg_get_string(HKEY_CLASSES_ROOT, cls + "\\MiscStatus\\1", ""), "131473");
  EXPECT_EQ(zy::reg_get_string(HKEY_CLASSES_ROOT, cls + "\\InprocServer32", "ThreadingModel"),
            "Apartment");
  // An empty result would make the dereference below invalid, hence the ASSERT. Only the file name
  // is compared, because the folder depends on the build.
  const auto server = zy::reg_get_string(HKEY_CLASSES_ROOT, cls + "\\InprocServer32", "");
  ASSERT_TRUE(server);
  EXPECT_NE(server->find("libVuelix.so"), std::string::npos) << *server;
  for (const GUID& cat : {CATID_SafeForScripting, CATID_SafeForInitializing})
    EXPECT_TRUE(zy::reg_get_string(HKEY_CLASSES_ROOT,
                                   cls + "\\Implemented Categories\\" + guid_to_string(cat), ""));
  const std::string page = "CLSID\\" + guid_to_string(vuelix::CLSID_VuelixPropPage);
  EXPECT_EQ(zy::reg_get_string(HKEY_CLASSES_ROOT, page, ""), "Vuelix Property Page");
  EXPECT_EQ(zy::reg_get_string(HKEY_CLASSES_ROOT,
                               "TypeLib\\" + guid_to_string(vuelix::LIBID_VUELIXLib) + "\\1.0", ""),
            "Vuelix ActiveX Control module");

  // A page creates the control through the registry, as it names it.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  {
    // The object lives until the closing brace: while it is held the module must answer S_FALSE,
    // and after the brace S_OK again.
    std::unique_ptr<Object> obj;
    // Registry key names and dispatch member names ignore case, so the lower-case spellings here
    // and in the call below must work.
    ASSERT_EQ(create_instance(std::string_view("vuelix.vuelixctrl.1"), IID_IDispatch, obj), S_OK);
    ASSERT_TRUE(obj && obj->events());
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    Variant title;
    EXPECT_EQ(obj->dispatch().call("apptitle", {}, &title), S_OK);
    EXPECT_EQ(title.utf8(), "Kadrel");
    std::unique_ptr<Object> none;
    // The refused request must leave nothing counted as alive, or the unload check after the block
    // would still give S_FALSE.
    EXPECT_EQ(create_instance(vuelix::CLSID_Vuelix, IID_IClassFactory, none), E_NOINTERFACE);
  }
  EXPECT_EQ(DllCanUnloadNow(), S_OK);

  // The second round finds the classes already gone and must still report success.
  for (int round = 0; round < 2; ++round) EXPECT_EQ(DllUnregisterServer(), S_OK);
  EXPECT_EQ(clsid_from_progid(vuelix::kControlProgId), std::nullopt);
  EXPECT_FALSE(zy::reg_get_string(HKEY_CLASSES_ROOT, cls + "\\InprocServer32", ""));
  std::unique_ptr<Object> gone;
  EXPECT_EQ(create_instance(std::string_view(vuelix::kControlProgId), IID_IDispatch, gone),
            REGDB_E_CLASSNOTREG);
  // The category marks stay, as they do on Windows.
  EXPECT_TRUE(zy::reg_get_string(
      HKEY_CLASSES_ROOT, cls + "\\Implemented Categories\\" + guid_to_string(CATID_SafeForScripting),
      ""));
}

// The shell registers the control by loading its file and calling the entry point by name.
TEST(VuelixServer, TheEntryPointsAreFoundByName) {
  Viewer_Env env;
  // The file is found from the address of one of the module's own functions, so the test needs no
  // path of its own.
  const std::string file =
      zy::module_path_of(reinterpret_cast<const void*>(&DllRegisterServer));
  HMODULE module = LoadLibraryA(zy::utf8_to_cp936(file).c_str());
  ASSERT_NE(module, nullptr);
  for (const char* name :
       {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
    EXPECT_NE(GetProcAddress(module, name), nullptr) << name;
  // The step through void (*)() avoids GCC's warning about casts between unlike function types.
  auto reg = reinterpret_cast<DllRegisterServerFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
  ASSERT_NE(reg, nullptr);
  EXPECT_EQ(reg(), S_OK);
  EXPECT_EQ(clsid_from_progid(vuelix::kControlProgId), vuelix::CLSID_Vuelix);
  FreeLibrary(module);
}

TEST(VuelixServer, ClassObjectsAndServerLocks) {
  Viewer_Env env;
  void* raw = nullptr;
  EXPECT_EQ(DllGetClassObject(&vuelix::CLSID_Vuelix, &IID_IClassFactory, nullptr), E_POINTER);
  // IID_IDispatch serves here as a GUID that is no class of this module; raw must stay null after
  // the refusal.
  EXPECT_EQ(DllGetClassObject(&IID_IDispatch, &IID_IClassFactory, &raw), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(raw, nullptr);
  EXPECT_EQ(DllGetClassObject(&vuelix::CLSID_Vuelix, &IID_IDispatch, &raw), E_NOINTERFACE);
  ASSERT_EQ(DllGetClassObject(&vuelix::CLSID_VuelixPropPage, &IID_IClassFactory, &raw), S_OK);
  auto* factory = static_cast<ClassFactory*>(raw);
  // A lock holds the module even while no control or page exists.
  factory->lock_server(true);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->lock_server(false);
  std::unique_ptr<Object> page;
  ASSERT_EQ(factory->create_instance(IID_IUnknown, page), S_OK);
  // The cast proves that the factory for the page's class makes a page and not the control.
  auto* p = dynamic_cast<CVuelixPropPage*>(page.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->caption(), "General");
  EXPECT_TRUE(p->dispatch().members().empty());
  // The page must go before the check below. The factory pointer is still held at that point and
  // does not keep the module loaded.
  page.reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace
