/*
 * Reverses and repeats recorded edits to drawing objects, one step object per change. Constructors
 * register the objects and lists they name with GX_Undo_Tracker, destructors withdraw them, and
 * forget clears pointers to things that died in between, so undo and redo work on whatever is
 * left. Creation and deletion steps pass ownership back and forth with a list, property and
 * transform steps write values or matrices into the objects, and backup steps copy whole states.
 * Undo and redo are expected to alternate; the ownership steps ignore a repeated call.
 */
#include "kernel/core/gx_sub_command.h"

#include <algorithm>
#include <utility>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/core/gx_undo_tracker.h"
#include "zybase/zy_void_list.h"

namespace {

void rebuild(GX_Object* object) {
  if (auto* d = dynamic_cast<GX_Drawable*>(object)) d->build_draw();
}

// Compares addresses without touching the dying object, and removes duplicates as well. The cast
// from void* adjusts nothing, so gone must be the object's GX_Object address.
void erase_all(GX_Object_Vector& v, const void* gone) {
  v.erase(std::remove(v.begin(), v.end(), static_cast<const GX_Object*>(gone)), v.end());
}

void default_transform(GX_Object_Vector& objects, const Zy_Tran& t) {
  for (GX_Object* o : objects)
    if (auto* d = dynamic_cast<GX_Drawable*>(o)) {
      // Geometry is changed before the display is rebuilt from it. Objects that are not drawables
      // are skipped.
      d->translate(t, 0);
      d->build_draw();
    }
}

void default_rotate(GX_Object_Vector& objects, const Zy_Pt& base, double angle) {
  // The base point is carried to the origin, the rotation done there, and the result carried back,
  // which leaves the base point itself in place.
  Zy_Vec to_origin = Zy_Pt() - base;
  default_transform(objects, translate_transf(to_origin) * rotate_transf(angle) *
                                 translate_transf(-to_origin));
}

void default_scale(GX_Object_Vector& objects, const Zy_Pt& base, double sx, double sy) {
  Zy_Vec to_origin = Zy_Pt() - base;
  // With base (10, 0) and sx = 2, a point at (13, 0) goes to (3, 0), then (6, 0), and back to (16,
  // 0).
  default_transform(objects, translate_transf(to_origin) * scale_transf(sx, sy) *
                                 translate_transf(-to_origin));
}

}  // namespace

GX_Undo_Hooks& GX_Undo_Hooks::instance() {
  // One shared set, created on first use, with all hooks null until something installs them. Steps
  // look the hooks up at undo or redo time, so a later installation also affects steps already
  // recorded.
  static GX_Undo_Hooks hooks;
  return hooks;
}

// ---- base ----

GX_Sub_Command::~GX_Sub_Command() {
  // Runs after the derived destructor and its members are gone, so a derived step that owns one of
  // these objects must empty the slot itself beforehand, as GX_Backup_Cmd does.
  untrack(original_);
  untrack(left_);
  untrack(right_);
}

void GX_Sub_Command::hold(GX_Object*& slot, GX_Object* o) {
  // The old object has to be withdrawn while the slot still names it; after the assignment its
  // address would be lost.
  untrack(slot);
  slot = o;
  track(slot);
}

void GX_Sub_Command::forget_backup_objects(const void* gone) {
  // Three independent tests, because one object can fill several slots: a fresh backup has the
  // same object as original and right.
  if (gone == original_) original_ = nullptr;
  if (gone == left_) left_ = nullptr;
  if (gone == right_) right_ = nullptr;
}
void GX_Sub_Command::track(GX_Object* object) { GX_Undo_Tracker::track(object, this); }
void GX_Sub_Command::untrack(GX_Object* object) { GX_Undo_Tracker::untrack(object, this); }
void GX_Sub_Command::track(GX_Object_List* list) { GX_Undo_Tracker::track(list, this); }
void GX_Sub_Command::untrack(GX_Object_List* list) { GX_Undo_Tracker::untrack(list, this); }

// ---- the object of a creation or deletion ----

GX_Step_Object::GX_Step_Object(GX_Object* object, bool owned) {
  // At most one of owned_ and named_ is set, and which one it is decides whether the destructor
  // deletes the object.
  if (owned) owned_.reset(object);
  else named_ = object;
}

// Defined here because deleting a GX_Object needs its full type, which the header just declares.
GX_Step_Object::~GX_Step_Object() = default;

void GX_Step_Object::take() {
  // Moves the pointer from one member to the other in a single step. If the object is already
  // owned, named_ is null and nothing happens.
  if (named_) owned_.reset(std::exchange(named_, nullptr));
}

void GX_Step_Object::give_back() {
  if (owned_) named_ = owned_.release();
}

// Releases rather than resets: the object is already being destroyed, and a reset would delete it
// a second time.
void GX_Step_Object::forget() {
  (void)owned_.release();
  named_ = nullptr;
}

// ---- creation ----

GX_Create_Cmd::GX_Create_Cmd(GX_Object* object) : object_(object, false) { track(object); }

GX_Create_Cmd::~GX_Create_Cmd() {
  untrack(list_);
  // Untracked first: an undone creation that nobody redoes any more frees its object (the
  // member goes after this body), and the step must not hear of that itself.
  untrack(object_.get());
}

void GX_Create_Cmd::undo(GX_Drawing*, GX_Object_Vector&) {
  GX_Object* o = object_.get();
  // An object already owned means the creation is undone, so a second undo does nothing.
  if (!o || object_.owned()) return;
  // Only an object that sits in a list is taken out; anything else (a member held by its
  // parent, a temporary) is not ours to own.
  GX_Object_List* from = o->owner_list();
  if (!from) return;
  from->remove(o);
  // The object may have moved to another list since the last undo. Interest follows it, so that
  // forget can clear list_ if that list is destroyed.
  if (from != list_) {
    untrack(list_);
    list_ = from;
    track(list_);
  }
  object_.take();
}

void GX_Create_Cmd::redo(GX_Drawing*, GX_Object_Vector&) {
  // The list is learned in undo, so a redo with no undo before it has nothing to do. If the list
  // has died since, the step keeps the object.
  if (!object_.owned() || !list_) return;
  // The object returns at the end, not at its old position: the second of three objects comes back
  // as the third.
  list_->add_tail(object_.get());
  object_.give_back();
}

void GX_Create_Cmd::forget(const void* gone) {
  if (gone == object_.get()) object_.forget();
  if (gone == list_) list_ = nullptr;
}

// ---- deletion ----

GX_Delete_Cmd::GX_Delete_Cmd(GX_Object* object, GX_Object_List* list)
    : object_(object, true), list_(list) {
  // The step starts as owner, with the deletion in effect, so the first call that has an effect is
  // undo.
  track(object);
  track(list_);
}

GX_Delete_Cmd::~GX_Delete_Cmd() {
  untrack(list_);
  // The object, when the deletion is in effect, is freed after this body: untracked first.
  untrack(object_.get());
}

void GX_Delete_Cmd::undo(GX_Drawing*, GX_Object_Vector&) {
  // Without the list there is nowhere to put the object back: the step keeps it.
  if (!object_.owned() || !list_) return;
  list_->add_tail(object_.get());
  object_.give_back();
}

void GX_Delete_Cmd::redo(GX_Drawing*, GX_Object_Vector&) {
  GX_Object* o = object_.get();
  if (!o || object_.owned()) return;
  // Takes the object out of the list that holds it now, which need not be list_. A later undo
  // still puts it back into list_.
  if (GX_Object_List* l = o->owner_list()) l->remove(o);
  object_.take();
}

void GX_Delete_Cmd::forget(const void* gone) {
  if (gone == object_.get()) object_.forget();
  if (gone == list_) list_ = nullptr;
}

// ---- property changes ----

GX_Property_Cmd::GX_Property_Cmd(const GX_Object_Vector& objects, int code)
    : objects_(objects), code_(code) {
  // Null entries are dropped once here, which lets undo and redo dereference the remaining
  // pointers without a test.
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  for (GX_Object* o : objects_) track(o);
}

GX_Property_Cmd::~GX_Property_Cmd() {
  for (GX_Object* o : objects_) untrack(o);
}

void GX_Property_Cmd::undo(GX_Drawing*, GX_Object_Vector&) {
  // A setter may rebuild or even destroy another object; work on a copy of the list.
  GX_Object_Vector objs = objects_;
  // With objects A, B and C, if setting A destroys B, forget removes B from objects_ while the
  // copy still names it. The search then fails for B and it is skipped, and C is still handled.
  for (GX_Object* o : objs)
    if (std::find(objects_.begin(), objects_.end(), o) != objects_.end()) {
      apply(*o, true);
      rebuild(o);
    }
}

void GX_Property_Cmd::redo(GX_Drawing*, GX_Object_Vector&) {
  GX_Object_Vector objs = objects_;
  // Needs the same guard as undo, since writing the new value runs the same setters.
  for (GX_Object* o : objs)
    if (std::find(objects_.begin(), objects_.end(), o) != objects_.end()) {
      apply(*o, false);
      rebuild(o);
    }
}

void GX_Property_Cmd::forget(const void* gone) { erase_all(objects_, gone); }

GX_Long_Cmd::GX_Long_Cmd(const GX_Object_Vector& objects, int32_t old_value, int32_t new_value,
                         int code)
    : GX_Property_Cmd(objects, code), old_(old_value), new_(new_value) {}
void GX_Long_Cmd::apply(GX_Object& o, bool old_value) {
  // One pair of values serves the whole list, so undo gives all the objects the same old value.
  o.set_int(code(), old_value ? old_ : new_, 0);
}

GX_Real_Cmd::GX_Real_Cmd(const GX_Object_Vector& objects, double old_value, double new_value,
                         int code)
    : GX_Property_Cmd(objects, code), old_(old_value), new_(new_value) {}
void GX_Real_Cmd::apply(GX_Object& o, bool old_value) {
  o.set_real(code(), old_value ? old_ : new_, 0);
}

GX_Point_Cmd::GX_Point_Cmd(GX_Object* object, const Zy_Pt& old_value, const Zy_Pt& new_value,
                           int code)
    : GX_Property_Cmd(GX_Object_Vector{object}, code), old_(old_value), new_(new_value) {}
void GX_Point_Cmd::apply(GX_Object& o, bool old_value) {
  o.set_point(code(), old_value ? old_ : new_, 0);
}

GX_String_Cmd::GX_String_Cmd(const GX_Object_Vector& objects, const char* old_value,
                             const char* new_value, int code)
    : GX_Property_Cmd(objects, code), old_(old_value), new_(new_value) {}
void GX_String_Cmd::apply(GX_Object& o, bool old_value) {
  // An empty text is written back as "", so setters that ignore null still restore it.
  const GX_String& s = old_value ? old_ : new_;
  // Both texts were built from const char*, so they are narrow or empty, never wide; a null from
  // ascii() can thus only mean empty.
  o.set_string(code(), s.ascii() ? s.ascii() : "", 0);
}

GX_Layer_Cmd::GX_Layer_Cmd(const GX_Object_Vector& objects, GX_Layer* old_layer,
                           GX_Layer* new_layer)
    : GX_Property_Cmd(objects, gx_prop::prop_layer_name), old_(old_layer), new_(new_layer) {
  // Layers are registered by their GX_Object address, the same address that forget compares with.
  track(static_cast<GX_Object*>(old_));
  track(static_cast<GX_Object*>(new_));
}

GX_Layer_Cmd::~GX_Layer_Cmd() {
  untrack(static_cast<GX_Object*>(new_));
  untrack(static_cast<GX_Object*>(old_));
}

void GX_Layer_Cmd::forget(const void* gone) {
  // The base clears the moved entities; the layers are held outside that list and need their own
  // tests.
  GX_Property_Cmd::forget(gone);
  if (old_ && gone == static_cast<GX_Object*>(old_)) old_ = nullptr;
  if (new_ && gone == static_cast<GX_Object*>(new_)) new_ = nullptr;
}

void GX_Layer_Cmd::apply(GX_Object& o, bool old_value) {
  GX_Layer* to = old_value ? old_ : new_;
  // A layer that is gone is never handed out again.
  if (!to) return;
  // Sets the layer pointer directly instead of going through a setter with the property code. The
  // display is rebuilt by the caller, GX_Property_Cmd::undo or redo.
  if (auto* d = dynamic_cast<GX_Drawable*>(&o)) d->general().layer(to);
}

// ---- transforms ----

GX_Tran_Cmd::GX_Tran_Cmd(const GX_Object_Vector& objects, const Zy_Tran& undo_tran,
                         const Zy_Tran& redo_tran, int n)
    : objects_(objects), undo_tran_(undo_tran), redo_tran_(redo_tran), n_(n) {
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  for (GX_Object* o : objects_) track(o);
}

GX_Tran_Cmd::~GX_Tran_Cmd() {
  for (GX_Object* o : objects_) untrack(o);
}

// Both directions come here with their own stored matrix, so no inverse has to be computed. The
// display is rebuilt last, after the object and, for an insert, its attribute texts have moved.
void GX_Tran_Cmd::apply(const Zy_Tran& t) {
  auto& hooks = GX_Undo_Hooks::instance();
  for (GX_Object* o : objects_) {
    auto* d = dynamic_cast<GX_Drawable*>(o);
    if (!d) continue;
    d->translate(t, 0);
    if (d->object_id() == gx_id::id_insert && hooks.translate_attributes)
      hooks.translate_attributes(d, t);
    d->build_draw();
  }
}

void GX_Tran_Cmd::undo(GX_Drawing*, GX_Object_Vector&) { apply(undo_tran_); }
void GX_Tran_Cmd::redo(GX_Drawing*, GX_Object_Vector&) { apply(redo_tran_); }
void GX_Tran_Cmd::forget(const void* gone) { erase_all(objects_, gone); }

GX_Drag_Cmd::GX_Drag_Cmd(const GX_Object_Vector& objects, const Zy_Pt& base, double sx, double sy,
                         double angle)
    : objects_(objects), base_(base), sx_(sx), sy_(sy), angle_(angle) {
  objects_.erase(std::remove(objects_.begin(), objects_.end(), nullptr), objects_.end());
  for (GX_Object* o : objects_) track(o);
}

GX_Drag_Cmd::~GX_Drag_Cmd() {
  for (GX_Object* o : objects_) untrack(o);
}

void GX_Drag_Cmd::undo(GX_Drawing*, GX_Object_Vector&) {
  auto& hooks = GX_Undo_Hooks::instance();
  // A nonzero angle selects rotation, and the scale factors are then ignored. Positions are
  // computed back rather than restored from a copy: the angle is negated, or factors 2 and 4
  // become 0.5 and 0.25, so rounding can leave tiny differences.
  if (angle_ != 0.0) {
    (hooks.rotate_entities ? hooks.rotate_entities : default_rotate)(objects_, base_, -angle_);
  } else if (sx_ != 0.0 && sy_ != 0.0) {
    (hooks.scale_entities ? hooks.scale_entities : default_scale)(objects_, base_, 1.0 / sx_,
                                                                  1.0 / sy_);
  }
}

void GX_Drag_Cmd::redo(GX_Drawing*, GX_Object_Vector&) {
  auto& hooks = GX_Undo_Hooks::instance();
  // Must pick the same kind of change as undo, so the angle is tested in the same way.
  if (angle_ != 0.0)
    (hooks.rotate_entities ? hooks.rotate_entities : default_rotate)(objects_, base_, angle_);
  else
    (hooks.scale_entities ? hooks.scale_entities : default_scale)(objects_, base_, sx_, sy_);
}

void GX_Drag_Cmd::forget(const void* gone) { erase_all(objects_, gone); }

// ---- groups ----

GX_Make_Group_Cmd::GX_Make_Group_Cmd(GX_Object_List* from, Zy_Void_List* group_members,
                                     const GX_Object_Vector& members)
    : from_(from), group_members_(group_members), members_(members) {
  members_.erase(std::remove(members_.begin(), members_.end(), nullptr), members_.end());
  track(from_);
  for (GX_Object* o : members_) track(o);
}

GX_Make_Group_Cmd::~GX_Make_Group_Cmd() {
  untrack(from_);
  for (GX_Object* o : members_) untrack(o);
}

void GX_Make_Group_Cmd::undo(GX_Drawing*, GX_Object_Vector&) {
  for (GX_Object* o : members_) {
    if (from_) from_->add_tail(o);
    // Removal repeats until the value is no longer found, so a member listed twice leaves no stale
    // entry in the group.
    if (group_members_)
      while (group_members_->remove_value(o)) {
      }
  }
}

void GX_Make_Group_Cmd::redo(GX_Drawing*, GX_Object_Vector&) {
  for (GX_Object* o : members_) {
    // Mirrors undo: the member leaves the source list, then is entered once in the group's list,
    // in the order of members_.
    if (from_) from_->remove(o);
    if (group_members_) group_members_->add(o);
  }
}

void GX_Make_Group_Cmd::forget(const void* gone) {
  erase_all(members_, gone);
  if (gone == from_) from_ = nullptr;
}

GX_Explode_Cmd::GX_Explode_Cmd(GX_Object_List* list, GX_Object* object)
    : list_(list), object_(object) {
  track(list_);
  track(object_);
}

GX_Explode_Cmd::~GX_Explode_Cmd() {
  untrack(list_);
  untrack(object_);
}

void GX_Explode_Cmd::undo(GX_Drawing*, GX_Object_Vector&) {
  auto& hooks = GX_Undo_Hooks::instance();
  // Without the hook there is no way to learn the members, so the step does nothing.
  if (!list_ || !object_ || object_->object_id() != gx_id::id_group || !hooks.group_members)
    return;
  // Members are asked for at each call instead of being stored, so the step holds no member
  // pointers that would need tracking.
  GX_Object_Vector members;
  if (hooks.group_members(object_, members))
    for (GX_Object* m : members) list_->remove(m);
}

void GX_Explode_Cmd::redo(GX_Drawing*, GX_Object_Vector&) {
  auto& hooks = GX_Undo_Hooks::instance();
  if (!list_ || !object_ || object_->object_id() != gx_id::id_group || !hooks.group_members)
    return;
  GX_Object_Vector members;
  // Appends at the tail in the order the hook delivers, which need not be where the members stood
  // before.
  if (hooks.group_members(object_, members))
    for (GX_Object* m : members) list_->add_tail(m);
}

void GX_Explode_Cmd::forget(const void* gone) {
  if (gone == list_) list_ = nullptr;
  if (gone == object_) object_ = nullptr;
}

// ---- backup ----

GX_Backup_Cmd::GX_Backup_Cmd(GX_Object* object) {
  GX_Object* copy = nullptr;
  // copy_to is given a null pointer when a new object is wanted and an existing one when that is
  // to be overwritten. If the copy fails, left_object stays null and both undo and redo do
  // nothing.
  if (object && object->copy_to(copy)) before_.reset(copy);
  original_object(object);
  left_object(before_.get());
  // Naming the object itself marks that no undo has happened yet; redo tests for exactly this.
  right_object(object);
}

GX_Backup_Cmd::~GX_Backup_Cmd() {
  // The copies go before the base lets go of them.
  left_object(nullptr);
  right_object(nullptr);
}

void GX_Backup_Cmd::undo(GX_Drawing*, GX_Object_Vector& touched) {
  GX_Object* object = original_object();
  if (!object || !left_object() || !right_object()) return;
  GX_Object* now = nullptr;
  if (object->copy_to(now)) {
    // The slot is switched first, so the copy of an earlier undo is untracked while it still
    // exists; the reset on the next line then deletes it.
    right_object(now);
    after_.reset(now);  // frees the copy of an earlier undo
  }
  GX_Object* target = object;
  // Overwrites the object in place, so pointers to it held elsewhere remain valid. If a value was
  // 5 when recorded and is 8 now, after_ holds 8 and the object shows 5 again.
  left_object()->copy_to(target);
  touched.push_back(object);
}

void GX_Backup_Cmd::redo(GX_Drawing*, GX_Object_Vector& touched) {
  GX_Object* object = original_object();
  // Does nothing until an undo has stored a later state. The recorded state is left untouched, so
  // undo can run again afterwards.
  if (!object || !left_object() || !right_object() || right_object() == object) return;
  GX_Object* target = object;
  right_object()->copy_to(target);
  touched.push_back(object);
}

void GX_Backup_Cmd::forget(const void* gone) { forget_backup_objects(gone); }
