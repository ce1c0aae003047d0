#pragma once

// Shared helpers of the display tests: a context with its own settings, call logs with
// object serial numbers blanked, and pixel counting.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

// Makes a context with its own settings current for the test's scope.
struct Context_Scope {
  Context_Scope() : scope(&context) {}
  GX_System_Setting& settings() { return context.settings(); }
  GX_Basic_Context context;
  gx_context::Scope scope;
};

// Gives an entity a colour of its own, not its layer's.
template <class E>
E* own_colour(E* e, COLORREF c) {
  e->general().color(int32_t(c));
  e->general().color_by_layer(false);
  return e;
}

// The recording log with handle serials ("pen#12") replaced by "#N".
inline std::vector<std::string> blanked_log(HDC dc) {
  auto log = zy_recording_log(dc);
  for (auto& line : log) {
    for (size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1)) {
      size_t end = hash + 1;
      while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) ++end;
      line.replace(hash + 1, end - hash - 1, "N");
    }
  }
  return log;
}

inline int count_colour(HDC dc, int w, int h, COLORREF c) {
  int n = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) n += GetPixel(dc, x, y) == c;
  return n;
}

// The pixel box of a drawing rectangle under t, a pixel wider each way.
inline RECT pixel_box_around(const Zy_Rect& r, const Zy_Tran& t) {
  const Zy_Pt a = r.lt() * t, z = r.rb() * t;
  return RECT{LONG(std::min(a.x, z.x)) - 1, LONG(std::min(a.y, z.y)) - 1,
              LONG(std::max(a.x, z.x)) + 2, LONG(std::max(a.y, z.y)) + 2};
}

// How many pixels of two w x h frames (row by row) differ; a failure names the first that
// lies in none of `boxes`.
inline int differences_within(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b,
                              int w, int h, const std::vector<RECT>& boxes) {
  int differ = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (a[size_t(y) * size_t(w) + size_t(x)] == b[size_t(y) * size_t(w) + size_t(x)]) continue;
      ++differ;
      const bool in_box = std::any_of(boxes.begin(), boxes.end(), [&](const RECT& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      if (!in_box) {
        ADD_FAILURE() << "differs outside the boxes at " << x << "," << y;
        return differ;
      }
    }
  return differ;
}

// Pixels that are not black.
inline double ink_of(const std::vector<COLORREF>& px) {
  return double(std::count_if(px.begin(), px.end(), [](COLORREF c) { return c != 0; }));
}
