#pragma once

// Extension objects: entities whose real class lives in an extension library the host loads.
// GX_Extend_Obj is their base (a drawable with a class name and event handlers that do
// nothing until overridden); g_extend_obj_list registers prototypes, each paired with the
// mouse tool that works on it; Extend_DLL_Node names a loaded extension library.
// Ownership: an Extend_Obj_Run owns its prototype and tool; the registry list borrows its
// entries (whoever registers an entry deletes it).

#include <cstdint>
#include <string>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "platform/loader.h"
#include "platform/win_types.h"
#include "zybase/zy_void_list.h"

class GX_Drawing;
class GX_Mouse_Tool;
struct MSG;

class ZYKERN_API GX_Extend_Obj : public GX_Drawable {
 public:
  GX_Extend_Obj() = default;
  ~GX_Extend_Obj() override;

  GX_ID object_id() const override { return gx_id::id_extend_obj; }
  GX_Type object_type() const override { return gx_id::type_extension; }
  // Display attributes, the byte 'V', the class name.
  GX_Result serialize(GX_File_IO& io) const override;
  // Reads the class name and lets the registered prototype of that name (ignoring case) make
  // the real object, which reads its own data and files itself. No prototype: the user is
  // told, result read_error.
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  static GX_Result default_process(GX_Extend_Obj*, GX_File_IO&) { return gx_result::ok; }
  // -309: the class name; other codes null.
  const char* get_string(int n, int sub) override;
  // The object a file's extension record of class `name` becomes: the first registered
  // prototype of that name (ignoring case) makes it. Ok with `made` set; ok with `made` null
  // when the prototype cannot copy itself; read_error when no prototype has the name. The
  // user is told of both failures.
  static GX_Result create_from_registry(const char* name, GX_Object*& made);
  void set_point(int32_t, const Zy_Pt&, int32_t) override {}

  bool pick(const Zy_Pt&, Zy_Pt_List&, double, Zy_Pt&, int&, int&, GX_Mouse_Tool*) override {
    return false;
  }
  void build_draw() override {}
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  void draw(HDC, Zy_Qdc&, Zy_Tran&) override {}
  // Records an undo backup and does not move.
  void translate(const Zy_Tran& t, int16_t mode) override;
  bool rect_select(Zy_Rect&, int) override { return false; }
  int drag(const Zy_Pt&, const Zy_Pt&, GX_Mouse_Tool*) override { return 0; }
  int drag_rubber(const Zy_Pt&, const Zy_Pt&, GX_Mouse_Tool*) override { return 0; }
  int lost_focus(GX_Mouse_Tool*) override { return 0; }
  bool is_closed() override { return false; }

  // The extension's own handlers.
  virtual int process_event(MSG* msg, GX_Drawable* target, Zy_Pt_List& pts);
  virtual int lbuttondown(const Zy_Pt& p, int flags, GX_Drawable* target, Zy_Pt_List& pts);
  virtual int lbuttonup(const Zy_Pt& p, int flags, GX_Drawable* target, Zy_Pt_List& pts);
  virtual int lbuttondblclk(const Zy_Pt& p, int flags, GX_Drawable* target, Zy_Pt_List& pts);
  virtual int rbuttondown(const Zy_Pt& p, int flags, GX_Drawable* target, Zy_Pt_List& pts);
  virtual int rbuttonup(const Zy_Pt& p, int flags, GX_Drawable* target, Zy_Pt_List& pts);
  virtual int rbuttondblclk(const Zy_Pt& p, int flags, GX_Drawable* target, Zy_Pt_List& pts);
  virtual int mousemove(GX_Mouse_Tool* tool, Zy_Tran& t, const Zy_Pt& p, int flags);
  virtual void highlight(GX_Mouse_Tool* tool);

  const GX_String& obj_name() const { return name_; }
  void obj_name(const char* name) { name_ = name ? name : ""; }

 private:
  GX_String name_;
};

// A registered extension: its prototype and the mouse tool that works with it, both owned.
class ZYKERN_API Extend_Obj_Run {
 public:
  // Clears a tool's operation pointer and deletes it; set by the layer that defines tools.
  using Tool_Disposer = void (*)(GX_Mouse_Tool* tool);
  static Tool_Disposer tool_disposer;

  Extend_Obj_Run() = default;
  Extend_Obj_Run(GX_Mouse_Tool* run_tool, GX_Extend_Obj* run_prototype)
      : tool(run_tool), prototype(run_prototype) {}
  virtual ~Extend_Obj_Run();
  // Owning both, a run cannot be copied without freeing them twice.
  Extend_Obj_Run(const Extend_Obj_Run&) = delete;
  Extend_Obj_Run& operator=(const Extend_Obj_Run&) = delete;

  GX_Mouse_Tool* tool = nullptr;
  GX_Extend_Obj* prototype = nullptr;
};

// A loaded extension library: its path (at most 255 bytes) and module handle.
class ZYKERN_API Extend_DLL_Node {
 public:
  static constexpr size_t kMaxPath = 255;

  Extend_DLL_Node() = default;
  // Loads the library through the platform loader; false (nothing kept) when the path does
  // not fit or the library does not load.
  bool load(const char* path);
  // Unloads the library (the destructor does not).
  void unload();
  // An export of the loaded library, null when there is none.
  FARPROC proc(const char* name) const;
  const char* path() const { return path_; }
  HMODULE module() const { return module_; }

 private:
  char path_[kMaxPath + 1] = {};
  HMODULE module_ = nullptr;
};

// Registered extensions (Extend_Obj_Run*), filled by hosts and extension libraries.
ZYKERN_API extern Zy_Void_List g_extend_obj_list;
// True when `tool` is the tool of a registered extension (an operation clearing its tool
// stack leaves those alive).
ZYKERN_API bool is_extend_obj_tool(const GX_Mouse_Tool* tool);

// Hooks hosts may set; the kernel never calls them.
ZYKERN_API extern int (*g_extend_obj_callback)(const GX_Opcode*, GX_File_IO*, const char*);
ZYKERN_API extern int32_t (*g_create_extend_obj_callback)(GX_Drawing*, char*, char*, int32_t);
