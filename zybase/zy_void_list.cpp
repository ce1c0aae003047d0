#include "zybase/zy_void_list.h"

#include <cstddef>
#include <utility>

Zy_Void_List::Zy_Void_List(const Zy_Void_List& other) {
  for (Zy_Void_Node* n = other.head_; n; n = n->next_) add(n->data_);
}

Zy_Void_List& Zy_Void_List::operator=(const Zy_Void_List& other) {
  if (this != &other) {
    Zy_Void_List copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Zy_Void_List::Zy_Void_List(Zy_Void_List&& other) noexcept
    : head_(std::exchange(other.head_, nullptr)),
      tail_(std::exchange(other.tail_, nullptr)),
      count_(std::exchange(other.count_, 0)) {
  adopt_nodes();
}

Zy_Void_List& Zy_Void_List::operator=(Zy_Void_List&& other) noexcept {
  if (this != &other) {
    emptyYourself();
    head_ = std::exchange(other.head_, nullptr);
    tail_ = std::exchange(other.tail_, nullptr);
    count_ = std::exchange(other.count_, 0);
    adopt_nodes();
  }
  return *this;
}

Zy_Void_List::~Zy_Void_List() { emptyYourself(); }

void Zy_Void_List::link_before(Zy_Void_Node* at, Zy_Void_Node* n) {
  n->owner_ = this;
  if (!at) {  // at the tail
    n->prev_ = tail_;
    if (tail_) tail_->next_ = n; else head_ = n;
    tail_ = n;
  } else {
    n->next_ = at;
    n->prev_ = at->prev_;
    if (at->prev_) at->prev_->next_ = n; else head_ = n;
    at->prev_ = n;
  }
  ++count_;
}

Zy_Void_Node* Zy_Void_List::add(void* data) {
  auto* n = new Zy_Void_Node(data);
  link_before(nullptr, n);
  return n;
}

Zy_Void_Node* Zy_Void_List::add_head(void* data) {
  auto* n = new Zy_Void_Node(data);
  if (head_) link_before(head_, n); else link_before(nullptr, n);
  return n;
}

Zy_Void_Node* Zy_Void_List::insert_before(Zy_Void_Node* at, void* data) {
  if (at && !owns(at)) return nullptr;
  auto* n = new Zy_Void_Node(data);
  link_before(at, n);
  return n;
}

Zy_Void_Node* Zy_Void_List::insert_after(Zy_Void_Node* at, void* data) {
  if (!at) return add_head(data);
  if (!owns(at)) return nullptr;
  auto* n = new Zy_Void_Node(data);
  link_before(at->next_, n);
  return n;
}

bool Zy_Void_List::addIfAbsent(void* data) {
  if (find(data)) return false;
  add(data);
  return true;
}

Zy_Void_Node* Zy_Void_List::find(const void* data) const {
  for (Zy_Void_Node* n = head_; n; n = n->next_)
    if (n->data_ == data) return n;
  return nullptr;
}

void* Zy_Void_List::at(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  Zy_Void_Node* n = head_;
  while (i-- > 0) n = n->next_;
  return n->data_;
}

void Zy_Void_List::adopt_nodes() {
  for (Zy_Void_Node* n = head_; n; n = n->next_) n->owner_ = this;
}

bool Zy_Void_List::remove_node(Zy_Void_Node* node) {
  // A foreign node would corrupt both lists.
  if (!owns(node)) return false;
  if (node->prev_) node->prev_->next_ = node->next_; else head_ = node->next_;
  if (node->next_) node->next_->prev_ = node->prev_; else tail_ = node->prev_;
  delete node;
  --count_;
  return true;
}

bool Zy_Void_List::remove_value(const void* data) {
  Zy_Void_Node* n = find(data);
  return n ? remove_node(n) : false;
}

void Zy_Void_List::emptyYourself() {
  Zy_Void_Node* n = head_;
  while (n) {
    Zy_Void_Node* next = n->next_;
    delete n;
    n = next;
  }
  head_ = tail_ = nullptr;
  count_ = 0;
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
  if (i < 0 || i > size()) return false;
  items_.insert(items_.begin() + i, data);
  return true;
}

bool Zy_Void_Array::remove_at(int i) {
  if (i < 0 || i >= size()) return false;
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
