/*
 * Keeps draw nodes in a list threaded through the nodes themselves and lets a group act as one
 * node over its children. Drawing, picking and moving walk from head to tail and pass the call on.
 * The group's bounds are joined from its children's, and its destructor deletes them.
 */
#include "kernel/display/gx_draw_nodes.h"

#include <algorithm>

#include "zybase/zy_globals.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"

void GX_Draw_List::add(GX_Draw_Node* n) {
  if (!n) return;
  n->prev(tail_);
  n->next(nullptr);
  if (tail_) {
    tail_->next(n);
  } else {
    head_ = n;
  }
  tail_ = n;
}

void GX_Draw_List::add_head(GX_Draw_Node* n) {
  if (!n) return;
  n->prev(nullptr);
  n->next(head_);
  if (head_) {
    head_->prev(n);
  } else {
    tail_ = n;
  }
  head_ = n;
}

bool GX_Draw_List::contains(const GX_Draw_Node* n) const {
  for (GX_Draw_Node* p = head_; p; p = p->next())
    if (p == n) return true;
  return false;
}

bool GX_Draw_List::kill(GX_Draw_Node* n) {
  // Membership is checked by address before n's links are read: unlinking a node of another list
  // would rejoin that list's neighbours and could move this list's ends.
  if (!n || !contains(n)) return false;
  GX_Draw_Node* before = n->prev();
  GX_Draw_Node* after = n->next();
  if (before) before->next(after); else head_ = after;
  if (after) after->prev(before); else tail_ = before;
  delete n;
  return true;
}

void GX_Draw_List::kill_all() {
  GX_Draw_Node* p = head_;
  head_ = tail_ = nullptr;
  while (p) {
    // The link must be read before the delete, as it lives in the node.
    GX_Draw_Node* next = p->next();
    delete p;
    p = next;
  }
}

void GX_Draw_List::draw(HDC hdc, const Zy_Tran& t) {
  for (GX_Draw_Node* p = head_; p; p = p->next()) p->draw(hdc, t, nullptr);
}

GX_Draw_Nodes::~GX_Draw_Nodes() { list_.kill_all(); }

void GX_Draw_Nodes::draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT*) {
  for (GX_Draw_Node* p = list_.head(); p; p = p->next()) p->draw(qdc, t, nullptr);
}

void GX_Draw_Nodes::draw(HDC hdc, const Zy_Tran& t, RECT*) {
  for (GX_Draw_Node* p = list_.head(); p; p = p->next()) p->draw(hdc, t, nullptr);
}

void GX_Draw_Nodes::build_rect() {
  clear_rect();
  Zy_Rect box;
  if (join_boxes(box, kept_box)) set_rect(box);
}

bool GX_Draw_Nodes::join_boxes(Zy_Rect& box, Box_Of box_of) {
  GX_Draw_Node* first = list_.head();
  if (!first || !box_of(*first, box)) return false;
  const Zy_Pt origin;
  for (GX_Draw_Node* p = first->next(); p; p = p->next()) {
    Zy_Rect r;
    if (!box_of(*p, r)) continue;
    // A box collapsed on the origin would stretch the union: (100,150)-(200,100) would grow to
    // reach (0,0).
    if (same_point(r.lt(), origin, resabs) && same_point(r.rb(), origin, resabs)) continue;
    box.add_rect(r);
  }
  return true;
}

bool GX_Draw_Nodes::kept_box(GX_Draw_Node& child, Zy_Rect& box) {
  if (!child.rect()) child.build_rect();
  // Building can still leave a child without bounds, as it does for an empty group.
  if (!child.rect()) return false;
  box = *child.rect();
  return true;
}

// Drawing runs in the same order, so where children overlap the pick goes to the one painted
// earlier.
bool GX_Draw_Nodes::pick(const Zy_Pt& p, Zy_Pt& out, double tol) {
  for (GX_Draw_Node* n = list_.head(); n; n = n->next())
    if (n->pick(p, out, tol)) return true;
  return false;
}

void GX_Draw_Nodes::translate(const Zy_Tran& t) {
  for (GX_Draw_Node* n = list_.head(); n; n = n->next()) n->translate(t);
}
