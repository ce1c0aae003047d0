/*
 * Reads records of an extension class and checks that the object made from the registered
 * prototype takes exactly its own bytes. Registered keeps a prototype in the global list for its
 * scope, valve_record supplies the bytes with a color record behind them, and read_all runs the
 * reader to its first result other than ok. If color 9 arrives, the reader was still in step;
 * Valve::live reveals leaked objects.
 */
#include <gtest/gtest.h>

#include "kernel/core/db/gx_extend_obj.h"
#include "platform/ui_service.h"
#include "tests/krx/format/krx_format_util.h"
#include "zybase/zy_globals.h"

namespace {

// An extension class with one double of its own data; files itself into the drawing when
// asked to.
class Valve : public GX_Extend_Obj {
 public:
  static int live;
  explicit Valve(bool files = true, bool can_copy = true) : files_(files), can_copy_(can_copy) {
    obj_name("valve");
    ++live;
  }
  ~Valve() override { --live; }
  // The size isn't copied, because materialize reads it from the record. The filing flag is passed
  // on, so the copy acts in process as its prototype would.
  bool copy_to(GX_Object*& target) override {
    if (!can_copy_) return false;
    if (!target) target = new Valve(files_);
    return true;
  }
  GX_Result materialize(const GX_Opcode&, GX_File_IO& io) override { return io.read_double(size); }
  GX_Result process(GX_File_IO& io) override {
    if (files_ && io.drawing()) io.drawing()->add_object(this);
    return gx_result::ok;
  }
  double size = 0;

 private:
  bool files_, can_copy_;
};
int Valve::live = 0;

struct Registered {
  Extend_Obj_Run run;
  explicit Registered(GX_Extend_Obj* prototype) : run(nullptr, prototype) { g_extend_obj_list.add(&run); }
  // The entry leaves the list before run is destroyed, so the list doesn't keep a dangling
  // pointer.
  ~Registered() { g_extend_obj_list.remove_value(&run); }
};

Bytes valve_record(double size) {
  return bytes_of({'V'}) + name_bytes("VALVE") + double_bytes(size) + bytes_of({0x03, 9, 0, 0, 0});
}

GX_Result read_all(Record_Reader& r) {
  GX_Result res;
  while ((res = r.io.process_next_object()) == gx_result::ok) {
  }
  return res;
}

TEST(ExtensionRecords, MadeObjectReadsItsDataAndStaysInStep) {
  zy::UiRecorder ui;
  {
    Registered reg(new Valve(true));
    GX_Drawing d;
    Record_Reader r(valve_record(2.5));
    r.io.drawing(&d);
    read_all(r);
    ASSERT_EQ(d.object_list().count(), 1);
    EXPECT_EQ(static_cast<Valve*>(d.object_list().get_head())->size, 2.5);
    EXPECT_EQ(r.io.fifo().color(), 9u);  // the record after it was read in step
  }
  EXPECT_EQ(Valve::live, 0);
  {
    // An object whose processing files it nowhere is freed, not leaked.
    Registered reg(new Valve(false));
    GX_Drawing d;
    Record_Reader r(valve_record(1.0));
    r.io.drawing(&d);
    read_all(r);
    EXPECT_EQ(r.io.fifo().color(), 9u);
    EXPECT_EQ(d.object_list().count(), 0);
    EXPECT_EQ(Valve::live, 1);  // the prototype only
  }
  EXPECT_EQ(Valve::live, 0);
}

TEST(ExtensionRecords, APrototypeThatCannotCopyStopsTheReadInsteadOfMisreading) {
  zy::UiRecorder ui;
  Registered reg(new Valve(true, false));
  GX_Drawing d;
  Record_Reader r(valve_record(2.5));
  r.io.drawing(&d);
  // Without a copy nothing can consume the eight bytes of the double, and going on would read them
  // as opcodes.
  EXPECT_EQ(read_all(r), gx_result::read_error);
  EXPECT_EQ(r.io.fifo().color(), 0u);  // the valve's data was not taken for records
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].text, "VALVE class haven't copy function!");
}

}  // namespace
