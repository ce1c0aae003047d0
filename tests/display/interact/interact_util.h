#pragma once

// Shared pieces of the interaction tests: a small line entity with a chosen object id, a view
// (operation bound to a headless 200 x 100 window, y up, one drawing unit per pixel) and a
// tool that records what reaches it.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"
#include "zybase/zy_qdc.h"

class Test_Entity : public GX_Drawable {
 public:
  Test_Entity(const Zy_Pt& a, const Zy_Pt& b, int32_t colour, GX_ID id = gx_id::id_line)
      : a_(a), b_(b), id_(id) {
    general().color(colour);
    general().color_by_layer(false);
    build_draw();
  }
  ~Test_Entity() override { ++destroyed; }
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
  Test_Entity* add_line(const Zy_Pt& a, const Zy_Pt& b, int32_t colour = 0xFFFFFF,
                        GX_Object::GX_ID id = gx_id::id_line) {
    auto* e = new Test_Entity(a, b, colour, id);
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
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) n += GetPixel(dc, x, y) == c;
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
