#pragma once

// Format plug-ins, bound afresh for each call: the plug-in file is looked for in the system
// folder of the base library, loaded, one export found by name and called once, and the file
// unloaded again (the WMF plug-in stays loaded after a call, as it always has). A missing
// file, a file that will not load and a missing export each show the plug-in's message and
// give false; a loaded file is always unloaded again on failure.
//
// Windows file names map to the Linux shared objects ("zydwg2008.dll" is "zydwg2008.so").
// Of the plug-ins, zydwg2008 is the system's own exchange plug-in; the others are outside
// plug-ins the system does not ship, so their binders report the missing file.
//
// Version check: a plug-in may export `int zy_plugin_version()`; when it does, it must give
// kPluginVersion, or the file counts as one that does not load.
//
// Paths are CP936. An export binder returns true when the export was called (its own result
// is the plug-in's business and not looked at); an import binder returns true only when the
// reader also reports success, so the open path can put the old drawing back.

#include <cstdint>

#include "exchange/module/zydwg_plugin_api.h"
#include "platform/win_types.h"
#include "viewer/vuelix_export.h"

class GX_Drawing;
class GX_Operation;

namespace vuelix {

inline constexpr int kPluginVersion = 1;

// True when this thread's last binder call stopped at the binding (no file, no load, no
// export): its own box has told the user, and a reader's failure says nothing more.
VUELIX_API bool last_binding_failed();

// The exports' signatures. The system's own plug-in (zydwg2008) declares its own in the header
// it compiles its exports against; the outside plug-ins' are as they define them.
using Export_Acad_File_Fn = zydwg_api::Export_Acad_File_Fn;
using Import_Acad_File_Fn = zydwg_api::Import_Acad_File_Fn;
using Import_Dwf_File_Fn = zydwg_api::Import_Dwf_File_Fn;
using Draw_Preview_Fn = zydwg_api::Draw_Preview_Fn;
using Export_Rect_Wmf_Fn = bool (*)(const char* path, double x1, double y1, double x2,
                                    double y2, double width, double height, int32_t back);
using Export_Acad_File_2006_Fn = bool (*)(const char* path, int32_t type, int32_t flag,
                                          int32_t version, GX_Drawing* drawing);
using Export_Plt_Fn = bool (*)(const char* path, void* unused, double scale, int32_t pens);
using Import_Plt_Fn = bool (*)(const char* path, void* unused);
using Import_Dwf2006_Fn = bool (*)(const char* path, void* unused);
using Import_Mif_Fn = bool (*)(const char* path, void* unused);
using Read_Dgn_Fn = bool (*)(const char* path);
using Plugin_Version_Fn = int (*)();

// zywmf.dll export_rect_wmf(path, x1, y1, x2, y2, width, height, back colour).
VUELIX_API bool call_export_rect_wmf(const char* path, double x1, double y1, double x2,
                                     double y2, double width, double height, COLORREF back);
// zydwg2006.dll export_acad_file(path, type, flag, version, drawing).
VUELIX_API bool call_export_acad_file_2006(GX_Drawing* target, const char* path, int32_t flag,
                                           int32_t type, int32_t version);
// zydwg2008.dll export_acad_file(path, type, flag, version, operation); false when the
// plug-in is missing or reports a failure.
VUELIX_API bool call_export_acad_file(GX_Operation* target, const char* path, int32_t flag,
                                      int32_t type, int32_t version);
// zydwg2008.dll import_acad_file(path, note): into the active operation's drawing, each entity
// with its display built; false when the plug-in is missing or the reader fails.
VUELIX_API bool call_import_acad_file(const char* path, char* note);
// zyhpgl.dll export_plt(path, 0, scale, pen option) and import_plt(path, 0) into the active
// operation's drawing.
VUELIX_API bool call_export_plt(const char* path, double scale, int32_t pens);
VUELIX_API bool call_import_plt(const char* path);
// The redline import has no reader: nothing is loaded, true.
VUELIX_API bool call_import_rml(const char* path);
// zydwf2006.dll import_dwf2006(path, 0), adding to the active operation's drawing.
VUELIX_API bool call_import_dwf2006(const char* path);
// zydwg2008.dll import_dwf_file(path): the system's own DWF reader, adding to the active
// operation's drawing. The open path reads DWF through it.
VUELIX_API bool call_import_dwf_file(const char* path);
// zymif.dll import_mif(path, 0), adding to the active operation's drawing.
VUELIX_API bool call_import_mif(const char* path);
// zydgn.dll api_read_dgn_fun(path) into the active operation's (new) drawing.
VUELIX_API bool call_api_read_dgn_fun(const char* path);
// zydwg2008.dll Draw_DWG_DXF_Preview(dc, path, x, y, width, height).
VUELIX_API bool call_draw_dwg_dxf_preview(HDC dc, const char* path, int32_t x, int32_t y,
                                          int32_t width, int32_t height);

}  // namespace vuelix
