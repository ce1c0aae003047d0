// The control's entity members. Pages name objects by kernel handles, checked on every use
// against the view's drawing: an unknown, released or foreign handle names nothing.

#include <cmath>

#include "kernel/api/gx_select_api.h"
#include "kernel/api/gx_transform_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_handle_table.h"
#include "kernel/core/gx_list_changes.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/text/gx_text.h"
#include "platform/codec.h"
#include "viewer/ground/active_operation.h"
#include "viewer/control/vuelix_ctrl.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_void_list.h"

namespace {

GX_Drawing* drawing_of(CVuelixView* v) { return v ? v->operation().drawing() : nullptr; }

// The live object of a handle when it sits in one of the drawing's own lists.
GX_Object* checked(GX_Drawing& d, int32_t handle) {
  if (handle <= 0) return nullptr;
  GX_Object* o = gx_handles::lookup(GX_Handle(handle));
  if (!o) return nullptr;
  const GX_Object_List* owner = o->owner_list();
  for (GX_Object_List* l : {&d.object_list(), &d.layer_list(), &d.text_style_list(),
                            &d.block_list(), &d.hide_list()})
    if (owner == l) return o;
  return nullptr;
}

// The objects an id names in the view's drawing: -1 every entity, -2 the selection, -11 the
// layers, a positive value the object of that handle; anything else nothing.
bool list_of(CVuelixView* v, int32_t id, Zy_Void_List& out) {
  out.emptyYourself();
  GX_Drawing* d = drawing_of(v);
  if (!d) return false;
  if (id == gx_list_code::all_entities || id == gx_list_code::selection ||
      id == gx_list_code::layers)
    return api_gx_get_entity_list_by_obj_id(out, id, v->operation()) && out.count() > 0;
  GX_Object* o = checked(*d, id);
  if (!o) return false;
  out.add_tail(o);
  return true;
}

GX_Object* first_of(CVuelixView* v, int32_t id) {
  Zy_Void_List list;
  return list_of(v, id, list) ? static_cast<GX_Object*>(list.head()->data()) : nullptr;
}

// The first listed object when it is an entity of the drawing's entity list.
GX_Object* ordered_entity(CVuelixView* v, int32_t id) {
  GX_Object* o = first_of(v, id);
  GX_Drawing* d = drawing_of(v);
  return o && d && d->object_list().contains(o) ? o : nullptr;
}

// Only entities are edited; a list of layers (-11) edits nothing.
bool entities_of(CVuelixView* v, int32_t id, Zy_Void_List& out) {
  if (!list_of(v, id, out)) return false;
  for (Zy_Void_Node* n = out.head(); n; n = n->next())
    if (!dynamic_cast<GX_Drawable*>(static_cast<GX_Object*>(n->data()))) return false;
  return true;
}

int32_t handle_of(const GX_Object* o) { return o ? int32_t(o->handle()) : 0; }

// Edits run on this control's operation: the kernel files new entities and undo steps in the
// active one, which on a page of several controls is whichever the pointer crossed last.
vuelix::Active_Operation_Scope own_operation(CVuelixView* v) {
  return vuelix::Active_Operation_Scope(v ? &v->operation() : g_active_operation);
}

}  // namespace

double CVuelixCtrl::GetReal(int32_t id, int32_t item) {
  GX_Object* o = first_of(m_pView, id);
  return o ? o->get_real(item, 0) : 0.0;
}

int32_t CVuelixCtrl::GetLong(int32_t id, int32_t item) {
  GX_Object* o = first_of(m_pView, id);
  return o ? o->get_int(item, 0) : 0;
}

std::string CVuelixCtrl::GetString(int32_t id, int32_t item) {
  GX_Object* o = first_of(m_pView, id);
  const char* s = o ? o->get_string(item, 0) : nullptr;
  return s ? std::string(s) : std::string();
}

int32_t CVuelixCtrl::GetRect(int32_t id, std::array<double, 4>& pts) {
  Zy_Void_List list;
  if (!entities_of(m_pView, id, list)) return 0;
  // The kernel's extents leave out the empty boxes of rays and construction lines, which
  // would otherwise stretch the answer to the origin.
  Zy_Rect r;
  if (!api_gx_get_entity_list_rect(list, r)) return 0;
  pts = {r.lt().x, r.lt().y, r.rb().x, r.rb().y};
  return 1;
}

int32_t CVuelixCtrl::GetObject(int32_t index) {
  GX_Drawing* d = drawing_of(m_pView);
  if (!d || index < 1) return 0;
  GX_Object_List& list = d->object_list();
  // The last answer is a position only while no list has changed since: a move in the
  // drawing order, an insert or delete ahead of it or an undo shifts what an index names.
  GX_Object* last = enum_index_ > 0 && enum_changes_ == gx_object_list_changes()
                        ? gx_handles::lookup(enum_handle_)
                        : nullptr;
  if (last && !list.contains(last)) last = nullptr;
  GX_Object* o = nullptr;
  if (last && index == enum_index_ + 1) o = last->next();
  else if (last && index == enum_index_) o = last;
  else o = index <= list.count() ? list.get(index - 1) : nullptr;
  enum_index_ = o ? index : 0;
  enum_handle_ = o ? o->handle() : 0;
  enum_changes_ = gx_object_list_changes();
  return handle_of(o);
}

int32_t CVuelixCtrl::FindText(std::string text, int16_t) {
  GX_Drawing* d = drawing_of(m_pView);
  if (!d) return 0;
  for (GX_Object* o = d->object_list().get_head(); o; o = o->next()) {
    if (o->object_id() != gx_id::id_text) continue;
    const char* s = o->get_string(gx_prop::prop_text_string, 0);
    if (s && zy::iequals_mbcs(s, text)) return handle_of(o);
  }
  return 0;
}

int32_t CVuelixCtrl::GetSnapObject() {
  if (!m_pView) return 0;
  GX_Mouse_Tool* tool = m_pView->operation().get_active_tool();
  GX_Drawable* e = tool ? tool->get_snap_entity() : nullptr;
  GX_Drawing* d = drawing_of(m_pView);
  return e && d && checked(*d, handle_of(e)) ? handle_of(e) : 0;
}

int32_t CVuelixCtrl::RectSelect(double ltx, double lty, double rbx, double rby, int16_t flag) {
  const auto active = own_operation(m_pView);
  if (m_pView && drawing_of(m_pView))
    m_pView->operation().rect_select(Zy_Pt(ltx, lty, 0), Zy_Pt(rbx, rby, 0), flag == 1);
  return 0;
}

int32_t CVuelixCtrl::LockObject(int32_t id, int16_t val) {
  const auto active = own_operation(m_pView);
  Zy_Void_List list;
  if ((val != 0 && val != 1) || !entities_of(m_pView, id, list)) return 0;
  for (Zy_Void_Node* n = list.head(); n; n = n->next())
    static_cast<GX_Drawable*>(n->data())->general().lock(val == 1);
  return 0;
}

int32_t CVuelixCtrl::SetLong(int32_t id, int32_t item, int32_t val) {
  const auto active = own_operation(m_pView);
  GX_Drawing* d = drawing_of(m_pView);
  if (!d) return 0;
  if (GX_Object* style = checked(*d, id); style && style->object_id() == gx_id::id_text_style) {
    style->set_int(item, val, 0);
    return 1;
  }
  Zy_Void_List list;
  if (!list_of(m_pView, id, list)) return 0;
  for (Zy_Void_Node* n = list.head(); n; n = n->next()) {
    auto* o = static_cast<GX_Object*>(n->data());
    o->set_int(item, val, 0);
    if (auto* e = dynamic_cast<GX_Drawable*>(o); e && item != -212) e->build_draw();
  }
  return 0;
}

void CVuelixCtrl::MoveToFront(int32_t id) {
  const auto active = own_operation(m_pView);
  GX_Object* e = ordered_entity(m_pView, id);
  if (!e || !e->next()) return;
  GX_Object* after = e->next();
  GX_Object_List& list = drawing_of(m_pView)->object_list();
  list.remove(e);
  if (after->next()) list.insert(e, after->next());
  else list.add_tail(e);
}

void CVuelixCtrl::MoveToBack(int32_t id) {
  const auto active = own_operation(m_pView);
  GX_Object* e = ordered_entity(m_pView, id);
  if (!e) return;
  GX_Object_List& list = drawing_of(m_pView)->object_list();
  list.remove(e);
  list.add_head(e);
}

void CVuelixCtrl::MoveToForefront(int32_t id) {
  const auto active = own_operation(m_pView);
  GX_Object* e = ordered_entity(m_pView, id);
  if (!e) return;
  GX_Object_List& list = drawing_of(m_pView)->object_list();
  list.remove(e);
  list.add_tail(e);
}

void CVuelixCtrl::MoveToBackmost(int32_t id) { MoveToBack(id); }

int32_t CVuelixCtrl::RotateObject(int32_t id, double bx, double by, double angle, int16_t) {
  const auto active = own_operation(m_pView);
  Zy_Void_List list;
  if (!std::isfinite(bx) || !std::isfinite(by) || !std::isfinite(angle) ||
      !entities_of(m_pView, id, list))
    return 0;
  const Zy_Pt base(bx, by, 0);
  if (api_gx_rotate_entity_list(list, base, angle)) {
    GX_Operation& op = m_pView->operation();
    op.rec_cmd_begin(vuelix::load_text(vuelix::res::undo_rotate).c_str());
    op.undo_redo().rec_drag(list, base, 1.0, 1.0, angle);
  }
  drawing_of(m_pView)->build_sel_rect();
  return 0;
}

int32_t CVuelixCtrl::ScaleObject(int32_t id, double bx, double by, double sx, double sy,
                                 int16_t flag) {
  const auto active = own_operation(m_pView);
  Zy_Void_List list;
  if (!std::isfinite(bx) || !std::isfinite(by) || !std::isfinite(sx) || !std::isfinite(sy) ||
      !entities_of(m_pView, id, list))
    return 0;
  if (!api_gx_scale_entity_list(list, Zy_Pt(bx, by, 0), sx, sy)) return 0;
  if (flag != 0) {
    Zy_Void_List& sel = m_pView->operation().selection();
    for (Zy_Void_Node* n = list.head(); n; n = n->next())
      if (!sel.find(n->data())) sel.add_tail(n->data());
  }
  drawing_of(m_pView)->build_sel_rect();
  return 0;
}

int32_t CVuelixCtrl::MirrorObject(int32_t id, double x0, double y0, double x1, double y1,
                                  int16_t) {
  const auto active = own_operation(m_pView);
  Zy_Void_List list;
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1) ||
      !entities_of(m_pView, id, list))
    return 0;
  Zy_Void_List copies;
  if (!api_gx_mirror_entity_list(list, Zy_Pt(x0, y0, 0), Zy_Uvec(Zy_Vec(x1 - x0, y1 - y0, 0)),
                                 copies, true))
    return 0;
  drawing_of(m_pView)->build_sel_rect();
  return copies.head() ? handle_of(static_cast<GX_Object*>(copies.head()->data())) & 0xFFFF : 0;
}
