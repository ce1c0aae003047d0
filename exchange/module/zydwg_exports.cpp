// The exports of the plug-in file that need no kit work.

#include "exchange/module/zydwg_export.h"

// Previews are drawn by Draw_DWG_DXF_Preview; these two exist for older hosts and do
// nothing.
ZYDWG_EXPORT bool preview_acad_file() { return false; }
ZYDWG_EXPORT bool get_preview_acad_image() { return false; }
