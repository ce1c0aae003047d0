/*
 * Reads and writes objects whose class comes from an extension library, and supplies the idle
 * handlers such a class may override. On reading, materialize() takes the class name from the
 * record, create_from_registry() copies the matching prototype in g_extend_obj_list, and the copy
 * reads the rest of the record and files itself. A class must therefore be registered before a
 * file that uses it is read. The rest frees registered runs, loads libraries and recognises
 * registered tools.
 */
#include "kernel/core/db/gx_extend_obj.h"

#include <cstring>
#include <string>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"

Zy_Void_List g_extend_obj_list;
int (*g_extend_obj_callback)(const GX_Opcode*, GX_File_IO*, const char*) = nullptr;
int32_t (*g_create_extend_obj_callback)(GX_Drawing*, char*, char*, int32_t) = nullptr;
Extend_Obj_Run::Tool_Disposer Extend_Obj_Run::tool_disposer = nullptr;

GX_Extend_Obj::~GX_Extend_Obj() = default;

const char* GX_Extend_Obj::get_string(int n, int) {
  if (n != gx_prop::prop_table_name) return nullptr;
  return name_.ascii() ? name_.ascii() : "";
}

void GX_Extend_Obj::translate(const Zy_Tran&, int16_t) { bakup(); }

int GX_Extend_Obj::process_event(MSG*, GX_Drawable*, Zy_Pt_List&) { return 0; }
int GX_Extend_Obj::lbuttondown(const Zy_Pt&, int, GX_Drawable*, Zy_Pt_List&) { return 0; }
int GX_Extend_Obj::lbuttonup(const Zy_Pt&, int, GX_Drawable*, Zy_Pt_List&) { return 0; }
int GX_Extend_Obj::lbuttondblclk(const Zy_Pt&, int, GX_Drawable*, Zy_Pt_List&) { return 0; }
int GX_Extend_Obj::rbuttondown(const Zy_Pt&, int, GX_Drawable*, Zy_Pt_List&) { return 0; }
int GX_Extend_Obj::rbuttonup(const Zy_Pt&, int, GX_Drawable*, Zy_Pt_List&) { return 0; }
int GX_Extend_Obj::rbuttondblclk(const Zy_Pt&, int, GX_Drawable*, Zy_Pt_List&) { return 0; }
int GX_Extend_Obj::mousemove(GX_Mouse_Tool*, Zy_Tran&, const Zy_Pt&, int) { return 1; }
void GX_Extend_Obj::highlight(GX_Mouse_Tool*) {}

namespace {
// The record shell: its materialize makes and files the registered class's object, and the
// reading loop deletes the shell itself.
GX_Krx_Registration reg_extend_obj('V', &gx_krx_make<GX_Extend_Obj>);
}  // namespace

GX_Result GX_Extend_Obj::serialize(GX_File_IO& io) const {
  GX_Result r = general().serialize(io);
  if (r != gx_result::ok) return r;
  r = io.write(uint8_t('V'));
  if (r != gx_result::ok) return r;
  // A derived class has to write its own data after the name, because materialize() hands the
  // stream to the made object at that point.
  return name_.serialize(io);
}

GX_Result GX_Extend_Obj::create_from_registry(const char* class_name, GX_Object*& made) {
  made = nullptr;
  std::string name = class_name ? class_name : "";
  for (Zy_Void_Node* n = g_extend_obj_list.head(); n; n = n->next()) {
    auto* run = static_cast<Extend_Obj_Run*>(n->data());
    if (!run || !run->prototype) continue;
    // Both names are compared in code page 936, so a caller passes the name in that encoding.
    if (!zy::iequals_mbcs(run->prototype->obj_name().to_cp936(), name)) continue;
    run->prototype->copy_to(made);
    // The run owns its prototype. Handing it out as the made object would let materialize() delete
    // it or file it in a drawing.
    if (made == run->prototype) made = nullptr;
    if (!made) {
      std::string text = name + " class haven't copy function!";
      MessageBoxA(nullptr, text.c_str(), "", MB_OK);
    }
    return gx_result::ok;
  }
  // Converted once, at the first failure. The name is already in code page 936, so the joined
  // message has a single encoding.
  static const std::string head =
      zy::utf8_to_cp936("没有调入相关库文件\r\n文件中含有不可识别的扩充元素:\"");
  std::string text = head + name + "\"";
  MessageBoxA(nullptr, text.c_str(), get_app_title(), MB_OK);
  return gx_result::read_error;
}

GX_Result GX_Extend_Obj::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_Result r = name_.materialize(io);
  if (r != gx_result::ok) return r;
  GX_Object* made = nullptr;
  r = create_from_registry(name_.to_cp936().c_str(), made);
  if (r != gx_result::ok) return r;
  // Without an object to read them, the record's own data would be taken for the records
  // that follow: the file cannot be read on.
  if (!made) return gx_result::read_error;
  r = made->materialize(op, io);
  if (r != gx_result::ok) {
    delete made;  // nothing has filed it yet
    return r;
  }
  r = made->process(io);
  // An object its processing did not file anywhere would be lost: free it.
  if (!made->owner_list()) delete made;
  // An error from process() is returned even if the object was filed, and the object then stays in
  // its list.
  return r;
}

Extend_Obj_Run::~Extend_Obj_Run() {
  // The hook has to be set before a run with a tool is destroyed; without it the tool stays
  // allocated.
  if (tool && tool_disposer) tool_disposer(tool);
  // If the prototype's class lives in an extension library, that library must still be loaded
  // here, since the destructor's code is in it.
  delete prototype;
}

bool Extend_DLL_Node::load(const char* path) {
  if (!path || std::strlen(path) > kMaxPath) return false;
  HMODULE m = LoadLibraryA(path);
  if (!m) return false;
  // The old library is released only after the new one has loaded, so a failed load leaves the
  // node as it was.
  unload();
  std::memcpy(path_, path, std::strlen(path) + 1);
  module_ = m;
  return true;
}

void Extend_DLL_Node::unload() {
  if (module_) FreeLibrary(module_);
  // path_ keeps its text, so module() and not path() tells whether a library is loaded.
  module_ = nullptr;
}

FARPROC Extend_DLL_Node::proc(const char* name) const {
  return module_ && name ? GetProcAddress(module_, name) : nullptr;
}

bool is_extend_obj_tool(const GX_Mouse_Tool* tool) {
  if (!tool) return false;
  for (Zy_Void_Node* n = g_extend_obj_list.head(); n; n = n->next()) {
    auto* run = static_cast<Extend_Obj_Run*>(n->data());
    if (run && run->tool == tool) return true;
  }
  return false;
}
