#pragma once

// GX_Fubian: a display-only entity showing one closed boundary (its outer loop) with the pen
// the caller selected. It is never saved, picked, moved or copied; the inner-loop list is
// kept for hosts and drawn by nobody.

#include "kernel/core/gx_drawable.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_void_list.h"

class ZYKERN_API GX_Fubian : public GX_Drawable {
 public:
  GX_Fubian() { outer_.closed(true); }

  GX_ID object_id() const override { return gx_id::id_fubian; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  // Makes no copy.
  bool copy_to(GX_Object*&) override { return false; }
  void set_point(int32_t, const Zy_Pt&, int32_t) override {}
  // Bounds from the outer loop.
  void build_draw() override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  void translate(const Zy_Tran&, int16_t) override {}

  Zy_Loop& max_loop() { return outer_; }
  // Borrowed loops; the kernel neither adds to nor deletes them.
  Zy_Void_List& min_loop_list() { return inner_; }

 private:
  Zy_Loop outer_;
  Zy_Void_List inner_;
};
