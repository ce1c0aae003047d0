// A stand-in format plug-in: each export appends one line naming itself and its arguments to
// the file $VUELIX_TEST_PLUGIN_LOG, so a test sees what the binder passed after the file has
// been unloaded again. Each reader adds a layer and one line entity on it to the active
// operation's drawing and then reports failure when its path contains "fail", as a reader that
// gives up half way; one whose path contains "warn" warns in a box first, as a reader that
// cut something.

#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/entities/gx_line.h"
#include "platform/ui_service.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TEST_PLUGIN_BARE

namespace {

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

void log_line(const char* format, ...) {
  const char* file = std::getenv("VUELIX_TEST_PLUGIN_LOG");
  if (!file) return;
  FILE* f = std::fopen(file, "a");
  if (!f) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, format, ap);
  va_end(ap);
  std::fputc('\n', f);
  std::fclose(f);
}

// A drawing whose name says "slow" takes a while, as a large one does.
bool read_into_drawing(const char* path) {
  if (std::strstr(path, "slow")) std::this_thread::sleep_for(std::chrono::milliseconds(300));
  if (std::strstr(path, "warn"))
    MessageBoxA(nullptr, "a text was cut", "Kadrel", MB_OK | MB_ICONWARNING);
  GX_Layer* layer = nullptr;
  api_gx_create_layer(layer, "stand-in", 1, 0, true, false, false, nullptr);
  GX_Line* line = nullptr;
  api_gx_create_line(line, Zy_Pt(0, 0, 0), Zy_Pt(1, 1, 0));
  if (line && layer) line->general().layer(layer);
  return !std::strstr(path, "fail");
}

}  // namespace

#ifndef TEST_PLUGIN_VERSION
#define TEST_PLUGIN_VERSION 1
#endif

PLUGIN_EXPORT int zy_plugin_version() { return TEST_PLUGIN_VERSION; }

PLUGIN_EXPORT bool export_plt(const char* path, void* unused, double scale, int32_t pens) {
  log_line("export_plt %s %s %g %d", path, unused ? "ptr" : "null", scale, pens);
  return true;
}

PLUGIN_EXPORT bool import_plt(const char* path, void* unused) {
  log_line("import_plt %s %s", path, unused ? "ptr" : "null");
  return read_into_drawing(path);
}

PLUGIN_EXPORT bool export_rect_wmf(const char* path, double x1, double y1, double x2, double y2,
                                   double width, double height, int32_t back) {
  log_line("export_rect_wmf %s %g %g %g %g %g %g %06x", path, x1, y1, x2, y2, width, height,
           unsigned(back));
  return true;
}

PLUGIN_EXPORT bool import_mif(const char* path, void*) {
  log_line("import_mif %s", path);
  return read_into_drawing(path);
}

PLUGIN_EXPORT bool import_dwf2006(const char* path, void*) {
  log_line("import_dwf2006 %s", path);
  return read_into_drawing(path);
}

PLUGIN_EXPORT bool import_dwf_file(const char* path) {
  log_line("import_dwf_file %s", path);
  return read_into_drawing(path);
}

PLUGIN_EXPORT bool api_read_dgn_fun(const char* path) {
  log_line("api_read_dgn_fun %s", path);
  return read_into_drawing(path);
}

PLUGIN_EXPORT bool import_acad_file(const char* path, char*) {
  log_line("import_acad_file %s", path);
  return read_into_drawing(path);
}

PLUGIN_EXPORT bool export_acad_file(const char* path, int32_t type, int32_t flag, int32_t version,
                                    void* target) {
  log_line("export_acad_file %s %d %d %d %s", path, type, flag, version, target ? "ptr" : "null");
  return true;
}

#else

PLUGIN_EXPORT int test_plugin_has_nothing() { return 0; }

#endif
