/*
 * Tells undo steps when an object or list they point to is destroyed. track files a step under the
 * address, untrack removes it, and destroyed has the filed steps forget the pointer. The
 * undo_refs_ count in the object or list goes up and down with its entries in one shared registry,
 * which a mutex guards.
 */
#include "kernel/core/gx_undo_tracker.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_sub_command.h"

namespace {

struct Registry {
  std::recursive_mutex mutex;
  std::unordered_map<const void*, std::vector<GX_Sub_Command*>> steps;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every static object
  return *r;
}

void add(const void* key, GX_Sub_Command* step) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.steps[key].push_back(step);
}

// True when the pair was registered (and is now removed).
bool remove(const void* key, GX_Sub_Command* step) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.steps.find(key);
  if (it == r.steps.end()) return false;
  auto& v = it->second;
  auto s = std::find(v.begin(), v.end(), step);
  if (s == v.end()) return false;
  v.erase(s);
  if (v.empty()) r.steps.erase(it);
  return true;
}

void notify(const void* key) {
  std::vector<GX_Sub_Command*> steps;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.steps.find(key);
    if (it == r.steps.end()) return;
    steps = std::move(it->second);
    // The entry is gone and the lock released before the steps are called, so a step that untracks
    // this key meanwhile finds nothing to remove.
    r.steps.erase(it);
  }
  for (GX_Sub_Command* s : steps) {
    s->forget_backup_objects(key);
    s->forget(key);
  }
}

}  // namespace

void GX_Undo_Tracker::track(GX_Object* object, GX_Sub_Command* step) {
  if (!object) return;
  add(object, step);
  ++object->undo_refs_;
}

void GX_Undo_Tracker::untrack(GX_Object* object, GX_Sub_Command* step) {
  // Lowered only when the pair was really filed, so a repeated untrack leaves the count alone.
  if (object && remove(object, step)) --object->undo_refs_;
}

void GX_Undo_Tracker::track(GX_Object_List* list, GX_Sub_Command* step) {
  if (!list) return;
  add(list, step);
  ++list->undo_refs_;
}

void GX_Undo_Tracker::untrack(GX_Object_List* list, GX_Sub_Command* step) {
  if (list && remove(list, step)) --list->undo_refs_;
}

void GX_Undo_Tracker::destroyed(GX_Object* object) {
  // A zero count skips the lock and the lookup for an object that no step tracks.
  if (object->undo_refs_ == 0) return;
  object->undo_refs_ = 0;
  notify(object);
}

void GX_Undo_Tracker::destroyed(GX_Object_List* list) {
  if (list->undo_refs_ == 0) return;
  list->undo_refs_ = 0;
  notify(list);
}
