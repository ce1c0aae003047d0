// The operation's event routing, tool stack, selection, deletion, view and message commands.

#include <unordered_set>
#include <vector>

#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_extend_obj.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/db/gx_rect_select.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_message.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_view_undo_redo.h"
#include "platform/gdi/window.h"
#include "platform/win_messages.h"

namespace {

bool is_mouse_message(int msg) {
  return msg >= GX_Mouse_Tool::msg_mouse_move && msg <= GX_Mouse_Tool::msg_rbutton_dblclk;
}

// Takes a tool off the stack and frees it unless an extension owns it.
void drop_tool(Zy_Void_List& stack, GX_Mouse_Tool* t) {
  while (stack.remove_value(t)) {
  }
  if (!is_extend_obj_tool(t)) gx_dispose_tool(t);
}

RECT pixel_rect(const Zy_Rect& r, const Zy_Tran& t, int grow) {
  const Zy_Pt a = r.lt() * t, b = r.rb() * t;
  return RECT{zy_saturate_pixel(a.x) - grow, zy_saturate_pixel(a.y) - grow,
              zy_saturate_pixel(b.x) + grow, zy_saturate_pixel(b.y) + grow};
}

}  // namespace

// ---- routing ----

// The active tool after honouring its exit request; null when none is left. `had_tool`
// tells whether there was a tool at all.
static GX_Mouse_Tool* routed_tool(GX_Operation& op, bool& had_tool) {
  GX_Mouse_Tool* t = op.get_active_tool();
  had_tool = t != nullptr;
  if (!t || !t->is_disable()) return t;
  drop_tool(op.mousetool_list(), t);
  t = op.get_active_tool();
  if (t) t->rubber().reset();
  return t;
}

int GX_Operation::process_mouse_event(int msg, unsigned flags, POINT& pt) {
  return process_event(msg, pt.x, pt.y, int(flags));
}

int GX_Operation::process_event(int msg, int x, int y, int flags) {
  // A tool that asked to go is not running: it is freed at once unless a handler is.
  bool had_tool = false;
  GX_Mouse_Tool* t = routed_tool(*this, had_tool);
  GX_Routing_Scope routing;
  if (!had_tool) return 0;
  if (!t || !is_mouse_message(msg)) return 1;
  GX_Draw_Render* r = draw_render();
  if (!r) return 0;
  const Zy_Pt p = Zy_Pt(x, y, 0) * r->screen_to_drawing();
  t->process_mouse_event(msg, x, y, p, flags);
  return 1;
}

int GX_Operation::process_event(MSG* m) {
  if (!m) return 0;
  bool had_tool = false;
  GX_Mouse_Tool* t = routed_tool(*this, had_tool);
  GX_Routing_Scope routing;
  if (!had_tool) return 0;
  if (!t) return 1;
  const int msg = int(m->message);
  if (msg == GX_Mouse_Tool::msg_key_down || msg == GX_Mouse_Tool::msg_key_up) {
    t->process_keyboard_event(msg, unsigned(m->wParam), 1, unsigned(m->lParam));
    return 1;
  }
  if (!is_mouse_message(msg)) return 1;
  POINT pt = m->pt;
  if (window_) ScreenToClient(window_, &pt);
  GX_Draw_Render* r = draw_render();
  if (!r) return 0;
  const Zy_Pt p = Zy_Pt(pt.x, pt.y, 0) * r->screen_to_drawing();
  // The message's key and button state goes on to the tool.
  t->process_mouse_event(msg, pt.x, pt.y, p, int(m->wParam));
  return 1;
}

int GX_Operation::process_keyboard_event(int msg, unsigned wparam, unsigned count,
                                         unsigned lparam) {
  GX_Routing_Scope routing;
  GX_Mouse_Tool* t = get_active_tool();
  if (!t) return 0;
  t->process_keyboard_event(msg, wparam, count, lparam);
  return 1;
}

// ---- tool stack ----

void GX_Operation::add_tool(GX_Mouse_Tool* t) {
  if (t) tools_.addIfAbsent(t);
}

void GX_Operation::add_tool(int id, const GX_String& title) {
  // The new tool clears the stack and pushes itself; the stack owns it.
  new GX_Mouse_Tool(id, title, this, false);
}

GX_Mouse_Tool* GX_Operation::get_active_tool() const {
  return tools_.tail() ? static_cast<GX_Mouse_Tool*>(tools_.tail()->data()) : nullptr;
}

int GX_Operation::get_active_tool_id() const {
  GX_Mouse_Tool* t = get_active_tool();
  return t ? int(t->id()) : -1;
}

const char* GX_Operation::get_active_tool_title() const {
  if (!tools_.head()) return "No tool!";
  return static_cast<GX_Mouse_Tool*>(tools_.head()->data())->title().ascii();
}

GX_Drawable* GX_Operation::get_snap_entity() const {
  if (!tools_.head()) return nullptr;
  return static_cast<GX_Mouse_Tool*>(tools_.head()->data())->get_snap_entity();
}

void GX_Operation::pop_tool(GX_Mouse_Tool*) {
  if (tools_.is_empty()) return;
  if (tools_.size() == 1) {
    clear_all_tools();
    return;
  }
  drop_tool(tools_, get_active_tool());
}

void GX_Operation::clear_all_tools() {
  std::vector<GX_Mouse_Tool*> all;
  for (Zy_Void_Node* n = tools_.head(); n; n = n->next())
    all.push_back(static_cast<GX_Mouse_Tool*>(n->data()));
  tools_.emptyYourself();
  for (GX_Mouse_Tool* t : all)
    if (!is_extend_obj_tool(t)) gx_dispose_tool(t);
}

// ---- selection ----

bool GX_Operation::add_entity_to_selection(GX_Drawable* e, bool redraw) {
  if (!e || !drawing_ || !e->general().visibility()) return false;
  if (e->general().lock() && !settings_.get_bool_val(gx_setting::flag_select_locked)) return false;
  if (!e->is_selected()) drawing_->selection().add(e);
  e->sel_flag(GX_Drawable::kSelected);
  if (GX_Draw_Node* n = e->draw_node()) n->flag(1);
  if (redraw) invalidate();
  return true;
}

bool GX_Operation::clear_selectlist(bool redraw) {
  if (!drawing_) return false;
  Zy_Void_List was;
  Zy_Void_List& sel = drawing_->selection();
  for (Zy_Void_Node* n = sel.head(); n; n = n->next()) {
    static_cast<GX_Drawable*>(n->data())->sel_flag(1);
    if (redraw) was.add(n->data());
  }
  sel.emptyYourself();
  if (redraw)
    if (GX_Draw_Render* r = draw_render()) r->redraw_list(was);
  return true;
}

bool GX_Operation::rect_select(const Zy_Pt& p1, const Zy_Pt& p2, bool redraw) {
  clear_selectlist(true);
  if (!drawing_) return true;
  GX_Draw_Render* r = draw_render();
  // Locked entities follow this operation's flag[18].
  gx_context::Scope scope(this);
  if (!r || r->display_mode() == 0) {
    Zy_Void_List found;
    api_gx_rect_select(*drawing_, p1, p2, p1.x < p2.x, found);
    for (Zy_Void_Node* n = found.head(); n; n = n->next())
      add_entity_to_selection(static_cast<GX_Drawable*>(n->data()), false);
  } else {
    const Zy_Pt a = p1 * r->drawing_to_screen(), b = p2 * r->drawing_to_screen();
    const double x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const double y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    GX_Object_List& list = drawing_->get_active_object_list();
    for (GX_Object* o = list.get_head(); o; o = o->next()) {
      auto* e = dynamic_cast<GX_Drawable*>(o);
      if (!e) continue;
      const RECT& s = e->screen_rect();
      if (s.left >= x0 && s.right <= x1 && s.bottom <= y1 && s.top >= y0)
        add_entity_to_selection(e, false);
    }
  }
  drawing_->build_sel_rect();
  if (redraw && r) r->redraw_list(drawing_->selection());
  return true;
}

bool GX_Operation::delete_selection() {
  if (!drawing_ || drawing_->selection().is_empty()) return false;
  Zy_Void_List copy;
  for (Zy_Void_Node* n = drawing_->selection().head(); n; n = n->next()) copy.add(n->data());
  clear_selectlist(true);
  delete_object_list(copy, true);
  return true;
}

bool GX_Operation::delete_object(GX_Object* o, bool redraw) {
  if (!o || !drawing_) return false;
  auto* e = dynamic_cast<GX_Drawable*>(o);
  if (e && e->is_selected()) {
    drawing_->selection().remove_value(e);
    e->sel_flag(1);
  }
  // The step goes into this operation's undo log.
  gx_context::Scope scope(this);
  const int type = int(o->object_type());
  if (e && type >= gx_id::type_geometry && type <= gx_id::type_extension) {
    Zy_Rect box;
    if (redraw) api_gx_get_entity_rect(o, box, drawing_.get());
    e->owner(nullptr);
    // Every holder (views of every operation on this drawing, tools, relations, previews)
    // is told before the object leaves, so nothing keeps a pointer to it.
    drawing_->remove_object(o, drawing_->object_list());
    if (redraw)
      if (GX_Draw_Render* r = draw_render()) {
        RECT px = pixel_rect(box, r->drawing_to_screen(), 0);
        r->redraw_rect(px);
      }
    return true;
  }
  if (o->object_id() == gx_id::id_layer) return delete_layer(static_cast<GX_Layer*>(o), redraw);
  if (o->object_id() == gx_id::id_block) {
    // Inserts and block both leave as undoable steps, so undo never brings back an insert
    // whose block is gone.
    const char* name = gx_table_name(o);
    if (!name || drawing_->delete_block(name, 2) < 0) return false;
    if (redraw) invalidate();
    return true;
  }
  // Nothing this operation knows how to delete.
  return false;
}

bool GX_Operation::delete_layer(GX_Layer* layer, bool redraw) {
  // New entities would be filed on a freed layer.
  if (drawing_->current_layer() == layer || layer->name() == "0") return false;
  // Entities of the entity list go with their layer; every other holder (blocks, layouts,
  // group members, views) moves to layer "0", since deleting those would break a block or a
  // group. Refused before anything changes when there is no layer "0" to move them to.
  std::vector<GX_Drawable*> users = drawing_->layer_users(layer);
  Zy_Void_List doomed;
  GX_Object_Vector moved;
  for (GX_Drawable* d : users) {
    if (d->owner_list() == &drawing_->object_list()) doomed.add(d);
    else moved.push_back(d);
  }
  // Objects the undo log keeps outside the drawing must not come back on a freed layer.
  const bool layer_freed_now = !undo_.is_recording();
  GX_Object_Vector held;
  undo_.held_objects(held, layer_freed_now);
  for (GX_Object* h : held)
    if (auto* d = dynamic_cast<GX_Drawable*>(h); d && d->general().layer() == layer)
      moved.push_back(d);
  GX_Layer* zero = nullptr;
  if (!moved.empty()) {
    zero = drawing_->find_layer("0");
    if (!zero || zero == layer) return false;
  }
  // Moved first: a member of a group that goes with the layer may be freed with its group.
  if (!moved.empty()) {
    undo_.rec_step(new GX_Layer_Cmd(moved, layer, zero));
    for (GX_Object* m : moved) {
      auto* d = static_cast<GX_Drawable*>(m);
      d->general().layer(zero);
      d->build_draw();
    }
    if (redraw) invalidate();
  }
  if (!doomed.is_empty()) delete_object_list(doomed, redraw);
  drawing_->remove_object(layer, drawing_->layer_list());
  return true;
}

bool GX_Operation::delete_object_list(Zy_Void_List& l, bool redraw) {
  if (l.is_empty()) return false;
  Zy_Rect box;
  const bool have_box = redraw && api_gx_get_entity_list_rect(l, box);
  std::vector<GX_Object*> all;
  for (Zy_Void_Node* n = l.head(); n; n = n->next())
    all.push_back(static_cast<GX_Object*>(n->data()));
  for (GX_Object* o : all) delete_object(o, false);
  if (have_box)
    if (GX_Draw_Render* r = draw_render()) {
      RECT px = pixel_rect(box, r->drawing_to_screen(), 8);
      r->redraw_rect(px);
    }
  return true;
}

// ---- drawing and views ----

void GX_Operation::draw(HDC dc) {
  if (GX_Draw_Render* r = draw_render()) r->draw(dc);
}

void GX_Operation::compute_transf() {
  if (GX_Draw_Render* r = draw_render()) r->compute_transf();
}

void GX_Operation::redraw_all() { invalidate(); }

void GX_Operation::invalidate() {
  if (GX_Draw_Render* r = draw_render()) r->invalidate();
}

void GX_Operation::redraw_rect(const Zy_Pt&, const Zy_Pt&) { invalidate(); }

void GX_Operation::redraw_object(GX_Drawable* e) {
  if (GX_Draw_Render* r = draw_render()) r->redraw_object(e);
}

void GX_Operation::redraw_list(Zy_Void_List& l) {
  if (GX_Draw_Render* r = draw_render()) r->redraw_list(l);
}

void GX_Operation::draw_object(GX_Drawable* e) {
  if (GX_Draw_Render* r = draw_render()) r->draw_object(e);
}

void GX_Operation::zoom_window(const Zy_Pt& a, const Zy_Pt& b) {
  if (GX_Draw_Render* r = draw_render()) r->zoom_window(a, b);
}

void GX_Operation::zoom_all() {
  if (GX_Draw_Render* r = draw_render()) r->zoom_all();
}

void GX_Operation::pan_view(const Zy_Pt& from, const Zy_Pt& to) {
  if (GX_Draw_Render* r = draw_render()) r->pan_view(from, to);
}

void GX_Operation::scale_view(double f) {
  if (GX_Draw_Render* r = draw_render()) r->scale_view(f);
}

void GX_Operation::scale_view(double f, int x, int y) {
  if (GX_Draw_Render* r = draw_render()) r->scale_view(f, x, y);
}

void GX_Operation::display_previous_view() {
  GX_Draw_Render* r = draw_render();
  if (!r || !r->view_undo_redo()) return;
  r->view_undo_redo()->previous_view();
  redraw_all();
}

void GX_Operation::display_next_view() {
  GX_Draw_Render* r = draw_render();
  if (!r || !r->view_undo_redo()) return;
  r->view_undo_redo()->next_view();
  redraw_all();
}

void GX_Operation::record_trans() {
  GX_Draw_Render* r = draw_render();
  if (r && r->view_undo_redo()) r->view_undo_redo()->add_trans();
}

bool GX_Operation::is_can_previous_view() const {
  GX_Draw_Render* r = draw_render();
  return r && r->view_undo_redo() && r->view_undo_redo()->is_can_previous();
}

bool GX_Operation::is_can_next_view() const {
  GX_Draw_Render* r = draw_render();
  return r && r->view_undo_redo() && r->view_undo_redo()->is_can_next();
}

// ---- messages ----

bool GX_Operation::send_message(const char* text, int32_t value, int32_t) {
  auto* m = new GX_Message();
  m->set_text(text);
  m->value = value;
  messages_.add(m);
  return true;
}

void GX_Operation::clear_message_list() {
  for (Zy_Void_Node* n = messages_.head(); n; n = n->next())
    delete static_cast<GX_Message*>(n->data());
  messages_.emptyYourself();
}
