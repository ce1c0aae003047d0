/*
 * Records edits as steps inside named commands and plays them backwards or forwards. rec_cmd_begin
 * opens a command, the recording methods append steps to the current one through rec_step, and
 * undo or redo moves the list's current pointer by one command and runs that command's steps.
 * Commands up to the current one are done; those after it can be redone. state_ is 0 during a
 * replay so that the log takes in no new steps, and the free functions at the end work on the
 * active context's log.
 */
#include "kernel/core/gx_undo_redo.h"

#include <cstring>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_object.h"
#include "platform/codec.h"
#include "zybase/zy_void_list.h"

namespace {

GX_Object_Vector to_vector(const Zy_Void_List& list) {
  GX_Object_Vector v;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) v.push_back(static_cast<GX_Object*>(n->data()));
  return v;
}

}  // namespace

// ---- GX_Command ----

GX_Command::GX_Command(const char* name) {
  if (!name) return;
  // Cut at a character boundary so a double-byte character is never split.
  size_t n = 0;
  std::string_view s(name);
  while (n < s.size()) {
    size_t next = zy::mbcs_next_offset(s, n);
    // A character that would end past byte 255 is left out whole: a two-byte one starting at
    // offset 254 ends at 256, so the name stops at 254 bytes.
    if (next > kMaxName) break;
    n = next;
  }
  name_.assign(name, n);
}

GX_Command::~GX_Command() { kill_all_sub_command(); }

int32_t GX_Command::count() const {
  int32_t n = 0;
  for (GX_Sub_Command* s = head_; s; s = s->next()) ++n;
  return n;
}

void GX_Command::add(GX_Sub_Command* step) {
  if (!step) return;
  step->prev(tail_);
  step->next(nullptr);
  if (tail_)
    tail_->next(step);
  else
    head_ = step;
  tail_ = step;
}

void GX_Command::kill_all_sub_command() {
  // Later steps may name objects that earlier steps own; drop them first.
  while (tail_) {
    GX_Sub_Command* s = tail_;
    tail_ = s->prev();
    if (tail_) tail_->next(nullptr);
    delete s;
  }
  head_ = nullptr;
}

// Runs backwards so that each step meets the state it left behind: steps A, B, C are undone as C,
// B, A.
void GX_Command::undo(GX_Drawing* drawing, GX_Object_Vector& touched) {
  for (GX_Sub_Command* s = tail_; s; s = s->prev()) s->undo(drawing, touched);
}

void GX_Command::redo(GX_Drawing* drawing, GX_Object_Vector& touched) {
  for (GX_Sub_Command* s = head_; s; s = s->next()) s->redo(drawing, touched);
}

// ---- GX_Cmd_List ----

GX_Cmd_List::~GX_Cmd_List() { kill_all_command(); }

int32_t GX_Cmd_List::count() const {
  int32_t n = 0;
  for (GX_Command* c = head_; c; c = c->next()) ++n;
  return n;
}

// Does not drop undone commands itself. kill_redo_list has to run first, or they would sit before
// the new current command and count as done.
void GX_Cmd_List::add(GX_Command* command) {
  if (!command) return;
  command->prev(tail_);
  command->next(nullptr);
  if (tail_)
    tail_->next(command);
  else
    head_ = command;
  tail_ = command;
  cur_ = command;
}

void GX_Cmd_List::undo(GX_Drawing* drawing, GX_Object_Vector& touched) {
  if (!cur_) return;
  GX_Command* c = cur_;
  // Stepping back from the first command leaves cur_ null, and redo then starts again at head_.
  cur_ = c->prev();
  c->undo(drawing, touched);
}

void GX_Cmd_List::redo(GX_Drawing* drawing, GX_Object_Vector& touched) {
  if (!head_ || cur_ == tail_) return;
  cur_ = cur_ ? cur_->next() : head_;
  cur_->redo(drawing, touched);
}

void GX_Cmd_List::kill_all_command() {
  // Without a current command is_recording is false, so this log records nothing while the steps
  // are being destroyed.
  cur_ = nullptr;
  while (tail_) {
    GX_Command* c = tail_;
    tail_ = c->prev();
    if (tail_) tail_->next(nullptr);
    delete c;
  }
  head_ = nullptr;
}

void GX_Cmd_List::kill_redo_list() {
  if (!cur_) {
    kill_all_command();
    return;
  }
  // cur_ is in the list, so the loop ends there and tail_ never becomes null. With A, B, C, D and
  // cur_ at B, D is deleted first and then C.
  while (tail_ != cur_) {
    GX_Command* c = tail_;
    tail_ = c->prev();
    tail_->next(nullptr);
    delete c;
  }
}

// ---- GX_Undo_Redo ----

void GX_Undo_Redo::restart(GX_Drawing* drawing) {
  cmd_list_.kill_all_command();
  // Now cur() and saved_ are both null, so is_modify is false on an enabled log. state_ and
  // enable_ keep their values.
  saved_ = nullptr;
  saved_lost_ = false;
  drawing_ = drawing;
}

void GX_Undo_Redo::rec_cmd_begin(const char* name) {
  if (!enable_) return;
  state_ = 1;
  cmd_list_.kill_redo_list();
  // A saved mark on a dropped command can never be reached again.
  if (saved_) {
    // Only addresses are compared, since saved_ may already be deleted. The search must come
    // before the new command is allocated, because that one could get the same address. Saving at
    // B, undoing to A and beginning C deletes B; is_modify then stays true until rec_cur_cmd or
    // restart.
    bool alive = false;
    for (GX_Command* c = cmd_list_.head(); c; c = c->next()) alive |= (c == saved_);
    if (!alive) {
      saved_ = nullptr;
      saved_lost_ = true;
    }
  }
  cmd_list_.add(new GX_Command(name));
}

void GX_Undo_Redo::rec_step(GX_Sub_Command* step) {
  // The step is taken over on both paths, so the caller must not use or delete it afterwards.
  if (!is_recording()) {
    delete step;
    return;
  }
  cmd_list_.cur()->add(step);
}

void GX_Undo_Redo::rec_create(GX_Object* object) {
  if (object && is_recording()) rec_step(new GX_Create_Cmd(object));
}

void GX_Undo_Redo::rec_delete(GX_Object* object, GX_Object_List* list) {
  if (!object || !is_recording()) return;
  rec_step(new GX_Delete_Cmd(object, list ? list : object->owner_list()));
}

void GX_Undo_Redo::rec_long(const GX_Object_Vector& objects, int32_t old_value,
                            int32_t new_value, int n) {
  if (is_recording()) rec_step(new GX_Long_Cmd(objects, old_value, new_value, n));
}

void GX_Undo_Redo::rec_real(const GX_Object_Vector& objects, double old_value, double new_value,
                            int n) {
  if (is_recording()) rec_step(new GX_Real_Cmd(objects, old_value, new_value, n));
}

void GX_Undo_Redo::rec_string(const GX_Object_Vector& objects, const char* old_value,
                              const char* new_value, int n) {
  if (is_recording()) rec_step(new GX_String_Cmd(objects, old_value, new_value, n));
}

void GX_Undo_Redo::rec_point(GX_Object* object, const Zy_Pt& old_value, const Zy_Pt& new_value,
                             int n) {
  if (object && is_recording()) rec_step(new GX_Point_Cmd(object, old_value, new_value, n));
}

void GX_Undo_Redo::rec_tran(const GX_Object_Vector& objects, const Zy_Tran& undo_tran,
                            const Zy_Tran& redo_tran, int n) {
  if (is_recording()) rec_step(new GX_Tran_Cmd(objects, undo_tran, redo_tran, n));
}

// The factors are checked only when angle is 0. False can also mean that recording was off, so the
// result does not tell the two cases apart.
bool GX_Undo_Redo::rec_drag(const GX_Object_Vector& objects, const Zy_Pt& base, double sx,
                            double sy, double angle) {
  // A scale by zero cannot be undone; refuse to record one.
  if (angle == 0.0 && (sx == 0.0 || sy == 0.0)) return false;
  if (!is_recording()) return false;
  rec_step(new GX_Drag_Cmd(objects, base, sx, sy, angle));
  return true;
}

void GX_Undo_Redo::rec_make_group(GX_Object_List* from, Zy_Void_List* group_members,
                                  const Zy_Void_List& members) {
  rec_make_group(from, group_members, to_vector(members));
}

bool GX_Undo_Redo::rec_drag(const Zy_Void_List& objects, const Zy_Pt& base, double sx, double sy,
                            double angle) {
  return rec_drag(to_vector(objects), base, sx, sy, angle);
}

void GX_Undo_Redo::undo(Zy_Void_List& touched) {
  GX_Object_Vector v;
  undo(v);
  for (GX_Object* o : v) touched.add(o);
}

void GX_Undo_Redo::redo(Zy_Void_List& touched) {
  GX_Object_Vector v;
  redo(v);
  for (GX_Object* o : v) touched.add(o);
}

void GX_Undo_Redo::rec_make_group(GX_Object_List* from, Zy_Void_List* group_members,
                                  const GX_Object_Vector& members) {
  if (is_recording()) rec_step(new GX_Make_Group_Cmd(from, group_members, members));
}

void GX_Undo_Redo::rec_explode(GX_Object_List* list, GX_Object* object) {
  if (is_recording()) rec_step(new GX_Explode_Cmd(list, object));
}

void GX_Undo_Redo::bakup_cmd(GX_Object* object) {
  if (!object || !is_recording()) return;
  // The copy is not an edit of its own.
  int16_t s = state_;
  state_ = 0;
  auto* step = new GX_Backup_Cmd(object);
  // Restored before rec_step, which would delete the step if state_ were still 0.
  state_ = s;
  rec_step(step);
}

void GX_Undo_Redo::undo(GX_Object_Vector& touched) {
  if (!enable_) return;
  // The list steps back before it runs the steps, so an edit recorded now would land in the
  // previous command.
  state_ = 0;
  cmd_list_.undo(drawing_, touched);
  // Recording is on afterwards whatever it was: objects made next join the current command.
  state_ = 1;
}

void GX_Undo_Redo::redo(GX_Object_Vector& touched) {
  if (!enable_) return;
  // The replayed command is already current when its steps run, so a step recorded now would be
  // appended to the very chain being walked.
  state_ = 0;
  cmd_list_.redo(drawing_, touched);
  state_ = 1;
}

// Walks done and undone commands alike and lets owns() decide. The pointers are appended to out
// and stay owned by their steps.
void GX_Undo_Redo::held_objects(GX_Object_Vector& out, bool deleted) const {
  for (GX_Command* c = cmd_list_.head(); c; c = c->next())
    for (GX_Sub_Command* s = c->head(); s; s = s->next()) {
      if (auto* cr = dynamic_cast<GX_Create_Cmd*>(s)) {
        if (cr->owns() && cr->object()) out.push_back(cr->object());
      } else if (auto* del = dynamic_cast<GX_Delete_Cmd*>(s)) {
        if (deleted && del->owns() && del->object()) out.push_back(del->object());
      }
    }
}

bool GX_Undo_Redo::is_can_redo() const {
  return enable_ && !cmd_list_.is_empty() && cmd_list_.cur() != cmd_list_.tail();
}

// ---- the active log ----

GX_Undo_Redo* api_get_active_undo_redo() { return gx_context::undo_log(); }

// Does not ask for a current command as is_recording does, so it can be true while rec_step would
// still discard a step.
bool api_if_record_command() {
  GX_Undo_Redo* log = api_get_active_undo_redo();
  return log && log->enable() && log->state() != 0;
}

int16_t api_rec_cmd_pause() {
  GX_Undo_Redo* log = api_get_active_undo_redo();
  if (!log) return 0;
  int16_t s = log->state();
  log->state(0);
  return s;
}

// Looks the log up anew, so the state goes to whichever log is active now; GX_Undo_Pause compares
// the two before calling this.
void api_rec_cmd_continue(int16_t state) {
  if (GX_Undo_Redo* log = api_get_active_undo_redo()) log->state(state);
}
