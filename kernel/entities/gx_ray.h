#pragma once

// GX_Ray: the half-infinite line from its start point through its end point. The file has no
// ray record: a ray is written as a line (attribute records included, so it reads back as a
// line with its own colour and layer). It builds no display and is never picked.

#include "kernel/entities/gx_line.h"

class ZYKERN_API GX_Ray : public GX_Line {
 public:
  GX_Ray() = default;
  GX_Ray(const Zy_Pt& start, const Zy_Pt& through) : GX_Line(start, through) {}
  GX_ID object_id() const override { return gx_id::id_ray; }
  bool pick(const Zy_Pt&, Zy_Pt_List&, double, Zy_Pt&, int&, int&, GX_Mouse_Tool*) override {
    return false;
  }
  void build_draw() override {}
};
