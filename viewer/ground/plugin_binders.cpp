/*
 * Binds one export of a format plug-in per call. Each binder names a row of the plug-in table and
 * an export, and passes a lambda to the shared template, which finds and loads the file, checks
 * its version, looks the export up and runs the lambda. A failed step shows a message and sets a
 * per-thread flag, which lets a caller tell a binding failure from a reader that ran and failed.
 * Binders that need the plug-in's own result capture it in a local and combine it with the binding
 * result.
 */
#include "viewer/ground/plugin_binders.h"

#include <string>

#include "platform/codec.h"
#include "platform/loader.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

// A plug-in file and its three messages.
struct Plugin {
  // Serves both as the name to load and as the name shown in the messages.
  const char* file;
  const char* run_error;  // missing export; the endings differ by plug-in
  bool stays_loaded;
};

constexpr Plugin kDwg2008{"zydwg2008.dll", "zydwg2008.dll run error !!", false};
constexpr Plugin kDwg2006{"zydwg2006.dll", "zydwg2006.dll run error !!", false};
constexpr Plugin kWmf{"zywmf.dll", "zywmf.dll run error!!!", true};
constexpr Plugin kHpgl{"zyhpgl.dll", "zyhpgl.dll run error !!", false};
constexpr Plugin kDwf2006{"zydwf2006.dll", "zydwf2006.dll run error!", false};
constexpr Plugin kMif{"zymif.dll", "zymif.dll run error !!", false};
constexpr Plugin kDgn{"zydgn.dll", "zydgn.dll run error !!", false};

// Per thread, so a binding on one thread does not change the answer another thread is about to
// read.
thread_local bool t_binding_failed = false;

// Every failing step of bind reports through here, so the message and the flag go together.
void tell(const std::string& text) {
  t_binding_failed = true;
  MessageBoxA(nullptr, text.c_str(), get_app_title(), MB_OK | MB_ICONEXCLAMATION);
}

// Nothing checks Fn against the real export, so the alias must match the plug-in's signature
// exactly. A null address stays null, which the callers test for.
template <typename Fn>
Fn as(FARPROC p) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(p));
}

// Loads the plug-in, finds `name` and hands it to `call`; false after the message when a
// step fails.
template <typename Fn, typename Call>
bool bind(const Plugin& plugin, const char* name, Call&& call) {
  // Cleared first, so the flag describes this call and not an earlier one.
  t_binding_failed = false;
  // The folder setting may or may not end in a separator.
  std::string path = zy::utf8_to_cp936(get_system_dir());
  if (!path.empty() && path.back() != '/') path += '/';
  path += plugin.file;
  // Checked before loading, so that an absent file and a file that will not load get different
  // messages.
  if (zy::find_module_file(path).empty()) {
    tell(std::string("Not find ") + plugin.file);
    return false;
  }
  HMODULE module = LoadLibraryA(path.c_str());
  bool loads = module != nullptr;
  if (loads)
    if (auto version = as<Plugin_Version_Fn>(GetProcAddress(module, "zy_plugin_version")))
      loads = version() == kPluginVersion;
  if (!loads) {
    // The module is non-null here when it loaded but gave another version number; it must then be
    // released.
    if (module) FreeLibrary(module);
    tell(std::string("Load ") + plugin.file + " error!");
    return false;
  }
  Fn fn = as<Fn>(GetProcAddress(module, name));
  if (!fn) {
    FreeLibrary(module);
    tell(plugin.run_error);
    return false;
  }
  // The call has to finish before the release below, because fn points into the module's code.
  call(fn);
  if (!plugin.stays_loaded) FreeLibrary(module);
  return true;
}

}  // namespace

bool last_binding_failed() { return t_binding_failed; }

bool call_export_rect_wmf(const char* path, double x1, double y1, double x2, double y2,
                          double width, double height, COLORREF back) {
  return bind<Export_Rect_Wmf_Fn>(kWmf, "export_rect_wmf", [&](Export_Rect_Wmf_Fn f) {
    f(path, x1, y1, x2, y2, width, height, int32_t(back));
  });
}

bool call_export_acad_file_2006(GX_Drawing* target, const char* path, int32_t flag,
                                int32_t type, int32_t version) {
  return bind<Export_Acad_File_2006_Fn>(kDwg2006, "export_acad_file",
                                        [&](Export_Acad_File_2006_Fn f) {
                                          // type and flag change places here: the export takes
                                          // type first, the binder takes flag first.
                                          f(path, type, flag, version, target);
                                        });
}

bool call_export_acad_file(GX_Operation* target, const char* path, int32_t flag, int32_t type,
                           int32_t version) {
  bool wrote = false;
  // bind runs before wrote is read, so wrote already holds the plug-in's result; if binding fails
  // it is still false.
  return bind<Export_Acad_File_Fn>(kDwg2008, "export_acad_file", [&](Export_Acad_File_Fn f) {
    wrote = f(path, type, flag, version, target);
  }) && wrote;
}

bool call_import_acad_file(const char* path, char* note) {
  bool read = false;
  return bind<Import_Acad_File_Fn>(kDwg2008, "import_acad_file",
                                   [&](Import_Acad_File_Fn f) { read = f(path, note); }) &&
         read;
}

bool call_export_plt(const char* path, double scale, int32_t pens) {
  return bind<Export_Plt_Fn>(kHpgl, "export_plt",
                             [&](Export_Plt_Fn f) { f(path, nullptr, scale, pens); });
}

bool call_import_plt(const char* path) {
  bool read = false;
  return bind<Import_Plt_Fn>(kHpgl, "import_plt",
                             [&](Import_Plt_Fn f) { read = f(path, nullptr); }) &&
         read;
}

// Reports success without going through bind, so the path is ignored.
bool call_import_rml(const char*) { return true; }

bool call_import_dwf2006(const char* path) {
  bool read = false;
  return bind<Import_Dwf2006_Fn>(kDwf2006, "import_dwf2006",
                                 [&](Import_Dwf2006_Fn f) { read = f(path, nullptr); }) &&
         read;
}

bool call_import_dwf_file(const char* path) {
  bool read = false;
  return bind<Import_Dwf_File_Fn>(kDwg2008, "import_dwf_file",
                                  [&](Import_Dwf_File_Fn f) { read = f(path); }) &&
         read;
}

bool call_import_mif(const char* path) {
  bool read = false;
  return bind<Import_Mif_Fn>(kMif, "import_mif",
                             [&](Import_Mif_Fn f) { read = f(path, nullptr); }) &&
         read;
}

bool call_api_read_dgn_fun(const char* path) {
  bool read = false;
  return bind<Read_Dgn_Fn>(kDgn, "api_read_dgn_fun", [&](Read_Dgn_Fn f) { read = f(path); }) &&
         read;
}

bool call_draw_dwg_dxf_preview(HDC dc, const char* path, int32_t x, int32_t y, int32_t width,
                               int32_t height) {
  return bind<Draw_Preview_Fn>(kDwg2008, "Draw_DWG_DXF_Preview", [&](Draw_Preview_Fn f) {
    f(dc, path, x, y, width, height);
  });
}

}  // namespace vuelix
