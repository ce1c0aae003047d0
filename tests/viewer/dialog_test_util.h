#pragma once

// What the dialog tests share: one widgets application (offscreen unless another platform
// was chosen) and an operation on a headless window whose drawing holds layer "0" and a few
// others, each with a line on it; the operation is the active one for the test.

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "kernel/api/gx_make_api.h"
#include "kernel/api/gx_table_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "platform/codec.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "tests/support/widgets_app.h"

inline QApplication& dialog_test_app() { return test_widgets_app("viewer_tests"); }

// UTF-8 source text as the kernel keeps it.
inline std::string cp(const char* utf8) { return zy::utf8_to_cp936(utf8); }

struct Drawing_Fixture : ::testing::Test {
  void SetUp() override {
    dialog_test_app();
    wnd = zy_create_window(nullptr, RECT{0, 0, 200, 100});
    op = std::make_unique<GX_Operation>();
    op->init(wnd, "drawing");
    gx_set_active_operation(op.get());
    for (const char* name : {"0", "walls", "doors"}) layer(name);
    op->drawing()->current_layer(layer("0"));
  }
  void TearDown() override {
    op.reset();
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
  }
  // The layer of that name, made (with one line on it) when missing.
  GX_Layer* layer(const char* name) {
    GX_Layer* l = nullptr;
    if (api_gx_create_layer(l, name, 0x00FF00, 0, true, false, false, op->drawing())) add_line(l);
    return l;
  }
  GX_Line* add_line(GX_Layer* on) {
    GX_Line* line = nullptr;
    api_gx_make_line(line, Zy_Pt(0, 0, 0), Zy_Pt(10, 10, 0));
    line->general().layer(on);
    line->build_draw();
    op->drawing()->add_object(line);
    return line;
  }
  int entities_on(GX_Layer* l) {
    int n = 0;
    for (GX_Object* o = op->drawing()->object_list().get_head(); o; o = o->next())
      n += static_cast<GX_Drawable*>(o)->general().layer() == l;
    return n;
  }

  HWND wnd = nullptr;
  std::unique_ptr<GX_Operation> op;
  zy::UiRecorder boxes;
};
