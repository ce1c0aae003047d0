/*
 * Gives kernel objects their handle, undo records and place in intrusive lists. Default
 * construction registers a handle and records a creation; lose hands the object to an undo step or
 * deletes it; destruction unlinks it, tells the undo tracker and releases the handle. Single list
 * edits go through link_after and unlink, which keep neighbours, ends, change count and watch in
 * step, while remove_all makes its own sweep. Nothing here locks a list, so callers must keep
 * threads apart.
 */
#include "kernel/core/gx_object.h"

#include <atomic>
#include <cassert>

#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_list_changes.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/core/gx_undo_tracker.h"

// ---- GX_Object ----

GX_Object::GX_Object() : handle_(gx_handles::register_object(this)) { create_cmd(); }

GX_Object::GX_Object(const GX_Object&) : handle_(gx_handles::register_object(this)) {}

// The derived parts are already gone here, yet unlinking still notifies the watch, which is why a
// watch must not call the object.
GX_Object::~GX_Object() {
  if (list_) list_->remove(this);
  GX_Undo_Tracker::destroyed(this);
  gx_handles::unregister_object(handle_);
}

void GX_Object::lose(GX_Object_List& list) {
  if (api_if_record_command()) {
    // The step records the list the object really leaves and keeps the object for undo.
    GX_Object_List* from = list.contains(this) ? &list : list_;
    // Recorded before the unlinking below, while prev_ and next_ still show the object's place.
    api_get_active_undo_redo()->rec_delete(this, from);
    if (list_) list_->remove(this);
    return;
  }
  if (list_) list_->remove(this);
  delete this;
}

GX_Result GX_Object::skip_operand(const GX_Opcode& op, GX_File_IO& io) {
  return materialize(op, io);
}

bool GX_Object::copy_to(GX_Object*&) { return true; }
Zy_Pt GX_Object::get_point(int, int) const { return Zy_Pt(); }
double GX_Object::get_real(int, int) const { return 0.0; }
int32_t GX_Object::get_int(int, int) const { return 0; }
const char* GX_Object::get_string(int, int) { return nullptr; }
void GX_Object::set_real(int32_t, double, int32_t) {}
void GX_Object::set_int(int32_t, int32_t, int32_t) {}
void GX_Object::set_point(int32_t, const Zy_Pt&, int32_t) {}
void GX_Object::set_string(int32_t, const char*, int32_t) {}

// Depends on the numeric order of GX_Type: 6 to 10 pass, so an image (8) is drawable and a record
// (4) is not.
bool GX_Object::is_drawable() const {
  GX_Type t = object_type();
  return t >= gx_id::type_geometry && t <= gx_id::type_extension;
}

void GX_Object::name_changing() {
  if (list_) list_->renamed(this);
}

void GX_Object::create_cmd() {
  if (api_if_record_command()) api_get_active_undo_redo()->rec_create(this);
}

void GX_Object::delete_cmd() {
  if (api_if_record_command()) api_get_active_undo_redo()->rec_delete(this, list_);
}

void GX_Object::bakup() {
  if (api_if_record_command()) api_get_active_undo_redo()->bakup_cmd(this);
}

// Call before writing the field: get_point supplies the old value, and after the write it would
// return the new one.
void GX_Object::modify_point(int n, const Zy_Pt& value) {
  if (!api_if_record_command()) return;
  api_get_active_undo_redo()->rec_point(this, get_point(n, 0), value, n);
}

void GX_Object::modify_long(int n, int32_t value) {
  if (!api_if_record_command()) return;
  api_get_active_undo_redo()->rec_long({this}, get_int(n, 0), value, n);
}

void GX_Object::modify_real(int n, double value) {
  if (!api_if_record_command()) return;
  api_get_active_undo_redo()->rec_real({this}, get_real(n, 0), value, n);
}

void GX_Object::modify_string(int n, const char* value) {
  if (!api_if_record_command()) return;
  api_get_active_undo_redo()->rec_string({this}, get_string(n, 0), value, n);
}

// ---- GX_Object_List ----

namespace {
std::atomic<uint64_t> g_list_changes{0};
void list_changed() { g_list_changes.fetch_add(1, std::memory_order_relaxed); }
}  // namespace

uint64_t gx_object_list_changes() { return g_list_changes.load(std::memory_order_relaxed); }

GX_Object_List::~GX_Object_List() {
  // watch_ is cleared first because list_gone may delete the watch, which remove_all would
  // otherwise still notify.
  if (GX_List_Watch* w = watch_) {
    watch_ = nullptr;
    w->list_gone();
  }
  remove_all();
  GX_Undo_Tracker::destroyed(this);
}

void GX_Object_List::link_after(GX_Object* p, GX_Object* after) {
  // An object lives in one list only: leave the old one first so neither chain breaks.
  if (p->list_) p->list_->unlink(p);
  p->list_ = this;
  p->prev_ = after;
  p->next_ = after ? after->next_ : head_;
  if (p->next_)
    p->next_->prev_ = p;
  else
    tail_ = p;
  if (after)
    after->next_ = p;
  else
    head_ = p;
  list_changed();
  if (watch_) watch_->linked(p);
}

// Does not check membership: a missing neighbour is taken to mean that p is this list's head or
// tail, so callers check first.
void GX_Object_List::unlink(GX_Object* p) {
  if (p->prev_)
    p->prev_->next_ = p->next_;
  else
    head_ = p->next_;
  if (p->next_)
    p->next_->prev_ = p->prev_;
  else
    tail_ = p->prev_;
  p->next_ = p->prev_ = nullptr;
  p->list_ = nullptr;
  list_changed();
  if (watch_) watch_->unlinked(p);
}

void GX_Object_List::add_tail(GX_Object* p) {
  if (!p || p == tail_) return;
  if (p->list_ == this) unlink(p);
  link_after(p, tail_);
}

void GX_Object_List::add_head(GX_Object* p) {
  if (!p || p == head_) return;
  if (p->list_ == this) unlink(p);
  link_after(p, nullptr);
}

void GX_Object_List::insert(GX_Object* p, GX_Object* before) {
  if (!p) return;
  if (!before || before == head_ || before->list_ != this || before == p) {
    add_head(p);
    return;
  }
  // p may stand right before `before`. In A p B, unlinking first makes before->prev_ A; otherwise
  // p would be linked after itself.
  if (p->list_ == this) unlink(p);
  link_after(p, before->prev_);
}

void GX_Object_List::insert(GX_Object* p, int index) {
  if (!p) return;
  // The index is counted with p still in place: in A B C D, insert(A, 2) finds C and gives B A C
  // D.
  GX_Object* at = index > 0 ? get(index) : nullptr;
  if (!at || at == p) {
    add_head(p);
    return;
  }
  insert(p, at);
}

void GX_Object_List::insert_object(GX_Object* p, int pos) {
  if (!p) return;
  // Taken out before counting, so pos is the final place: in A B C D, moving A to 2 gives B C A D.
  if (p->list_ == this) unlink(p);
  if (!head_ || pos <= 0) {
    link_after(p, nullptr);
    return;
  }
  GX_Object* after = head_;
  for (int i = 1; i < pos && after->next_; ++i) after = after->next_;
  link_after(p, after);
}

bool GX_Object_List::remove(GX_Object* p) {
  if (!p || p->list_ != this) return false;
  unlink(p);
  return true;
}

bool GX_Object_List::remove_all() {
  GX_Object* p = head_;
  while (p) {
    GX_Object* n = p->next_;
    p->next_ = p->prev_ = nullptr;
    p->list_ = nullptr;
    // head_ still points at the first, already detached object during these calls, so the watch
    // must not walk the list.
    if (watch_) watch_->unlinked(p);
    p = n;
  }
  head_ = tail_ = nullptr;
  list_changed();
  return true;
}

void GX_Object_List::kill_head() {
  if (GX_Object* p = head_) {
    unlink(p);
    delete p;
  }
}

void GX_Object_List::kill_tail() {
  if (GX_Object* p = tail_) {
    unlink(p);
    delete p;
  }
}

void GX_Object_List::kill_object(GX_Object* p) {
  // Deleting an object of another list through this one would corrupt both chains.
  assert(!p || p->list_ == this);
  if (!p || p->list_ != this) return;
  unlink(p);
  delete p;
}

// head_ is read afresh each round, so a destructor that removes other members leaves no stale
// pointer.
void GX_Object_List::kill_all() {
  while (head_) kill_head();
}

int32_t GX_Object_List::count() const {
  int32_t n = 0;
  for (GX_Object* p = head_; p; p = p->next_) ++n;
  return n;
}

GX_Object* GX_Object_List::get(int i) const {
  if (i < 0) return nullptr;
  GX_Object* p = head_;
  while (p && i-- > 0) p = p->next_;
  return p;
}

int32_t GX_Object_List::find(const GX_Object* p) const {
  if (!p || p->list_ != this) return -1;
  int32_t i = 0;
  for (GX_Object* q = head_; q; q = q->next_, ++i)
    if (q == p) return i;
  return -1;
}
