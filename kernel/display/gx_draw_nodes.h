#pragma once

// GX_Draw_List: a plain doubly linked list of draw nodes whose links live in the nodes. It
// owns nothing: its destructor leaves the nodes alone, while kill and kill_all delete the
// nodes they take out. GX_Draw_Nodes: a group node that owns the nodes of its list.

#include "kernel/core/gx_draw_node.h"

class ZYKERN_API GX_Draw_List {
 public:
  GX_Draw_List() = default;
  ~GX_Draw_List() = default;
  // Two lists over the same nodes would both delete them.
  GX_Draw_List(const GX_Draw_List&) = delete;
  GX_Draw_List& operator=(const GX_Draw_List&) = delete;

  GX_Draw_Node* head() const { return head_; }
  GX_Draw_Node* tail() const { return tail_; }
  bool is_empty() const { return head_ == nullptr; }

  // Appends / prepends n (null is ignored). The node's old links are dropped first, so a
  // node that was in another list cannot drag that list along.
  void add(GX_Draw_Node* n);
  void add_head(GX_Draw_Node* n);
  // Unlinks and deletes n when it is a member; a node of another list (or none) is left
  // alone and the result is false.
  bool kill(GX_Draw_Node* n);
  // Deletes every node; head and tail become null.
  void kill_all();
  bool contains(const GX_Draw_Node* n) const;
  // Every node's device-context draw under t, head to tail.
  void draw(HDC hdc, const Zy_Tran& t);
  // Does nothing (kept for callers that hand nodes in this way).
  void insert(GX_Draw_Node*, GX_Drawable*) {}

 private:
  GX_Draw_Node* head_ = nullptr;
  GX_Draw_Node* tail_ = nullptr;
};

class ZYKERN_API GX_Draw_Nodes : public GX_Draw_Node {
 public:
  GX_Draw_Nodes() = default;
  ~GX_Draw_Nodes() override;
  int draw_node_id() const override { return kNodes; }
  GX_Draw_List& node_list() { return list_; }
  void draw(Zy_Qdc& qdc, const Zy_Tran& t, RECT* clip) override;
  void draw(HDC hdc, const Zy_Tran& t, RECT* clip) override;
  // The union of the children's bounds (building missing ones); children without bounds,
  // or whose bounds are the origin point, do not count after the first.
  void build_rect() override;
  // That union into `box`, leaving this node's bounds as they are; `box_of` gives a child's
  // bounds (false: none). False when the first child has none.
  using Box_Of = bool (*)(GX_Draw_Node& child, Zy_Rect& box);
  bool join_boxes(Zy_Rect& box, Box_Of box_of);
  // A child's bounds, built and kept by the child when missing.
  static bool kept_box(GX_Draw_Node& child, Zy_Rect& box);
  // The first child that picks.
  bool pick(const Zy_Pt& p, Zy_Pt& out, double tol) override;
  void translate(const Zy_Tran& t) override;

 private:
  GX_Draw_List list_;
};
