/*
 * Keeps points in an ordered chain of nodes and builds splitting, joining and duplicate removal on
 * it. The add and insert methods create nodes and link them through chain_, which also holds the
 * count and answers whether a node belongs to this list. merge_list and the list form of
 * filter_same_points use only public calls, so they copy or remove nodes rather than relink them.
 */
#include "zybase/zy_pt_list.h"

#include <cstddef>
#include <utility>

#include "zybase/zy_tran.h"

Zy_Pt_List::Zy_Pt_List(const Zy_Pt_List& other) {
  for (Zy_Pt_Node* n = other.head(); n; n = n->next_) add_tail(n->pt, n->flag)->ptr = n->ptr;
}

Zy_Pt_List& Zy_Pt_List::operator=(const Zy_Pt_List& other) {
  if (this != &other) {
    // Building the copy first leaves this list untouched if an allocation throws.
    Zy_Pt_List copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Zy_Pt_Node* Zy_Pt_List::add_tail(const Zy_Pt& p, int32_t flag) {
  auto* n = new Zy_Pt_Node(p, flag);
  chain_.link_before(nullptr, n);
  return n;
}

Zy_Pt_Node* Zy_Pt_List::add_head(const Zy_Pt& p, int32_t flag) {
  auto* n = new Zy_Pt_Node(p, flag);
  chain_.link_before(chain_.head, n);
  return n;
}

Zy_Pt_Node* Zy_Pt_List::insert_after(Zy_Pt_Node* at, const Zy_Pt& p, int32_t flag) {
  if (!at) return add_head(p, flag);
  if (!chain_.owns(at)) return nullptr;
  auto* n = new Zy_Pt_Node(p, flag);
  chain_.link_before(at->next_, n);
  return n;
}

bool Zy_Pt_List::add_if_absent(const Zy_Pt& p, int32_t flag, double tol) {
  if (find(p, tol)) return false;
  add_tail(p, flag);
  return true;
}

Zy_Pt_Node* Zy_Pt_List::find(const Zy_Pt& p, double tol) const {
  for (Zy_Pt_Node* n = chain_.head; n; n = n->next_)
    if (same_point(n->pt, p, tol)) return n;
  return nullptr;
}

void Zy_Pt_List::translate(const Zy_Tran& t) {
  for (Zy_Pt_Node* n = chain_.head; n; n = n->next_) n->pt = n->pt * t;
}

void Zy_Pt_List::reverse() {
  Zy_Pt_Node* n = chain_.head;
  while (n) {
    // Saved before the swap, after which next_ points backwards.
    Zy_Pt_Node* next = n->next_;
    std::swap(n->next_, n->prev_);
    n = next;
  }
  std::swap(chain_.head, chain_.tail);
}

std::vector<Zy_Pt> Zy_Pt_List::to_vector() const {
  std::vector<Zy_Pt> out;
  out.reserve(static_cast<size_t>(chain_.count));
  for (Zy_Pt_Node* n = chain_.head; n; n = n->next_) out.push_back(n->pt);
  return out;
}

int Zy_Pt_List::break_lines(Zy_Pt_Node* at, Zy_Pt_List& second) {
  if (!chain_.owns(at) || &second == this) return -1;
  second.emptyYourself();
  if (!at->next_) return 0;
  second.add_tail(at->pt, at->flag)->ptr = at->ptr;
  Zy_Pt_Node* n = at->next_;
  // Cuts this list at the split node; the loop then takes one off count per node moved. With five
  // nodes split at the third, this list keeps 3 and second gets 3, as the split point is in both.
  at->next_ = nullptr;
  chain_.tail = at;
  while (n) {
    Zy_Pt_Node* next = n->next_;
    --chain_.count;
    second.chain_.link_before(nullptr, n);
    n = next;
  }
  return second.chain_.count;
}

bool merge_list(Zy_Pt_List& chain, const Zy_Pt_List& other, double tol) {
  if (other.is_empty() || &chain == &other) return other.is_empty();
  if (chain.is_empty()) {
    chain = other;
    return true;
  }
  const Zy_Pt& head = chain.head()->pt;
  const Zy_Pt& tail = chain.tail()->pt;
  const Zy_Pt& first = other.head()->pt;
  const Zy_Pt& last = other.tail()->pt;
  // Edits go to a copy, so other stays as it was whichever end meets.
  Zy_Pt_List piece(other);
  bool in_front;
  if (same_point(head, first, tol)) {
    piece.reverse();
    in_front = true;
  } else if (same_point(head, last, tol)) {
    in_front = true;
  } else if (same_point(tail, last, tol)) {
    piece.reverse();
    in_front = false;
  } else if (same_point(tail, first, tol)) {
    in_front = false;
  } else {
    return false;
  }
  if (in_front) {
    piece.remove_node(piece.tail());  // the meeting point is chain's head
    // Walks backwards because add_head puts each point before the last one added: a piece A B goes
    // in as B, then A, and chain starts A B.
    for (Zy_Pt_Node* n = piece.tail(); n; n = n->prev()) chain.add_head(n->pt, n->flag)->ptr = n->ptr;
  } else {
    piece.remove_node(piece.head());  // the meeting point is chain's tail
    for (Zy_Pt_Node* n = piece.head(); n; n = n->next()) chain.add_tail(n->pt, n->flag)->ptr = n->ptr;
  }
  return true;
}

int filter_same_points(Zy_Pt_List& list, double tol) {
  int dropped = 0;
  Zy_Pt_Node* n = list.head();
  while (n && n->next()) {
    Zy_Pt_Node* next = n->next();
    if (same_point(n->pt, next->pt, tol)) {
      // n stays put after a removal, so the next point is compared with the last one kept: with
      // tolerance 1, x = 0, 0.6, 1.2 keeps 0 and 1.2.
      list.remove_node(next);
      ++dropped;
    } else {
      n = next;
    }
  }
  return dropped;
}

int filter_same_points(Zy_Pt* pts, int n, double tol) {
  if (!pts || n < 1) return 0;
  int kept = 1;
  for (int i = 1; i < n; ++i)
    if (!same_point(pts[kept - 1], pts[i], tol)) pts[kept++] = pts[i];
  return kept;
}
