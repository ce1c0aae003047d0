#pragma once

// GX_Xline: the construction line through its two points, infinite both ways. A KRX file of
// version 475 cannot hold one: saving leaves it out and the save says so. Like a ray it keeps
// no display points and no extents; its first point (the root) snaps as a midpoint.

#include "kernel/entities/gx_ray.h"

class ZYKERN_API GX_Xline : public GX_Line {
 public:
  GX_Xline() = default;
  GX_Xline(const Zy_Pt& a, const Zy_Pt& b) : GX_Line(a, b) {}
  GX_ID object_id() const override { return gx_id::id_xline; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  // The root snap_middle (within tol), else the foot on the line snap_near_line (closer than tol).
  bool pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code, int&,
            GX_Mouse_Tool* tool) override {
    return pick_unbounded(p, tol, snapped, code, tool, true, gx_snap::snap_middle);
  }
  void build_draw() override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override { draw_unbounded(dc, qdc, view, true); }
};
