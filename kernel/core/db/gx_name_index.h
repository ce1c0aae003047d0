#pragma once

// GX_Name_Index: a table list's entries by name (without regard to case, double-byte
// characters exactly), kept in step with the list it watches, so a lookup costs the same
// whatever the table's size. Several entries of one name (a list filled directly) are found
// by walking the list, first in list order, as an unindexed lookup would.

#include <functional>
#include <string>
#include <unordered_map>

#include "kernel/core/gx_object.h"
#include "kernel/zykern_export.h"

class ZYKERN_API GX_Name_Index : public GX_List_Watch {
 public:
  // `name_of` gives an entry's name (null: none).
  GX_Name_Index(GX_Object_List& list, std::function<const char*(GX_Object*)> name_of);
  ~GX_Name_Index();
  GX_Name_Index(const GX_Name_Index&) = delete;
  GX_Name_Index& operator=(const GX_Name_Index&) = delete;

  GX_Object* find(const char* name);
  // Files a member again under its present name (after a rename).
  void rekey(GX_Object* entry);
  // True when every member is indexed under its name and nothing else is (for tests).
  bool consistent() const;

  void linked(GX_Object* p) override;
  void unlinked(GX_Object* p) override;

 private:
  struct Entry {
    GX_Object* first = nullptr;  // null while several members share the name
    int count = 0;
  };
  void rebuild();
  GX_Object* walk(const std::string& key, const char* name);

  GX_Object_List& list_;
  std::function<const char*(GX_Object*)> name_of_;
  std::unordered_map<std::string, Entry> by_name_;
  std::unordered_map<const GX_Object*, std::string> key_of_;
};
