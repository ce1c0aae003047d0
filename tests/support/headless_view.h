#pragma once

// An operation bound to a headless 200 x 100 window, drawing y up at one drawing unit per
// pixel (pixel (x, y) at drawing (x, 100 - y)), that is the active operation for the test.
// The view and tool tests build on it and add the entities they need.

#include <gtest/gtest.h>

#include <memory>

#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"

// Drawing y up for as long as it lives; the previous direction comes back after.
struct Y_Up {
  Y_Up() : saved(g_y_dir) { g_y_dir = true; }
  ~Y_Up() { g_y_dir = saved; }
  bool saved;
};

struct Headless_View : ::testing::Test {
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
  // Paints a frame of `o` into its window, so that the entities in view can be picked.
  void paint(GX_Operation& o) {
    HDC dc = GetDC(o.wnd());
    o.draw(dc);
    ReleaseDC(o.wnd(), dc);
  }
  void paint() { paint(*op); }

  Y_Up y_up;
  HWND wnd = nullptr;
  std::unique_ptr<GX_Operation> op;
};
