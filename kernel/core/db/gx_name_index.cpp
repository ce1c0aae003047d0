/*
 * Looks up a list's objects by name, ignoring case, without scanning the list in the usual case.
 * by_name_ holds for each lower-cased name a count and, when it is known, the sole object; key_of_
 * keeps the key each object was filed under. The index watches its list, and find(), rekey() and
 * consistent() first refile the objects gathered in renamed_. Shared names are resolved by walking
 * the list, so the first in list order wins.
 */
#include "kernel/core/db/gx_name_index.h"

#include "platform/codec.h"

namespace {

std::string key(const std::string& name) { return zy::to_lower_mbcs(name.c_str()); }

bool same_name(const std::string& a, const char* b) { return b && zy::iequals_mbcs(a.c_str(), b); }

}  // namespace

GX_Name_Index::GX_Name_Index(GX_Object_List& list, Name_Of name_of)
    : list_(list), name_of_(std::move(name_of)) {
  rebuild();
  list_.watch(this);
}

GX_Name_Index::~GX_Name_Index() { list_.watch(nullptr); }

void GX_Name_Index::rebuild() {
  by_name_.clear();
  key_of_.clear();
  renamed_.clear();
  for (GX_Object* o = list_.get_head(); o; o = o->next()) linked(o);
}

void GX_Name_Index::linked(GX_Object* p) {
  if (key_of_.count(p)) return;
  std::string k = key(name_of_(p));
  Entry& e = by_name_[k];
  // A second object with the same key clears the pointer, which sends find() to walk().
  e.first = ++e.count == 1 ? p : nullptr;
  key_of_.emplace(p, std::move(k));
}

void GX_Name_Index::unlinked(GX_Object* p) {
  // May come from p's destructor: p is only a key here.
  renamed_.erase(p);
  auto it = key_of_.find(p);
  if (it == key_of_.end()) return;
  auto e = by_name_.find(it->second);
  if (e != by_name_.end()) {
    if (--e->second.count <= 0)
      by_name_.erase(e);
    else
      e->second.first = nullptr;
  }
  key_of_.erase(it);
}

void GX_Name_Index::settle() {
  if (renamed_.empty()) return;
  std::unordered_set<GX_Object*> pending;
  // Swapped out first because unlinked() erases from renamed_, which would disturb a loop over
  // that set.
  pending.swap(renamed_);
  for (GX_Object* p : pending)
    if (key_of_.count(p)) {
      unlinked(p);
      linked(p);
    }
  // Reading a name through a writable handle while filing is no rename.
  renamed_.clear();
}

GX_Object* GX_Name_Index::walk(const std::string& k, const char* name) {
  GX_Object* found = nullptr;
  int count = 0;
  for (GX_Object* o = list_.get_head(); o; o = o->next()) {
    auto it = key_of_.find(o);
    if (it == key_of_.end() || it->second != k) continue;
    ++count;
    ++comparisons_;
    if (!found && same_name(name_of_(o), name)) found = o;
  }
  // A sole holder is remembered, so the next find() needs no walk.
  if (count == 1) by_name_[k].first = found;
  return found;
}

GX_Object* GX_Name_Index::find(const char* name) {
  if (!name) return nullptr;
  settle();
  const std::string k = key(name);
  auto it = by_name_.find(k);
  if (it == by_name_.end()) return nullptr;
  GX_Object* o = it->second.first;
  if (!o) return walk(k, name);
  ++comparisons_;
  // The remembered object is checked against its current list and name before it is returned.
  if (o->owner_list() == &list_ && same_name(name_of_(o), name)) return o;
  // Renamed behind the index's back: take the list again.
  rebuild();
  it = by_name_.find(k);
  return it == by_name_.end() ? nullptr : walk(k, name);
}

void GX_Name_Index::rekey(GX_Object* entry) {
  if (!entry || entry->owner_list() != &list_) return;
  settle();
  unlinked(entry);
  linked(entry);
}

bool GX_Name_Index::consistent() {
  settle();
  std::unordered_map<std::string, int> counts;
  size_t members = 0;
  for (GX_Object* o = list_.get_head(); o; o = o->next()) {
    ++members;
    auto it = key_of_.find(o);
    if (it == key_of_.end() || it->second != key(name_of_(o))) return false;
    ++counts[it->second];
  }
  // Equal sizes rule out leftover entries that the loop over the list cannot see.
  if (members != key_of_.size() || counts.size() != by_name_.size()) return false;
  for (const auto& [k, e] : by_name_) {
    auto c = counts.find(k);
    if (c == counts.end() || c->second != e.count) return false;
    if (e.first && (e.count != 1 || key_of_.at(e.first) != k)) return false;
  }
  return true;
}
