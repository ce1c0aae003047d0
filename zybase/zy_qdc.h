#pragma once

// Zy_Qdc: the off-screen surface a view is painted on before one blit copies it to its window,
// so that a window never shows a half-drawn frame. It keeps a memory device context with a
// bitmap of the window's client size, the margins the host keeps for itself, the background
// colour, the current drawing colour and a dashed-line switch, and draws polylines, polygons
// and rectangles in the current colour.
//
// Ownership: the surface owns its memory device context, its bitmap and its pen; it borrows
// the window. Copying is withheld (a copy would free the same device context).

#include <vector>

#include "platform/win_types.h"
#include "zybase/zy_rect.h"
#include "zybase/zybase_export.h"

class Zy_Pt;
class Zy_Tran;
struct ZyLineBatch;

class ZYBASE_API Zy_Qdc {
public:
  // A plain surface: no window, no device context until resize gives it one.
  Zy_Qdc();
  ~Zy_Qdc();
  Zy_Qdc(const Zy_Qdc&) = delete;
  Zy_Qdc& operator=(const Zy_Qdc&) = delete;

  HWND window() const { return window_; }
  void window(HWND w) { window_ = w; }

  // Margins in pixels that the host draws itself: the blit and the invalidated area leave
  // them alone. Negative values count as 0.
  void set_rect_dist(LONG top, LONG right, LONG bottom, LONG left);
  LONG top_dist() const { return dist_[0]; }
  LONG right_dist() const { return dist_[1]; }
  LONG bottom_dist() const { return dist_[2]; }
  LONG left_dist() const { return dist_[3]; }

  COLORREF bg_color() const { return bg_; }
  void bg_color(COLORREF c) { bg_ = c & 0xFFFFFF; }
  COLORREF cur_color() const { return color_; }

  // The memory device context, null before a successful resize (or when its bitmap could
  // not be made).
  HDC GetDC() const { return dc_; }
  // The client rectangle of the window (or of the size given to resize) in pixels.
  const RECT& client_rect() const { return client_; }
  void get_dc_rect(RECT& r) const { r = client_; }
  // The client rectangle in drawing units; the renderer keeps it up to date.
  Zy_Rect& visible_rect() { return visible_; }
  const Zy_Rect& visible_rect() const { return visible_; }

  // Sizes the surface to its window's client area. False without a window or when the
  // bitmap cannot be made (the device context is then null and drawing does nothing).
  bool resize();
  // Sizes a windowless surface (image export, previews). False for sizes below 1 or when
  // the bitmap cannot be made.
  bool resize(int width, int height);

  // Makes this surface paint the rows [top, bottom) of `frame`'s bitmap and nothing else,
  // with the frame's client and visible rectangles, margins, background and detail level,
  // so that several surfaces can paint one frame on several threads. No window; nothing of
  // the bitmap is owned. False (no device context) when the frame has none or the rows are
  // empty.
  bool share_rows(const Zy_Qdc& frame, int top, int bottom);

  // Sets the current colour. With `contrast` a colour equal to the background becomes its
  // complement, so that nothing is drawn invisibly.
  void SetColor(COLORREF color, bool contrast);
  // Levels of detail: entities drawn on this surface smaller than `px` pixels may be drawn in
  // a simpler form (a text as its box). 0, the default, draws everything in full; a view's
  // frames turn it on, exports and previews leave it off.
  void detail_px(double px) { detail_px_ = px > 0.0 ? px : 0.0; }
  double detail_px() const { return detail_px_; }
  // 1: later lines are dashed; 0: solid.
  void SetLineStyleDashed(int dashed);
  int line_style_dashed() const { return dashed_; }

  // A polyline of pixel points in the current colour (GDI rules: the last pixel is left out).
  void Polyline(const POINT* pts, int n);
  // A polyline of drawing points mapped by t. Segments are clipped to `clip` (the client
  // rectangle when null) with a border, so far-away points never reach the pixel range.
  void Polyline(const Zy_Pt* pts, int n, const Zy_Tran& t, const RECT* clip);
  // That border in pixels: far enough out that the new end points never show and lines
  // leaving the view keep their slope on screen.
  static constexpr double kClipBorder = 64.0;
  // One line in the current colour.
  void Line(int x1, int y1, int x2, int y2);
  // One line in the current colour with the exclusive-or raster operation: drawing it twice
  // restores the pixels (rubber bands).
  void XorLine(int x1, int y1, int x2, int y2);
  // A polygon in `color`: filled (and outlined) when `fill` is non-zero, else outlined only.
  void Polygon(const POINT* pts, int n, int fill, COLORREF color);
  // Fills r in the current colour (right and bottom edges excluded, as GDI).
  void FillRect(const RECT& r);

  // Copies the surface inside the margins to `target` (the window's device context when
  // null). False when there is nothing to copy or no target.
  bool bitblt(HDC target = nullptr);
  // The same for the part of the surface inside `area` (pixels) only; false also when that
  // part is empty.
  bool bitblt(HDC target, const RECT& area);

private:
  HPEN pen();
  // Draws consecutive polylines of pts with the surface's pen in one selection.
  void draw_runs(const POINT* pts, const int* counts, int runs);
  void release_surface();
  bool make_surface(HDC reference, int width, int height);

  HWND window_ = nullptr;
  LONG dist_[4] = {0, 0, 0, 0};
  COLORREF bg_ = 0;
  COLORREF color_ = 0xFFFFFF;
  int dashed_ = 0;
  double detail_px_ = 0.0;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  // Pens by colour and dash, kept while the surface lives: a frame of entities in a few
  // alternating colours would otherwise make and delete a pen for each. Selected only inside
  // draw_runs, so any of them can go.
  struct Kept_Pen {
    COLORREF colour;
    int dashed;
    HPEN pen;
  };
  std::vector<Kept_Pen> pens_;
  // The device context and pen looked up once for the many polylines of a frame.
  ZyLineBatch* batch_ = nullptr;
  HPEN batch_pen_ = nullptr;
  RECT client_{0, 0, 0, 0};
  Zy_Rect visible_;
  std::vector<POINT> run_points_;
  std::vector<int> run_counts_;
};
