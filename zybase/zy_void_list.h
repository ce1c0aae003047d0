#pragma once

#include <cstddef>
#include <vector>

#include "zybase/zy_node_chain.h"
#include "zybase/zybase_export.h"

class Zy_Void_List;

// One node of a Zy_Void_List: the neighbours and the borrowed pointer it carries.
class ZYBASE_API Zy_Void_Node {
public:
  Zy_Void_Node* next() const { return next_; }
  Zy_Void_Node* prev() const { return prev_; }
  void* data() const { return data_; }
  // The same pointer as data(); list walkers over entities read it under this name.
  void* entity() const { return data_; }
  void data(void* d) { data_ = d; }

private:
  friend class Zy_Void_List;
  friend class Zy_Node_Chain<Zy_Void_Node>;
  explicit Zy_Void_Node(void* d) : data_(d) {}

  Zy_Void_Node* prev_ = nullptr;
  Zy_Void_Node* next_ = nullptr;
  void* data_ = nullptr;
  const void* owner_ = nullptr;
};

// Doubly linked list of pointers it does not own. The list owns its nodes and frees them on
// emptyYourself and destruction, never the data. Callers walk head() -> next(). Copying copies
// the pointers into new nodes; null pointers are stored like any other.
class ZYBASE_API Zy_Void_List {
public:
  Zy_Void_List() = default;
  Zy_Void_List(const Zy_Void_List& other);
  Zy_Void_List& operator=(const Zy_Void_List& other);
  Zy_Void_List(Zy_Void_List&& other) noexcept = default;
  Zy_Void_List& operator=(Zy_Void_List&& other) noexcept = default;
  ~Zy_Void_List() = default;

  Zy_Void_Node* head() const { return chain_.head; }
  Zy_Void_Node* tail() const { return chain_.tail; }
  int size() const { return chain_.count; }
  int count() const { return chain_.count; }
  bool is_empty() const { return chain_.count == 0; }

  // Appends at the tail; returns the new node.
  Zy_Void_Node* add(void* data);
  Zy_Void_Node* add_tail(void* data) { return add(data); }
  Zy_Void_Node* add_head(void* data);
  // Inserts before / after a node of this list (null 'at': at the tail / head).
  Zy_Void_Node* insert_before(Zy_Void_Node* at, void* data);
  Zy_Void_Node* insert_after(Zy_Void_Node* at, void* data);
  // Appends unless the pointer is already listed; true when it was added.
  bool addIfAbsent(void* data);

  // The first node carrying data, or null.
  Zy_Void_Node* find(const void* data) const;
  bool contains(const void* data) const { return find(data) != nullptr; }
  // The data of the i-th node (0-based), null when out of range.
  void* at(int i) const;

  // Unlinks and frees a node of this list; false for null or a node this list lacks.
  bool remove_node(Zy_Void_Node* node) { return chain_.remove(node); }
  // Removes the first node carrying data; false when there is none.
  bool remove_value(const void* data);
  // Frees every node, never the data.
  void emptyYourself() { chain_.clear(); }
  void clear() { emptyYourself(); }

private:
  Zy_Node_Chain<Zy_Void_Node> chain_;
};

// Growable array of pointers it does not own (a renderer's display array, for example).
class ZYBASE_API Zy_Void_Array {
public:
  // Appends; returns the new element's index.
  int add(void* data);
  // Appends the n pointers at data, in order.
  template <class T>
  void append(T* const* data, size_t n) {
    items_.insert(items_.end(), data, data + n);
  }
  int size() const { return static_cast<int>(items_.size()); }
  int count() const { return size(); }
  // The i-th pointer, null when i is out of range.
  void* at(int i) const;
  void* operator[](int i) const { return at(i); }
  // Replaces the i-th pointer; false when i is out of range.
  bool set(int i, void* data);
  // Inserts at i (0..size); false when i is out of range.
  bool insert(int i, void* data);
  // Removes the i-th element; false when i is out of range.
  bool remove_at(int i);
  // Removes the first occurrence; false when absent.
  bool remove_value(const void* data);
  // Index of the first occurrence, -1 when absent.
  int find(const void* data) const;
  void clear() { items_.clear(); }
  void** data() { return items_.data(); }

private:
  std::vector<void*> items_;
};
