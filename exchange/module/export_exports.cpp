// The plug-in's writing exports, by their plain names.

#include <type_traits>

#include "exchange/convert/export_acad.h"
#include "exchange/module/zydwg_export.h"
#include "exchange/module/zydwg_plugin_api.h"

ZYDWG_EXPORT bool export_acad_file(const char* path, int save_type, int selection_only,
                                   int version, GX_Operation* operation) {
  return zydwg::export_acad_file(path, save_type, selection_only, version, operation);
}

// `size` holds the block's capacity on entry: a block too small gives false with the size
// needed, and nothing is written past it.
ZYDWG_EXPORT bool export_acad_buf(void* dest, int* size, int save_type, int selection_only,
                                  int version) {
  return zydwg::export_acad_buf(dest, size, save_type, selection_only, version);
}

ZYDWG_EXPORT int convert_acad_file(const char* source, const char* target, int save_type,
                                   int version) {
  return zydwg::convert_acad_file(source, target, save_type, version);
}

static_assert(std::is_same_v<decltype(&export_acad_file), zydwg_api::Export_Acad_File_Fn>);
