#pragma once

// GX_Mouse_Tool: the base of every interactive tool (selection, drawing commands, measuring,
// pan and zoom). A tool belongs to one operation and sits on its tool stack; the operation
// routes window messages to the active (last) tool. The base keeps the cursor in pixels and
// drawing units, snaps it, dispatches mouse messages to the handlers, calls the host's mouse
// hooks, keeps the points the tool has taken and owns two rubber bands: the main one for the
// tool's preview and one that shows what snapping found.
//
// Ownership: owns its relations and rubber bands; borrows its operation and the entities of
// its queue, picked list and relations, which it drops when the drawing removes them. The
// operation's stack frees tools; a tool is never freed inside its own handler (gx_dispose_tool
// buries it until the routed message is over). Copying is withheld.

#include <cstdint>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_string.h"
#include "kernel/display/gx_relation.h"
#include "kernel/display/gx_rubber.h"
#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_pt_list.h"
#include "zybase/zy_void_list.h"

class GX_Draw_Render;
class GX_Drawable;
class GX_Operation;

// Host hooks, null when unset. x and y are the snap point in drawing units.
using GX_Mouse_Event_Callback = void (*)(int msg, int flags, double x, double y);
using GX_Mouse_Cursor_Callback = void (*)(int kind, int);
ZYKERN_API extern GX_Mouse_Event_Callback g_mouse_event_callback_prev;
ZYKERN_API extern GX_Mouse_Event_Callback g_mouse_event_callback;
ZYKERN_API extern GX_Mouse_Cursor_Callback g_mouse_cursor_callback;
// The command text a host shows; a tool empties it when it goes.
inline constexpr size_t kGxCommandSize = 256;
ZYKERN_API extern char g_command[kGxCommandSize];

class ZYKERN_API GX_Mouse_Tool {
 public:
  // Window message numbers the dispatcher knows.
  enum : int {
    msg_key_down = 0x100,
    msg_key_up = 0x101,
    msg_mouse_move = 0x200,
    msg_lbutton_down = 0x201,
    msg_lbutton_up = 0x202,
    msg_lbutton_dblclk = 0x203,
    msg_rbutton_down = 0x204,
    msg_rbutton_up = 0x205,
    msg_rbutton_dblclk = 0x206,
  };
  // View tools (pan, zoom) that ignore the limits and never stay below another tool.
  static bool is_view_tool_id(int32_t id) { return id >= -102 && id <= -100; }

  // An unattached tool: no operation, id 0, empty title.
  GX_Mouse_Tool();
  // Unless keep, and always when the active tool is a view tool, the operation's stack is
  // cleared first; then the tool becomes the active tool of op (null: unattached).
  GX_Mouse_Tool(int32_t id, const GX_String& title, GX_Operation* op, bool keep);
  virtual ~GX_Mouse_Tool();
  GX_Mouse_Tool(const GX_Mouse_Tool&) = delete;
  GX_Mouse_Tool& operator=(const GX_Mouse_Tool&) = delete;

  // The dispatcher: limits test (0 for a point outside, view tools excepted), cursor and
  // snap point, snapping, hooks and handler. 1 otherwise.
  virtual int process_mouse_event(int msg, int x, int y, const Zy_Pt& pt, int flags);
  // Shift down suspends snapping, Shift up resumes it. 0.
  virtual int process_keyboard_event(int msg, unsigned wparam, unsigned count, unsigned lparam);
  virtual void lbuttondown(int flags);
  virtual void lbuttonup(int flags);
  virtual void lbuttondblclk(int flags);
  virtual void rbuttondown(int flags);
  virtual void rbuttonup(int flags);
  virtual void rbuttondblclk(int flags);
  virtual void mousemove(int flags);
  // A hook for derived tools; the kernel never calls it.
  virtual void draw(HDC dc);
  // The snapping pass that fills the candidate relations (base: snap_pass).
  virtual void create_relation();
  // Grips and tracking aids after the entities (base: snap_other_relations).
  virtual void add_other_relation();

  GX_Operation* operation() const { return operation_; }
  // Attaches to op (null detaches): both rubber bands draw into op's views.
  void operation(GX_Operation* op);
  GX_Drawing* drawing() const;
  GX_Draw_Render* draw_render() const;
  const GX_String& title() const { return title_; }
  void title(const char* t) { title_ = t ? t : ""; }
  int32_t id() const { return id_; }
  uint32_t tag() const { return uint32_t(id_); }
  void tag(unsigned long t) { id_ = int32_t(t); }
  const Zy_Pt& cur_pos() const { return cursor_; }
  const POINT& cur_screen_point() const { return pixel_; }
  const Zy_Pt& snap_pos() const { return snap_; }
  void snap_pos(const Zy_Pt& p) { snap_ = p; }
  Zy_Pt_List& pos_list() { return points_; }
  GX_Rubber& rubber() { return rubber_; }
  GX_Rubber& snap_rubber() { return snap_rubber_; }

  // Snapping switch of the operation (false / nothing without one).
  bool is_snap() const;
  void is_snap(bool on);
  // Appends the snap point with the current relation's kind (0 when none).
  void push_pos();
  bool clear_pos_list();
  void draw_coor() {}
  void restart();

  GX_Relation* get_relation() const;
  GX_Drawable* get_snap_entity() const;
  GX_Drawable* last_snap_entity() const { return last_snap_entity_; }
  Zy_Void_List& relation_list() { return current_; }
  Zy_Void_List& candidate_list() { return candidates_; }
  GX_Relation& remembered_relation() { return remembered_; }
  static void clear_relation_list(Zy_Void_List& l);
  void add_relation();
  bool is_same_relation() const;
  // Ordered insertion of a candidate (see snap_candidate). Ownership of r passes to the tool.
  void deal_with_relation(GX_Relation* r);
  void process_snap(const Zy_Pt& = Zy_Pt());
  void snap_stop();
  void snap_start();
  void snap_restart();
  void highlight_relation();
  void hightlight_key_point();

  // ---- Snapping (gx_snap.cpp) ----
  // The base snapping pass: every entity of the current view's display array under the
  // cursor is asked to pick, and what it finds becomes a candidate; then the other relations
  // run inside one frame of the snap rubber. create_relation's base behaviour.
  void snap_pass();
  // Selection grips, then the tracking aids (horizontal, vertical, extension, perpendicular)
  // and the tangent hook, as the operation's snap table enables them. add_other_relation's
  // base behaviour.
  void snap_other_relations();
  // Ordered insertion of a candidate (ownership passes to the tool): before the first one of
  // equal or greater order, relations without entities last; the snap point follows the
  // first candidate; with the intersection kind on, crossings of the first two candidates'
  // entities near the cursor go first.
  void snap_candidate(GX_Relation* r);
  // Remembers the last current relation so the next pass puts its match first. False when
  // nothing is snapped.
  bool snap_next();
  bool add_sel_rect_relation();
  bool add_hor_relation();
  bool add_ver_relation();
  bool add_extline_relation();
  bool add_prepe_relation();
  bool add_line_circle_tangent();

  Zy_Void_List& queue_list() { return queue_; }
  int16_t queue_capacity() const { return queue_capacity_; }
  void add_obj_to_queue_list(GX_Drawable* e);
  Zy_Void_List& pickobj_list() { return picked_; }
  bool deal_pickobj_list(Zy_Void_List& l);
  bool is_pt_in_object_rect(GX_Drawable* e, const Zy_Pt& p, double tol);

  void exit_tool() { exit_ = true; }
  void good_bye() { exit_ = true; }
  bool is_disable() const { return exit_; }
  // Takes every reference to a removed object out of the tool's lists, relations and
  // rubber bands.
  void forget(const GX_Object* object);

 private:
  // Watches the drawing of the operation so that removed entities leave the tool.
  class Watch : public GX_Drawing_Observer {
   public:
    explicit Watch(GX_Mouse_Tool& tool) : tool_(tool) {}
    ~Watch() override;
    void follow(GX_Drawing* d);
    void object_removed(GX_Drawing&, GX_Object* object) override { tool_.forget(object); }
    void drawing_destroyed(GX_Drawing& d) override;

   private:
    GX_Mouse_Tool& tool_;
    GX_Drawing* drawing_ = nullptr;
  };

  void clear_relations();

  GX_Operation* operation_ = nullptr;
  GX_String title_;
  int32_t id_ = 0;
  Zy_Pt cursor_;
  POINT pixel_{0, 0};
  Zy_Pt snap_;
  Zy_Pt_List points_;
  GX_Rubber rubber_;
  unsigned char bytes_[50] = {};
  Zy_Void_List current_;
  Zy_Void_List queue_;
  int16_t queue_capacity_ = 3;
  GX_Rubber snap_rubber_;
  Zy_Void_List candidates_;
  Zy_Void_List picked_;
  GX_Relation remembered_;
  bool exit_ = false;
  GX_Drawable* last_snap_entity_ = nullptr;
  Watch watch_{*this};
};

// The snap tolerance in drawing units of op (the active operation when null): setting
// long[24] pixels at the scale of its current view; 0.0 without operation or view.
ZYKERN_API double api_gx_get_snap_tol(GX_Operation* op = nullptr);
// Snapping on a fresh unattached tool, which finds nothing: false, outputs untouched.
ZYKERN_API bool api_get_snap_pos(GX_Draw_Render& r, Zy_Pt p, Zy_Pt& out, int& kind,
                                 Zy_Void_List& entities);

// Deferred deletion. While a routed message is being handled (Routing_Scope), a disposed
// tool leaves its stack and erases its previews at once but is freed only at the start of
// the next routed message (or when its operation goes); otherwise it is freed at once.
ZYKERN_API void gx_dispose_tool(GX_Mouse_Tool* tool);
// Frees the buried tools of op (every buried tool when null).
ZYKERN_API void gx_flush_tool_graveyard(GX_Operation* op = nullptr);
// Number of tools waiting to be freed.
ZYKERN_API size_t gx_tool_graveyard_size();

class ZYKERN_API GX_Routing_Scope {
 public:
  // The outermost scope frees the tools buried by earlier messages.
  GX_Routing_Scope();
  ~GX_Routing_Scope();
  GX_Routing_Scope(const GX_Routing_Scope&) = delete;
  GX_Routing_Scope& operator=(const GX_Routing_Scope&) = delete;
  static bool active();
};
