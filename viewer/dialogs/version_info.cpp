#include "viewer/dialogs/version_info.h"

#include <cctype>
#include <fstream>

#include "kernel/core/db/gx_drawing.h"
#include "platform/codec.h"
#include "platform/loader.h"
#include "viewer/ground/vuelix_resources.h"
#include "zybase/zy_globals.h"

namespace vuelix {

int acad_file_version(const std::string& native_path) {
  // The release code "AC1xxx" opens a DWG and follows $ACADVER in a DXF's header.
  constexpr size_t kHeaderBytes = 64 * 1024;
  std::ifstream in(native_path, std::ios::binary);
  if (!in) return 0;
  std::string head(kHeaderBytes, '\0');
  in.read(head.data(), std::streamsize(head.size()));
  head.resize(size_t(in.gcount()));
  size_t at = std::string::npos;
  if (head.compare(0, 2, "AC") == 0) {
    at = 0;
  } else if (const size_t key = head.find("$ACADVER"); key != std::string::npos) {
    at = head.find("AC", key + 8);
  }
  if (at == std::string::npos || at + 6 > head.size()) return 0;
  int v = 0;
  for (size_t i = at + 2; i < at + 6; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(head[i]))) return 0;
    v = v * 10 + (head[i] - '0');
  }
  return v;
}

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
  auto cp = [](UINT id) { return load_text(id); };
  char full[ZY_DIR_BUF] = {};
  get_full_ver(full, sizeof full);
  const char* info = get_version_info();
  std::string t =
      std::string(info ? info : "") + " Ver" + std::to_string(get_version_no()) + "\r\n" + full;
  // The kind of this build, not both.
#ifdef NDEBUG
  t += " \r\n" + cp(res::version_release);
#else
  t += " \r\n" + std::string(g_language.get_text(cp(res::version_development).c_str()));
#endif
  t += "\r\n" + cp(res::version_install_dir) + zy::utf8_to_cp936(get_system_dir());
  t += "\r\n" + cp(res::version_fonts_dir) + zy::utf8_to_cp936(get_fonts_dir()) + " \r\n";
  const char* base = get_base_ver();
  // A drawing imported from DWG or DXF has no kernel file version: its file's release shows.
  int read_version = s.drawing ? s.drawing->read_version() : 0;
  if (read_version == 0 && s.drawing && !s.local_file.empty())
    read_version = acad_file_version(s.native_file.empty() ? zy::cp936_to_utf8(s.local_file)
                                                           : s.native_file);
  t += "\r\n" + cp(res::version_draw_time) + std::to_string(g_draw_time) + " \r\n" +
       cp(res::version_app) + std::to_string(g_app_version) + " \r\n" + cp(res::version_build) +
       (base ? base : "") + " \r\n" + cp(res::version_read) +
       std::to_string(read_version) + "  \r\n" +
       cp(res::version_saved) +
       std::to_string(s.drawing ? s.drawing->kernel_version() : GX_Drawing::kKernelVersion);
  // The import's note in brackets after each name, when there is one.
  const std::string note = s.import_note.empty() ? "" : "[" + s.import_note + "]";
  t += "\r\n" + cp(res::version_document) + s.document_name + note;
  t += "\r\n" + cp(res::version_drawing) + s.local_file + note;
  return t + plugin_list_text();
}

}  // namespace vuelix
