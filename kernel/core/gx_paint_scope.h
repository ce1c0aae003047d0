#pragma once

// GX_Paint_Scope: a pen and a brush selected into a device context for one scope; the scope
// selects the previous ones back and deletes both. Either may be null (then left alone).

#include "platform/gdi/gdi.h"

class GX_Paint_Scope {
 public:
  GX_Paint_Scope(HDC dc, HPEN pen, HBRUSH brush) : dc_(dc), pen_(pen), brush_(brush) {
    if (pen_) old_pen_ = SelectObject(dc_, pen_);
    if (brush_) old_brush_ = SelectObject(dc_, brush_);
  }
  // A pen of the given style and width and a solid brush, both in c.
  GX_Paint_Scope(HDC dc, int style, int width, COLORREF c)
      : GX_Paint_Scope(dc, CreatePen(style, width, c), CreateSolidBrush(c)) {}
  ~GX_Paint_Scope() {
    if (pen_) {
      SelectObject(dc_, old_pen_);
      DeleteObject(pen_);
    }
    if (brush_) {
      SelectObject(dc_, old_brush_);
      DeleteObject(brush_);
    }
  }
  GX_Paint_Scope(const GX_Paint_Scope&) = delete;
  GX_Paint_Scope& operator=(const GX_Paint_Scope&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HBRUSH brush_;
  HGDIOBJ old_pen_ = nullptr, old_brush_ = nullptr;
};
