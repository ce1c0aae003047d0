#pragma once

// GX_Operation: one open document of a host and the controller of its views. It shares its
// drawing with the other operations that show it (a view, its bird's-eye window, a print job:
// the last one to let go frees it), owns its renderers, its undo log, its settings and a tool's
// temporary text, and borrows its window and its current text and dimension styles. Every live
// operation is in g_operation_list; the active one is what kernel code without an operation
// at hand works on, through the kernel context seam the operation implements.
//
// Copying is withheld: a copy would free the same drawing, renderers and tools.

#include <cstdint>
#include <memory>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_result.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_void_list.h"

class GX_Dim_Style;
class GX_Drawable;
class GX_Drawing;
class GX_Layer;
class GX_Mouse_Tool;
class GX_Object;
class GX_String;
struct MSG;
class GX_Text_Style;

class GX_Operation;

// Every constructed, not yet destroyed operation, in construction order.
ZYKERN_API extern Zy_Void_List g_operation_list;
// The active operation or null. Hosts set it with gx_set_active_operation, which also makes
// the operation the kernel's current context.
// Each thread has its own: a reader on a worker thread files into its operation whatever the
// window thread makes active meanwhile.
ZYKERN_API extern thread_local GX_Operation* g_active_operation;
ZYKERN_API void gx_set_active_operation(GX_Operation* op);
// Told of drawing life-cycle events: "After Create", "Before Load", "After Load", "Before
// Save", "After Save"; extra is always "". The result is ignored.
using GX_Drawing_Op_Callback = int (*)(GX_Drawing*, const char* event, const char* extra);
ZYKERN_API extern GX_Drawing_Op_Callback g_drawing_op_callback;
// The native-file reader and writer the operation hands its drawing to: the kernel's KRX
// stream unless a host installs others. When one is null, load_jxn / save_jxn fail with
// gx_result::usage_error.
using GX_Jxn_File_Fn = GX_Result (*)(GX_Operation& op, GX_Drawing& drawing, const char* path);
ZYKERN_API extern GX_Jxn_File_Fn g_jxn_loader;
ZYKERN_API extern GX_Jxn_File_Fn g_jxn_saver;

class ZYKERN_API GX_Operation : public GX_Kernel_Context {
 public:
  GX_Operation();
  ~GX_Operation() override;
  GX_Operation(const GX_Operation&) = delete;
  GX_Operation& operator=(const GX_Operation&) = delete;

  // The kernel context seam.
  GX_System_Setting& settings() override { return settings_; }
  GX_Undo_Redo* undo_log() override { return &undo_; }
  GX_Drawing* drawing() override { return drawing_.get(); }
  // The current renderer's drawing_to_screen; false without a renderer.
  bool view_transform(Zy_Tran& out) const override;

  // A new drawing of that name bound to window w, with one renderer sized to the window;
  // the paper takes the client size and the model centre its middle.
  void init(HWND w, const char* name);
  // Shows drawing d (not copied; shared with any listed operation that shows it) in window w.
  void init(HWND w, GX_Drawing* d);
  // Replaces the drawing by a new empty one. The old drawing is freed only when no other
  // listed operation uses it.
  void create_drawing(const char* name);
  // Deletes the renderers and the drawing (when unshared); resets the undo log.
  bool close_drawing();
  // Reads / writes the native file through the file layer, raising the drawing events. False
  // for a null path and for any failure of the file layer (the events are still raised); a
  // damaged file that kept what came before the damage loads (true) with the result
  // gx_result::read_with_losses.
  bool load_jxn(const char* path);
  bool save_jxn(const char* path);
  // The last file result of load_jxn / save_jxn.
  GX_Result last_file_result() const { return last_result_; }
  void rebuild_draw_render_list(GX_Drawing*, HWND);
  // With long[26] non-zero: clears the undo log and binds it to the operation's drawing.
  void init_undoredo(GX_Drawing*);
  void set_rect_dist(int32_t top, int32_t right, int32_t bottom, int32_t left);
  const int32_t* rect_dist() const { return rect_dist_; }

  // Makes d the drawing (the old one is freed when nothing else shares it); the undo log is
  // reset and bound to d unless long[26] is 0. A d that a listed operation shows is shared
  // with it; any other d is taken over.
  void drawing(GX_Drawing* d);
  void drawing(std::shared_ptr<GX_Drawing> d);
  GX_Drawing* drawing() const { return drawing_.get(); }
  // The drawing as a share, for another view or a print job of the same drawing.
  const std::shared_ptr<GX_Drawing>& shared_drawing() const { return drawing_; }
  HWND wnd() const { return window_; }
  GX_Draw_Render_List& draw_render_list() { return renders_; }
  GX_Draw_Render* draw_render() const { return renders_.cur(); }
  GX_Draw_Render* cur_draw_render() const { return renders_.cur(); }
  Zy_Void_List& mousetool_list() { return tools_; }
  GX_Undo_Redo& undo_redo() { return undo_; }
  GX_System_Setting& system_setting() { return settings_; }
  Zy_Void_List& message_list() { return messages_; }
  Zy_Tran drawing_to_screen() const;
  Zy_Tran screen_to_drawing() const;

  int16_t mode() const { return mode_; }
  void mode(int16_t m) { mode_ = m; }
  bool is_snap() const { return snap_; }
  void is_snap(bool s) { snap_ = s; }
  int state() const { return state_; }
  void state(int s) { state_ = s; }
  GX_Text_Style* current_text_style() const { return text_style_; }
  void current_text_style(GX_Text_Style* s) { text_style_ = s; }
  GX_Dim_Style* current_dim_style() const { return dim_style_; }
  void current_dim_style(GX_Dim_Style* s) { dim_style_ = s; }
  bool is_to_save_layer() const { return save_layer_; }
  void is_to_save_layer(bool v) { save_layer_ = v; }
  // A text a tool keeps while it works (owned). Storing the pointer already held does
  // nothing; another pointer frees the old text first.
  GX_Drawable* temp_tool_text() const { return temp_text_.get(); }
  void temp_tool_text(GX_Drawable* t);
  void set_snap(int) {}

  // The drawing's selection; the drawing must exist.
  Zy_Void_List& selection();
  // The drawing's current layer; null / nothing without a drawing.
  GX_Layer* current_layer() const;
  void current_layer(GX_Layer* layer);
  // Rebuilds every display list of the drawing (nothing without one).
  void build_draw(bool skip_saved_nodes);
  // -1 without a drawing, else GX_Drawing::delete_block.
  int delete_block(const char* name, int16_t mode);

  void rec_cmd_begin(const char* name) { undo_.rec_cmd_begin(name); }
  void rec_cmd_end() {}
  void rec_cmd_pause() { undo_.rec_cmd_pause(); }
  void rec_cmd_continue() { undo_.rec_cmd_continue(); }
  // Undo / redo one command of this operation's log, with this operation as the kernel
  // context while the steps run.
  void undo(Zy_Void_List& touched);
  void redo(Zy_Void_List& touched);
  bool is_can_undo() const { return undo_.is_can_undo(); }
  bool is_can_redo() const { return undo_.is_can_redo(); }

  // Prints d (the operation's drawing when null) on the default printer as one page. False
  // when there is no drawing, no printer, the job cannot start, or nothing was printed.
  bool print_direct(GX_Drawing* d, double scale);
  // Draws d's model-space entities on a printer DC, fitted to the page (scale <= 0) or at
  // `scale` paper millimetres per drawing unit about the page centre. False for an empty
  // drawing or a DC without a page.
  bool print_drawing(HDC dc, GX_Drawing* d, double scale);

  // True when something else (another operation) shares the drawing.
  bool drawing_shared() const;

  // Event routing (gx_operation_events.cpp). A tool that asked to go is removed before the
  // message is looked at; the result is 0 when there is no tool, else 1. Mouse messages
  // reach the active tool with the cursor in drawing units; without a view nothing is
  // routed (0).
  int process_mouse_event(int msg, unsigned flags, POINT& pt);
  int process_event(int msg, int x, int y, int flags);
  // The cursor of m is in screen pixels; the key and button state (wParam) goes on.
  int process_event(MSG* m);
  int process_keyboard_event(int msg, unsigned wparam, unsigned count, unsigned lparam);

  // The tool stack: first the bottom tool, last the active one. Tools registered by an
  // extension belong to it and are never freed here; any other tool leaves through
  // gx_dispose_tool (never freed inside its own handler).
  void add_tool(GX_Mouse_Tool* t);
  void add_tool(int id, const GX_String& title);
  GX_Mouse_Tool* get_active_tool() const;
  int get_active_tool_id() const;
  // The bottom tool's title; "No tool!" for an empty stack.
  const char* get_active_tool_title() const;
  GX_Drawable* get_snap_entity() const;
  void pop_tool(GX_Mouse_Tool* = nullptr);
  void clear_all_tools();

  // Selection. Membership is the entity's selection state, so each test is O(1).
  bool add_entity_to_selection(GX_Drawable* e, bool redraw);
  bool clear_selectlist(bool redraw);
  bool rect_select(const Zy_Pt& p1, const Zy_Pt& p2, bool redraw);
  bool delete_selection();
  // Deletes an entity, layer or block as an undoable step; every holder of the object (the
  // views of every operation showing the drawing, tools, relations, previews) drops it
  // first. A layer takes the entities of the entity list with it and hands every other
  // entity that names it to layer "0". False when nothing was deleted: the current layer,
  // layer "0", a layer still named outside the entity list with no layer "0", a block that
  // cannot go, or an object of any other kind.
  bool delete_object(GX_Object* o, bool redraw);
  bool delete_object_list(Zy_Void_List& l, bool redraw);

  // Drawing and views; nothing without a current view.
  void draw(HDC dc);
  void compute_transf();
  void redraw_all();
  void invalidate();
  void redraw_rect(const Zy_Pt&, const Zy_Pt&);
  void redraw_object(GX_Drawable* e);
  void redraw_list(Zy_Void_List& l);
  void draw_object(GX_Drawable* e);
  void zoom_window(const Zy_Pt& a, const Zy_Pt& b);
  void zoom_all();
  void pan_view(const Zy_Pt& from, const Zy_Pt& to);
  void scale_view(double f);
  void scale_view(double f, int x, int y);
  void display_previous_view();
  void display_next_view();
  void record_trans();
  bool is_can_previous_view() const;
  bool is_can_next_view() const;
  bool get_snap_pos(Zy_Pt, Zy_Pt&, int&, Zy_Void_List&) { return false; }

  // Messages for the host: text (at most 511 bytes) and value; the record is zeroed first.
  bool send_message(const char* text, int32_t value, int32_t);
  void clear_message_list();

 private:
  void fire(const char* event);
  bool delete_layer(GX_Layer* layer, bool redraw);
  void reset_undo();
  void release_drawing();
  void bind_renderer_surface();

  int16_t mode_ = 0;
  bool snap_ = true;
  std::shared_ptr<GX_Drawing> drawing_;
  HWND window_ = nullptr;
  GX_Draw_Render_List renders_;
  Zy_Void_List tools_;
  GX_Undo_Redo undo_;
  GX_System_Setting settings_;
  GX_Text_Style* text_style_ = nullptr;
  GX_Dim_Style* dim_style_ = nullptr;
  Zy_Void_List messages_;
  int32_t rect_dist_[4] = {0, 0, 0, 0};
  std::unique_ptr<GX_Drawable> temp_text_;
  bool save_layer_ = true;
  int state_ = 0;
  GX_Result last_result_ = 0;
};
