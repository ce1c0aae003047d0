#pragma once

// A small line entity for the display tests, until the entity layer has its own: two points,
// one polyline draw node, drawn through the quick surface or the device context. The object
// id can be chosen (an image that draws as a line), and destructions are counted.

#include <memory>

#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "zybase/zy_qdc.h"

class Test_Line : public GX_Drawable {
 public:
  Test_Line(const Zy_Pt& a, const Zy_Pt& b, int32_t colour, GX_ID id = gx_id::id_line)
      : a_(a), b_(b), id_(id) {
    general().color(colour);
    general().color_by_layer(false);
    build_draw();
  }
  ~Test_Line() override { ++destroyed; }
  GX_ID object_id() const override { return id_; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  void build_draw() override {
    const Zy_Pt pts[2] = {a_, b_};
    draw_node(std::make_unique<GX_Draw_Lines_Set>(pts, 2, general().color(), this));
    rect().set_rect(a_, b_);
  }
  void draw(HDC dc, Zy_Qdc& q, Zy_Tran& t) override {
    if (dc) draw_node()->draw(dc, t, nullptr); else draw_node()->draw(q, t, nullptr);
  }
  static inline int destroyed = 0;

 private:
  Zy_Pt a_, b_;
  GX_ID id_;
};
