// The snapping pass of mouse tools: entity picks near the cursor become ordered candidate
// relations; crossings of the two best candidates, the selection grips and the tracking aids
// (horizontal, vertical, extension line, perpendicular) refine the snap point.

#include <cmath>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_link.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/gx_walk_total.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"

namespace {

// Lists hold untyped pointers, so the node must come from a list of relations. A null node, such
// as the head of an empty list, gives null.
GX_Relation* relation_at(const Zy_Void_Node* n) {
  return n ? static_cast<GX_Relation*>(n->data()) : nullptr;
}

double distance(const Zy_Pt& a, const Zy_Pt& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); }

// NaN compares false with everything, so a test such as distance > tol would let a broken point
// through; picks, projections and crossings are screened here first.
bool finite(const Zy_Pt& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Kinds whose display point sets can be crossed.
bool crossable(const GX_Drawable* e) {
  if (!e || e->object_type() != gx_id::type_geometry) return false;
  switch (int(e->object_id())) {
    case 50: case 51: case 18: case 3: case 10: case 28: case 27: case 71: return true;
    default: return false;
  }
}

// Copies the points into a vector so that two entities can be crossed as plain arrays. An entity
// that gives no point list yields an empty vector.
std::vector<Zy_Pt> display_points(GX_Drawable* e) {
  Zy_Pt_List l;
  std::vector<Zy_Pt> pts;
  if (!e->get_pt_list(l, 0)) return pts;
  for (Zy_Pt_Node* n = l.head(); n; n = n->next()) pts.push_back(n->pt);
  return pts;
}

// The two ends of a line entity (object id 50): its first and last display points.
bool line_ends(GX_Drawable* e, Zy_Pt& start, Zy_Pt& end) {
  if (!e || e->object_id() != gx_id::id_line) return false;
  const std::vector<Zy_Pt> pts = display_points(e);
  if (pts.size() < 2) return false;
  start = pts.front();
  end = pts.back();
  return true;
}

// The projection of p onto the line through a along d; false when d is too short to give a
// direction (it would make the point NaN).
bool project(const Zy_Pt& p, const Zy_Pt& a, const Zy_Vec& d, Zy_Pt& out) {
  // Example: p (3, 4), a (0, 0) and d (10, 0) give len2 = 100, k = 30 / 100 = 0.3 and the point
  // (3, 0). k is not limited to 0..1, so the line counts as endless in both directions.
  const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
  // Written as a negated >= so that a NaN length is refused as well as a short one.
  if (!(std::sqrt(len2) >= resabs)) return false;
  const double k = ((p.x - a.x) * d.x + (p.y - a.y) * d.y + (p.z - a.z) * d.z) / len2;
  out = Zy_Pt(a.x + d.x * k, a.y + d.y * k, a.z + d.z * k);
  return finite(out);
}

// The snap rubber's pen while the other relations draw; the old one comes back after.
class Rubber_Pen_Scope {
 public:
  // The setters return the previous values, so the members save the old pen while the new one is
  // being set.
  explicit Rubber_Pen_Scope(GX_Rubber& r) : r_(r), style_(r.set_style(2)), width_(r.set_width(1)) {}
  ~Rubber_Pen_Scope() {
    r_.set_style(style_);
    r_.set_width(width_);
  }
  Rubber_Pen_Scope(const Rubber_Pen_Scope&) = delete;
  Rubber_Pen_Scope& operator=(const Rubber_Pen_Scope&) = delete;

 private:
  GX_Rubber& r_;
  int style_, width_;
};

}  // namespace

namespace {

// With flag[25] a pick on a group relates to the member it hit.
GX_Drawable* relation_entity(GX_Drawable& e, bool pick_members) {
  // Falls back to the group itself when there is no link, no hit member, or the member is not a
  // drawable, so the relation still gets an entity.
  if (!pick_members || e.object_id() != gx_id::id_group) return &e;
  GX_Entity_Link* link = GX_Entity_Link::get();
  GX_Object* member = link ? link->picked_member(e) : nullptr;
  auto* d = member && member->is_drawable() ? dynamic_cast<GX_Drawable*>(member) : nullptr;
  return d ? d : &e;
}

}  // namespace

// Rebuilds the snap state for the current cursor: pickable entities near it become candidates
// through snap_candidate, then the tracking aids are drawn as one frame of the snap rubber.
// Without an operation in snap mode and a view it does nothing.
void GX_Mouse_Tool::snap_pass() {
  GX_Operation* op = operation();
  GX_Draw_Render* view = draw_render();
  if (!op || !op->is_snap() || !view) return;
  snap_rubber().reset();
  const double tol = api_gx_get_snap_tol(op);
  const GX_System_Setting& set = op->system_setting();
  const bool keep_invisible = set.get_bool_val(gx_setting::flag_keep_invisible) != 0;
  const bool pick_locked = set.get_bool_val(gx_setting::flag_select_locked) != 0;
  const bool pick_members = set.get_bool_val(gx_setting::flag_pick_group_member) != 0;
  const Zy_Pt at = cur_pos();
  Zy_Rect near;
  // The left top corner has the larger y. A cursor at (100, 50) with tolerance 3 gives (97, 53)
  // and (103, 47).
  near.lt() = Zy_Pt(at.x - tol, at.y + tol, 0.0);
  near.rb() = Zy_Pt(at.x + tol, at.y - tol, 0.0);
  std::vector<GX_Drawable*> shown;
  view->shown_near(near, shown);
  GX_Walk_Total walks;
  for (GX_Drawable* e : shown) {
    if (!e->general().visibility() && !keep_invisible) continue;
    if (e->general().lock() && !pick_locked) continue;
    if (!is_pt_in_object_rect(e, cur_pos(), tol)) continue;
    Zy_Pt snapped;
    int kind = 0, index = 0;
    if (!e->pick(cur_pos(), pos_list(), tol, snapped, kind, index, this)) continue;
    if (!finite(snapped)) continue;
    // A link on the entity replaces the kind the pick reported, while the picked point stays.
    if (e->general().url()) kind = gx_snap::snap_hyperlink;
    auto* rel = new GX_Relation(kind, drawing());
    rel->ent_list().add(relation_entity(*e, pick_members));
    rel->ret_pos(snapped);
    // The order must be set before snap_candidate, which sorts by it. A selected entity ends with
    // 5 even when it matches the remembered relation, because that test comes second.
    if (rel->is_same(remembered_relation())) rel->order(0);
    if (e->is_selected()) rel->order(5);
    snap_candidate(rel);
    add_obj_to_queue_list(e);
  }
  GX_Rubber& r = snap_rubber();
  // The shape builders add nothing outside a frame, so it has to be open before the aids draw.
  r.draw_begin();
  {
    Rubber_Pen_Scope pen(r);
    add_other_relation();
  }
  // The old pen is already back here; the nodes copied theirs when they were made, so the preview
  // keeps style 2 and width 1.
  r.draw_end();
}

// Inserts r by its order, makes the head of the list the snap point, then puts crossings of the
// two leading entities in front. It runs once per pick, so crossings are looked for again as the
// list grows.
void GX_Mouse_Tool::snap_candidate(GX_Relation* r) {
  if (!r) return;
  Zy_Void_List& list = candidate_list();
  Zy_Void_Node* at = nullptr;
  // A lower order goes nearer the head, and a newcomer goes before its equals: a 3 added to 1, 3,
  // 3 lands right after the 1. A relation without an entity goes to the tail.
  if (r->able())
    for (Zy_Void_Node* n = list.head(); n; n = n->next())
      if (relation_at(n)->order() >= r->order()) {
        at = n;
        break;
      }
  if (at) list.insert_before(at, r); else list.add(r);
  // The snap point follows the head, which need not be r.
  snap_pos(relation_at(list.head())->ret_pos());

  GX_Operation* op = operation();
  if (!op || !op->system_setting().get_snap_val(gx_snap::snap_intersection)) return;
  // The two best candidates other than crossings already found.
  GX_Drawable* pair[2] = {nullptr, nullptr};
  // Crossings sit near the head and would otherwise be taken as one of the pair, so they are
  // passed over.
  int found = 0;
  for (Zy_Void_Node* n = list.head(); n && found < 2; n = n->next())
    if (relation_at(n)->type() != gx_snap::snap_intersection)
      pair[found++] = relation_at(n)->able();
  // Two candidates can share one entity, for example two members' picks kept on the same group;
  // crossing it with itself would be meaningless.
  if (found < 2 || pair[0] == pair[1] || !crossable(pair[0]) || !crossable(pair[1])) return;
  const std::vector<Zy_Pt> a = display_points(pair[0]), b = display_points(pair[1]);
  Zy_Pt_List crossings;
  if (!api_gx_lines_intersection(a.data(), int(a.size()), b.data(), int(b.size()), crossings))
    return;
  const double tol = api_gx_get_snap_tol(op);
  for (Zy_Pt_Node* c = crossings.head(); c; c = c->next()) {
    const Zy_Pt p(c->pt.x, c->pt.y, 0.0);
    if (!finite(p) || distance(p, cur_pos()) > tol) continue;
    bool known = false;
    // The same pair may be crossed again for a later candidate, so a crossing within resabs of one
    // already listed is not added twice.
    for (Zy_Void_Node* n = list.head(); n && !known; n = n->next()) {
      const GX_Relation* k = relation_at(n);
      known = k->type() == gx_snap::snap_intersection && distance(k->ret_pos(), p) <= resabs;
    }
    if (known) continue;
    auto* x = new GX_Relation(gx_snap::snap_intersection, drawing());
    x->ent_list().add(pair[0]);
    x->ent_list().add(pair[1]);
    x->ret_pos(p);
    // Crossings go to the head whatever their order. If several lie within tolerance, the last one
    // added becomes the snap point.
    list.add_head(x);
    snap_pos(p);
  }
}

// The order of the calls matters: the aids read the snap point and may move it, so a later aid
// starts from the result of an earlier one.
void GX_Mouse_Tool::snap_other_relations() {
  GX_Operation* op = operation();
  if (!op) return;
  const GX_System_Setting& set = op->system_setting();
  if (set.get_bool_val(gx_setting::flag_selection_grips)) add_sel_rect_relation();
  if (set.get_snap_val(gx_snap::snap_horizontal)) add_hor_relation();
  if (set.get_snap_val(gx_snap::snap_vertical)) add_ver_relation();
  if (set.get_snap_val(gx_snap::snap_extension)) add_extline_relation();
  if (set.get_snap_val(gx_snap::snap_perpendicular)) add_prepe_relation();
  add_line_circle_tangent();
}

// Stores a copy of the last relation; snap_pass gives a matching candidate order 0, which moves it
// forward in the list. Returns false when there is no relation to remember.
bool GX_Mouse_Tool::snap_next() {
  const GX_Relation* last = relation_at(relation_list().tail());
  if (!last) return false;
  remembered_relation() = *last;
  return true;
}

// Offers the grips around the selection rectangle and puts the one under the cursor at the head of
// the candidates, ahead of entity picks.
bool GX_Mouse_Tool::add_sel_rect_relation() {
  GX_Operation* op = operation();
  GX_Drawing* d = drawing();
  GX_Draw_Render* view = draw_render();
  if (!op || !d || !view || d->selection().is_empty()) return false;
  const GX_System_Setting& set = op->system_setting();
  const Zy_Rect& sel = d->sel_rect();
  if (same_point(sel.lt(), sel.rb(), resabs)) return false;
  if (d->selection().size() >= 2 && !set.get_bool_val(gx_setting::flag_grips_for_many))
    return false;

  // g is 4 screen pixels in drawing units, so grips keep their screen size at any zoom. With g =
  // 2, a selection from (10, 30) to (50, 10) gives a (8, 32), b (52, 8), a2 (6, 34), b2 (54, 6)
  // and centre c (30, 20).
  const double g = 4 * view->screen_to_drawing().scaling();
  const Zy_Pt a(sel.lt().x - g, sel.lt().y + g), b(sel.rb().x + g, sel.rb().y - g);
  const Zy_Pt a2(a.x - g, a.y + g), b2(b.x + g, b.y - g);
  const Zy_Pt c((a.x + b.x) / 2, (a.y + b.y) / 2);
  struct Grip {
    Zy_Pt at;
    int32_t kind;
  };
  struct Group {
    int flag;
    std::vector<Grip> grips;
  };
  using namespace gx_setting;
  using namespace gx_snap;
  const Group groups[] = {
      {flag_corner_grips,
       {{a, snap_grip_first},
        {b, snap_grip_second},
        {Zy_Pt(a.x, b.y), snap_grip_first_second},
        {Zy_Pt(b.x, a.y), snap_grip_second_first}}},
      {flag_centre_grip, {{c, snap_grip_centre}}},
      {flag_side_grips,
       {{Zy_Pt(a.x, c.y), snap_grip_left},
        {Zy_Pt(b.x, c.y), snap_grip_right},
        {Zy_Pt(c.x, a.y), snap_grip_top},
        {Zy_Pt(c.x, b.y), snap_grip_bottom}}},
      {flag_outer_corner_grips,
       {{a2, snap_grip_outer_first},
        {b2, snap_grip_outer_second},
        {Zy_Pt(a2.x, b2.y), snap_grip_outer_first_second},
        {Zy_Pt(b2.x, a2.y), snap_grip_outer_second_first}}},
  };
  // Points into groups, which must outlive its use below. The break leaves just the inner loop, so
  // where grips overlap a later group wins, such as an outer corner over the corner beside it.
  const Grip* hit = nullptr;
  for (const Group& group : groups) {
    // Grip flags count as on only with the value 1.
    if (set.get_bool_val(group.flag) != 1) continue;
    for (const Grip& grip : group.grips)
      if (distance(grip.at, cur_pos()) < g) {
        hit = &grip;
        break;
      }
  }
  if (!hit) return false;
  auto* rel = new GX_Relation(hit->kind, d);
  rel->ret_pos(hit->at);
  candidate_list().add_head(rel);
  snap_pos(hit->at);
  return true;
}

// Tests the cursor but moves the snap point: with the last point at (0, 10), tolerance 2 and the
// cursor at y 11, a snap point (40.5, 11.2) becomes (40.5, 10).
bool GX_Mouse_Tool::add_hor_relation() {
  const Zy_Pt_Node* last = pos_list().tail();
  if (!last) return false;
  if (std::abs(cur_pos().y - last->pt.y) > api_gx_get_snap_tol(operation())) return false;
  Zy_Pt p = snap_pos();
  p.y = last->pt.y;
  snap_pos(p);
  return true;
}

// Takes x from the last point and keeps y. When the horizontal aid has applied too, the snap point
// has both x and y of the last point.
bool GX_Mouse_Tool::add_ver_relation() {
  const Zy_Pt_Node* last = pos_list().tail();
  if (!last) return false;
  if (std::abs(cur_pos().x - last->pt.x) <= api_gx_get_snap_tol(operation())) {
    Zy_Pt p = snap_pos();
    p.x = last->pt.x;
    snap_pos(p);
  }
  return true;
}

// Pulls the snap point onto the endless line through a queued line entity and draws a guide from
// there to the nearer end. The entity already snapped on is left out.
bool GX_Mouse_Tool::add_extline_relation() {
  const double tol = api_gx_get_snap_tol(operation());
  GX_Drawable* snapped_on = get_snap_entity();
  for (Zy_Void_Node* n = queue_list().head(); n; n = n->next()) {
    auto* e = static_cast<GX_Drawable*>(n->data());
    Zy_Pt start, end, p;
    if (e == snapped_on || !line_ends(e, start, end)) continue;
    if (!project(snap_pos(), start, start - end, p)) continue;
    if (distance(snap_pos(), p) > tol) continue;
    // Later entities in the queue are tested against this moved point, not the original one.
    snap_pos(p);
    snap_rubber().draw_line(p, distance(p, end) <= distance(p, start) ? end : start);
  }
  return true;
}

// Pulls the snap point onto the perpendicular from the last point to a queued line. For last point
// (3, 4) and a line from (0, 0) to (10, 0) the foot is (3, 0), and a snap point (3.2, 2) moves to
// (3, 2).
bool GX_Mouse_Tool::add_prepe_relation() {
  const Zy_Pt_Node* last = pos_list().tail();
  if (!last) return false;
  const Zy_Pt from = last->pt;
  const double tol = api_gx_get_snap_tol(operation());
  GX_Drawable* snapped_on = get_snap_entity();
  for (Zy_Void_Node* n = queue_list().head(); n; n = n->next()) {
    auto* e = static_cast<GX_Drawable*>(n->data());
    Zy_Pt start, end, foot, q;
    if (e == snapped_on || !line_ends(e, start, end)) continue;
    if (!project(from, start, start - end, foot)) continue;
    // A last point on the line has no perpendicular direction.
    if (!project(snap_pos(), foot, foot - from, q)) continue;
    if (distance(snap_pos(), q) > tol) continue;
    snap_pos(q);
    // The marker copies its pen when it is made, so the style has to be set before draw_point.
    snap_rubber().set_style(2);
    snap_rubber().draw_point(foot, 5, 2);
  }
  return true;
}

bool GX_Mouse_Tool::add_line_circle_tangent() { return false; }
