/*
 * Selects entities by a click or by a rectangle, given as two clicks or one drag, and draws grips
 * round the selection. The position list holds the pending press points, and window_ is 1 while a
 * rectangle is under way. A press either takes the entity under the pointer or starts the
 * rectangle, moves show it, and a second click or the release of a drag ends it in finish_window.
 * Selection changes made here are followed by update_grips, which leaves the widened box in the
 * drawing's sel_rect for paint_grips to read when the renderer calls back.
 */
#include "viewer/tools/select_tool.h"

#include <cstdio>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_extend_obj.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_relation.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_globals.h"

namespace vuelix {
namespace {

bool is_end_like(int32_t kind) {
  using namespace gx_snap;
  return kind == snap_start || kind == snap_end || kind == snap_centre || kind == snap_key_point;
}

// The object id is checked before the static_cast; null and other kinds of entity give null.
GX_Extend_Obj* as_extension(GX_Drawable* e) {
  return e && e->object_id() == gx_id::id_extend_obj ? static_cast<GX_Extend_Obj*>(e) : nullptr;
}

}  // namespace

CSelectTool::CSelectTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host)
    : GX_Mouse_Tool(id, title, op, false), host_(std::move(host)) {}

CSelectTool::~CSelectTool() {
  window_ = 0;
  // The renderer holds this tool's address as the callback value, so the callback must be
  // withdrawn before the tool is gone.
  remove_grips();
}

bool CSelectTool::flag(int i) const {
  return operation() && operation()->system_setting().get_bool_val(i) != 0;
}

void CSelectTool::remove_grips() {
  GX_Draw_Render* r = draw_render();
  // Withdrawn only if this tool set it, so a callback set by someone else is left alone.
  if (r && grips_on_) r->after_draw(nullptr, 0);
  grips_on_ = false;
}

void CSelectTool::update_grips() {
  GX_Operation* op = operation();
  GX_Draw_Render* r = draw_render();
  if (!op || !r || !op->drawing() || op->system_setting().get_bool_val(9) != 1) return;
  Zy_Void_List& sel = op->selection();
  if (sel.is_empty()) {
    remove_grips();
    return;
  }
  // A reference: the rectangle computed and widened here is the drawing's own, and paint_grips
  // reads it later.
  Zy_Rect& box = op->drawing()->sel_rect();
  if (!api_gx_get_entity_list_rect(sel, box)) {
    remove_grips();
    return;
  }
  // Half the offset, turned from pixels into drawing units; the loop adds it twice. At 0.5 units
  // per pixel an offset of 10 pixels would give 2.5, so each side moves out by 5 units.
  const double a = (kGripOffsetPx / 2.0) * r->screen_to_drawing().scaling();
  for (int i = 0; i < 2; ++i) {
    box.lt() = Zy_Pt(box.lt().x - a, box.lt().y + a, box.lt().z);
    box.rb() = Zy_Pt(box.rb().x + a, box.rb().y - a, box.rb().z);
  }
  r->after_draw(&CSelectTool::paint_grips, reinterpret_cast<intptr_t>(this));
  grips_on_ = true;
}

void CSelectTool::paint_grips(HDC dc, intptr_t value) {
  auto* tool = reinterpret_cast<CSelectTool*>(value);
  GX_Operation* op = tool ? tool->operation() : nullptr;
  GX_Draw_Render* r = tool ? tool->draw_render() : nullptr;
  // Checked anew because painting happens later, when the selection may have been emptied.
  if (!op || !r || !op->drawing() || op->selection().is_empty()) return;
  const Zy_Rect& box = op->drawing()->sel_rect();
  const Zy_Pt& a = box.lt();
  const Zy_Pt& b = box.rb();
  const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
  // Four corners, four edge midpoints and the centre: a box from (0,10) to (20,0) has its centre
  // grip at (10,5).
  const Zy_Pt grips[9] = {{a.x, a.y, 0}, {b.x, a.y, 0}, {b.x, b.y, 0}, {a.x, b.y, 0},
                          {mx, a.y, 0},  {b.x, my, 0},  {mx, b.y, 0},  {a.x, my, 0},
                          {mx, my, 0}};
  const Zy_Tran& t = r->drawing_to_screen();
  for (const Zy_Pt& g : grips) api_gx_draw_point(dc, g * t, 0, 4, 1);
}

void CSelectTool::lbuttondown(int) {
  GX_Operation* op = operation();
  if (!op || !op->drawing()) return;
  push_pos();
  Zy_Pt_List& l = pos_list();
  GX_Drawable* e = get_snap_entity();
  if (e && window_ == 0) {
    // An entity not yet selected is taken at once and the list emptied, so the release finds no
    // pending point. One already selected keeps its point, and lbuttonup decides what becomes of
    // it.
    if (!e->is_selected()) {
      // With setting 15 on, the new entity replaces the selection; otherwise it joins it.
      if (flag(15)) op->clear_selectlist(true);
      rubber().reset();
      op->add_entity_to_selection(e, false);
      update_grips();
      op->redraw_all();
      l.clear();
      return;
    }
    window_ = 0;
  } else {
    // A first press on a snap relation without an entity starts no rectangle and leaves the
    // selection as it is.
    if (get_relation() && l.size() == 1) {
      window_ = 0;
    } else {
      if (flag(16)) window_ = 1;
      op->clear_selectlist(false);
      update_grips();
      op->redraw_all();
    }
  }
  // Kept in pixels, so that the drag test does not depend on the zoom.
  if (l.size() == 1 && window_ == 1) press_px_ = cur_screen_point();
  if (l.size() == 2 && window_ == 1) finish_window();
}

// Needs both corners in the position list, since head and tail are read unchecked. Resets the list
// and window_, so the next press starts afresh.
void CSelectTool::finish_window() {
  GX_Operation* op = operation();
  Zy_Pt_List& l = pos_list();
  rubber().reset();
  host_.cursor("IDC_WAIT");
  const Zy_Pt a = l.head()->pt, b = l.tail()->pt;
  op->rect_select(a, b, true);
  update_grips();
  op->redraw_all();
  l.clear();
  window_ = 0;
  host_.cursor(nullptr);
}

void CSelectTool::lbuttonup(int) {
  GX_Operation* op = operation();
  if (!op || !op->drawing()) return;
  Zy_Pt_List& l = pos_list();
  // A drag from empty space selects by the rectangle up to the release, as a second click
  // would. Selecting is no modification: the modify switch does not gate it.
  if (window_ == 1 && l.size() == 1 && is_drag(press_px_, cur_screen_point())) {
    push_pos();
    if (l.size() == 2) finish_window();
    return;
  }
  if (!host_.may_modify()) return;
  // A release too close to the press to be a drag leaves window_ at 1 and fails this test, so its
  // point stays as the first corner for a second click.
  if (l.size() == 1 && window_ == 0) {
    GX_Drawable* e = get_snap_entity();
    // Only a release at the press point, within resabs, takes the entity out of the selection;
    // otherwise the point is simply dropped.
    if (e && same_point(snap_pos(), l.head()->pt, resabs)) {
      op->selection().remove_value(e);
      e->sel_flag(1);
      op->redraw_object(e);
      l.clear();
    } else {
      rubber().reset();
      op->redraw_all();
      l.clear();
    }
  }
  update_grips();
}

void CSelectTool::lbuttondblclk(int) {
  if (GX_Extend_Obj* x = as_extension(get_snap_entity()))
    x->lbuttondblclk(snap_pos(), 0, x, pos_list());
}

void CSelectTool::rbuttondown(int) {
  pos_list().clear();
  tool_end(*this);
}

void CSelectTool::mousemove(int) {
  GX_Operation* op = operation();
  GX_Draw_Render* r = draw_render();
  if (!op || !r || !op->drawing()) return;
  Zy_Pt_List& l = pos_list();
  // Extension objects are told of the pointer only while no press is pending, and then no
  // crosshair is drawn.
  if (l.is_empty()) {
    if (GX_Extend_Obj* x = as_extension(get_snap_entity())) {
      Zy_Tran t = r->drawing_to_screen();
      x->mousemove(this, t, cur_pos(), 0);
      return;
    }
  }
  GX_Rubber& rb = rubber();
  rb.draw_begin();
  rb.draw_coor_lines(snap_pos());
  rb.draw_end();
  if (l.size() == 1) {
    if (op->selection().is_empty() && window_ == 1) {
      const Zy_Pt first = l.head()->pt;
      rb.draw_begin();
      // Style 0 when dragging to the right or straight up or down, 2 when dragging to the left.
      rb.set_style(cur_pos().x >= first.x ? 0 : 2);
      rb.draw_rect(first, cur_pos());
      rb.draw_end();
      // The rubber keeps its style between calls, so it is put back for whatever is drawn next.
      rb.set_style(0);
    }
    return;
  }
  GX_Relation* rel = get_relation();
  if (!rel || !is_end_like(rel->type())) return;
  // Setting 0 adds the coordinates to the mark: a snap at (3,4.5) reads "3.00,4.50".
  if (flag(0)) {
    rb.xor_flag(false);
    rb.draw_begin();
    rb.draw_point(snap_pos(), 5, 0);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f,%.2f", snap_pos().x, snap_pos().y);
    rb.draw_text(cur_screen_point().x, cur_screen_point().y, text, 12, 8);
    rb.draw_end();
    op->redraw_all();
  } else {
    rb.draw_begin();
    rb.draw_point(snap_pos(), 5, 0);
    rb.draw_end();
  }
}

}  // namespace vuelix
