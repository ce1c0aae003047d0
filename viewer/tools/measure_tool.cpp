/*
 * Two mouse tools that gather clicked points in the position list of their base. The measuring
 * tool recomputes the whole outline on every move, stores the numbers in readout_ and draws them
 * beside the pointer. The rectangle tool waits for two corners and hands them to its callback as
 * texts. Both draw their feedback between draw_begin and draw_end of the rubber.
 */
#include "viewer/tools/measure_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/display/gx_operation.h"
#include "platform/codec.h"
#include "zybase/zy_geom.h"

namespace vuelix {
namespace {

std::string fmt(const char* f, double a) {
  char b[96];
  std::snprintf(b, sizeof b, f, a);
  return b;
}

}  // namespace

CMeasureTool::CMeasureTool(int32_t id, const GX_String& title, GX_Operation* op, Tool_Host host)
    : GX_Mouse_Tool(id, title, op, false), host_(std::move(host)) {
  host_.cursor("IDC_MEASURE_DIST");
}

// Gives back the cursor that the constructor set.
CMeasureTool::~CMeasureTool() { host_.cursor(nullptr); }

void CMeasureTool::lbuttondown(int) { pos_list().add_tail(snap_pos()); }

void CMeasureTool::rbuttondown(int) {
  tool_redraw_all(*this);
  pos_list().clear();
  tool_end(*this);
}

void CMeasureTool::mousemove(int) {
  Zy_Pt_List& l = pos_list();
  if (l.is_empty()) return;
  // Shifted to the first point so that large coordinates keep their precision.
  std::vector<Zy_Pt> q = l.to_vector();
  // The pointer counts as the last corner, so q holds at least two points from the first click on.
  q.push_back(cur_pos());
  const Zy_Pt origin = q.front();
  for (Zy_Pt& p : q) p = Zy_Pt(p.x - origin.x, p.y - origin.y, p.z - origin.z);
  const int n = int(q.size());
  // The base library measures the open path and signs the area by the turning direction:
  // the outline shown is closed, and an area has no direction. Two points are a segment,
  // measured once.
  double perimeter = cal_perimeter(q.data(), n);
  // Clicks at (0,0) and (3,0) with the pointer at (3,4) give an open path of 7; the closing edge
  // adds 5, so 12 is shown, with an area of 6.
  if (n >= 3) perimeter += (q.front() - q.back()).len();
  const double area = std::fabs(cal_pts_area(q.data(), n));
  char coords[128];
  std::snprintf(coords, sizeof coords, "X:%.2f,Y:%.2f", snap_pos().x, snap_pos().y);
  readout_.coords = coords;
  readout_.area = fmt("%.3f", area);
  readout_.perimeter = fmt("%.3f", perimeter);
  readout_.lines[0] = coords;
  readout_.lines[1] = zy::utf8_to_cp936(host_.area_label + ": " + readout_.area);
  readout_.lines[2] = zy::utf8_to_cp936(host_.perimeter_label + ": " + readout_.perimeter);

  GX_Rubber& rb = rubber();
  rb.draw_begin();
  rb.xor_flag(false);
  rb.draw_lines(l, cur_pos(), true);
  rb.draw_coor_lines(snap_pos());
  const POINT px = cur_screen_point();
  // The lines stand 12 pixels apart, at -12, 0 and +12 from the pointer's height.
  for (int i = 0; i < 3; ++i)
    rb.draw_text(px.x + 25, px.y + 12 * (i - 1), readout_.lines[i].c_str(), 12, 8);
  rb.draw_end();
  tool_redraw_all(*this);
}

CRectPickTool::CRectPickTool(int32_t id, const GX_String& title, GX_Operation* op, Picked picked)
    : GX_Mouse_Tool(id, title, op, false), picked_(std::move(picked)) {}

// The drawing's y grows upwards, so the top is the larger y: (10,5) and (2,20) give left "2.00",
// top "20.00", right "10.00", bottom "5.00".
Print_Area_Texts CRectPickTool::area_texts(const Zy_Pt& a, const Zy_Pt& b) {
  return {fmt("%.2f", std::min(a.x, b.x)), fmt("%.2f", std::max(a.y, b.y)),
          fmt("%.2f", std::max(a.x, b.x)), fmt("%.2f", std::min(a.y, b.y))};
}

void CRectPickTool::lbuttondown(int) {
  Zy_Pt_List& l = pos_list();
  if (l.size() <= 1) l.add_tail(cur_pos());
  if (l.size() != 2) return;
  rubber().reset();
  const Print_Area_Texts texts = area_texts(l.head()->pt, l.tail()->pt);
  // Emptied after the corners are read but before the callback runs, so the tool is already ready
  // for a new pick if the callback comes back to it.
  l.clear();
  if (picked_) picked_(texts);
}

// Drops a first corner but leaves the tool running.
void CRectPickTool::rbuttondown(int) { pos_list().clear(); }

void CRectPickTool::mousemove(int) {
  Zy_Pt_List& l = pos_list();
  if (l.size() != 1) return;
  rubber().draw_begin();
  rubber().draw_rect(l.head()->pt, cur_pos());
  rubber().draw_end();
}

}  // namespace vuelix
