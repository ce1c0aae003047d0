#pragma once

// Helpers of the entity tests: records written and read through memory streams, the
// extension block of an entity, and a raster surface to draw on.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "tests/display/display_test_util.h"
#include "tests/krx/format/krx_format_util.h"
#include "zybase/zy_qdc.h"

inline Bytes pos_bytes(double x, double y, double z) {
  return double_bytes(x) + double_bytes(y) + double_bytes(z);
}

// Everything an entity's serialize writes (attribute records first).
inline Bytes record_of(const GX_Object& e) {
  Record_Writer w;
  EXPECT_EQ(e.serialize(w.io), gx_result::ok);
  return w.bytes();
}

// The extension block the entity writes after its opcode.
inline Bytes xdata_of(GX_Drawable& e) {
  Mem_Writer w;
  EXPECT_EQ(e.save_xdata(w.io), gx_result::ok);
  return w.bytes();
}

inline bool ends_with(const Bytes& all, const Bytes& tail) {
  return all.size() >= tail.size() && std::equal(tail.begin(), tail.end(), all.end() - long(tail.size()));
}

// Reads every record of `bytes` into `d` as a file of `version`: ok when all were read up to
// the end record appended here.
inline GX_Result read_into(GX_Drawing& d, const Bytes& bytes, int32_t version = 475) {
  Record_Reader r(bytes + bytes_of("(EndOfKRX)"));
  r.io.drawing(&d);
  r.io.fifo().drawing(&d);
  r.io.version_read(version);
  GX_Result res = gx_result::ok;
  while ((res = r.io.process_next_object()) == gx_result::ok) {
  }
  return res == gx_result::end_of_file_record ? gx_result::ok : res;
}

template <class T>
T* only_entity(GX_Drawing& d) {
  EXPECT_EQ(d.object_list().count(), 1);
  return dynamic_cast<T*>(d.object_list().get_head());
}

inline void expect_pt(const Zy_Pt& p, double x, double y, double z = 0.0, double tol = 1e-9) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

// A black raster surface of w x h pixels.
struct Raster {
  Raster(int width, int height) : w(width), h(height) {
    EXPECT_TRUE(q.resize(w, h));
    RECT all{0, 0, w, h};
    q.SetColor(0, false);
    q.FillRect(all);
  }
  COLORREF at(int x, int y) { return GetPixel(q.GetDC(), x, y); }
  int count(COLORREF c) { return count_colour(q.GetDC(), w, h, c); }
  int w, h;
  Zy_Qdc q;
};

#include "kernel/core/gx_undo_redo.h"

// An undo log recording into one open command while it lives.
struct Recording {
  Recording() : scope(&ctx) {
    ctx.undo_log(&log);
    log.rec_cmd_begin("test");
  }
  int steps() { return log.cmd_list().cur() ? log.cmd_list().cur()->count() : 0; }
  void undo() {
    GX_Object_Vector touched;
    log.undo(touched);
  }
  GX_Basic_Context ctx;
  GX_Undo_Redo log;
  gx_context::Scope scope;
};
