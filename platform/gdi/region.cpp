// Regions and the DC's clip region. Regions are kept in device pixels as QRegion, whose
// polygon scan conversion leaves out right and bottom edges as GDI's does.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/metafile.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>

using namespace zy::gdi;

namespace zy::gdi {

// Creates, combines and queries region objects, and maintains the clip region held in a DC's
// state. Regions live behind handles: the creators wrap a QRegion through new_region, and the
// later calls look the handle up and change or read that shared object in place. The clip is an
// optional QRegion in the DC, where unset means unclipped and an empty region means nothing shows.
// SelectClipRgn replaces it, IntersectClipRect and ExcludeClipRect narrow it, and GetClipBox
// reports what remains visible in logical units. Results are classified as empty, one rectangle or
// several by the function below.
int region_kind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace zy::gdi

namespace {

constexpr int kMaxRegionPoints = 1 << 20;
constexpr int64_t kMaxMaskPixels = int64_t(1) << 26;

// Accepts edges in either order and turns exclusive right and bottom edges into QRect's inclusive
// corners: l=10, r=20 covers pixels 10 to 19. Zero width or height gives a null QRect, hence an
// empty region.
QRect rect_of(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (l == r || t == b) return QRect();
  return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

HRGN new_region(QRegion rgn) {
  auto r = std::make_shared<Region>();
  r->rgn = std::move(rgn);
  return add_handle<HRGN>(r);
}

QPolygon polygon_of(const POINT* pts, int n) {
  QPolygon p(n);
  for (int i = 0; i < n; ++i) p.setPoint(i, pts[i].x, pts[i].y);
  return p;
}

// Several polygons under the winding rule: scan-convert them together into a mask and read
// the runs back, since a union of per-polygon regions would miss cancelling windings.
QRegion winding_region(const std::vector<QPolygon>& polys) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  QRect box;
  for (const QPolygon& p : polys) {
    path.addPolygon(p);
    path.closeSubpath();
    box |= p.boundingRect();
  }
  // The mask takes one byte per pixel, so its size is capped at 2^26, for example 8192 by 8192.
  // Beyond that, or with an empty box, the less exact per-polygon union is used. The 64-bit
  // product keeps the test itself from overflowing.
  if (box.isEmpty() || int64_t(box.width()) * box.height() > kMaxMaskPixels) {
    QRegion u;
    for (const QPolygon& p : polys) u |= QRegion(p, Qt::WindingFill);
    return u;
  }
  QImage mask(box.size(), QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter painter(&mask);
    // Moves the box's top left corner to mask pixel (0,0); the offset is added back when runs are
    // recorded.
    painter.translate(-box.left(), -box.top());
    painter.fillPath(path, Qt::black);
  }
  std::vector<QRect> runs;
  for (int y = 0; y < mask.height(); ++y) {
    const uint8_t* m = mask.constScanLine(y);
    int x = 0;
    // Collects maximal runs of covered pixels in a row. With box.left() at 5 and mask pixels 2 to
    // 4 set, the run becomes x=7, width 3.
    while (x < mask.width()) {
      while (x < mask.width() && m[x] < 128) ++x;
      int start = x;
      while (x < mask.width() && m[x] >= 128) ++x;
      if (x > start) runs.emplace_back(box.left() + start, box.top() + y, x - start, 1);
    }
  }
  QRegion r;
  // setRects needs disjoint rectangles sorted by y, then x, with none touching sideways. The
  // row-by-row scan of maximal, one-pixel-high runs meets that, so keep its order.
  if (!runs.empty()) r.setRects(runs.data(), int(runs.size()));
  return r;
}

}  // namespace

HRGN CreateRectRgn(int l, int t, int r, int b) { return new_region(QRegion(rect_of(l, t, r, b))); }

HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

HRGN CreateEllipticRgn(int l, int t, int r, int b) {
  return new_region(QRegion(rect_of(l, t, r, b), QRegion::Ellipse));
}

HRGN CreatePolygonRgn(const POINT* pts, int n, int mode) {
  if (!pts || n < 0 || n > kMaxRegionPoints || (mode != ALTERNATE && mode != WINDING))
    return nullptr;
  // Too few points to enclose an area still yields a valid handle to an empty region; null is kept
  // for bad arguments.
  if (n < 3) return new_region(QRegion());
  return new_region(QRegion(polygon_of(pts, n), mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polys, int mode) {
  if (!pts || !counts || polys <= 0 || (mode != ALTERNATE && mode != WINDING)) return nullptr;
  std::vector<QPolygon> v;
  int64_t total = 0;
  // Checks all counts before any point is read. The running total is 64-bit and tested at each
  // step, so large counts can't wrap past the limit.
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 0) return nullptr;
    total += counts[i];
    if (total > kMaxRegionPoints) return nullptr;
  }
  const POINT* p = pts;
  for (int i = 0; i < polys; ++i) {
    if (counts[i] >= 3) v.push_back(polygon_of(p, counts[i]));
    // Advances past skipped polygons too: with counts {2, 4}, the first is dropped and the second
    // still starts at point 2.
    p += counts[i];
  }
  if (mode == WINDING) return new_region(winding_region(v));
  // Odd-even over all polygons together is the exclusive-or of each one's own.
  QRegion r;
  for (const QPolygon& q : v) r ^= QRegion(q, Qt::OddEvenFill);
  return new_region(r);
}

int CombineRgn(HRGN dst, HRGN s1, HRGN s2, int mode) {
  auto d = lookup<Region>(dst, Kind::Region);
  auto a = lookup<Region>(s1, Kind::Region);
  if (!d || !a) return ERROR;
  // Copying needs only the first source, so s2 is not looked up and may be null. The destination
  // must already be a region in all modes.
  if (mode == RGN_COPY) {
    d->rgn = a->rgn;
    return region_kind(d->rgn);
  }
  auto b = lookup<Region>(s2, Kind::Region);
  if (!b) return ERROR;
  // Each operator builds its result before assigning it, so dst may be the same region as s1 or
  // s2. An unknown mode leaves dst unchanged.
  switch (mode) {
    case RGN_AND: d->rgn = a->rgn & b->rgn; break;
    case RGN_OR: d->rgn = a->rgn | b->rgn; break;
    case RGN_XOR: d->rgn = a->rgn ^ b->rgn; break;
    case RGN_DIFF: d->rgn = a->rgn - b->rgn; break;
    default: return ERROR;
  }
  return region_kind(d->rgn);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto r = lookup<Region>(rgn, Kind::Region);
  return r && r->rgn.contains(QPoint(x, y)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN rgn, RECT* box) {
  auto r = lookup<Region>(rgn, Kind::Region);
  if (!r || !box) return ERROR;
  // QRect's right and bottom are inclusive, so one is added to return to exclusive edges: pixels
  // 10 to 19 report right=20. An empty region is reported as all zeros.
  QRect b = r->rgn.boundingRect();
  *box = b.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.right() + 1, b.bottom() + 1};
  return region_kind(r->rgn);
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto r = lookup<Region>(rgn, Kind::Region);
  if (!r) return ERROR;
  r->rgn.translate(dx, dy);
  return region_kind(r->rgn);
}

BOOL SetRectRgn(HRGN rgn, int l, int t, int rr, int b) {
  auto r = lookup<Region>(rgn, Kind::Region);
  if (!r) return FALSE;
  r->rgn = QRegion(rect_of(l, t, rr, b));
  return TRUE;
}

int SelectClipRgn(HDC hdc, HRGN rgn) {
  auto dc = dc_of(hdc);
  if (!dc) return ERROR;
  // A null handle removes the clip altogether, unlike a handle to an empty region, which hides
  // everything.
  if (!rgn) {
    if (dc->recording()) log_call(*dc, "SelectClipRgn(null)");
    if (dc->meta) meta_clip(*dc, nullptr);
    dc->st.clip.reset();
    return SIMPLEREGION;
  }
  auto r = lookup<Region>(rgn, Kind::Region);
  if (!r) return ERROR;
  if (dc->recording()) {
    QRect b = r->rgn.boundingRect();
    log_call(*dc, fmt("SelectClipRgn(rects=%d,box=%d,%d,%d,%d)", r->rgn.rectCount(), b.left(),
                      b.top(), b.right() + 1, b.bottom() + 1));
  }
  if (dc->meta) meta_clip(*dc, &r->rgn);
  dc->st.clip = r->rgn;  // the DC keeps its own copy
  return region_kind(r->rgn);
}

namespace {

QRegion whole(Dc& dc) {
  // Without a clip region everything on the surface is visible; a generous box stands in.
  constexpr int kBig = 1 << 28;
  return QRegion(QRect(-kBig, -kBig, 2 * kBig, 2 * kBig));
}

}  // namespace

int IntersectClipRect(HDC hdc, int l, int t, int r, int b) {
  auto dc = dc_of(hdc);
  if (!dc) return ERROR;
  if (dc->recording()) log_call(*dc, fmt("IntersectClipRect(%d,%d,%d,%d)", l, t, r, b));
  if (dc->meta) meta_emit(*dc, kEmrIntersectClipRect, {l, t, r, b});
  // With no clip set, the huge box stands in as the base, so a clip is always set afterwards. The
  // arguments are converted by pixel_box because the clip is kept in device pixels.
  QRegion base = dc->st.clip ? *dc->st.clip : whole(*dc);
  dc->st.clip = base & QRegion(dc->pixel_box(l, t, r, b));
  return region_kind(*dc->st.clip);
}

int ExcludeClipRect(HDC hdc, int l, int t, int r, int b) {
  auto dc = dc_of(hdc);
  if (!dc) return ERROR;
  if (dc->recording()) log_call(*dc, fmt("ExcludeClipRect(%d,%d,%d,%d)", l, t, r, b));
  QRegion base = dc->st.clip ? *dc->st.clip : whole(*dc);
  dc->st.clip = base - QRegion(dc->pixel_box(l, t, r, b));
  return region_kind(*dc->st.clip);
}

int GetClipBox(HDC hdc, RECT* box) {
  auto dc = dc_of(hdc);
  if (!dc || !box) return ERROR;
  // Without a device, the DC's nominal size bounds the visible area.
  QSize size = dc->dev() ? dc->dev()->size() : dc->nominal_size;
  QRegion vis = QRegion(drawable_area(*dc, size));
  if (dc->st.clip) vis &= *dc->st.clip;
  QRect b = vis.boundingRect();
  if (b.isEmpty()) {
    *box = RECT{};
    return NULLREGION;
  }
  // Converts the exclusive corners back to logical units. The mapping may flip an axis, so min and
  // max below put the edges back in order before they are stored.
  QPointF a = dc->to_logical(b.left(), b.top()), c = dc->to_logical(b.right() + 1, b.bottom() + 1);
  *box = RECT{LONG(std::lround(std::min(a.x(), c.x()))), LONG(std::lround(std::min(a.y(), c.y()))),
              LONG(std::lround(std::max(a.x(), c.x()))), LONG(std::lround(std::max(a.y(), c.y())))};
  return region_kind(vis);
}
