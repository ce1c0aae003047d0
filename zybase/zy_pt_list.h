#pragma once

#include <cstdint>
#include <vector>

#include "zybase/zy_node_chain.h"
#include "zybase/zy_pt.h"
#include "zybase/zybase_export.h"

class Zy_Pt_List;
class Zy_Tran;

// One node of a Zy_Pt_List: a point, its 32-bit value and a separate borrowed pointer for
// callers that need to attach an object (a pointer never travels in the 32-bit value).
class ZYBASE_API Zy_Pt_Node {
public:
  Zy_Pt pt;
  int32_t flag = 0;
  void* ptr = nullptr;

  Zy_Pt_Node* next() const { return next_; }
  Zy_Pt_Node* prev() const { return prev_; }

private:
  friend class Zy_Pt_List;
  friend class Zy_Node_Chain<Zy_Pt_Node>;
  Zy_Pt_Node(const Zy_Pt& p, int32_t f) : pt(p), flag(f) {}

  Zy_Pt_Node* prev_ = nullptr;
  Zy_Pt_Node* next_ = nullptr;
  const void* owner_ = nullptr;
};

// Doubly linked list of points with a 32-bit value each. Owns its nodes (copying copies
// them, including the borrowed pointers); never owns what a node's ptr points to.
class ZYBASE_API Zy_Pt_List {
public:
  Zy_Pt_List() = default;
  Zy_Pt_List(const Zy_Pt_List& other);
  Zy_Pt_List& operator=(const Zy_Pt_List& other);
  Zy_Pt_List(Zy_Pt_List&& other) noexcept = default;
  Zy_Pt_List& operator=(Zy_Pt_List&& other) noexcept = default;
  ~Zy_Pt_List() = default;

  Zy_Pt_Node* head() const { return chain_.head; }
  Zy_Pt_Node* tail() const { return chain_.tail; }
  int count() const { return chain_.count; }
  int size() const { return chain_.count; }
  bool is_empty() const { return chain_.count == 0; }

  Zy_Pt_Node* add_tail(const Zy_Pt& p, int32_t flag = 0);
  Zy_Pt_Node* add_head(const Zy_Pt& p, int32_t flag = 0);
  // Inserts after a node of this list (null: at the head); null for a foreign node.
  Zy_Pt_Node* insert_after(Zy_Pt_Node* at, const Zy_Pt& p, int32_t flag = 0);
  // Appends p unless a node already holds the same point within tol (resabs when negative);
  // true when it was added.
  bool add_if_absent(const Zy_Pt& p, int32_t flag = 0, double tol = -1.0);
  // The first node whose point is within tol of p (resabs when negative), or null.
  Zy_Pt_Node* find(const Zy_Pt& p, double tol = -1.0) const;
  // The i-th node (0-based), null when out of range.
  Zy_Pt_Node* node_at(int i) const { return chain_.node_at(i); }

  // Unlinks and frees a node of this list; false for null or a foreign node.
  bool remove_node(Zy_Pt_Node* node) { return chain_.remove(node); }
  void emptyYourself() { chain_.clear(); }
  void clear() { emptyYourself(); }

  // Maps every point through t.
  void translate(const Zy_Tran& t);
  // Reverses the order of the nodes.
  void reverse();
  // The points in order.
  std::vector<Zy_Pt> to_vector() const;
  // Splits the list at a node: the split node stays the last of this list and the second
  // list receives a copy of it followed by every node after it (moved), so both halves meet
  // at the split point. Nothing moves when the node is the tail. Returns the second list's
  // count, or -1 for a foreign node. 'second' is emptied first.
  int break_lines(Zy_Pt_Node* at, Zy_Pt_List& second);

private:
  Zy_Node_Chain<Zy_Pt_Node> chain_;
};

// Joins 'other' onto the end of 'chain' that it meets (within tol, resabs when negative),
// tried in this order: chain head = other's first (other reversed goes in front), chain head
// = other's last (other in front), chain tail = other's last (other reversed appended), chain
// tail = other's first (other appended). The meeting point is kept once and flags travel with
// their points. An empty chain takes a copy of other. False when no end meets (chain
// unchanged).
ZYBASE_API bool merge_list(Zy_Pt_List& chain, const Zy_Pt_List& other, double tol = -1.0);
// Drops every node whose point equals the previous node's within tol (resabs when
// negative); returns how many were dropped.
ZYBASE_API int filter_same_points(Zy_Pt_List& list, double tol = -1.0);
// The same over an array in place; returns the new count (0 for null or n < 1).
ZYBASE_API int filter_same_points(Zy_Pt* pts, int n, double tol = -1.0);
