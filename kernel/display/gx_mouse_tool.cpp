/*
 * Routes mouse events to a tool's handlers, with the position snapped first, and keeps the
 * relations, points and entities the tool works with. process_mouse_event stores the raw position,
 * lets process_snap refresh the relations and calls the message's handler between two global
 * callbacks. New relations gather in candidates_ and move to current_ when they differ from it;
 * the tool owns both lists. A tool can be disposed of from inside a handler: while a
 * GX_Routing_Scope lives, gx_dispose_tool only buries it, and the next outermost scope or an
 * explicit flush frees it.
 */
#include "kernel/display/gx_mouse_tool.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/numfmt.h"
#include "zybase/zy_globals.h"

GX_Mouse_Event_Callback g_mouse_event_callback_prev = nullptr;
GX_Mouse_Event_Callback g_mouse_event_callback = nullptr;
GX_Mouse_Cursor_Callback g_mouse_cursor_callback = nullptr;
char g_command[kGxCommandSize] = {};

namespace {

constexpr unsigned kShiftKey = 16;

// A count and not a flag, because a handler can cause another event to be routed inside its own.
int g_routing_depth = 0;

// Tools taken off their stack while a handler was running, freed later.
struct Graveyard {
  std::vector<GX_Mouse_Tool*> tools;
  ~Graveyard() {
    std::vector<GX_Mouse_Tool*> left;
    // Emptied before anything is deleted: a tool's destructor erases the tool from this same
    // vector, which would upset a loop running over it.
    left.swap(tools);
    for (GX_Mouse_Tool* t : left) {
      // Detached first, so that the destructor does not reach for the stack of an operation that
      // may be gone by the time this static is destroyed.
      t->operation(nullptr);
      delete t;
    }
  }
};

Graveyard& graveyard() {
  static Graveyard g;
  return g;
}

bool buried(const GX_Mouse_Tool* t) {
  const auto& v = graveyard().tools;
  return std::find(v.begin(), v.end(), t) != v.end();
}

void take_off_stack(GX_Operation* op, GX_Mouse_Tool* t) {
  if (!op) return;
  // Repeated until nothing is found, so that a tool stacked more than once leaves no pointer
  // behind.
  while (op->mousetool_list().remove_value(t)) {
  }
}

void remove_all(Zy_Void_List& l, const void* p) {
  while (l.remove_value(p)) {
  }
}

}  // namespace

GX_Routing_Scope::GX_Routing_Scope() {
  // Only the outermost scope frees. In a nested one, a buried tool's handler may still be on the
  // call stack.
  if (g_routing_depth == 0) gx_flush_tool_graveyard(nullptr);
  ++g_routing_depth;
}

// Nothing is freed here: tools buried during the event wait for the next outermost scope or an
// explicit flush.
GX_Routing_Scope::~GX_Routing_Scope() { --g_routing_depth; }

bool GX_Routing_Scope::active() { return g_routing_depth > 0; }

// Asking twice for the same tool during an event is harmless, as one already buried is ignored.
// Outside an event the tool is deleted at once.
void gx_dispose_tool(GX_Mouse_Tool* tool) {
  if (!tool || buried(tool)) return;
  if (!GX_Routing_Scope::active()) {
    delete tool;
    return;
  }
  // The tool leaves the stack now although the object lives on. It keeps its operation pointer, by
  // which gx_flush_tool_graveyard later finds the tools of one operation.
  take_off_stack(tool->operation(), tool);
  tool->rubber().reset();
  tool->snap_rubber().reset();
  graveyard().tools.push_back(tool);
}

// Null frees every buried tool; otherwise only those of `op`.
void gx_flush_tool_graveyard(GX_Operation* op) {
  std::vector<GX_Mouse_Tool*> doomed;
  auto& v = graveyard().tools;
  for (auto it = v.begin(); it != v.end();) {
    if (!op || (*it)->operation() == op) {
      // Collected first and deleted after the loop, because each destructor edits the same vector
      // and would invalidate the iterator.
      doomed.push_back(*it);
      it = v.erase(it);
    } else {
      ++it;
    }
  }
  for (GX_Mouse_Tool* t : doomed) delete t;
}

size_t gx_tool_graveyard_size() { return graveyard().tools.size(); }

// ---- watch ----

GX_Mouse_Tool::Watch::~Watch() { follow(nullptr); }

// Registers with one drawing at a time and leaves the old one first. Following the same drawing
// again does nothing, so it is not registered twice.
void GX_Mouse_Tool::Watch::follow(GX_Drawing* d) {
  if (d == drawing_) return;
  if (drawing_) drawing_->remove_observer(this);
  drawing_ = d;
  if (drawing_) drawing_->add_observer(this);
}

void GX_Mouse_Tool::Watch::drawing_destroyed(GX_Drawing& d) {
  if (&d != drawing_) return;
  // Cleared without remove_observer, so that a later follow() does not call into a drawing that no
  // longer exists.
  drawing_ = nullptr;
  // Everything the tool borrows belongs to the drawing going away.
  tool_.queue_.emptyYourself();
  tool_.picked_.emptyYourself();
  tool_.clear_relations();
  tool_.remembered_ = GX_Relation();
  tool_.last_snap_entity_ = nullptr;
  for (GX_Rubber* r : {&tool_.rubber_, &tool_.snap_rubber_}) {
    GX_Rubber::delete_drw_list(r->new_list());
    GX_Rubber::delete_drw_list(r->old_list());
  }
}

// ---- life cycle ----

GX_Mouse_Tool::GX_Mouse_Tool() = default;

GX_Mouse_Tool::GX_Mouse_Tool(int32_t id, const GX_String& title, GX_Operation* op, bool keep)
    : title_(title), id_(id) {
  operation_ = op;
  if (op) {
    if (!keep) op->clear_all_tools();
    // Even with `keep`, a view tool on top clears the whole stack, not just itself.
    if (GX_Mouse_Tool* active = op->get_active_tool(); active && is_view_tool_id(active->id()))
      op->clear_all_tools();
    op->add_tool(this);
  }
  // The assignment above sets only the pointer; this call also hands both rubbers the renderer and
  // makes the watch follow the drawing.
  operation(op);
}

// Removes the tool from both places that hold its address, the operation's stack and the
// graveyard. The shared command buffer is emptied whichever tool dies.
GX_Mouse_Tool::~GX_Mouse_Tool() {
  g_command[0] = 0;
  clear_relations();
  snap_rubber_.reset();
  take_off_stack(operation_, this);
  auto& v = graveyard().tools;
  v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

// Null detaches the tool: both rubbers lose their renderer and the watch lets go of the drawing.
void GX_Mouse_Tool::operation(GX_Operation* op) {
  operation_ = op;
  GX_Draw_Render* r = op ? op->draw_render() : nullptr;
  GX_Draw_Render_List* l = op ? &op->draw_render_list() : nullptr;
  for (GX_Rubber* rb : {&rubber_, &snap_rubber_}) {
    rb->renderer(r);
    rb->render_list(l);
  }
  watch_.follow(op ? op->drawing() : nullptr);
}

GX_Drawing* GX_Mouse_Tool::drawing() const { return operation_ ? operation_->drawing() : nullptr; }

GX_Draw_Render* GX_Mouse_Tool::draw_render() const {
  return operation_ ? operation_->draw_render() : nullptr;
}

bool GX_Mouse_Tool::is_snap() const { return operation_ && operation_->is_snap(); }

void GX_Mouse_Tool::is_snap(bool on) {
  if (operation_) operation_->is_snap(on);
}

// ---- dispatch ----

int GX_Mouse_Tool::process_mouse_event(int msg, int x, int y, const Zy_Pt& pt, int flags) {
  // Must outlive everything below, because a handler may dispose of this very tool.
  GX_Routing_Scope routing;
  GX_Draw_Render* r = draw_render();
  // No view (before init, after close_drawing): there is nothing to work in.
  if (!r) return 0;
  // The operation may have changed its drawing since the last event.
  watch_.follow(operation_->drawing());
  const Zy_Rect& lim = r->enable_rect();
  // A rectangle whose corners coincide means no limit, and view tools ignore the limit. An event
  // outside returns 0 before the positions, relations or callbacks are touched.
  if (!same_point(lim.lt(), lim.rb(), resabs) && !is_view_tool_id(id_)) {
    const double y0 = std::min(lim.lt().y, lim.rb().y), y1 = std::max(lim.lt().y, lim.rb().y);
    // With g_y_dir set the left-top corner must hold the larger y; without it the two may come in
    // either order.
    const bool in_y = g_y_dir ? (lim.rb().y <= pt.y && pt.y <= lim.lt().y)
                              : (y0 <= pt.y && pt.y <= y1);
    if (pt.x < lim.lt().x || pt.x > lim.rb().x || !in_y) return 0;
  }
  pixel_ = POINT{x, y};
  cursor_ = pt;
  // The raw point is the default, so the handlers have a position when snapping is off.
  snap_ = pt;
  if (operation_->is_snap()) process_snap(pt);
  if (g_mouse_event_callback_prev) g_mouse_event_callback_prev(msg, flags, snap_.x, snap_.y);
  switch (msg) {
    case msg_mouse_move:
      mousemove(flags);
      if (g_mouse_cursor_callback) {
        GX_Relation* rel = get_relation();
        // Reports -1 when nothing is snapped to.
        g_mouse_cursor_callback(rel ? int(rel->type()) : -1, 0);
      }
      break;
    case msg_lbutton_down:
      snap_rubber_.reset();
      lbuttondown(flags);
      break;
    case msg_lbutton_up: lbuttonup(flags); break;
    case msg_lbutton_dblclk: lbuttondblclk(flags); break;
    case msg_rbutton_down: rbuttondown(flags); break;
    case msg_rbutton_up: rbuttonup(flags); break;
    case msg_rbutton_dblclk: rbuttondblclk(flags); break;
    default: break;
  }
  // If the handler passed this tool to gx_dispose_tool, it is only buried, so snap_ can still be
  // read here.
  if (g_mouse_event_callback) g_mouse_event_callback(msg, flags, snap_.x, snap_.y);
  return 1;
}

// Snapping is off while Shift is held and goes on at its release. The result is 0 in either case.
int GX_Mouse_Tool::process_keyboard_event(int msg, unsigned wparam, unsigned, unsigned) {
  if (wparam != kShiftKey) return 0;
  if (msg == msg_key_down) is_snap(false);
  else if (msg == msg_key_up) is_snap(true);
  return 0;
}

void GX_Mouse_Tool::lbuttondown(int) {}
void GX_Mouse_Tool::lbuttonup(int) {}
void GX_Mouse_Tool::lbuttondblclk(int) {}
void GX_Mouse_Tool::rbuttondown(int) {}
void GX_Mouse_Tool::rbuttonup(int) {}
void GX_Mouse_Tool::rbuttondblclk(int) {}
void GX_Mouse_Tool::mousemove(int) {}
void GX_Mouse_Tool::draw(HDC) {}
void GX_Mouse_Tool::create_relation() { snap_pass(); }
void GX_Mouse_Tool::add_other_relation() { snap_other_relations(); }

// ---- points ----

void GX_Mouse_Tool::push_pos() {
  Zy_Pt_Node* n = points_.add_tail(snap_, 0);
  // The point remembers the type of relation it was snapped by; 0 stays when there was none.
  if (GX_Relation* rel = get_relation()) n->flag = rel->type();
  last_snap_entity_ = get_snap_entity();
}

bool GX_Mouse_Tool::clear_pos_list() {
  points_.emptyYourself();
  return true;
}

void GX_Mouse_Tool::restart() {
  points_.emptyYourself();
  clear_relations();
  queue_.emptyYourself();
  snap_rubber_.reset();
}

// ---- relations ----

void GX_Mouse_Tool::clear_relation_list(Zy_Void_List& l) {
  for (Zy_Void_Node* n = l.head(); n; n = n->next()) delete static_cast<GX_Relation*>(n->data());
  l.emptyYourself();
}

// Both lists own their relations, so the objects are deleted along with the nodes.
void GX_Mouse_Tool::clear_relations() {
  clear_relation_list(candidates_);
  clear_relation_list(current_);
}

GX_Relation* GX_Mouse_Tool::get_relation() const {
  return current_.head() ? static_cast<GX_Relation*>(current_.head()->data()) : nullptr;
}

GX_Drawable* GX_Mouse_Tool::get_snap_entity() const {
  GX_Relation* r = get_relation();
  return r ? r->able() : nullptr;
}

// Moves ownership: the pointers go over to current_, and candidates_ is emptied without deleting
// what they point to.
void GX_Mouse_Tool::add_relation() {
  for (Zy_Void_Node* n = candidates_.head(); n; n = n->next()) current_.add(n->data());
  candidates_.emptyYourself();
}

// Compares the sizes and the first relation only. A non-empty candidates_ of equal size also
// guarantees that current_ has a head to read.
bool GX_Mouse_Tool::is_same_relation() const {
  if (candidates_.is_empty() || candidates_.size() != current_.size()) return false;
  auto* a = static_cast<GX_Relation*>(candidates_.head()->data());
  auto* b = static_cast<GX_Relation*>(current_.head()->data());
  return a->is_same(*b);
}

void GX_Mouse_Tool::deal_with_relation(GX_Relation* r) { snap_candidate(r); }

void GX_Mouse_Tool::process_snap(const Zy_Pt&) {
  // A negative operation state suspends snapping and leaves the relations as they are.
  if (!operation_ || !operation_->is_snap() || operation_->state() < 0 || !draw_render()) return;
  create_relation();
  if (candidates_.is_empty()) {
    clear_relation_list(current_);
  } else if (is_same_relation()) {
    // The same snap as before: the fresh duplicates go and the current objects stay, so pointers
    // to them remain good between mouse moves.
    clear_relation_list(candidates_);
  } else {
    clear_relation_list(current_);
    add_relation();
  }
}

void GX_Mouse_Tool::snap_stop() {
  // The switch belongs to the operation, so it holds for its other tools too.
  is_snap(false);
  clear_relations();
  snap_rubber_.reset();
}

// Keeps the current relations, where snap_restart drops them.
void GX_Mouse_Tool::snap_start() {
  snap_rubber_.reset();
  is_snap(true);
}

void GX_Mouse_Tool::snap_restart() {
  clear_relations();
  snap_rubber_.reset();
  is_snap(true);
}

void GX_Mouse_Tool::highlight_relation() {
  snap_rubber_.reset();
  GX_Relation* rel = get_relation();
  if (!rel || rel->ent_list().is_empty()) return;
  snap_rubber_.draw_begin();
  snap_rubber_.highlight_entity_list(rel->ent_list());
  snap_rubber_.draw_end();
}

// Without the label flag only the marker is drawn. With it, the point (12.5, 3) is labelled
// "12.50,3.00", and the view is redrawn.
void GX_Mouse_Tool::hightlight_key_point() {
  if (!get_relation() || !operation_) return;
  if (!operation_->system_setting().get_bool_val(gx_setting::flag_label_snap_point)) {
    rubber_.draw_point(snap_, 5, 0);
    return;
  }
  rubber_.draw_begin();
  rubber_.xor_flag(false);
  rubber_.draw_point(snap_, 5, 0);
  rubber_.draw_end();
  char label[64];
  zy::snprintf_c(label, sizeof label, "%.2f,%.2f", snap_.x, snap_.y);
  // The label stands just above the marker, on the snap point's pixel.
  const Zy_Pt px = snap_ * operation_->drawing_to_screen();
  // Screen y grows downwards: a snap on pixel (300, 200) puts the label at (300, 194).
  rubber_.draw_text(zy_saturate_pixel(px.x), zy_saturate_pixel(px.y) - 6, label, 12, 8);
  operation_->redraw_all();
}

// ---- entity lists ----

void GX_Mouse_Tool::add_obj_to_queue_list(GX_Drawable* e) {
  if (!e) return;
  // Above the capacity entries leave from the head, oldest first: with room for two, adding A, B
  // and C leaves B and C.
  queue_.addIfAbsent(e);
  while (queue_.size() > queue_capacity_) queue_.remove_node(queue_.head());
}

bool GX_Mouse_Tool::deal_pickobj_list(Zy_Void_List& l) {
  std::unordered_set<const void*> keep;
  for (Zy_Void_Node* n = l.head(); n; n = n->next()) keep.insert(n->data());
  // Noted before picked_ is replaced and told only afterwards, so an entity's lost_focus already
  // finds the new pick list.
  std::vector<GX_Drawable*> lost;
  for (Zy_Void_Node* n = picked_.head(); n; n = n->next())
    if (!keep.count(n->data())) lost.push_back(static_cast<GX_Drawable*>(n->data()));
  picked_.emptyYourself();
  for (Zy_Void_Node* n = l.head(); n; n = n->next()) picked_.add(n->data());
  for (GX_Drawable* e : lost) e->lost_focus(this);
  return true;
}

// An entity with a fixed pixel size gives false even when hit: its hit is handed on as a
// snap_inside_area relation instead. True is left for entities without bounds and for points
// within `tol` of the rectangle.
bool GX_Mouse_Tool::is_pt_in_object_rect(GX_Drawable* e, const Zy_Pt& p, double tol) {
  if (!e) return false;
  if (gx_id::unbounded(e->object_id())) return true;
  const Zy_Rect& r = e->rect();
  const int32_t* size = e->scr_size();
  if (size[0] != 0 && size[1] != 0) {
    GX_Draw_Render* view = draw_render();
    const double s = view ? view->screen_to_drawing().scaling() : 1.0;
    const Zy_Pt c = r.center();
    // Half the pixel size in drawing units: 40 pixels at 0.5 units per pixel reach 10 units from
    // the centre.
    const double hw = size[0] * s / 2, hh = size[1] * s / 2;
    const bool in = p.x >= c.x - hw - tol && p.x <= c.x + hw + tol && p.y >= c.y - hh - tol &&
                    p.y <= c.y + hh + tol;
    if (in) {
      auto* rel = new GX_Relation(gx_snap::snap_inside_area, drawing());
      rel->ent_list().add(e);
      rel->ret_pos(p);
      deal_with_relation(rel);
    }
    return false;
  }
  if (p.x < r.lt().x - tol || p.x > r.rb().x + tol) return false;
  if (g_y_dir) return r.rb().y - tol <= p.y && p.y <= r.lt().y + tol;
  const double y0 = std::min(r.lt().y, r.rb().y), y1 = std::max(r.lt().y, r.rb().y);
  return y0 - tol <= p.y && p.y <= y1 + tol;
}

// Clears each place where the tool holds `object`: lists, relations, the remembered snap and both
// rubbers.
void GX_Mouse_Tool::forget(const GX_Object* object) {
  if (!object) return;
  remove_all(queue_, object);
  remove_all(picked_, object);
  for (Zy_Void_List* l : {&current_, &candidates_}) {
    for (Zy_Void_Node* n = l->head(); n;) {
      // Read before the node can be removed below.
      Zy_Void_Node* next = n->next();
      auto* rel = static_cast<GX_Relation*>(n->data());
      // True means the relation cannot stand without the object, so it is deleted with its node.
      if (rel->forget(object)) {
        delete rel;
        l->remove_node(n);
      }
      n = next;
    }
  }
  remembered_.forget(object);
  if (last_snap_entity_ == object) last_snap_entity_ = nullptr;
  rubber_.forget(object);
  snap_rubber_.forget(object);
}

// ---- free functions ----

double api_gx_get_snap_tol(GX_Operation* op) {
  if (!op) op = g_active_operation;
  GX_Draw_Render* r = op ? op->draw_render() : nullptr;
  if (!r) return 0.0;
  return op->system_setting().get_long_val(gx_setting::long_snap_aperture) *
         r->screen_to_drawing().scaling();
}

bool api_get_snap_pos(GX_Draw_Render&, Zy_Pt p, Zy_Pt& out, int& kind, Zy_Void_List& entities) {
  GX_Mouse_Tool tool;
  tool.process_snap(p);
  GX_Relation* rel = tool.get_relation();
  if (!rel) return false;
  out = tool.snap_pos();
  kind = int(rel->type());
  // `out` and `kind` are already written when a relation without an entity ends in false.
  if (!rel->able()) return false;
  entities.add(rel->able());
  return true;
}
