#pragma once

// Shared pieces of the interaction tests: the headless view adding test lines, and a tool
// that records what reaches it.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "tests/display/display_test_util.h"
#include "tests/display/test_line_entity.h"
#include "tests/support/headless_view.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"

// The headless view, adding test lines; `log` is where recording tools write.
struct View_Fixture : Headless_View {
  Test_Line* add_line(const Zy_Pt& a, const Zy_Pt& b, int32_t colour = 0xFFFFFF,
                        GX_Object::GX_ID id = gx_id::id_line) {
    auto* e = new Test_Line(a, b, colour, id);
    op->drawing()->add_object(e);
    return e;
  }
  COLORREF pixel(int x, int y) {
    HDC dc = GetDC(wnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(wnd, dc);
    return c;
  }
  int count_colour(COLORREF c) {
    HDC dc = GetDC(wnd);
    const int n = ::count_colour(dc, kW, kH, c);
    ReleaseDC(wnd, dc);
    return n;
  }
  std::vector<std::string> log;  // the operation and its tools go in TearDown, before it
};

// Records every handler call as text; optional actions run inside a handler.
class Recording_Tool : public GX_Mouse_Tool {
 public:
  Recording_Tool(int32_t id, GX_Operation* op, std::vector<std::string>& log, bool keep = true)
      : GX_Mouse_Tool(id, GX_String("tool"), op, keep), log_(log) {}
  ~Recording_Tool() override { log_.push_back("destroyed " + std::to_string(id())); }
  void lbuttondown(int flags) override {
    note("ldown", flags);
    if (on_ldown) on_ldown(*this);
  }
  void lbuttonup(int flags) override { note("lup", flags); }
  void mousemove(int flags) override { note("move", flags); }
  void rbuttondown(int flags) override { note("rdown", flags); }
  int process_keyboard_event(int msg, unsigned w, unsigned count, unsigned l) override {
    log_.push_back("key " + std::to_string(msg) + " " + std::to_string(w) + " " +
                   std::to_string(count));
    return GX_Mouse_Tool::process_keyboard_event(msg, w, count, l);
  }
  std::function<void(Recording_Tool&)> on_ldown;

 private:
  void note(const char* what, int flags) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s %d %.0f,%.0f", what, flags, cur_pos().x, cur_pos().y);
    log_.push_back(buf);
  }
  std::vector<std::string>& log_;
};
