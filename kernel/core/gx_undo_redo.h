#pragma once

// The undo and redo log of an operation: a list of named commands, each a list of steps.
// Ownership: the log owns its commands, a command owns its steps (see gx_sub_command.h for
// what a step owns). The drawing the log acts on is borrowed.

#include <cstdint>
#include <string>

#include "kernel/core/gx_sub_command.h"
#include "kernel/zykern_export.h"

class ZYKERN_API GX_Command {
 public:
  static constexpr size_t kMaxName = 255;  // bytes, as the stored name field holds

  explicit GX_Command(const char* name = nullptr);
  virtual ~GX_Command();
  GX_Command(const GX_Command&) = delete;
  GX_Command& operator=(const GX_Command&) = delete;

  GX_Sub_Command* head() const { return head_; }
  GX_Sub_Command* tail() const { return tail_; }
  GX_Command* prev() const { return prev_; }
  GX_Command* next() const { return next_; }
  void prev(GX_Command* c) { prev_ = c; }
  void next(GX_Command* c) { next_ = c; }
  // The name, cut to kMaxName bytes at a character boundary.
  const char* name() const { return name_.c_str(); }
  bool is_creating() const { return is_creating_; }
  void is_creating(bool v) { is_creating_ = v; }
  int16_t flag() const { return flag_; }
  void flag(int16_t f) { flag_ = f; }
  int32_t count() const;

  // Appends a step and takes ownership; null is ignored.
  void add(GX_Sub_Command* step);
  void kill_all_sub_command();
  // Steps last to first / first to last.
  void undo(GX_Drawing* drawing, GX_Object_Vector& touched);
  void redo(GX_Drawing* drawing, GX_Object_Vector& touched);

 private:
  GX_Sub_Command* head_ = nullptr;
  GX_Sub_Command* tail_ = nullptr;
  GX_Command* prev_ = nullptr;
  GX_Command* next_ = nullptr;
  std::string name_;
  bool is_creating_ = false;
  int16_t flag_ = 0;
};

class ZYKERN_API GX_Cmd_List {
 public:
  GX_Cmd_List() = default;
  virtual ~GX_Cmd_List();
  GX_Cmd_List(const GX_Cmd_List&) = delete;
  GX_Cmd_List& operator=(const GX_Cmd_List&) = delete;

  GX_Command* head() const { return head_; }
  GX_Command* tail() const { return tail_; }
  // The last command done; null when everything is undone.
  GX_Command* cur() const { return cur_; }
  bool is_empty() const { return head_ == nullptr; }
  int32_t count() const;

  // Appends a command (ownership taken) and makes it current; null is ignored.
  void add(GX_Command* command);
  void undo(GX_Drawing* drawing, GX_Object_Vector& touched);
  void redo(GX_Drawing* drawing, GX_Object_Vector& touched);
  void kill_all_command();
  // Deletes the commands after the current one (all of them when none is current).
  void kill_redo_list();

 private:
  GX_Command* head_ = nullptr;
  GX_Command* tail_ = nullptr;
  GX_Command* cur_ = nullptr;
};

class ZYKERN_API GX_Undo_Redo {
 public:
  GX_Undo_Redo() = default;
  explicit GX_Undo_Redo(GX_Drawing* drawing) : drawing_(drawing) {}
  virtual ~GX_Undo_Redo() = default;
  GX_Undo_Redo(const GX_Undo_Redo&) = delete;
  GX_Undo_Redo& operator=(const GX_Undo_Redo&) = delete;

  // Deletes every command, clears the saved mark and binds the drawing.
  void restart(GX_Drawing* drawing);
  void enable(bool on) { enable_ = on; }
  bool enable() const { return enable_; }
  // 1 recording, 0 paused.
  void state(int16_t s) { state_ = s; }
  int16_t state() const { return state_; }
  void drawing(GX_Drawing* d) { drawing_ = d; }
  GX_Drawing* drawing() const { return drawing_; }
  GX_Cmd_List& cmd_list() { return cmd_list_; }
  // Enabled, recording and with a current command: steps are recorded.
  bool is_recording() const { return enable_ && state_ != 0 && cmd_list_.cur() != nullptr; }

  // Starts a command: recording on, the redo part dropped, the new command current.
  void rec_cmd_begin(const char* name);
  void rec_cmd_end() {}
  void rec_cmd_pause() { state_ = 0; }
  void rec_cmd_continue() { state_ = 1; }

  // Each appends one step to the current command when recording; otherwise nothing.
  // rec_delete names the list that really held the object; with a null list the object's
  // current list is taken.
  void rec_create(GX_Object* object);
  void rec_delete(GX_Object* object, GX_Object_List* list);
  void rec_long(const GX_Object_Vector& objects, int32_t old_value, int32_t new_value, int n);
  void rec_real(const GX_Object_Vector& objects, double old_value, double new_value, int n);
  void rec_string(const GX_Object_Vector& objects, const char* old_value, const char* new_value,
                  int n);
  void rec_point(GX_Object* object, const Zy_Pt& old_value, const Zy_Pt& new_value, int n);
  void rec_tran(const GX_Object_Vector& objects, const Zy_Tran& undo_tran,
                const Zy_Tran& redo_tran, int n);
  // Refused (false, nothing recorded) for a scale step (angle 0) with a zero factor.
  bool rec_drag(const GX_Object_Vector& objects, const Zy_Pt& base, double sx, double sy,
                double angle);
  void rec_make_group(GX_Object_List* from, Zy_Void_List* group_members,
                      const GX_Object_Vector& members);
  // The same steps for callers holding their objects in a pointer list.
  void rec_make_group(GX_Object_List* from, Zy_Void_List* group_members,
                      const Zy_Void_List& members);
  bool rec_drag(const Zy_Void_List& objects, const Zy_Pt& base, double sx, double sy,
                double angle);
  void rec_explode(GX_Object_List* list, GX_Object* object);
  void bakup_cmd(GX_Object* object);
  // Appends a step made by the caller (ownership taken); deleted at once when not recording.
  void rec_step(GX_Sub_Command* step);

  // Undo / redo one command with recording paused; recording is on (state 1) afterwards.
  void undo(GX_Object_Vector& touched);
  void redo(GX_Object_Vector& touched);
  // The same, appending the touched objects to a pointer list.
  void undo(Zy_Void_List& touched);
  void redo(Zy_Void_List& touched);
  bool is_can_undo() const { return enable_ && cmd_list_.cur() != nullptr; }
  bool is_can_redo() const;
  // Marks the current command as the saved state.
  void rec_cur_cmd() {
    saved_ = cmd_list_.cur();
    saved_lost_ = false;
  }
  bool is_modify() const { return !enable_ || saved_lost_ || cmd_list_.cur() != saved_; }
  // The objects the log holds outside the drawing: created ones whose creation is undone and,
  // with `deleted`, deleted ones whose deletion is in effect.
  void held_objects(GX_Object_Vector& out, bool deleted) const;

 private:
  GX_Command* saved_ = nullptr;
  bool saved_lost_ = false;  // the saved command was dropped
  GX_Cmd_List cmd_list_;
  GX_Drawing* drawing_ = nullptr;
  int16_t state_ = 0;
  bool enable_ = true;
};

// The active context's log; null without one.
ZYKERN_API GX_Undo_Redo* api_get_active_undo_redo();
// An active log exists, is enabled and records.
ZYKERN_API bool api_if_record_command();
// Returns the active log's state and pauses it; 0 without a log.
ZYKERN_API int16_t api_rec_cmd_pause();
// Sets the active log's state; nothing without a log.
ZYKERN_API void api_rec_cmd_continue(int16_t state);

// Pauses recording of the active log for a scope and restores the state it found, whatever
// way the scope is left. Nested pauses restore correctly.
class GX_Undo_Pause {
 public:
  GX_Undo_Pause() : saved_(api_rec_cmd_pause()), log_(api_get_active_undo_redo()) {}
  ~GX_Undo_Pause() {
    if (log_ && log_ == api_get_active_undo_redo()) api_rec_cmd_continue(saved_);
  }
  GX_Undo_Pause(const GX_Undo_Pause&) = delete;
  GX_Undo_Pause& operator=(const GX_Undo_Pause&) = delete;

 private:
  int16_t saved_;
  GX_Undo_Redo* log_;
};

// Starts a named command on a log for a scope and ends it when the scope is left.
class GX_Undo_Command_Scope {
 public:
  GX_Undo_Command_Scope(GX_Undo_Redo* log, const char* name) : log_(log) {
    if (log_) log_->rec_cmd_begin(name);
  }
  ~GX_Undo_Command_Scope() {
    if (log_) log_->rec_cmd_end();
  }
  GX_Undo_Command_Scope(const GX_Undo_Command_Scope&) = delete;
  GX_Undo_Command_Scope& operator=(const GX_Undo_Command_Scope&) = delete;

 private:
  GX_Undo_Redo* log_;
};
