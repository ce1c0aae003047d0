#pragma once

// Small fixtures for the object-model tests: a concrete entity and attribute, memory-backed
// streams and a context with an undo log.

#include <gtest/gtest.h>

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_undo_redo.h"
#include "tests/support/mem_stream.h"

// A line-like entity with one point property (-1) whose setter records undo like every
// entity setter, and a counter of display rebuilds.
class Test_Entity : public GX_Drawable {
 public:
  GX_ID object_id() const override { return gx_id::id_line; }
  GX_Type object_type() const override { return gx_id::type_geometry; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  bool copy_to(GX_Object*& target) override {
    if (!target) target = new Test_Entity;
    auto* t = dynamic_cast<Test_Entity*>(target);
    if (!t) return false;
    t->pt = pt;
    return GX_Drawable::copy_to(target);
  }
  Zy_Pt get_point(int n, int sub) const override {
    return n == -1 ? pt : GX_Drawable::get_point(n, sub);
  }
  void set_point(int32_t n, const Zy_Pt& v, int32_t sub) override {
    modify_point(n, v);
    if (n == -1) pt = v;
  }
  void build_draw() override { ++builds; }

  Zy_Pt pt;
  int builds = 0;
};

// A table entry with a recorded string property (-1).
class Test_Attribute : public GX_Attribute {
 public:
  GX_ID object_id() const override { return gx_id::id_layer; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  const char* get_string(int n, int) override { return n == -1 ? name.ascii() : nullptr; }
  void set_string(int32_t n, const char* v, int32_t) override {
    modify_string(n, v);
    if (n == -1) name = v;
  }
  GX_String name;
};

// A context that records into its own log; current for the fixture's lifetime.
class Recording_Test : public ::testing::Test {
 protected:
  Recording_Test() : scope_(&context_) {
    context_.undo_log(&log_);
    log_.rec_cmd_begin("test");
  }
  ~Recording_Test() override { gx_context::set_active(nullptr); }
  void new_command(const char* name) { log_.rec_cmd_begin(name); }
  void undo() {
    GX_Object_Vector touched;
    log_.undo(touched);
  }
  void redo() {
    GX_Object_Vector touched;
    log_.redo(touched);
  }

  GX_Basic_Context context_;
  gx_context::Scope scope_;
  // Declared last so it is destroyed first, while the objects of a test may still live.
  GX_Undo_Redo log_;
};
