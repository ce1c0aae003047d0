// The preview export for file dialogs.

#include <type_traits>

#include "exchange/convert/preview.h"
#include "exchange/module/zydwg_export.h"
#include "exchange/module/zydwg_plugin_api.h"

ZYDWG_EXPORT bool Draw_DWG_DXF_Preview(HDC dc, const char* path, int x, int y, int width,
                                       int height) {
  return zydwg::Draw_DWG_DXF_Preview(dc, path, x, y, width, height);
}

// Holds only while int and int32_t are one type, since the definition spells its parameters int
// and the shared type spells them int32_t.
static_assert(std::is_same_v<decltype(&Draw_DWG_DXF_Preview), zydwg_api::Draw_Preview_Fn>);
