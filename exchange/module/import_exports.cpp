// The plug-in's import exports: opening a DWG or DXF drawing (whole, limited to an area or to
// some layers, or from memory) into the active operation's drawing, and listing a drawing
// file's layers. Each returns false when the drawing could not be read or converted, after
// the message box has said why.

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "exchange/convert/import_driver.h"
#include "exchange/frame/call_frame.h"
#include "exchange/module/zydwg_export.h"
#include "exchange/module/zydwg_plugin_api.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"

namespace {

bool refuse(const char* why) {
  zydwg::show_error_box(why);
  return false;
}

bool import_path(const char* path, const zydwg::Import_Request& req) {
  if (!path || !*path) return refuse("No drawing file was named.");
  const std::string p(path);
  return zydwg::run_import([&p](DrawingHostServices& s) { return zydwg::read_drawing_file(s, p); },
                           req);
}

}  // namespace

// `extra` is the caller's note buffer; it is not read.
ZYDWG_EXPORT bool import_acad_file(const char* path, char* /*extra*/) {
  return import_path(path, {});
}

ZYDWG_EXPORT bool import_acad_file_partly(const char* path, char* /*extra*/, Zy_Rect area) {
  zydwg::Import_Request req;
  req.variant = zydwg::Import_Variant::Partly;
  req.area = area;
  return import_path(path, req);
}

// Model-space entities on the listed layers only (zero-terminated CP936 names, compared
// byte for byte); an empty or null list imports every layer.
ZYDWG_EXPORT bool LayerReferance(const char* path, char* /*extra*/, Zy_Void_List* layers) {
  zydwg::Import_Request req;
  req.variant = zydwg::Import_Variant::Layers;
  if (layers)
    for (Zy_Void_Node* n = layers->head(); n; n = n->next())
      if (n->data()) req.layers.emplace_back(static_cast<const char*>(n->data()));
  return import_path(path, req);
}

ZYDWG_EXPORT bool import_acad_buf(const void* data, int32_t size) {
  zydwg::Import_Request req;
  req.variant = zydwg::Import_Variant::Buffer;
  return zydwg::run_import(
      [data, size](DrawingHostServices& s) { return zydwg::read_drawing_buffer(s, data, size); },
      req);
}

// Appends a copy of each layer name to `out`, allocated with malloc (the name's length plus
// 16 bytes); the caller frees each with free().
ZYDWG_EXPORT bool Get_Dwgfile_Layer_Name(const char* path, Zy_Void_List* out) {
  if (!path || !*path) return refuse("No drawing file was named.");
  if (!out) return false;
  std::vector<std::string> names;
  const bool ok = zydwg::read_layer_names(path, names);
  for (const std::string& n : names) {
    char* copy = static_cast<char*>(std::calloc(n.size() + 16, 1));
    if (!copy) break;
    std::memcpy(copy, n.c_str(), n.size() + 1);
    out->add(copy);
  }
  return ok;
}

static_assert(std::is_same_v<decltype(&import_acad_file), zydwg_api::Import_Acad_File_Fn>);
