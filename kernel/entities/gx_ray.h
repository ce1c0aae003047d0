#pragma once

// GX_Ray: the half-infinite line from its start point through its end point. The file has no
// ray record: a ray is written as a line (attribute records included, so it reads back as a
// line with its own colour and layer). It keeps no display points and no extents: each draw
// cuts the piece the view shows; its start point snaps as a start.

#include "kernel/core/gx_system_setting.h"
#include "kernel/entities/gx_line.h"

class ZYKERN_API GX_Ray : public GX_Line {
 public:
  GX_Ray() = default;
  GX_Ray(const Zy_Pt& start, const Zy_Pt& through) : GX_Line(start, through) {}
  GX_ID object_id() const override { return gx_id::id_ray; }
  // The start point snap_start (within tol), else the foot on the ray snap_near_line (closer than
  // tol).
  bool pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
            GX_Mouse_Tool* tool) override {
    return pick_unbounded(p, tol, snapped, code, tool, false, gx_snap::snap_start);
  }
  // Nothing to keep: the shown piece depends on the view.
  void build_draw() override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override { draw_unbounded(dc, qdc, view, false); }
};
