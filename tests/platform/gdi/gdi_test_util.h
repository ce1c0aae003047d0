#pragma once

// Small helpers for drawing tests: a white memory DC of a given size and pixel reads.

#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"

#include <gtest/gtest.h>

#include <vector>

struct MemDc {
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  HGDIOBJ old = nullptr;
  MemDc(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    bmp = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bmp);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~MemDc() {
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
  operator HDC() const { return dc; }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// The union of the rectangles as a region the caller deletes; null for none.
inline HRGN region_of(const std::vector<RECT>& rects) {
  HRGN rgn = nullptr;
  for (const RECT& r : rects) {
    HRGN part = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    if (rgn) {
      CombineRgn(rgn, rgn, part, RGN_OR);
      DeleteObject(part);
    } else {
      rgn = part;
    }
  }
  return rgn;
}
