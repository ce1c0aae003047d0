// Feeds arbitrary bytes to the line-type readers: the definition parser (with the header
// splitter) and the line-type library reader, then dashes a short polyline with every line
// type read, so that hostile patterns reach the dashing walk too. The first byte picks the
// reader, the dash scale and the limit switch.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "kernel/core/db/gx_line_type.h"
#include "kernel/core/db/gx_system_resource.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_void_list.h"

namespace {

void dash(GX_Line_Type& type, uint8_t mode) {
  static const Zy_Pt path[] = {Zy_Pt(0, 0), Zy_Pt(7, 0), Zy_Pt(7, 3), Zy_Pt(-2, 5)};
  static const double scales[] = {1.0, 0.01, 3.5, -1.0};
  Zy_Pt_Sets out;
  type.render_line_type(path, 4, scales[(mode >> 1) & 3], out, (mode & 8) != 0, true);
  type.render_line_type(path, 1, 1.0, out, true, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  if ((mode & 1) == 0) {
    GX_Line_Type type;
    type.init_data(text.c_str());
    type.init_dec(text.c_str());
    type.compute_symmetry_node();
    dash(type, mode);
    return 0;
  }

  // The library reader takes a path: hand it an in-memory file.
  const int fd = memfd_create("lin", 0);
  if (fd < 0) return 0;
  if (write(fd, text.data(), text.size()) == ssize_t(text.size())) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    GX_System_Resource& res = g_system_resource;
    res.free_line_types();
    res.read_ltype_file(path.c_str());
    int n = 0;
    for (Zy_Void_Node* node = res.linetype_list().head(); node && n < 16;
         node = node->next(), ++n) {
      auto* type = static_cast<GX_Line_Type*>(node->data());
      dash(*type, mode);
      res.find_line_type(type->name());
    }
    res.free_line_types();
  }
  close(fd);
  return 0;
}
