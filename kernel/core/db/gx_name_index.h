#pragma once

// GX_Name_Index: a table list's entries by name (without regard to case, double-byte
// characters exactly), kept in step with the list it watches, so a lookup costs the same
// whatever the table's size. Several entries of one name (a list filled directly) are found
// by walking the list, first in list order, as an unindexed lookup would. A member that
// announces a rename (GX_Object::name_changing) is filed again before the next lookup.

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kernel/core/gx_object.h"
#include "kernel/zykern_export.h"

class ZYKERN_API GX_Name_Index : public GX_List_Watch {
 public:
  // `name_of` gives an entry's name (empty: none).
  using Name_Of = std::function<std::string(GX_Object*)>;
  GX_Name_Index(GX_Object_List& list, Name_Of name_of);
  ~GX_Name_Index();
  GX_Name_Index(const GX_Name_Index&) = delete;
  GX_Name_Index& operator=(const GX_Name_Index&) = delete;

  GX_Object* find(const char* name);
  // Files a member again under its present name (after a rename).
  void rekey(GX_Object* entry);
  // True when every member is indexed under its name and nothing else is (for tests).
  bool consistent();

  void linked(GX_Object* p) override;
  void unlinked(GX_Object* p) override;
  void renamed(GX_Object* p) override { renamed_.insert(p); }
  // Names compared while looking up (for tests: a lookup costs a few, not the table's size).
  uint64_t comparisons() const { return comparisons_; }

 private:
  struct Entry {
    GX_Object* first = nullptr;  // null while several members share the name
    int count = 0;
  };
  void rebuild();
  void settle();
  GX_Object* walk(const std::string& key, const char* name);

  GX_Object_List& list_;
  Name_Of name_of_;
  std::unordered_map<std::string, Entry> by_name_;
  std::unordered_map<const GX_Object*, std::string> key_of_;
  // Members that announced a rename since the last lookup.
  std::unordered_set<GX_Object*> renamed_;
  uint64_t comparisons_ = 0;
};
