// Prints what an import made of a drawing file: each model-space entity's class and box, then
// the drawing calls of each entity drawn alone into a recording surface (handle serials
// blanked). Two builds' outputs on the same files are compared to show that a speed change
// left the import's results as they were (scripts in bench/import/record_imports.sh).
//
// Usage: import_record FILE...

#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "exchange/convert/import_driver.h"
#include "exchange/services/drawing_host_services.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"

namespace {

void blank_serials(std::string& line) {
  // Serial numbers after '#' differ from run to run; keep only their place.
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (line[i] != '#') continue;
    size_t end = i + 1;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    out += 'N';
    i = end - 1;
  }
  line = std::move(out);
}

int record(const char* path, HWND wnd) {
  GX_Operation op;
  op.init(wnd, "record");
  gx_set_active_operation(&op);
  const bool ok = zydwg::run_import(
      [&](DrawingHostServices& s) { return zydwg::read_drawing_file(s, path); },
      zydwg::Import_Request{});
  std::printf("file %s import %d\n", path, ok ? 1 : 0);
  GX_Draw_Render& r = *op.draw_render();
  int n = 0;
  for (GX_Object* o = op.drawing()->object_list().get_head(); o; o = o->next(), ++n) {
    auto* e = dynamic_cast<GX_Drawable*>(o);
    if (!e) {
      std::printf("%d id %d\n", n, int(o->object_id()));
      continue;
    }
    const Zy_Rect& b = e->rect();
    std::printf("%d id %d box %.17g %.17g %.17g %.17g\n", n, int(o->object_id()), b.lt().x,
                b.lt().y, b.rb().x, b.rb().y);
    HDC rec = zy_create_recording_dc(200, 200);
    r.draw_object(rec, e, 200, 200);
    for (std::string line : zy_recording_log(rec)) {
      blank_serials(line);
      std::printf("  %s\n", line.c_str());
    }
    DeleteDC(rec);
  }
  gx_set_active_operation(nullptr);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  gx_kernel_start();
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 800, 600});
  int failed = 0;
  for (int i = 1; i < argc; ++i) failed += record(argv[i], wnd);
  DestroyWindow(wnd);
  return failed ? 1 : 0;
}
