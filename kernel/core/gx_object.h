#pragma once

// GX_Object: the root of every kernel object, with its seventeen virtual operations (the order
// is part of the binary contract with hosts and plug-ins), the intrusive list links and the
// implicit undo hooks. An object owns nothing at this level; it is owned by the one list or
// holder that deletes it (a drawing table, a block, an undo step, or its creator).

#include <cstdint>
#include <utility>

#include "kernel/core/gx_object_id.h"
#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_File_IO;
class GX_Opcode;
class GX_Object_List;

using GX_Handle = uint32_t;

class ZYKERN_API GX_Object {
 public:
  using GX_ID = gx_id::GX_ID;
  using GX_Type = gx_id::GX_Type;

  // 1. Deletes through the base pointer; leaves the list it is in, tells undo steps that
  //    still name it and gives its handle back.
  virtual ~GX_Object();
  // 2. Takes the object out of `list` and disposes of it: while recording, the deletion step
  //    takes ownership (the object stays alive for undo); otherwise it is deleted.
  virtual void lose(GX_Object_List& list);
  // 3., 4.
  virtual GX_ID object_id() const = 0;
  virtual GX_Type object_type() const = 0;
  // 5. - 8. The KRX file form.
  virtual GX_Result serialize(GX_File_IO& io) const = 0;
  virtual GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) = 0;
  virtual GX_Result skip_operand(const GX_Opcode& op, GX_File_IO& io);
  virtual GX_Result process(GX_File_IO& io) = 0;
  // 9. With a null target a class makes a new copy of itself (in no list) and stores it there;
  //    with a target it copies into it. The root creates nothing and returns true.
  virtual bool copy_to(GX_Object*& target);
  // 10. - 17. The generic property protocol: negative codes name properties, codes >= 0 are
  //     element indexes selected by `sub`. Unknown codes read as zero / null and write nothing.
  virtual Zy_Pt get_point(int n, int sub) const;
  virtual double get_real(int n, int sub) const;
  virtual int32_t get_int(int n, int sub) const;
  virtual const char* get_string(int n, int sub);
  virtual void set_real(int32_t n, double value, int32_t sub);
  virtual void set_int(int32_t n, int32_t value, int32_t sub);
  virtual void set_point(int32_t n, const Zy_Pt& value, int32_t sub);
  virtual void set_string(int32_t n, const char* value, int32_t sub);

  GX_Object* next() const { return next_; }
  GX_Object* prev() const { return prev_; }
  // The list this object is linked into, null when in none.
  GX_Object_List* owner_list() const { return list_; }
  bool is_drawable() const;
  // The object's process-wide handle (never 0 for a live object).
  GX_Handle handle() const { return handle_; }
  // A number the watch of the object's list keeps here to find its record without a lookup
  // (0: none). Readable while the object is being destroyed.
  uint32_t watch_slot() const { return watch_slot_; }
  void watch_slot(uint32_t s) { watch_slot_ = s; }

  // Undo hooks; each does nothing unless the active undo log records.
  void create_cmd();
  void delete_cmd();
  void bakup();
  // Record the current value of property n (read back through this object's getter, sub 0)
  // together with the value about to be set.
  void modify_point(int n, const Zy_Pt& value);
  void modify_long(int n, int32_t value);
  void modify_real(int n, double value);
  void modify_string(int n, const char* value);

 protected:
  // A table entry calls this before its name changes, so that a name index over its list
  // files it again on the next lookup.
  void name_changing();

  // Records a creation step when the active log records.
  GX_Object();
  // A copy gets fresh links (it is in no list), a new handle, and records nothing.
  GX_Object(const GX_Object& other);
  // Links, list membership and handle are the object's own and are never copied.
  GX_Object& operator=(const GX_Object&) { return *this; }

 private:
  friend class GX_Object_List;
  friend class GX_Undo_Tracker;
  GX_Object* next_ = nullptr;
  GX_Object* prev_ = nullptr;
  GX_Object_List* list_ = nullptr;
  GX_Handle handle_ = 0;
  uint32_t undo_refs_ = 0;  // undo steps naming this object
  uint32_t watch_slot_ = 0;
};

// The opening each kind's copy_to shares: a null target gets a new T made of `args` (and holds
// it from now on); any other target is cast to T. Null when the target is of another kind.
// When the result is the object itself there is nothing to copy.
template <class T, class... Args>
T* gx_copy_target(GX_Object*& target, Args&&... args) {
  if (target) return dynamic_cast<T*>(target);
  T* made = new T(std::forward<Args>(args)...);
  target = made;
  return made;
}

// Told of every object that joins or leaves a list it watches (an index kept in step with
// the list). `unlinked` may come from an object's destructor: it must not call the object.
class ZYKERN_API GX_List_Watch {
 public:
  virtual void linked(GX_Object* p) = 0;
  virtual void unlinked(GX_Object* p) = 0;
  // A member's bounding rectangle may be about to change (it was handed out for writing).
  virtual void moved(GX_Object*) {}
  // A member's name may be about to change.
  virtual void renamed(GX_Object*) {}
  // The list is being destroyed; a watch the list owns deletes itself here.
  virtual void list_gone() {}

 protected:
  ~GX_List_Watch() = default;
};

// GX_Object_List: an intrusive doubly linked list; the links live in the objects. It never
// deletes an object by going away; only the kill_* operations delete. An object is in at most
// one list: adding an object that is linked elsewhere first unlinks it there.
class ZYKERN_API GX_Object_List {
 public:
  GX_Object_List() = default;
  // Members are left linked to nothing; undo steps naming the list are told it is gone.
  ~GX_Object_List();
  GX_Object_List(const GX_Object_List&) = delete;
  GX_Object_List& operator=(const GX_Object_List&) = delete;

  GX_Object* get_head() const { return head_; }
  GX_Object* get_tail() const { return tail_; }

  // Ignored for null and for the current tail (head).
  void add_tail(GX_Object* p);
  void add_head(GX_Object* p);
  // Links p before `before` when that is a member other than the head; otherwise add_head.
  void insert(GX_Object* p, GX_Object* before);
  // Links p before the object at 0-based index; index 0, out of range or an empty list
  // put p at the head.
  void insert(GX_Object* p, int index);
  // p ends at 0-based position pos: pos <= 0 the head, pos >= count the tail.
  void insert_object(GX_Object* p, int pos);
  // False when p is null or not a member; otherwise unlinks p and returns true.
  bool remove(GX_Object* p);
  // Unlinks every member (their links become null); deletes nothing.
  bool remove_all();
  void kill_head();
  void kill_tail();
  // Unlinks and deletes p when it is a member; a non-member is left alone.
  void kill_object(GX_Object* p);
  void kill_all();

  bool is_empty() const { return head_ == nullptr; }
  int32_t count() const;
  GX_Object* get(int i) const;
  int32_t find(const GX_Object* p) const;
  bool contains(const GX_Object* p) const { return p && p->list_ == this; }
  // One watch at most; null stops watching.
  void watch(GX_List_Watch* w) { watch_ = w; }
  GX_List_Watch* watch() const { return watch_; }
  // Tells the watch that member p may change its bounding rectangle.
  void touched(GX_Object* p) {
    if (watch_) watch_->moved(p);
  }
  // Tells the watch that member p may change its name.
  void renamed(GX_Object* p) {
    if (watch_) watch_->renamed(p);
  }

 private:
  friend class GX_Undo_Tracker;
  void link_after(GX_Object* p, GX_Object* after);  // after null: at the head
  void unlink(GX_Object* p);
  GX_Object* head_ = nullptr;
  GX_Object* tail_ = nullptr;
  uint32_t undo_refs_ = 0;  // undo steps naming this list
  GX_List_Watch* watch_ = nullptr;
};

// GX_Attribute: base of every non-drawable kernel object (table entries, styles, colours,
// rendition records, URL, file framing records); object type 1.
class ZYKERN_API GX_Attribute : public GX_Object {
 public:
  GX_Type object_type() const override { return gx_id::type_attribute; }
  bool operator!=(const GX_Attribute&) const { return false; }

 protected:
  GX_Attribute() = default;
  GX_Attribute(const GX_Attribute&) = default;
  GX_Attribute& operator=(const GX_Attribute&) = default;
};
