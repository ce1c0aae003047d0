#pragma once

// What the tool tests share: the headless view with lines added to its drawing, and mouse
// messages in client pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/api/gx_make_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/display/gx_mouse_tool.h"
#include "kernel/entities/gx_line.h"
#include "platform/win_messages.h"
#include "tests/support/headless_view.h"
#include "viewer/tools/tool_host.h"
#include "zybase/zy_globals.h"

struct Tool_View : Headless_View {
  void TearDown() override {
    Headless_View::TearDown();
    g_mouse_cursor_callback = nullptr;
  }
  GX_Line* add_line(const Zy_Pt& a, const Zy_Pt& b) {
    GX_Line* line = nullptr;
    api_gx_make_line(line, a, b);
    line->build_draw();
    op->drawing()->add_object(line);
    return line;
  }
  int send(int msg, int x, int y, int flags = 0) { return op->process_event(msg, x, y, flags); }
  void click(int x, int y) {
    send(0x200, x, y);
    send(0x201, x, y, MK_LBUTTON);
    send(0x202, x, y);
  }
  void rclick(int x, int y) {
    send(0x204, x, y, MK_RBUTTON);
    send(0x205, x, y);
  }
  Zy_Pt to_pixel(const Zy_Pt& p) const { return p * op->drawing_to_screen(); }
  Zy_Pt to_drawing(int x, int y) const { return Zy_Pt(x, y, 0) * op->screen_to_drawing(); }
  // A host that logs the cursors shown ("arrow" for the standard one).
  vuelix::Tool_Host host() {
    vuelix::Tool_Host h;
    h.show_cursor = [this](const char* name) { cursors.push_back(name ? name : "arrow"); };
    return h;
  }

  std::vector<std::string> cursors;
};
