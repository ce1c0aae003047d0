#pragma once

// A simple entity with the record layout of a line ('L', extension block, two positions),
// standing in for the entity classes in the KRX format tests and benchmarks.

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_drawable.h"

class Test_Line : public GX_Drawable {
 public:
  Test_Line() = default;
  Test_Line(const Zy_Pt& start, const Zy_Pt& end) : a(start), b(end) {}
  GX_ID object_id() const override { return gx_id::id_line; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO& io) const override {
    if (GX_Result r = general().serialize(io)) return r;
    if (GX_Result r = io.write(uint8_t('L'))) return r;
    if (GX_Result r = const_cast<Test_Line*>(this)->save_xdata(io)) return r;
    if (GX_Result r = io.write_position(a)) return r;
    return io.write_position(b);
  }
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override {
    if (GX_Result r = general().materialize(op, io)) return r;
    if (GX_Result r = read_xdata(op, io)) return r;
    if (GX_Result r = io.read_position(a)) return r;
    return io.read_position(b);
  }
  GX_Result process(GX_File_IO& io) override {
    if (!io.drawing()) return gx_result::internal_error;
    io.drawing()->add_object(this);
    return gx_result::ok;
  }
  Zy_Pt a, b;
};
