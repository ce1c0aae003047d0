/*
 * Draws lines, polygons and filled rectangles on an off-screen surface and copies the result to a
 * window or another DC. A resize call or share_rows must succeed first, since drawing does nothing
 * without dc_. Line and both Polyline forms end in draw_runs, which tries the line batch and falls
 * back to plain GDI, while Polygon and FillRect make their own GDI objects. The pens in pens_
 * outlive a change of surface.
 */
#include "zybase/zy_qdc.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/band_dc.h"
#include "platform/gdi/line_batch.h"
#include "platform/gdi/window.h"
#include "zybase/zy_draw.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_tran.h"

Zy_Qdc::Zy_Qdc() = default;

Zy_Qdc::~Zy_Qdc() {
  // The surface goes first, so no batch or DC still holds a pen when it is deleted.
  release_surface();
  for (const Kept_Pen& k : pens_) DeleteObject(k.pen);
}

void Zy_Qdc::set_rect_dist(LONG top, LONG right, LONG bottom, LONG left) {
  dist_[0] = std::max<LONG>(top, 0);
  dist_[1] = std::max<LONG>(right, 0);
  dist_[2] = std::max<LONG>(bottom, 0);
  dist_[3] = std::max<LONG>(left, 0);
}

void Zy_Qdc::release_surface() {
  zy_line_batch_close(batch_);
  batch_ = nullptr;
  batch_pen_ = nullptr;
  if (dc_) {
    // The original bitmap goes back before ours is deleted. A surface from share_rows has no
    // bitmap of its own, so both bitmap steps are skipped.
    if (old_bitmap_) SelectObject(dc_, old_bitmap_);
    DeleteDC(dc_);
  }
  if (bitmap_) DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  old_bitmap_ = nullptr;
}

bool Zy_Qdc::make_surface(HDC reference, int width, int height) {
  // client_ must describe the present surface, which is why both resize methods set it after
  // calling this. An unchanged size keeps the bitmap and what is drawn on it.
  const bool same_size = dc_ && client_.right - client_.left == width &&
                         client_.bottom - client_.top == height;
  if (same_size) return true;
  release_surface();
  HDC dc = CreateCompatibleDC(reference);
  if (!dc) return false;
  HBITMAP bmp = CreateCompatibleBitmap(reference, width, height);
  if (!bmp) {
    DeleteDC(dc);
    return false;
  }
  dc_ = dc;
  bitmap_ = bmp;
  old_bitmap_ = SelectObject(dc_, bitmap_);
  batch_ = zy_line_batch_open(dc_);
  batch_pen_ = nullptr;
  return true;
}

bool Zy_Qdc::resize() {
  if (!window_) return false;
  RECT r{0, 0, 0, 0};
  if (!GetClientRect(window_, &r)) return false;
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  // A window with no client area, such as a minimised one, gives up its surface.
  if (w < 1 || h < 1) {
    release_surface();
    client_ = r;
    return false;
  }
  HDC wdc = ::GetDC(window_);
  const bool ok = make_surface(wdc, w, h);
  if (wdc) ReleaseDC(window_, wdc);
  client_ = ok ? r : RECT{0, 0, 0, 0};
  return ok;
}

bool Zy_Qdc::resize(int width, int height) {
  if (width < 1 || height < 1) return false;
  // Compatible with the screen: a memory DC alone would give a monochrome bitmap.
  HDC screen = ::GetDC(nullptr);
  const bool ok = make_surface(screen, width, height);
  if (screen) ReleaseDC(nullptr, screen);
  client_ = ok ? RECT{0, 0, width, height} : RECT{0, 0, 0, 0};
  return ok;
}

bool Zy_Qdc::share_rows(const Zy_Qdc& frame, int top, int bottom) {
  release_surface();
  window_ = nullptr;
  std::copy(std::begin(frame.dist_), std::end(frame.dist_), std::begin(dist_));
  bg_ = frame.bg_;
  detail_px_ = frame.detail_px_;
  visible_ = frame.visible_;
  // This is the whole frame's rectangle, so Polyline clips in frame coordinates; only the band DC
  // is told the row limits.
  client_ = frame.client_;
  if (!frame.dc_) return false;
  dc_ = zy_create_band_dc(frame.dc_, RECT{frame.client_.left, top, frame.client_.right, bottom});
  if (!dc_) return false;
  batch_ = zy_line_batch_open(dc_);
  return true;
}

void Zy_Qdc::SetColor(COLORREF color, bool contrast) {
  color &= 0xFFFFFF;
  // On a background of 0x202020 the same colour becomes 0xDFDFDF; the mask clears the top byte
  // that ~ sets.
  if (contrast && color == bg_) color = ~color & 0xFFFFFF;
  color_ = color;
}

void Zy_Qdc::SetLineStyleDashed(int dashed) { dashed_ = dashed ? 1 : 0; }

HPEN Zy_Qdc::pen() {
  HPEN p = nullptr;
  for (const Kept_Pen& k : pens_)
    if (k.colour == color_ && k.dashed == dashed_) {
      p = k.pen;
      break;
    }
  if (!p) {
    p = CreatePen(dashed_ ? PS_DASH : PS_SOLID, 0, color_);
    if (!p) return nullptr;
    pens_.push_back(Kept_Pen{color_, dashed_, p});
  }
  // The batch is told only of a change; release_surface clears batch_pen_, so a new batch gets its
  // pen on first use.
  if (batch_ && p != batch_pen_) zy_line_batch_pen(batch_, p);
  batch_pen_ = p;
  // The batch has let go of an evicted pen before it is deleted: it holds the new one.
  constexpr size_t kMaxPens = 16;
  if (pens_.size() > kMaxPens) {
    // The front is the pen made earliest, not the one least used, and cannot be p, which was just
    // added at the back.
    DeleteObject(pens_.front().pen);
    pens_.erase(pens_.begin());
  }
  return p;
}

void Zy_Qdc::Polyline(const POINT* pts, int n) {
  if (!pts || n < 2) return;
  const int counts[1] = {n};
  draw_runs(pts, counts, 1);
}

void Zy_Qdc::draw_runs(const POINT* pts, const int* counts, int runs) {
  if (!dc_ || runs <= 0) return;
  // A solid line goes by its colour alone: no pen to find or change between entities.
  if (batch_ && !dashed_ && zy_line_batch_draw_solid(batch_, color_, pts, counts, runs)) return;
  // pen() must run before zy_line_batch_draw, because it hands the batch the pen to draw with.
  HPEN p = pen();
  if (batch_ && zy_line_batch_draw(batch_, pts, counts, runs)) return;
  HGDIOBJ old = SelectObject(dc_, p);
  // The gaps of dashed lines show what lies below; solid lines have none.
  const int old_mode = dashed_ ? SetBkMode(dc_, TRANSPARENT) : 0;
  for (int r = 0; r < runs; ++r) {
    ::Polyline(dc_, pts, counts[r]);
    pts += counts[r];
  }
  if (dashed_) SetBkMode(dc_, old_mode);
  SelectObject(dc_, old);
}

void Zy_Qdc::Polyline(const Zy_Pt* pts, int n, const Zy_Tran& t, const RECT* clip) {
  if (!dc_ || !pts || n < 2) return;
  const RECT& c = clip ? *clip : client_;
  const double x0 = c.left - kClipBorder, y0 = c.top - kClipBorder;
  const double x1 = c.right + kClipBorder, y1 = c.bottom + kClipBorder;
  // Reused buffers: a frame draws this for every node.
  zy_pixel_runs(pts, n, t, x0, y0, x1, y1, run_points_, run_counts_);
  // Clipping can leave several runs, stored end to end, or none, in which case draw_runs returns
  // at once.
  draw_runs(run_points_.data(), run_counts_.data(), int(run_counts_.size()));
}

void Zy_Qdc::Line(int x1, int y1, int x2, int y2) {
  const POINT pts[2] = {{x1, y1}, {x2, y2}};
  Polyline(pts, 2);
}

void Zy_Qdc::XorLine(int x1, int y1, int x2, int y2) {
  if (!dc_) return;
  const int old = SetROP2(dc_, R2_XORPEN);
  Line(x1, y1, x2, y2);
  SetROP2(dc_, old);
}

void Zy_Qdc::Polygon(const POINT* pts, int n, int fill, COLORREF color) {
  if (!dc_ || !pts || n < 2) return;
  HPEN p = CreatePen(PS_SOLID, 0, color & 0xFFFFFF);
  HBRUSH b = fill ? CreateSolidBrush(color & 0xFFFFFF) : nullptr;
  HGDIOBJ old_pen = SelectObject(dc_, p);
  // GDI's Polygon fills with whatever brush is selected, so an outline alone needs the null brush.
  HGDIOBJ old_brush = SelectObject(dc_, b ? HGDIOBJ(b) : GetStockObject(NULL_BRUSH));
  ::Polygon(dc_, pts, n);
  SelectObject(dc_, old_brush);
  SelectObject(dc_, old_pen);
  if (b) DeleteObject(b);
  DeleteObject(p);
}

void Zy_Qdc::FillRect(const RECT& r) {
  if (!dc_) return;
  HBRUSH b = CreateSolidBrush(color_);
  ::FillRect(dc_, &r, b);
  DeleteObject(b);
}

bool Zy_Qdc::bitblt(HDC target) { return bitblt(target, client_); }

bool Zy_Qdc::bitblt(HDC target, const RECT& area) {
  if (!dc_) return false;
  // Cuts area down to client_ less the margins: a client of 800 x 600 with a top margin of 20, and
  // area covering it all, copies 800 x 580 from (0, 20).
  const LONG x0 = std::max(client_.left + dist_[3], area.left);
  const LONG y0 = std::max(client_.top + dist_[0], area.top);
  const LONG x1 = std::min(client_.right - dist_[1], area.right);
  const LONG y1 = std::min(client_.bottom - dist_[2], area.bottom);
  if (x1 <= x0 || y1 <= y0) return false;
  HDC dst = target;
  if (!dst && window_) dst = ::GetDC(window_);
  if (!dst) return false;
  const BOOL ok = BitBlt(dst, x0, y0, x1 - x0, y1 - y0, dc_, x0, y0, SRCCOPY);
  if (!target) ReleaseDC(window_, dst);
  return ok != FALSE;
}
