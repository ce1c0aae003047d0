/*
 * Keeps named text properties in a doubly linked list that owns its nodes. add and copy_to link
 * nodes in through append, and both kill_node and kill_all take them out through unlink before
 * deleting them, so head_, tail_ and the neighbour links change together. Lookup, replacement and
 * modification all go through find_prop_node, which stops at the first match from the head; a
 * later node with the same name stays hidden until the earlier one is gone.
 */
#include "kernel/core/gx_prop_list.h"

#include <cstring>

#include "platform/codec.h"

// ---- GX_Prop_Node ----

void GX_Prop_Node::assign(std::string& field, const char* s, size_t cap) {
  if (!s) {
    field.clear();
    return;
  }
  std::string_view v(s);
  size_t n = 0;
  // Advances by whole characters: with cap 255, a two-byte character starting at offset 254 would
  // end at 256, so the text is cut to 254 bytes.
  while (n < v.size()) {
    size_t next = zy::mbcs_next_offset(v, n);
    if (next > cap) break;
    n = next;
  }
  field.assign(s, n);
}

GX_Prop_Node::GX_Prop_Node() : name_("No name"), min_("0"), max_("0"), step_("0") {}

GX_Prop_Node::GX_Prop_Node(const char* name, const char* title, const char* val, int type,
                           const char* min, const char* max, const char* step)
    : type_(type) {
  assign(name_, name);
  assign(title_, title);
  assign(val_, val);
  assign(min_, min);
  assign(max_, max);
  assign(step_, step);
}

GX_Prop_Node::~GX_Prop_Node() = default;

// The links are left null, so the copy belongs to no list until it is appended.
GX_Prop_Node::GX_Prop_Node(const GX_Prop_Node& o)
    : name_(o.name_), title_(o.title_), val_(o.val_), min_(o.min_), max_(o.max_),
      step_(o.step_), type_(o.type_) {}

// Leaves the links and the sub-list alone, so a node can be overwritten while it stays in its
// list.
GX_Prop_Node& GX_Prop_Node::operator=(const GX_Prop_Node& o) {
  if (this == &o) return *this;
  name_ = o.name_;
  title_ = o.title_;
  val_ = o.val_;
  min_ = o.min_;
  max_ = o.max_;
  step_ = o.step_;
  type_ = o.type_;
  return *this;
}

bool GX_Prop_Node::copy_to(GX_Prop_Node*& target) const {
  if (!target) target = new GX_Prop_Node;
  if (target == this) return true;
  target->name_ = name_;
  target->title_ = title_;
  target->val_ = val_;
  target->min_ = min_;
  target->max_ = max_;
  target->step_ = step_;
  target->type_ = type_;
  return true;
}

// ---- GX_Prop_List ----

GX_Prop_List::~GX_Prop_List() { kill_all(); }

int32_t GX_Prop_List::size() const {
  int32_t n = 0;
  for (GX_Prop_Node* p = head_; p; p = p->next_) ++n;
  return n;
}

// The node must not be in a list already, since both its links are overwritten.
void GX_Prop_List::append(GX_Prop_Node* node) {
  node->prev_ = tail_;
  node->next_ = nullptr;
  if (tail_)
    tail_->next_ = node;
  else
    head_ = node;
  tail_ = node;
}

// The node must be a member: a null prev_ is taken to mean the head and a null next_ the tail, so
// a stray node would reset both ends and lose the whole chain.
void GX_Prop_List::unlink(GX_Prop_Node* node) {
  if (node->prev_)
    node->prev_->next_ = node->next_;
  else
    head_ = node->next_;
  if (node->next_)
    node->next_->prev_ = node->prev_;
  else
    tail_ = node->prev_;
  node->next_ = node->prev_ = nullptr;
}

GX_Prop_Node* GX_Prop_List::add(const char* name, const char* title, const char* val, int type,
                                const char* min, const char* max, const char* step) {
  auto* node = new GX_Prop_Node(name, title, val, type, min, max, step);
  append(node);
  return node;
}

GX_Prop_Node* GX_Prop_List::find_prop_node(const char* name) const {
  if (!name) return nullptr;
  for (GX_Prop_Node* p = head_; p; p = p->next_)
    if (zy::iequals_mbcs(p->name_, name)) return p;
  return nullptr;
}

const char* GX_Prop_List::get_val(const char* name) const {
  GX_Prop_Node* p = find_prop_node(name);
  return p ? p->val() : nullptr;
}

void GX_Prop_List::set_prop(const char* name, const char* title, const char* val, int type,
                            const char* min, const char* max, const char* step) {
  GX_Prop_Node* p = find_prop_node(name);
  if (!p) return;
  p->title(title);
  p->val(val);
  p->type(type);
  p->min_val(min);
  p->max_val(max);
  p->steq_val(step);
}

bool GX_Prop_List::modify_prop_node(const char* name, const char* title, const char* val) {
  GX_Prop_Node* p = find_prop_node(name);
  if (!p) return false;
  // A title of three spaces is not blank here and is stored. On deletion val is ignored, and
  // pointers to the node become invalid.
  if (!title || !*title || std::strcmp(title, " ") == 0 || std::strcmp(title, "  ") == 0) {
    kill_node(p);
    return true;
  }
  p->title(title);
  p->val(val);
  return true;
}

void GX_Prop_List::kill_head() {
  if (head_) kill_node(head_);
}

void GX_Prop_List::kill_tail() {
  if (tail_) kill_node(tail_);
}

bool GX_Prop_List::kill_node(GX_Prop_Node* node) {
  if (!node) return false;
  bool member = false;
  // Compares addresses only, so node is not read until it is known to be in this list.
  for (GX_Prop_Node* p = head_; p && !member; p = p->next_) member = (p == node);
  if (!member) return false;
  unlink(node);
  delete node;
  return true;
}

void GX_Prop_List::kill_all() {
  // Deleting a node also destroys its sub-list, whose destructor runs kill_all again one level
  // down.
  while (head_) {
    GX_Prop_Node* p = head_;
    unlink(p);
    delete p;
  }
}

int GX_Prop_List::copy_to(GX_Prop_List& target) const {
  // Without this test kill_all would delete the very nodes about to be copied.
  if (&target == this) return 1;
  target.kill_all();
  for (GX_Prop_Node* p = head_; p; p = p->next_) {
    // Reset to null on each pass so that the node's copy_to allocates a new node instead of
    // overwriting the previous one.
    GX_Prop_Node* copy = nullptr;
    p->copy_to(copy);
    target.append(copy);
  }
  return 1;
}
