#pragma once

// GX_Pen_Cache: the pen and brush of a drawing pass over many entities, made again only when
// the colour, width or style asked for changes (a pass of a million entities would otherwise
// make, select and delete a pair for each). The pass's first selection remembers what the
// device context had; the cache puts that back and deletes its own on going.

#include "platform/gdi/gdi.h"

class GX_Pen_Cache {
 public:
  // No brush: the device context's own stays selected.
  static constexpr COLORREF kNoBrush = 0xFFFFFFFFu;

  explicit GX_Pen_Cache(HDC dc) : dc_(dc) {}
  ~GX_Pen_Cache() {
    if (pen_set_) SelectObject(dc_, old_pen_);
    if (brush_set_) SelectObject(dc_, old_brush_);
    if (pen_) DeleteObject(pen_);
    if (brush_) DeleteObject(brush_);
  }
  GX_Pen_Cache(const GX_Pen_Cache&) = delete;
  GX_Pen_Cache& operator=(const GX_Pen_Cache&) = delete;

  // A pen of that style, width and colour; with `none` the device context's own pen.
  void pen(bool none, int style, int width, COLORREF c) {
    if (none) {
      if (pen_set_ && pen_) {
        SelectObject(dc_, old_pen_);
        DeleteObject(pen_);
        pen_ = nullptr;
      }
      return;
    }
    if (pen_ && style == style_ && width == width_ && c == pen_colour_) return;
    HPEN p = CreatePen(style, width, c);
    HGDIOBJ prev = SelectObject(dc_, p);
    if (!pen_set_) {
      old_pen_ = prev;
      pen_set_ = true;
    }
    if (pen_) DeleteObject(pen_);
    pen_ = p;
    style_ = style;
    width_ = width;
    pen_colour_ = c;
  }
  // A solid brush of that colour (kNoBrush: the device context's own).
  void brush(COLORREF c) {
    if (c == kNoBrush) {
      if (brush_set_ && brush_) {
        SelectObject(dc_, old_brush_);
        DeleteObject(brush_);
        brush_ = nullptr;
      }
      return;
    }
    if (brush_ && c == brush_colour_) return;
    HBRUSH b = CreateSolidBrush(c);
    HGDIOBJ prev = SelectObject(dc_, b);
    if (!brush_set_) {
      old_brush_ = prev;
      brush_set_ = true;
    }
    if (brush_) DeleteObject(brush_);
    brush_ = b;
    brush_colour_ = c;
  }

 private:
  HDC dc_;
  HPEN pen_ = nullptr;
  HBRUSH brush_ = nullptr;
  HGDIOBJ old_pen_ = nullptr, old_brush_ = nullptr;
  bool pen_set_ = false, brush_set_ = false;
  int style_ = 0, width_ = 0;
  COLORREF pen_colour_ = 0, brush_colour_ = 0;
};
