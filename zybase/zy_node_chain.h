#pragma once

#include <utility>

// The mechanics the library's owning doubly linked lists share. Node is a heap node with
// prev_, next_ and owner_ (const void*) members this class may reach. The chain owns its
// nodes and marks each with itself, so a node of another list is recognised and refused.
template <class Node>
class Zy_Node_Chain {
public:
  Zy_Node_Chain() = default;
  Zy_Node_Chain(const Zy_Node_Chain&) = delete;
  Zy_Node_Chain& operator=(const Zy_Node_Chain&) = delete;
  Zy_Node_Chain(Zy_Node_Chain&& other) noexcept { take(other); }
  Zy_Node_Chain& operator=(Zy_Node_Chain&& other) noexcept {
    if (this != &other) {
      clear();
      take(other);
    }
    return *this;
  }
  ~Zy_Node_Chain() { clear(); }

  bool owns(const Node* n) const { return n && n->owner_ == this; }

  // Links n before 'at' (null: at the tail) and takes ownership of it.
  void link_before(Node* at, Node* n) {
    n->owner_ = this;
    if (!at) {
      n->prev_ = tail;
      n->next_ = nullptr;
      if (tail) tail->next_ = n; else head = n;
      tail = n;
    } else {
      n->next_ = at;
      n->prev_ = at->prev_;
      if (at->prev_) at->prev_->next_ = n; else head = n;
      at->prev_ = n;
    }
    ++count;
  }

  // Unlinks and frees a node of this chain; false for null or a foreign node.
  bool remove(Node* n) {
    if (!owns(n)) return false;
    if (n->prev_) n->prev_->next_ = n->next_; else head = n->next_;
    if (n->next_) n->next_->prev_ = n->prev_; else tail = n->prev_;
    delete n;
    --count;
    return true;
  }

  // The i-th node (0-based), null when out of range.
  Node* node_at(int i) const {
    if (i < 0 || i >= count) return nullptr;
    Node* n = head;
    while (i-- > 0) n = n->next_;
    return n;
  }

  void clear() {
    Node* n = head;
    while (n) {
      Node* next = n->next_;
      delete n;
      n = next;
    }
    head = tail = nullptr;
    count = 0;
  }

  Node* head = nullptr;
  Node* tail = nullptr;
  int count = 0;

private:
  void take(Zy_Node_Chain& other) {
    head = std::exchange(other.head, nullptr);
    tail = std::exchange(other.tail, nullptr);
    count = std::exchange(other.count, 0);
    for (Node* n = head; n; n = n->next_) n->owner_ = this;
  }
};
