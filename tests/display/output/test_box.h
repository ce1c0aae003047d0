#pragma once

// A filled axis-parallel box for the output tests: drawn with whatever pen and brush the
// caller selected, so image export and printing decide its colour.

#include <cmath>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_tran.h"

class Test_Box : public GX_Drawable {
 public:
  Test_Box(const Zy_Pt& a, const Zy_Pt& b, int32_t colour) : a_(a), b_(b) {
    general().color(colour);
    general().color_by_layer(false);
    rect().set_rect(a, b);
  }
  GX_ID object_id() const override { return gx_id::id_solid; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void draw(HDC dc, Zy_Qdc&, Zy_Tran& t) override {
    if (!dc) return;
    const Zy_Pt c[4] = {a_, Zy_Pt(b_.x, a_.y), b_, Zy_Pt(a_.x, b_.y)};
    POINT px[4];
    for (int i = 0; i < 4; ++i) {
      const Zy_Pt q = c[i] * t;
      px[i] = POINT{LONG(std::lround(q.x)), LONG(std::lround(q.y))};
    }
    Polygon(dc, px, 4);
  }

 private:
  Zy_Pt a_, b_;
};
