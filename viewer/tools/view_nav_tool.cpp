/*
 * Turns mouse presses, moves and releases into pans and zooms of the view, with one class serving
 * three tool ids. The point list carries the state of a gesture: a press adds the drawing point
 * under the pointer, moves measure from the list's head, and clearing the list ends the gesture.
 * The constructor switches snapping and the relation cursor hook off and the destructor puts both
 * back, so the object's lifetime is the time they are off.
 */
#include "viewer/tools/view_nav_tool.h"

#include <cmath>

#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "zybase/zy_globals.h"

namespace vuelix {

CViewNavTool::CViewNavTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host)
    : GX_Mouse_Tool(id, title, op, true), host_(std::move(host)) {
  // Read before any cursor is set below, or the tool would later restore its own cursor.
  if (host_.tool_cursor) cursor_below_ = host_.tool_cursor();
  g_mouse_cursor_callback = nullptr;
  // The hand shows as soon as the pan is on (held Space, the toolbar), before any move.
  if (id == kPan) host_.cursor("IDC_PAN_VIEW0");
  if (id == kZoomWindow) host_.cursor("IDC_ZOOM_WINDOW_CUR");
  if (id == kRealtimeZoom) host_.cursor("IDC_ZOOM_OUTIN");
  is_snap(false);
}

CViewNavTool::~CViewNavTool() {
  g_mouse_cursor_callback = host_.view_cursor_callback;
  // An empty name stands for the arrow, which the host expects as null.
  host_.cursor(cursor_below_.empty() ? nullptr : cursor_below_.c_str());
  is_snap(true);
}

double CViewNavTool::realtime_factor(double d, double h) {
  if (!(h > 0.0)) return 1.0;
  return d >= 0.0 ? 1.0 - d * (2.0 / 3.0) / h : 1.0 + std::fabs(d) / h;
}

// The first corner may refer to the head of the point list itself, so the list is cleared only
// after the zoom has used it.
void CViewNavTool::zoom_to(const Zy_Pt& a, const Zy_Pt& b) {
  rubber().reset();
  if (GX_Draw_Render* r = draw_render()) {
    r->zoom_window(a, b);
    r->invalidate();
  }
  operation()->record_trans();
  pos_list().clear();
}

void CViewNavTool::lbuttondown(int) {
  Zy_Pt_List& l = pos_list();
  l.add_tail(cur_pos());
  if (id() == kZoomWindow && l.size() == 1) {
    press_px_ = cur_screen_point();
  } else if (id() == kZoomWindow && l.size() == 2) {
    zoom_to(l.head()->pt, cur_pos());
  } else if (id() == kRealtimeZoom && l.size() == 1) {
    prev_factor_ = 1.0;
  }
}

void CViewNavTool::lbuttonup(int) {
  // Pan and realtime zoom end with the release; the tool stays on and waits for the next press.
  if (id() != kZoomWindow) {
    pos_list().clear();
    return;
  }
  // A drag from the first corner gives the window at the release; a click waits for a
  // second click.
  Zy_Pt_List& l = pos_list();
  // After a second click the list is already empty, so its release does nothing here.
  if (l.size() == 1 && is_drag(press_px_, cur_screen_point())) zoom_to(l.head()->pt, cur_pos());
}

void CViewNavTool::rbuttondown(int) { tool_end(*this); }

void CViewNavTool::mousemove(int) {
  Zy_Pt_List& l = pos_list();
  switch (id()) {
    case kPan:
      if (l.size() == 1) {
        if (!same_point(cur_pos(), l.head()->pt, resabs)) {
          if (GX_Draw_Render* r = draw_render()) {
            r->pan_view(Zy_Vec(cur_pos() - l.head()->pt));
            r->invalidate();
          }
        }
        host_.cursor("IDC_PAN_VIEW1");
      } else {
        host_.cursor("IDC_PAN_VIEW0");
      }
      break;
    case kZoomWindow:
      if (l.size() >= 1) {
        rubber().draw_begin();
        rubber().draw_rect(l.head()->pt, cur_pos());
        rubber().draw_end();
      }
      break;
    case kRealtimeZoom:
      if (l.size() >= 1) realtime_step();
      break;
    default:
      break;
  }
}

void CViewNavTool::realtime_step() {
  GX_Draw_Render* r = draw_render();
  if (!r) return;
  RECT c{};
  r->get_dc_rect(c);
  const double h = std::abs(c.bottom - c.top);
  const Zy_Pt s = pos_list().head()->pt * r->drawing_to_screen();
  const double f = realtime_factor(s.y - cur_screen_point().y, h);
  // The view already carries the earlier steps, so only the change is applied: a factor of 1.2
  // after 1.5 scales by 0.8.
  r->scale_view(f / prev_factor_, c.left + (c.right - c.left) / 2, c.top + (c.bottom - c.top) / 2);
  r->invalidate();
  prev_factor_ = f;
}

}  // namespace vuelix
