/*
 * Gathers a freehand stroke in the position list and turns it into a polyline of the drawing. A
 * left click adds a snapped point, moves append further ones, and a right click either ends the
 * tool or calls finish_stroke. That creates the polyline, finds it again by its handle, marks it
 * and redraws it, all within one undo record.
 */
#include "viewer/tools/redline_tool.h"

#include <cmath>
#include <vector>

#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_prop_codes.h"
#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "viewer/ground/active_operation.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"

namespace vuelix {
namespace {

// The creating call returns only a handle, so the object is looked up in both lists, each from its
// tail. A match that is not a GX_Drawable gives null at once.
GX_Drawable* find_by_handle(GX_Drawing& d, long handle) {
  for (GX_Object_List* l : {&d.get_active_object_list(), &d.object_list()})
    for (GX_Object* o = l->get_tail(); o; o = o->prev())
      if (long(o->handle()) == handle) return dynamic_cast<GX_Drawable*>(o);
  return nullptr;
}

}  // namespace

CRedlineTool::CRedlineTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host)
    : GX_Mouse_Tool(id, title, op, false), host_(std::move(host)) {
  host_.cursor("IDC_CURSOR_REDLINE");
}

CRedlineTool::~CRedlineTool() { host_.cursor(nullptr); }

void CRedlineTool::lbuttondown(int) {
  pos_list().add_tail(snap_pos());
  last_px_ = cur_screen_point();
}

void CRedlineTool::mousemove(int) {
  Zy_Pt_List& l = pos_list();
  if (l.is_empty()) return;
  const POINT px = cur_screen_point();
  // Measured from the last kept point, not the last move, so slow movement still adds up. A step
  // of (1,1) is 1.41 pixels and is dropped; (2,0) is kept.
  if (std::hypot(double(px.x - last_px_.x), double(px.y - last_px_.y)) >= kMinStepPx) {
    l.add_tail(cur_pos());
    last_px_ = px;
  }
  rubber().draw_begin();
  rubber().draw_lines(l, snap_pos(), false);
  rubber().draw_end();
}

void CRedlineTool::rbuttondown(int) {
  // A single point makes no line, so it is discarded and the tool ends.
  if (pos_list().size() <= 1) {
    pos_list().clear();
    tool_end(*this);
    return;
  }
  finish_stroke();
}

void CRedlineTool::finish_stroke() {
  GX_Operation* op = operation();
  rubber().reset();
  Zy_Pt_List& l = pos_list();
  if (!op || !op->drawing()) {
    l.clear();
    return;
  }
  op->undo_redo().rec_cmd_begin(load_text(res::undo_polyline).c_str());
  const std::vector<Zy_Pt> pts = l.to_vector();
  // One entry per point, as the count passed below requires; the zero bulges make every segment
  // straight.
  const std::vector<double> widths(pts.size(), kWidth), bulges(pts.size(), 0.0);
  long handle = 0;
  {
    // The stroke belongs to the drawing it was drawn on.
    Active_Operation_Scope active(op);
    handle = api_gx_create_polyline(int(pts.size()), pts.data(), widths.data(), widths.data(),
                                    bulges.data(), 1);
  }
  last_ = handle ? find_by_handle(*op->drawing(), handle) : nullptr;
  if (last_) {
    last_->set_string(gx_prop::prop_xdata, kMark, 0);
    last_->build_draw();
    op->redraw_object(last_);
  }
  // Reached even when no polyline was made, so the record begun above is closed on every path. A
  // new early return must stay above rec_cmd_begin.
  op->undo_redo().rec_cmd_end();
  l.clear();
}

}  // namespace vuelix
