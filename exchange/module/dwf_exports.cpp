// The plug-in's DWF exports: saving a drawing as DWF, opening a DWF file into the active
// drawing, and turning a DWF file into PDF.

#include <cstdint>
#include <type_traits>

#include "exchange/convert/dwf_output.h"
#include "exchange/module/zydwg_export.h"
#include "exchange/module/zydwg_plugin_api.h"

class GX_Operation;

// The five ints are the caller's and are not read.
ZYDWG_EXPORT bool export_dwf(const char* path, const char* kind, int32_t, int32_t, int32_t, int32_t,
                             int32_t, GX_Operation* operation) {
  return zydwg::export_dwf(path, kind, operation);
}

ZYDWG_EXPORT bool import_dwf_file(const char* path) { return zydwg::import_dwf_file(path); }

// Height before width, as the host passes them.
ZYDWG_EXPORT bool api_gx_convert_dwf2pdf(const char* source, const char* pdf, double paperHeight,
                                         double paperWidth) {
  return zydwg::convert_dwf_to_pdf(source, pdf, paperHeight, paperWidth);
}

static_assert(std::is_same_v<decltype(&import_dwf_file), zydwg_api::Import_Dwf_File_Fn>);
