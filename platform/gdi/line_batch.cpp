// Line batches: a DC and a pen looked up once for many polylines. A frame of a million small
// lines would otherwise spend more on handle lookups and selections than on pixels.

#include "platform/gdi/line_batch.h"
#include "platform/gdi/gdi_internal.h"

#include <array>
#include <memory>

using namespace zy::gdi;

struct ZyLineBatch {
  HDC handle = nullptr;
  std::shared_ptr<Dc> dc;
  HPEN pen_handle = nullptr;
  std::shared_ptr<Pen> pen;
  bool styled = false;
  // The pens taken lately: a frame of entities in a few alternating colours changes the pen
  // for nearly every entity. Forgotten on any handle's removal, so a reused handle never
  // draws with the pen it named before.
  struct Kept {
    HPEN handle = nullptr;
    std::shared_ptr<Pen> pen;
    bool styled = false;
  };
  std::array<Kept, 16> kept;
  size_t next_kept = 0;
  uint64_t removals = ~uint64_t(0);
  // What CreatePen(PS_SOLID, 0, c) makes, kept out of the handle table for draw_solid.
  Pen solid;
};

namespace {

constexpr int kMaxPoints = 1 << 24;  // per run, as Polyline takes

// What the caller would do by hand: select the pen, make styled gaps transparent, draw each
// run, put both back. For DCs that record, write metafiles, collect a path or have no
// bitmap of their own at hand, so their logs, records and figures stay as they were.
void draw_selected(const ZyLineBatch& b, const POINT* pts, const int* counts, int runs) {
  HGDIOBJ old = SelectObject(b.handle, b.pen_handle);
  const int old_mode = b.styled ? SetBkMode(b.handle, TRANSPARENT) : 0;
  for (int r = 0; r < runs; ++r) {
    if (counts[r] >= 2) Polyline(b.handle, pts, counts[r]);
    pts += counts[r];
  }
  if (b.styled) SetBkMode(b.handle, old_mode);
  if (old) SelectObject(b.handle, old);
}

}  // namespace

ZyLineBatch* zy_line_batch_open(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc) return nullptr;
  auto* b = new ZyLineBatch;
  b->handle = hdc;
  b->dc = std::move(dc);
  return b;
}

BOOL zy_line_batch_pen(ZyLineBatch* batch, HPEN pen) {
  if (!batch) return FALSE;
  const uint64_t removals = removal_count();
  if (batch->removals != removals) {
    batch->kept.fill(ZyLineBatch::Kept{});
    batch->removals = removals;
  }
  if (pen)
    for (const ZyLineBatch::Kept& k : batch->kept)
      if (k.handle == pen) {
        batch->pen_handle = pen;
        batch->pen = k.pen;
        batch->styled = k.styled;
        return TRUE;
      }
  auto p = lookup<Pen>(pen, Kind::Pen);
  if (!p) {
    batch->pen.reset();
    batch->pen_handle = nullptr;
    return FALSE;
  }
  batch->styled = !cosmetic_dashes(*p).empty();
  batch->pen_handle = pen;
  batch->pen = std::move(p);
  // Kept only when nothing was removed while it was looked up.
  if (removal_count() == removals) {
    batch->kept[batch->next_kept] = ZyLineBatch::Kept{pen, batch->pen, batch->styled};
    batch->next_kept = (batch->next_kept + 1) % batch->kept.size();
  }
  return TRUE;
}

namespace {

bool runs_valid(const POINT* pts, const int* counts, int runs) {
  if (!pts || !counts || runs <= 0) return false;
  for (int r = 0; r < runs; ++r)
    if (counts[r] < 0 || counts[r] > kMaxPoints) return false;
  return true;
}

// Straight into the DC's device, where it strokes runs itself.
bool stroke_direct(ZyLineBatch& b, const Pen& pen, const POINT* pts, const int* counts, int runs) {
  Dc& dc = *b.dc;
  if (dc.recording() || dc.meta || dc.st.in_path) return false;
  // Gaps are transparent: a styled pen leaves them, a solid one has none.
  Device* dev = dc.dev();
  return dev && dev->stroke_runs(dc, pen, false, pts, counts, runs);
}

}  // namespace

BOOL zy_line_batch_draw(ZyLineBatch* batch, const POINT* pts, const int* counts, int runs) {
  if (!batch || !batch->pen || !runs_valid(pts, counts, runs)) return FALSE;
  if (!stroke_direct(*batch, *batch->pen, pts, counts, runs)) draw_selected(*batch, pts, counts, runs);
  return TRUE;
}

BOOL zy_line_batch_draw_solid(ZyLineBatch* batch, COLORREF c, const POINT* pts,
                              const int* counts, int runs) {
  if (!batch || !runs_valid(pts, counts, runs)) return FALSE;
  if (const Dc& dc = *batch->dc; dc.sink) {
    dc.sink(dc.sink_context, c & 0xFFFFFF, pts, counts, runs);
    return TRUE;
  }
  batch->solid.color = c & 0xFFFFFF;
  return stroke_direct(*batch, batch->solid, pts, counts, runs) ? TRUE : FALSE;
}

void zy_line_batch_close(ZyLineBatch* batch) { delete batch; }

BOOL zy_line_batch_quick(ZyLineBatch* batch, ZyQuickLines* out) {
  if (!batch || !out) return FALSE;
  const Dc& dc = *batch->dc;
  // What stroke_direct and the raster device's straight path ask of the DC.
  if (dc.sink || dc.recording() || dc.meta || dc.st.in_path || dc.dc_kind != DcKind::Memory)
    return FALSE;
  Bitmap* bmp = dc.st.bitmap.get();
  if (!bmp || dc.st.map_mode != MM_TEXT || dc.st.rop2 != R2_COPYPEN || bmp->bpp != 32 ||
      !bmp->top_down || !bmp->opaque_alpha || bmp->stride % 4 != 0)
    return FALSE;
  QRect bounds = drawable_area(dc, QSize(bmp->width, bmp->height));
  if (dc.st.clip) {
    const QRegion r = *dc.st.clip & QRegion(bounds);
    if (r.rectCount() > 1) return FALSE;
    bounds = r.boundingRect();
  }
  out->pixels = reinterpret_cast<uint32_t*>(bmp->data.data());
  out->stride = bmp->stride / 4;
  out->inside = bounds.isEmpty() ? RECT{0, 0, 0, 0}
                                 : RECT{bounds.left(), bounds.top(), bounds.right() + 1,
                                        bounds.bottom() + 1};
  out->dx = dc.st.vp_org.x - dc.st.win_org.x;
  out->dy = dc.st.vp_org.y - dc.st.win_org.y;
  return TRUE;
}
