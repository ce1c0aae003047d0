#include "viewer/dialogs/version_info.h"

#include "kernel/core/db/gx_drawing.h"
#include "platform/codec.h"
#include "platform/loader.h"
#include "zybase/zy_globals.h"

namespace vuelix {

std::string plugin_list_text() {
  std::string out = "\r\n\r\n the file list:";
  const std::string dir = zy::utf8_to_cp936(get_system_dir());
  int n = 0;
  for (const char* name : kListedPlugins) {
    // The loader maps the Windows name to the Linux file beside it.
    if (zy::find_module_file(dir + name).empty()) continue;
    out += "\r\n" + std::to_string(++n) + "." + name + " ......ok";
  }
  return out;
}

std::string version_info_text(const Version_Source& s) {
  auto cp = [](const char* utf8) { return zy::utf8_to_cp936(utf8); };
  char full[ZY_DIR_BUF] = {};
  get_full_ver(full, sizeof full);
  const char* info = get_version_info();
  std::string t =
      std::string(info ? info : "") + " Ver" + std::to_string(get_version_no()) + "\r\n" + full;
  t += " \r\n" + cp("RELEASE版本") + " \r\n" + g_language.get_text(cp("开发版本").c_str());
  t += "\r\n" + cp("安装路径") + zy::utf8_to_cp936(get_system_dir());
  t += "\r\n" + cp("字体路径") + zy::utf8_to_cp936(get_fonts_dir()) + " \r\n";
  const char* base = get_base_ver();
  t += "\r\n" + cp("显示费时:") + std::to_string(g_draw_time) + " \r\n" + cp("应用程序版本:") +
       std::to_string(g_app_version) + " \r\n" + cp("内部版本:") + (base ? base : "") + " \r\n" +
       cp("打开版本:") + std::to_string(s.drawing ? s.drawing->read_version() : 0) + "  \r\n" +
       cp("保存版本:") +
       std::to_string(s.drawing ? s.drawing->kernel_version() : GX_Drawing::kKernelVersion);
  t += "\r\n" + cp("当前文件:") + s.document_name + "[" + s.import_note + "]";
  t += "\r\n" + cp("图形文件:") + s.local_file + "[" + s.import_note + "]";
  return t + plugin_list_text();
}

}  // namespace vuelix
