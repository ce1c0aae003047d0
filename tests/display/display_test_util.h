#pragma once

// Shared helpers of the display tests: a context with its own settings, call logs with
// object serial numbers blanked, and pixel counting.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/gx_kernel_context.h"
#include "platform/gdi/gdi.h"

// Makes a context with its own settings current for the test's scope.
struct Context_Scope {
  Context_Scope() : scope(&context) {}
  GX_System_Setting& settings() { return context.settings(); }
  GX_Basic_Context context;
  gx_context::Scope scope;
};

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
