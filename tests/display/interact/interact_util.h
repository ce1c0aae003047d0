#pragma once

// Shared pieces of the interaction tests: a view (operation bound to a headless 200 x 100
// window, y up, one drawing unit per pixel) that adds test lines, and a tool that records
// what reaches it.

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
#include "platform/gdi/window.h"
#include "tests/display/display_test_util.h"
#include "tests/display/test_line_entity.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"

struct Y_Up {
  Y_Up() : saved(g_y_dir) { g_y_dir = true; }
  ~Y_Up() { g_y_dir = saved; }
  bool saved;
};

// An operation over a headless window; it is the active operation for the test.
struct View_Fixture : ::testing::Test {
  static constexpr int kW = 200, kH = 100;
  void SetUp() override {
    wnd = zy_create_window(nullptr, RECT{0, 0, kW, kH});
    op = std::make_unique<GX_Operation>();
    op->init(wnd, "drawing");
    gx_set_active_operation(op.get());
  }
  void TearDown() override {
    op.reset();
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
  }
  Test_Line* add_line(const Zy_Pt& a, const Zy_Pt& b, int32_t colour = 0xFFFFFF,
                        GX_Object::GX_ID id = gx_id::id_line) {
    auto* e = new Test_Line(a, b, colour, id);
    op->drawing()->add_object(e);
    return e;
  }
  // Paints a frame into the window.
  void paint(GX_Operation& o) {
    HDC dc = GetDC(o.wnd());
    o.draw(dc);
    ReleaseDC(o.wnd(), dc);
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
  Y_Up y_up;
  std::vector<std::string> log;  // outlives the tools that write to it
  HWND wnd = nullptr;
  std::unique_ptr<GX_Operation> op;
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
