#pragma once

// GX_Pen_Cache: the pens and brushes of a drawing pass over many entities, each made once
// per colour, width and style and kept until the pass ends (a pass of a million entities
// would otherwise make, select and delete a pair for each). The pass's first selection
// remembers what the device context had; the cache puts that back and deletes its own on
// going.

#include <vector>

#include "platform/gdi/gdi.h"

class GX_Pen_Cache {
 public:
  // No brush: the device context's own stays selected.
  static constexpr COLORREF kNoBrush = 0xFFFFFFFFu;

  explicit GX_Pen_Cache(HDC dc) : dc_(dc) {}
  ~GX_Pen_Cache() {
    if (pen_set_) SelectObject(dc_, old_pen_);
    if (brush_set_) SelectObject(dc_, old_brush_);
    for (const Kept& k : kept_) DeleteObject(k.object);
  }
  GX_Pen_Cache(const GX_Pen_Cache&) = delete;
  GX_Pen_Cache& operator=(const GX_Pen_Cache&) = delete;

  // A pen of that style, width and colour; with `none` the device context's own pen.
  void pen(bool none, int style, int width, COLORREF c) {
    if (none) {
      if (pen_set_ && pen_) SelectObject(dc_, old_pen_);
      pen_ = nullptr;
      return;
    }
    HGDIOBJ p = find(false, style, width, c);
    if (p && p == pen_) return;
    if (!p) p = keep(false, style, width, c, CreatePen(style, width, c));
    select(p, pen_set_, old_pen_);
    pen_ = p;
  }
  // A solid brush of that colour (kNoBrush: the device context's own).
  void brush(COLORREF c) {
    if (c == kNoBrush) {
      if (brush_set_ && brush_) SelectObject(dc_, old_brush_);
      brush_ = nullptr;
      return;
    }
    HGDIOBJ b = find(true, 0, 0, c);
    if (b && b == brush_) return;
    if (!b) b = keep(true, 0, 0, c, CreateSolidBrush(c));
    select(b, brush_set_, old_brush_);
    brush_ = b;
  }

 private:
  struct Kept {
    bool brush;
    int style, width;
    COLORREF colour;
    HGDIOBJ object;
  };
  HGDIOBJ find(bool brush, int style, int width, COLORREF c) const {
    for (const Kept& k : kept_)
      if (k.brush == brush && k.colour == c && k.style == style && k.width == width)
        return k.object;
    return nullptr;
  }
  HGDIOBJ keep(bool brush, int style, int width, COLORREF c, HGDIOBJ object) {
    // A pass of many colours keeps the most recent ones only.
    if (kept_.size() >= 64) {
      for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->object != pen_ && it->object != brush_) {
          DeleteObject(it->object);
          kept_.erase(it);
          break;
        }
    }
    kept_.push_back(Kept{brush, style, width, c, object});
    return object;
  }
  void select(HGDIOBJ object, bool& saved, HGDIOBJ& old) {
    HGDIOBJ prev = SelectObject(dc_, object);
    if (!saved) {
      old = prev;
      saved = true;
    }
  }

  HDC dc_;
  HGDIOBJ pen_ = nullptr, brush_ = nullptr;
  HGDIOBJ old_pen_ = nullptr, old_brush_ = nullptr;
  bool pen_set_ = false, brush_set_ = false;
  std::vector<Kept> kept_;
};
