// The plug-in's PDF exports, by their plain names.

#include "exchange/convert/pdf_output.h"
#include "exchange/module/zydwg_export.h"

// Takes width before height in whole millimetres, whereas api_gx_convert_dwg2pdf takes height
// first as doubles; mixing them up still compiles and swaps the sides.
ZYDWG_EXPORT bool export_pdf(const char* path, int width_mm, int height_mm) {
  return zydwg::export_pdf(path, width_mm, height_mm);
}

ZYDWG_EXPORT bool api_gx_convert_dwg2pdf(const char* source, const char* target, double height_mm,
                                         double width_mm) {
  return zydwg::convert_dwg2pdf(source, target, height_mm, width_mm);
}
