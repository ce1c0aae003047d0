/*
 * Implements a linked list and an array of borrowed pointers. The list creates the nodes here and
 * hands the linking and the ownership test to its chain, while the array wraps a vector with range
 * checks. Both compare pointers by address, and lookups scan from the front, so their cost grows
 * with the size.
 */
#include "zybase/zy_void_list.h"

#include <cstddef>
#include <utility>

Zy_Void_List::Zy_Void_List(const Zy_Void_List& other) {
  for (Zy_Void_Node* n = other.head(); n; n = n->next_) add(n->data_);
}

Zy_Void_List& Zy_Void_List::operator=(const Zy_Void_List& other) {
  if (this != &other) {
    // The copy is complete before this list changes, so a failed allocation leaves the old
    // contents in place.
    Zy_Void_List copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Zy_Void_Node* Zy_Void_List::add(void* data) {
  auto* n = new Zy_Void_Node(data);
  chain_.link_before(nullptr, n);
  return n;
}

Zy_Void_Node* Zy_Void_List::add_head(void* data) {
  auto* n = new Zy_Void_Node(data);
  chain_.link_before(chain_.head, n);
  return n;
}

Zy_Void_Node* Zy_Void_List::insert_before(Zy_Void_Node* at, void* data) {
  // A node of another list is refused before anything is allocated.
  if (at && !chain_.owns(at)) return nullptr;
  auto* n = new Zy_Void_Node(data);
  chain_.link_before(at, n);
  return n;
}

Zy_Void_Node* Zy_Void_List::insert_after(Zy_Void_Node* at, void* data) {
  if (!at) return add_head(data);
  if (!chain_.owns(at)) return nullptr;
  auto* n = new Zy_Void_Node(data);
  // Behind the tail, next_ is null, which link_before takes as an append.
  chain_.link_before(at->next_, n);
  return n;
}

bool Zy_Void_List::addIfAbsent(void* data) {
  if (find(data)) return false;
  add(data);
  return true;
}

Zy_Void_Node* Zy_Void_List::find(const void* data) const {
  for (Zy_Void_Node* n = chain_.head; n; n = n->next_)
    if (n->data_ == data) return n;
  return nullptr;
}

void* Zy_Void_List::at(int i) const {
  Zy_Void_Node* n = chain_.node_at(i);
  // A stored null and an index out of range look the same to the caller.
  return n ? n->data_ : nullptr;
}

bool Zy_Void_List::remove_value(const void* data) {
  Zy_Void_Node* n = find(data);
  return n ? remove_node(n) : false;
}

int Zy_Void_Array::add(void* data) {
  items_.push_back(data);
  return size() - 1;
}

void* Zy_Void_Array::at(int i) const {
  return (i >= 0 && i < size()) ? items_[static_cast<size_t>(i)] : nullptr;
}

bool Zy_Void_Array::set(int i, void* data) {
  if (i < 0 || i >= size()) return false;
  items_[static_cast<size_t>(i)] = data;
  return true;
}

bool Zy_Void_Array::insert(int i, void* data) {
  // i equal to size() is allowed and appends.
  if (i < 0 || i > size()) return false;
  items_.insert(items_.begin() + i, data);
  return true;
}

bool Zy_Void_Array::remove_at(int i) {
  if (i < 0 || i >= size()) return false;
  // Later elements move down by one, so indices held past i no longer fit.
  items_.erase(items_.begin() + i);
  return true;
}

bool Zy_Void_Array::remove_value(const void* data) {
  const int i = find(data);
  return i >= 0 && remove_at(i);
}

int Zy_Void_Array::find(const void* data) const {
  for (int i = 0; i < size(); ++i)
    if (items_[static_cast<size_t>(i)] == data) return i;
  return -1;
}
