#pragma once

// The steps of an undo command, one per elementary change. Ownership: a step owns the backup
// copies it makes, a deletion step owns its object while the deletion is in effect, and a
// creation step owns its object while the creation is undone (it was unlinked from its list).
// Every other pointer a step holds is borrowed: when an object or list it names is destroyed
// outside the log, the step is told (forget) and drops the pointer, so no step ever touches
// freed memory.

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"

class GX_Drawing;
class GX_Layer;
class GX_Object;
class GX_Object_List;
class Zy_Void_List;

using GX_Object_Vector = std::vector<GX_Object*>;

class ZYKERN_API GX_Sub_Command {
 public:
  virtual ~GX_Sub_Command();
  virtual void undo(GX_Drawing* drawing, GX_Object_Vector& touched) = 0;
  virtual void redo(GX_Drawing* drawing, GX_Object_Vector& touched) = 0;
  // An object or list this step names is being destroyed; drop every pointer to it.
  virtual void forget(const void* gone) = 0;

  GX_Sub_Command* prev() const { return prev_; }
  GX_Sub_Command* next() const { return next_; }
  void prev(GX_Sub_Command* p) { prev_ = p; }
  void next(GX_Sub_Command* p) { next_ = p; }
  int flag() const { return flag_; }
  void flag(int f) { flag_ = f; }
  // The objects of a backup: the recorded object, its state before and its state after.
  // Borrowed here (a backup step owns the copies it makes) and dropped when destroyed.
  GX_Object* original_object() const { return original_; }
  GX_Object* left_object() const { return left_; }
  GX_Object* right_object() const { return right_; }
  void original_object(GX_Object* o) { hold(original_, o); }
  void left_object(GX_Object* o) { hold(left_, o); }
  void right_object(GX_Object* o) { hold(right_, o); }
  // Drops the backup objects that are `gone`; the step's own pointers go through forget.
  void forget_backup_objects(const void* gone);

  GX_Sub_Command(const GX_Sub_Command&) = delete;
  GX_Sub_Command& operator=(const GX_Sub_Command&) = delete;

 protected:
  GX_Sub_Command() = default;
  // Register / release interest in an object or list, so that its destruction is reported.
  void track(GX_Object* object);
  void untrack(GX_Object* object);
  void track(GX_Object_List* list);
  void untrack(GX_Object_List* list);

 private:
  void hold(GX_Object*& slot, GX_Object* o);

  GX_Sub_Command* prev_ = nullptr;
  GX_Sub_Command* next_ = nullptr;
  int flag_ = 0;
  GX_Object* original_ = nullptr;
  GX_Object* left_ = nullptr;
  GX_Object* right_ = nullptr;
};

// The object a creation or deletion step names. While a list holds the object the step only
// names it; while the step has taken it out of every list the step owns it and frees it when
// the step goes. An object destroyed elsewhere is dropped without being freed again.
class ZYKERN_API GX_Step_Object {
 public:
  GX_Step_Object(GX_Object* object, bool owned);
  ~GX_Step_Object();
  GX_Step_Object(const GX_Step_Object&) = delete;
  GX_Step_Object& operator=(const GX_Step_Object&) = delete;

  GX_Object* get() const { return owned_ ? owned_.get() : named_; }
  bool owned() const { return owned_ != nullptr; }
  // The object has left its list: the step keeps it from now on.
  void take();
  // The object is back in a list, which holds it from now on.
  void give_back();
  // The object was destroyed elsewhere.
  void forget();

 private:
  std::unique_ptr<GX_Object> owned_;
  GX_Object* named_ = nullptr;
};

// An object was created. Undo unlinks it from the list that holds it at that moment (and owns
// it from then on); redo appends it again at the tail of that list.
class ZYKERN_API GX_Create_Cmd : public GX_Sub_Command {
 public:
  explicit GX_Create_Cmd(GX_Object* object);
  ~GX_Create_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector&) override;
  void redo(GX_Drawing*, GX_Object_Vector&) override;
  void forget(const void* gone) override;
  GX_Object* object() const { return object_.get(); }
  GX_Object_List* list() const { return list_; }
  bool owns() const { return object_.owned(); }

 private:
  GX_Step_Object object_;
  GX_Object_List* list_ = nullptr;
};

// An object was taken out of `list`. The step owns the object while the deletion is in
// effect; undo appends it again at the tail of that list.
class ZYKERN_API GX_Delete_Cmd : public GX_Sub_Command {
 public:
  GX_Delete_Cmd(GX_Object* object, GX_Object_List* list);
  ~GX_Delete_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector&) override;
  void redo(GX_Drawing*, GX_Object_Vector&) override;
  void forget(const void* gone) override;
  GX_Object* object() const { return object_.get(); }
  GX_Object_List* list() const { return list_; }
  bool owns() const { return object_.owned(); }

 private:
  GX_Step_Object object_;
  GX_Object_List* list_;
};

// A property of some objects changed; undo writes the old value back through the object's
// own setter and rebuilds its display, redo writes the new value.
class ZYKERN_API GX_Property_Cmd : public GX_Sub_Command {
 public:
  ~GX_Property_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector&) override;
  void redo(GX_Drawing*, GX_Object_Vector&) override;
  void forget(const void* gone) override;
  const GX_Object_Vector& objects() const { return objects_; }
  int code() const { return code_; }

 protected:
  GX_Property_Cmd(const GX_Object_Vector& objects, int code);
  virtual void apply(GX_Object& object, bool old_value) = 0;

 private:
  GX_Object_Vector objects_;
  int code_;
};

class ZYKERN_API GX_Long_Cmd : public GX_Property_Cmd {
 public:
  GX_Long_Cmd(const GX_Object_Vector& objects, int32_t old_value, int32_t new_value, int code);

 private:
  void apply(GX_Object& object, bool old_value) override;
  int32_t old_;
  int32_t new_;
};

class ZYKERN_API GX_Real_Cmd : public GX_Property_Cmd {
 public:
  GX_Real_Cmd(const GX_Object_Vector& objects, double old_value, double new_value, int code);

 private:
  void apply(GX_Object& object, bool old_value) override;
  double old_;
  double new_;
};

class ZYKERN_API GX_Point_Cmd : public GX_Property_Cmd {
 public:
  GX_Point_Cmd(GX_Object* object, const Zy_Pt& old_value, const Zy_Pt& new_value, int code);

 private:
  void apply(GX_Object& object, bool old_value) override;
  Zy_Pt old_;
  Zy_Pt new_;
};

class ZYKERN_API GX_String_Cmd : public GX_Property_Cmd {
 public:
  GX_String_Cmd(const GX_Object_Vector& objects, const char* old_value, const char* new_value,
                int code);

 private:
  void apply(GX_Object& object, bool old_value) override;
  GX_String old_;
  GX_String new_;
};

// Entities were moved from one layer to another (a layer that is being deleted hands its
// entities outside the entity list to layer "0"). Both layers are borrowed and tracked.
class ZYKERN_API GX_Layer_Cmd : public GX_Property_Cmd {
 public:
  GX_Layer_Cmd(const GX_Object_Vector& objects, GX_Layer* old_layer, GX_Layer* new_layer);
  ~GX_Layer_Cmd() override;
  void forget(const void* gone) override;

 private:
  void apply(GX_Object& object, bool old_value) override;
  GX_Layer* old_;
  GX_Layer* new_;
};

// Objects were transformed; undo applies the undo transform, redo the redo transform.
class ZYKERN_API GX_Tran_Cmd : public GX_Sub_Command {
 public:
  GX_Tran_Cmd(const GX_Object_Vector& objects, const Zy_Tran& undo_tran, const Zy_Tran& redo_tran,
              int n);
  ~GX_Tran_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector&) override;
  void redo(GX_Drawing*, GX_Object_Vector&) override;
  void forget(const void* gone) override;

 private:
  void apply(const Zy_Tran& t);
  GX_Object_Vector objects_;
  Zy_Tran undo_tran_;
  Zy_Tran redo_tran_;
  int n_;
};

// Objects were rotated (angle != 0) or scaled about a base point. Zero scales are never
// recorded (the log refuses them), so undo never divides by zero.
class ZYKERN_API GX_Drag_Cmd : public GX_Sub_Command {
 public:
  GX_Drag_Cmd(const GX_Object_Vector& objects, const Zy_Pt& base, double sx, double sy,
              double angle);
  ~GX_Drag_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector&) override;
  void redo(GX_Drawing*, GX_Object_Vector&) override;
  void forget(const void* gone) override;

 private:
  GX_Object_Vector objects_;
  Zy_Pt base_;
  double sx_, sy_, angle_;
};

// A group was made from members of `from`: undo gives them back to `from` and takes them out
// of the group's member list; redo the reverse.
class ZYKERN_API GX_Make_Group_Cmd : public GX_Sub_Command {
 public:
  GX_Make_Group_Cmd(GX_Object_List* from, Zy_Void_List* group_members,
                    const GX_Object_Vector& members);
  ~GX_Make_Group_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector&) override;
  void redo(GX_Drawing*, GX_Object_Vector&) override;
  void forget(const void* gone) override;

 private:
  GX_Object_List* from_;
  Zy_Void_List* group_members_;  // borrowed: the group's own member list
  GX_Object_Vector members_;
};

// A group was exploded into `list`: undo takes its members out of the list again, redo puts
// them back. Only groups (id 103) are acted on; the members come from the group hook.
class ZYKERN_API GX_Explode_Cmd : public GX_Sub_Command {
 public:
  GX_Explode_Cmd(GX_Object_List* list, GX_Object* object);
  ~GX_Explode_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector&) override;
  void redo(GX_Drawing*, GX_Object_Vector&) override;
  void forget(const void* gone) override;

 private:
  GX_Object_List* list_;
  GX_Object* object_;
};

// Marks an image vectorisation; carries nothing and does nothing.
class ZYKERN_API GX_Image_Vector_Cmd : public GX_Sub_Command {
 public:
  explicit GX_Image_Vector_Cmd(GX_Object* image) {}
  void undo(GX_Drawing*, GX_Object_Vector&) override {}
  void redo(GX_Drawing*, GX_Object_Vector&) override {}
  void forget(const void*) override {}
};

// A whole-object backup: original_object is the object, left_object a copy of its state when
// recorded, right_object the object itself until an undo replaces it by a copy of the state
// undo left. The step owns the copies it makes. Undo keeps the current state and copies the
// recorded one back; redo copies the kept state in again. Both report the object in `touched`.
class ZYKERN_API GX_Backup_Cmd : public GX_Sub_Command {
 public:
  explicit GX_Backup_Cmd(GX_Object* object);
  ~GX_Backup_Cmd() override;
  void undo(GX_Drawing*, GX_Object_Vector& touched) override;
  void redo(GX_Drawing*, GX_Object_Vector& touched) override;
  void forget(const void* gone) override;

 private:
  std::unique_ptr<GX_Object> before_;
  std::unique_ptr<GX_Object> after_;
};

// Hooks the later layers install for steps whose effect belongs to them. Each may be null;
// the defaults transform drawables generically.
struct ZYKERN_API GX_Undo_Hooks {
  // Rotate / scale entities about a base point and rebuild their display.
  void (*rotate_entities)(GX_Object_Vector& objects, const Zy_Pt& base, double angle) = nullptr;
  void (*scale_entities)(GX_Object_Vector& objects, const Zy_Pt& base, double sx,
                         double sy) = nullptr;
  // After an insert (id 45) is transformed: move its attribute texts the same way.
  void (*translate_attributes)(GX_Object* insert, const Zy_Tran& t) = nullptr;
  // The members of a group (id 103); false when the object is none.
  bool (*group_members)(GX_Object* group, GX_Object_Vector& out) = nullptr;

  static GX_Undo_Hooks& instance();
};
