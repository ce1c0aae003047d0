/*
 * Stores a straight segment as two points and derives its length, angle, middle and parameter
 * positions from them on request. Edits of length or angle become a new end point and go through
 * set_point, which records the old value before it writes. Picking tries the ends, then the
 * middle, then the segment, in plan or in the renderer's view space. The edits change the points
 * alone; build_draw then brings the display and the objects hung on the line up to date.
 */
#include "kernel/entities/gx_line.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/krx/gx_krx_factory.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_entity_io.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_pt_list.h"

namespace {
// Both opcodes load through the same materialize. serialize writes 'L', so a line read under 0x0B
// is saved as 'L'.
GX_Krx_Registration reg_line('L', &gx_krx_make<GX_Line>);
GX_Krx_Registration reg_line_old(0x0B, &gx_krx_make<GX_Line>);
}  // namespace

GX_Line::GX_Line(const double* s, const double* e) {
  if (s) start_ = Zy_Pt(s[0], s[1], s[2]);
  if (e) end_ = Zy_Pt(e[0], e[1], e[2]);
}

GX_Result GX_Line::serialize(GX_File_IO& io) const {
  GX_TRY(general().serialize(io));
  GX_TRY(io.write(uint8_t('L')));
  GX_TRY(const_cast<GX_Line*>(this)->save_xdata(io));
  GX_TRY(io.write_position(start_));
  return io.write_position(end_);
}

GX_Result GX_Line::materialize(const GX_Opcode& op, GX_File_IO& io) {
  GX_TRY(read_xdata(op, io));
  // Start before end, as serialize wrote them: the positions are relative, so the order decides
  // the values read.
  GX_TRY(gx_entity_io::read_position(io, start_));
  GX_TRY(gx_entity_io::read_position(io, end_));
  return general().materialize(op, io);
}

bool GX_Line::copy_to(GX_Object*& target) {
  if (!target) {
    target = new GX_Line(start_, end_);
  } else {
    // A derived kind such as a ray passes the cast too. Another kind is refused before anything is
    // written to it.
    if (!dynamic_cast<GX_Line*>(target)) return false;
    target->set_point(gx_prop::prop_start, start_, 0);
    target->set_point(gx_prop::prop_end, end_, 0);
  }
  return GX_Geom::copy_to(target);
}

Zy_Vec GX_Line::direction() const {
  Zy_Vec d = end_ - start_;
  // normalise fails on a line without length; +x then stands in, so set_real and
  // get_point_by_param still have a direction. From (0,0) to (3,4) the result is (0.6,0.8).
  if (!d.normalise()) return Zy_Vec(1.0, 0.0, 0.0);
  return d;
}

Zy_Pt GX_Line::get_point(int n, int sub) const {
  switch (n) {
    case 0:
    case gx_prop::prop_start: return start_;
    case 1:
    case gx_prop::prop_end: return end_;
    case gx_prop::prop_middle: return start_ + (end_ - start_) / 2.0;
    default:
      return GX_Geom::get_point(n, sub);
  }
}

double GX_Line::get_real(int n, int sub) const {
  switch (n) {
    case gx_prop::prop_length: return (end_ - start_).len();
    case gx_prop::prop_angle:
      return angle_between(Zy_Vec(1.0, 0.0, 0.0), end_ - start_, Zy_Vec(0.0, 0.0, 1.0));
    default:
      return GX_Geom::get_real(n, sub);
  }
}

int32_t GX_Line::get_int(int n, int sub) const {
  if (n == gx_prop::prop_vertex_count) return 2;
  return GX_Geom::get_int(n, sub);
}

void GX_Line::set_real(int32_t n, double value, int32_t sub) {
  if (!std::isfinite(value)) return;
  switch (n) {
    case gx_prop::prop_length:
      modify_real(n, value);
      // The start stays and the end moves along the present direction: (0,0)-(3,4) set to 10 ends
      // at (6,8).
      set_point(gx_prop::prop_end, start_ + direction() * value, 0);
      return;
    case gx_prop::prop_angle: {
      modify_real(n, value);
      const double len = (end_ - start_).len();
      // The z offset is 0, so a sloping line is laid flat at the start's height with its full
      // length: (0,0,0)-(3,0,4) has length 5 and at angle 0 ends at (5,0,0).
      set_point(gx_prop::prop_end,
                start_ + Zy_Vec(len * std::cos(value), len * std::sin(value), 0.0), 0);
      return;
    }
    default:
      GX_Geom::set_real(n, value, sub);
  }
}

void GX_Line::set_point(int32_t n, const Zy_Pt& value, int32_t sub) {
  if (n != gx_prop::prop_start && n != gx_prop::prop_end) {
    GX_Geom::set_point(n, value, sub);
    return;
  }
  // Has to come before the assignment, while the old point is still there to record.
  modify_point(n, value);
  (n == gx_prop::prop_start ? start_ : end_) = value;
}

bool GX_Line::pick_in_view(const Zy_Pt& p, double tol, const Zy_Tran& view, Zy_Pt& snapped,
                           int& code) const {
  Zy_Pt a = start_ * view, b = end_ * view;
  const double za = a.z, zb = b.z;
  a.z = b.z = 0.0;
  // The pick point is in drawing units like the ends, so it is turned with them.
  Zy_Pt q = p * view;
  q.z = 0.0;
  if (std::fabs(a.x - b.x) < resabs && std::fabs(a.y - b.y) < resabs) {
    // Seen end-on, the line is its start point.
    snapped = start_;
    code = gx_snap::snap_start;
    return true;
  }
  if (q.x < std::min(a.x, b.x) || q.x > std::max(a.x, b.x) || q.y < std::min(a.y, b.y) ||
      q.y > std::max(a.y, b.y))
    return false;
  Zy_Pt foot = proj_pt_to_line(q, a, b - a);
  if (!((foot - q).len() < tol)) return false;
  // The foot was found with depth dropped, so its z is interpolated between the ends. The fraction
  // is taken along y, or along x when the ends share a y, which would make the divisor zero. With
  // ends (0,0,0) and (10,0,4) a foot at x 2.5 gives f 0.25 and z 1.
  if (std::fabs(za - zb) >= resabs) {
    const bool by_x = std::fabs(a.y - b.y) < resabs;
    const double f = by_x ? (foot.x - a.x) / (b.x - a.x) : (foot.y - a.y) / (b.y - a.y);
    foot.z = za + f * (zb - za);
  } else {
    foot.z = za;
  }
  bool ok = true;
  // A view that cannot be inverted clears ok, and the pick then reports no hit, whatever snapped
  // holds.
  snapped = foot * view.inverse(&ok);
  code = gx_snap::snap_near_line;
  return ok;
}

bool GX_Line::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
                   GX_Mouse_Tool* tool) {
  // The ends and the middle lie on the segment too, so they are tested first or the segment test
  // would hide them.
  if ((p - start_).len() <= tol) {
    snapped = start_;
    code = gx_snap::snap_start;
    return true;
  }
  if ((p - end_).len() <= tol) {
    snapped = end_;
    code = gx_snap::snap_end;
    return true;
  }
  const Zy_Pt mid = get_point(gx_prop::prop_middle, 0);
  if ((p - mid).len() < tol) {
    snapped = mid;
    code = gx_snap::snap_middle;
    return true;
  }
  // Without a tool or renderer (a host calling directly) the plan-view test applies.
  GX_Draw_Render* render = nullptr;
  if (tool && tool->operation()) render = tool->operation()->cur_draw_render();
  if (render && render->display_mode() != 0) {
    return pick_in_view(p, tol, render->system_tran(), snapped, code);
  }
  if (p.x < std::min(start_.x, end_.x) - tol || p.x > std::max(start_.x, end_.x) + tol ||
      p.y < std::min(start_.y, end_.y) - tol || p.y > std::max(start_.y, end_.y) + tol)
    return false;
  const Zy_Pt foot = proj_pt_to_line(p, start_, end_ - start_);
  if (!((foot - p).len() < tol)) return false;
  snapped = foot;
  code = gx_snap::snap_near_line;
  return true;
}

void GX_Line::build_draw() {
  // Passes start_ as an array of two, as points() does, so end_ must stay declared directly after
  // it.
  show_own_points(&start_, 2);
  // Objects hung on the line follow it (read through the const view: most lines have none and
  // need no side block for asking).
  const GX_Drawable& self = *this;
  for (Zy_Void_Node* n = self.mark_list().head(); n; n = n->next())
    if (auto* d = static_cast<GX_Drawable*>(n->data())) d->build_draw();
}

void GX_Line::draw_key_point(HDC dc, Zy_Qdc&, const Zy_Tran& view) {
  if (!dc) return;
  api_gx_draw_point(dc, start_ * view, 0, 4, 1);
  api_gx_draw_point(dc, end_ * view, 0, 4, 1);
  if (gx_context::settings().get_bool_val(gx_setting::flag_line_key_point) == 1)
    api_gx_draw_point(dc, get_point(gx_prop::prop_middle, 0) * view, 0, 4, 1);
}

void GX_Line::translate(const Zy_Tran& t, int16_t mode) {
  // The points are mapped in place, without set_point, so no old value is recorded here.
  start_ *= t;
  end_ *= t;
  GX_Geom::translate(t, mode);
}

bool GX_Line::get_pt_list(Zy_Pt_List& out, int) {
  out.add_tail(start_);
  out.add_tail(end_);
  return false;
}

// A distance has no sign: with the start at (0,0) and the line along +x, (-3,0) gives 3, which
// get_point_by_param turns into (3,0). The two agree for points on the end's side of the start.
double GX_Line::get_param(const Zy_Pt& p) { return (start_ - p).len(); }

// t is a length, not a fraction, and is not limited to the segment: on (0,0)-(10,0), 5 gives (5,0)
// and 12 gives (12,0).
Zy_Pt GX_Line::get_point_by_param(double t) { return start_ + direction() * t; }

bool GX_Line::build_by_param(GX_Geom*& out, double t0, double t1) {
  if (!out) out = new GX_Line();
  out->set_point(gx_prop::prop_start, get_point_by_param(t0), 0);
  out->set_point(gx_prop::prop_end, get_point_by_param(t1), 0);
  return true;
}
