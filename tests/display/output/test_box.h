#pragma once

// Test entities for the output and preview tests, drawn with whatever pen and brush the caller
// selected, so image export, printing and the preview decide their colour: a filled
// axis-parallel box and a line. Their records are empty.

#include <cmath>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_tran.h"

// Two points a and b bounding the shape, in a colour of its own.
class Test_Pen_Shape : public GX_Drawable {
 public:
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }

 protected:
  Test_Pen_Shape(const Zy_Pt& a, const Zy_Pt& b, int32_t colour) : a_(a), b_(b) {
    general().color(colour);
    general().color_by_layer(false);
    rect().set_rect(a, b);
  }
  // p under t, rounded to the nearest pixel.
  static POINT pixel(const Zy_Pt& p, const Zy_Tran& t) {
    const Zy_Pt q = p * t;
    return POINT{LONG(std::lround(q.x)), LONG(std::lround(q.y))};
  }

  Zy_Pt a_, b_;
};

class Test_Box : public Test_Pen_Shape {
 public:
  Test_Box(const Zy_Pt& a, const Zy_Pt& b, int32_t colour) : Test_Pen_Shape(a, b, colour) {}
  GX_ID object_id() const override { return gx_id::id_solid; }
  void draw(HDC dc, Zy_Qdc&, Zy_Tran& t) override {
    if (!dc) return;
    const Zy_Pt c[4] = {a_, Zy_Pt(b_.x, a_.y), b_, Zy_Pt(a_.x, b_.y)};
    POINT px[4];
    for (int i = 0; i < 4; ++i) px[i] = pixel(c[i], t);
    Polygon(dc, px, 4);
  }
};

class Test_Pen_Line : public Test_Pen_Shape {
 public:
  Test_Pen_Line(const Zy_Pt& a, const Zy_Pt& b, int32_t colour) : Test_Pen_Shape(a, b, colour) {}
  GX_ID object_id() const override { return gx_id::id_line; }
  void draw(HDC dc, Zy_Qdc&, Zy_Tran& t) override {
    if (!dc) return;
    const POINT p = pixel(a_, t), q = pixel(b_, t);
    MoveToEx(dc, p.x, p.y, nullptr);
    LineTo(dc, q.x, q.y);
  }
};
