#pragma once

// The types of the plug-in's exports that the viewer binds by name at run time. The plug-in
// checks its definitions against them and the viewer's binders call through them, so the
// compiler holds both sides to one signature.

#include <cstdint>

#include "platform/win_types.h"

class GX_Operation;

namespace zydwg_api {

using Export_Acad_File_Fn = bool (*)(const char* path, int32_t type, int32_t flag,
                                     int32_t version, GX_Operation* operation);
using Import_Acad_File_Fn = bool (*)(const char* path, char* note);
using Import_Dwf_File_Fn = bool (*)(const char* path);
using Draw_Preview_Fn = bool (*)(HDC dc, const char* path, int32_t x, int32_t y,
                                 int32_t width, int32_t height);

}  // namespace zydwg_api
