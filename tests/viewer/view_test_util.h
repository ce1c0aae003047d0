#pragma once

// What the view tests share: a view whose drawing holds test lines (drawn at one pixel per
// drawing unit until a test zooms), and a page sink that records the control's events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>

#include "kernel/api/gx_create_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "platform/com/events.h"
#include "platform/com/variant.h"
#include "viewer/view/vuelix_view.h"
#include "zybase/zy_tran.h"

inline GX_Line* add_line(CVuelixView& v, const Zy_Pt& a, const Zy_Pt& b,
                         int32_t colour = 0xFFFFFF) {
  gx_set_active_operation(&v.operation());
  GX_Line* line = nullptr;
  if (!api_gx_create_line(line, a, b)) return nullptr;
  line->general().color(colour);
  return line;
}

// A grid of lines with a few diagonals over (0, 0) to (size, size).
inline void add_grid(CVuelixView& v, int size, int step) {
  for (int i = 0; i <= size; i += step) {
    add_line(v, Zy_Pt(0, i), Zy_Pt(size, i), 0x00FF00);
    add_line(v, Zy_Pt(i, 0), Zy_Pt(i, size), 0x0000FF);
  }
  add_line(v, Zy_Pt(0, 0), Zy_Pt(size, size), 0xFFFFFF);
  add_line(v, Zy_Pt(0, size), Zy_Pt(size, 0), 0xFF00FF);
}

// The backing image as an array of pixels (RGB), less the scroll bars' margins.
inline std::vector<uint32_t> pixels(CVuelixView& v) {
  const QImage img = v.image();
  std::vector<uint32_t> out;
  for (int y = 0; y < img.height() - CVuelixView::kMargin; ++y)
    for (int x = 0; x < img.width() - CVuelixView::kMargin; ++x)
      out.push_back(img.pixel(x, y) & 0xFFFFFF);
  return out;
}

// The drawing point under a pixel.
inline Zy_Pt under(CVuelixView& v, int x, int y) {
  return Zy_Pt(x, y, 0) * v.renderer()->screen_to_drawing();
}

// Every event as one line of text: name and arguments.
struct Recording_Sink : zy::com::EventSink {
  void on_event(const zy::com::EventInfo& e, std::vector<zy::com::Variant>& args) override {
    std::string line = e.name;
    for (const auto& a : args) {
      zy::com::Variant text;
      zy::com::change_type(a, zy::com::VT_BSTR, text);
      line += " " + text.utf8();
    }
    log.push_back(line);
  }
  std::vector<std::string> log;
};
