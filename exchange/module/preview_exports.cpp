// The preview export for file dialogs.

#include "exchange/convert/preview.h"
#include "exchange/module/zydwg_export.h"

ZYDWG_EXPORT bool Draw_DWG_DXF_Preview(HDC dc, const char* path, int x, int y, int width,
                                       int height) {
  return zydwg::Draw_DWG_DXF_Preview(dc, path, x, y, width, height);
}
