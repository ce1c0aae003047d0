#pragma once

// GX_Xline: the construction line through its two points, infinite both ways. A KRX file of
// version 475 cannot hold one: saving leaves it out and the save says so. It builds no display
// and is never picked.

#include "kernel/entities/gx_line.h"

class ZYKERN_API GX_Xline : public GX_Line {
 public:
  GX_Xline() = default;
  GX_Xline(const Zy_Pt& a, const Zy_Pt& b) : GX_Line(a, b) {}
  GX_ID object_id() const override { return gx_id::id_xline; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  bool pick(const Zy_Pt&, Zy_Pt_List&, double, Zy_Pt&, int&, int&, GX_Mouse_Tool*) override {
    return false;
  }
  void build_draw() override {}
};
