// Lines, shapes, rectangle fills and pixels: argument checks, the recording log, the path
// bracket, mapping to device coordinates, then the DC's device.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/metafile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace zy::gdi;

namespace {

constexpr int kMaxPoints = 1 << 24;  // per call; more is a caller bug, not a drawing

// Formats each point on its own, so fmt's fixed buffer cannot cut a long list short. Two points
// read "(10,20),(30,40)".
std::string pts_text(const POINT* pts, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += ',';
    s += fmt("(%d,%d)", pts[i].x, pts[i].y);
  }
  return s;
}

// Keeps fractions, leaving any rounding to later stages. n must not be negative, since it is cast
// to size_t; the callers check their counts first.
std::vector<QPointF> device_pts(const Dc& dc, const POINT* pts, int n) {
  std::vector<QPointF> v;
  v.reserve(size_t(n));
  for (int i = 0; i < n; ++i) v.push_back(dc.to_device(pts[i].x, pts[i].y));
  return v;
}

// Points must already be in device coordinates, as path figures are stored that way. The closed
// flag tells LineTo and PolylineTo whether they may extend the figure or must begin another.
void add_figure(Dc& dc, std::vector<QPointF> pts, bool closed) {
  Figure f;
  f.pts = std::move(pts);
  f.closed = closed;
  dc.st.path.push_back(std::move(f));
}

// Puts all polygons into one path so that the fill rule sees them together: in ALTERNATE mode a
// polygon inside another leaves a hole. Modes other than WINDING are treated as ALTERNATE.
QPainterPath polys_path(const std::vector<std::vector<QPointF>>& polys, int fill_mode) {
  QPainterPath p;
  p.setFillRule(fill_mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  for (const auto& poly : polys) {
    // An empty polygon has no first point to move to.
    if (poly.empty()) continue;
    p.moveTo(poly[0]);
    for (size_t i = 1; i < poly.size(); ++i) p.lineTo(poly[i]);
    p.closeSubpath();
  }
  return p;
}

// Filled shape outlined by the pen: fill first, then the outline over it.
void shape(Dc& dc, const std::vector<std::vector<QPointF>>& polys) {
  // Between BeginPath and EndPath the shape is only collected, as closed figures; the pen and
  // brush are not used.
  if (dc.st.in_path) {
    for (const auto& p : polys) add_figure(dc, p, true);
    return;
  }
  Device* dev = dc.dev();
  if (!dev) return;
  // The fill is done once for all polygons, so overlaps follow the fill mode, while each outline
  // is then stroked separately.
  dev->fill(dc, polys_path(polys, dc.st.fill_mode), *dc.st.brush, true);
  for (const auto& p : polys) dev->stroke(dc, p, true);
}

// The unfilled counterpart of shape(): the points are either added to the path as an open figure
// or stroked at once with the ends left unjoined.
void open_figure(Dc& dc, std::vector<QPointF> pts) {
  if (dc.st.in_path) {
    add_figure(dc, std::move(pts), false);
    return;
  }
  if (Device* dev = dc.dev()) dev->stroke(dc, pts, false);
}

// Points of the elliptical arc inside the box (device space), counter-clockwise from the
// radial through `s` to the radial through `e`; a full ellipse when they coincide.
std::vector<QPointF> arc_points(const QRectF& box, QPointF s, QPointF e, bool full) {
  QPointF c = box.center();
  double rx = box.width() / 2, ry = box.height() / 2;
  // Device y grows downward, so it is negated to make increasing angles run counter-clockwise on
  // screen. Only the direction from the centre matters, so s and e need not lie on the ellipse.
  double a0 = std::atan2(-(s.y() - c.y()), s.x() - c.x());
  double a1 = std::atan2(-(e.y() - c.y()), e.x() - c.x());
  // atan2 results lie between -pi and pi, so the difference can be negative. A start at 90 degrees
  // and an end at 0 gives -90, which the loop below turns into 270. A difference of exactly 0
  // becomes a full turn.
  double sweep = a1 - a0;
  if (full) sweep = 2 * std::numbers::pi;
  while (sweep <= 0) sweep += 2 * std::numbers::pi;
  // About one segment per two pixels of arc length, capped.
  double len = sweep * std::max(std::abs(rx), std::abs(ry));
  // A full circle of radius 100 has a length of about 628, giving 314 segments. The minimum of 8
  // keeps tiny arcs from collapsing, and the maximum bounds the work for huge ones.
  int n = std::clamp(int(len / 2), 8, 4096);
  std::vector<QPointF> v;
  v.reserve(size_t(n) + 1);
  // Both ends are included, so n segments give n + 1 points; for a full ellipse the last point
  // repeats the first.
  for (int i = 0; i <= n; ++i) {
    double a = a0 + sweep * i / n;
    v.emplace_back(c.x() + rx * std::cos(a), c.y() - ry * std::sin(a));
  }
  return v;
}

// The GDI box of an ellipse or rectangle: right and bottom are excluded.
QRectF shape_box(const Dc& dc, int l, int t, int r, int b) {
  QPointF p0 = dc.to_device(l, t), p1 = dc.to_device(r, b);
  // A y-up mapping or reversed arguments would give a negative size, so the corners are sorted
  // before the edge is taken off.
  QRectF box = QRectF(p0, p1).normalized();
  // The pixel is removed after mapping, so it is one device pixel at any scale. From 10 to 20 in
  // MM_TEXT the box runs from 10 to 19, and the outline passes through both. Boxes narrower than a
  // pixel stop at width 0.
  return QRectF(box.left(), box.top(), std::max(0.0, box.width() - 1),
                std::max(0.0, box.height() - 1));
}

}  // namespace

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (dc->recording()) log_call(*dc, fmt("LineTo(%d,%d)", x, y));
  if (dc->meta) {
    POINT p{x, y};
    meta_touch(*dc, &p, 1);
    // The line's start also has to be passed on, and this must happen before st.pos is overwritten
    // below.
    meta_touch(*dc, &dc->st.pos, 1);
    meta_emit(*dc, kEmrLineTo, {x, y});
  }
  // The start has to be mapped before the position changes on the next line. The position itself
  // is kept in logical units, so a mapping change between two calls also affects where the next
  // line starts.
  QPointF a = dc->to_device(dc->st.pos.x, dc->st.pos.y), b = dc->to_device(x, y);
  dc->st.pos = POINT{x, y};
  if (dc->st.in_path) {
    // A new figure needs the current position as its first point. An open figure already ends
    // there, through MoveToEx or an earlier line, so only the end point is added.
    if (dc->st.path.empty() || dc->st.path.back().closed) add_figure(*dc, {a}, false);
    dc->st.path.back().pts.push_back(b);
    return TRUE;
  }
  // Without a device nothing is drawn, yet the call succeeds and the current position has moved,
  // which is what a recording DC relies on.
  if (Device* dev = dc->dev()) dev->stroke(*dc, {a, b}, false);
  return TRUE;
}

// Neither uses nor moves the current position, unlike PolylineTo. Fewer than two points fail, as
// there would be no segment.
BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  auto dc = dc_of(hdc);
  if (!dc || !pts || count < 2 || count > kMaxPoints) return FALSE;
  if (dc->recording()) log_call(*dc, "Polyline(" + pts_text(pts, count) + ")");
  if (dc->meta) meta_points(*dc, kEmrPolyline, pts, count);
  if (!dc->st.in_path) {
    // Stroked at once: a reused buffer spares an allocation per call.
    thread_local std::vector<QPointF> scratch;
    // clear() keeps the capacity, so later calls on the same thread seldom allocate. Being
    // thread_local, the buffer is not shared between threads drawing at the same time.
    scratch.clear();
    for (int i = 0; i < count; ++i) scratch.push_back(dc->to_device(pts[i].x, pts[i].y));
    if (Device* dev = dc->dev()) dev->stroke(*dc, scratch, false);
    return TRUE;
  }
  open_figure(*dc, device_pts(*dc, pts, count));
  return TRUE;
}

// One point is enough here, because the current position supplies the start.
BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
  auto dc = dc_of(hdc);
  if (!dc || !pts || count < 1 || count > DWORD(kMaxPoints)) return FALSE;
  if (dc->recording()) log_call(*dc, "PolylineTo(" + pts_text(pts, int(count)) + ")");
  if (dc->meta) meta_points(*dc, kEmrPolylineTo, pts, int(count));
  // The start must be taken before st.pos is replaced by the last point. Both v, with the start,
  // and rest, without it, are needed for the two cases below.
  std::vector<QPointF> v{dc->to_device(dc->st.pos.x, dc->st.pos.y)};
  auto rest = device_pts(*dc, pts, int(count));
  v.insert(v.end(), rest.begin(), rest.end());
  dc->st.pos = pts[count - 1];
  // An open figure already ends at the current position, so only the new points are appended;
  // adding the start again would duplicate it.
  if (dc->st.in_path && !dc->st.path.empty() && !dc->st.path.back().closed) {
    dc->st.path.back().pts.insert(dc->st.path.back().pts.end(), rest.begin(), rest.end());
    return TRUE;
  }
  open_figure(*dc, std::move(v));
  return TRUE;
}

// counts splits pts into consecutive runs: {2, 3} means points 0 to 1 and then 2 to 4. Every run
// is checked before anything is logged or drawn, so a rejected call leaves no trace.
BOOL PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys) {
  auto dc = dc_of(hdc);
  if (!dc || !pts || !counts || polys == 0) return FALSE;
  int64_t total = 0;
  for (DWORD i = 0; i < polys; ++i) {
    if (counts[i] < 2) return FALSE;
    // A 64-bit sum cannot wrap, because the limit is tested after each addition. Passing that test
    // also makes the later casts of each count to int valid.
    total += counts[i];
    if (total > kMaxPoints) return FALSE;
  }
  if (dc->recording()) {
    std::string s = "PolyPolyline(";
    const POINT* p = pts;
    for (DWORD i = 0; i < polys; ++i) {
      s += (i ? ",[" : "[") + pts_text(p, int(counts[i])) + "]";
      p += counts[i];
    }
    log_call(*dc, s + ")");
  }
  if (dc->meta) meta_poly_points(*dc, kEmrPolyPolyline, pts, counts, int(polys));
  const POINT* p = pts;
  for (DWORD i = 0; i < polys; ++i) {
    // Each run is stroked, or added to the path, as a separate open figure, so no line joins one
    // run to the next.
    open_figure(*dc, device_pts(*dc, p, int(counts[i])));
    p += counts[i];
  }
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  auto dc = dc_of(hdc);
  if (!dc || !pts || count < 2 || count > kMaxPoints) return FALSE;
  if (dc->recording()) log_call(*dc, "Polygon(" + pts_text(pts, count) + ")");
  if (dc->meta) meta_points(*dc, kEmrPolygon, pts, count);
  shape(*dc, {device_pts(*dc, pts, count)});
  return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
  auto dc = dc_of(hdc);
  if (!dc || !pts || !counts || polys <= 0) return FALSE;
  int64_t total = 0;
  for (int i = 0; i < polys; ++i) {
    // The counts are signed here, and this test also rejects zero and negative ones before they
    // are used to step through pts.
    if (counts[i] < 2) return FALSE;
    total += counts[i];
    if (total > kMaxPoints) return FALSE;
  }
  std::vector<std::vector<QPointF>> v;
  std::string s = "PolyPolygon(";
  const POINT* p = pts;
  for (int i = 0; i < polys; ++i) {
    if (dc->recording()) s += (i ? ",[" : "[") + pts_text(p, counts[i]) + "]";
    v.push_back(device_pts(*dc, p, counts[i]));
    p += counts[i];
  }
  if (dc->recording()) log_call(*dc, s + ")");
  if (dc->meta) {
    // The counts are copied into unsigned form for the recorder; each is known to be at least 2 by
    // now, so no value changes.
    std::vector<uint32_t> c(counts, counts + polys);
    meta_poly_points(*dc, kEmrPolyPolygon, pts, c.data(), polys);
  }
  // All polygons go in one call so that the fill mode decides how their overlaps are filled;
  // separate calls would fill over any holes.
  shape(*dc, v);
  return TRUE;
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (dc->recording()) log_call(*dc, fmt("Rectangle(%d,%d,%d,%d)", l, t, r, b));
  if (dc->meta) {
    POINT c[2] = {{l, t}, {r, b}};
    meta_touch(*dc, c, 2);
    meta_emit(*dc, kEmrRectangle, {l, t, r, b});
  }
  QRectF box = shape_box(*dc, l, t, r, b);
  if (dc->st.in_path) {
    // Starts at the top-left and runs clockwise on screen. The closed flag supplies the fourth
    // side, so the first corner is not repeated.
    add_figure(*dc, {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()}, true);
    return TRUE;
  }
  Device* dev = dc->dev();
  if (!dev) return TRUE;
  // The fill covers left..right-2 / top..bottom-2 when no pen draws the border, as GDI.
  QPainterPath fill;
  fill.addRect(box);
  dev->fill(*dc, fill, *dc->st.brush, true);
  dev->stroke(*dc, {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft()}, true);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (dc->recording()) log_call(*dc, fmt("Ellipse(%d,%d,%d,%d)", l, t, r, b));
  if (dc->meta) {
    POINT c[2] = {{l, t}, {r, b}};
    meta_touch(*dc, c, 2);
    meta_emit(*dc, kEmrEllipse, {l, t, r, b});
  }
  QRectF box = shape_box(*dc, l, t, r, b);
  // Both radials point right from the centre, so the outline begins at the rightmost point.
  // Passing full sets the sweep to one turn directly.
  auto pts = arc_points(box, box.center() + QPointF(1, 0), box.center() + QPointF(1, 0), true);
  pts.pop_back();  // closed figure: the first point closes it
  shape(*dc, {pts});
  return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (dc->recording())
    log_call(*dc, fmt("Arc(%d,%d,%d,%d,%d,%d,%d,%d)", l, t, r, b, xs, ys, xe, ye));
  if (dc->meta) {
    POINT c[2] = {{l, t}, {r, b}};
    meta_touch(*dc, c, 2);
    meta_emit(*dc, kEmrArc, {l, t, r, b, xs, ys, xe, ye});
  }
  QRectF box = shape_box(*dc, l, t, r, b);
  // These points only give directions from the centre, but they are mapped like the corners so
  // that a flipped y axis is taken into account.
  QPointF s = dc->to_device(xs, ys), e = dc->to_device(xe, ye);
  // Radials in the same direction mean a whole ellipse. The tolerance covers rounding: without it,
  // a tiny positive difference would give a nearly invisible arc.
  bool full = std::abs(std::atan2(-(s.y() - box.center().y()), s.x() - box.center().x()) -
                       std::atan2(-(e.y() - box.center().y()), e.x() - box.center().x())) < 1e-12;
  open_figure(*dc, arc_points(box, s, e, full));
  return TRUE;
}

BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (dc->recording())
    log_call(*dc, fmt("Pie(%d,%d,%d,%d,%d,%d,%d,%d)", l, t, r, b, xs, ys, xe, ye));
  if (dc->meta) {
    POINT c[2] = {{l, t}, {r, b}};
    meta_touch(*dc, c, 2);
    meta_emit(*dc, kEmrPie, {l, t, r, b, xs, ys, xe, ye});
  }
  QRectF box = shape_box(*dc, l, t, r, b);
  QPointF s = dc->to_device(xs, ys), e = dc->to_device(xe, ye);
  // No full flag is needed when both radials match exactly, because arc_points turns a sweep of 0
  // into a full turn.
  auto pts = arc_points(box, s, e, false);
  // The centre follows the end of the arc, and closing the figure returns to the arc's start,
  // which yields the two straight sides.
  pts.push_back(box.center());
  shape(*dc, {pts});
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = dc_of(hdc);
  auto br = lookup<Brush>(brush, Kind::Brush);
  // The brush is passed in and need not be selected into the DC, but its handle must be valid even
  // when nothing will be drawn.
  if (!dc || !rect || !br) return 0;
  if (dc->recording())
    log_call(*dc, fmt("FillRect(%d,%d,%d,%d,", rect->left, rect->top, rect->right, rect->bottom) +
                      fmt_handle(brush) + ")");
  if (dc->meta) {
    // Recorded as a pen-less rectangle one pixel larger, which fills the same pixels.
    POINT c[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    meta_touch(*dc, c, 2);
    meta_emit(*dc, kEmrSelectObject, {int32_t(meta_handle(*dc, br, stock_index_of(br.get())))});
    // In the metafile format the high bit marks a stock object index instead of an entry in the
    // file's handle table.
    meta_emit(*dc, kEmrSelectObject, {int32_t(0x80000000u | NULL_PEN)});
    meta_emit(*dc, kEmrRectangle, {rect->left, rect->top, rect->right + 1, rect->bottom + 1});
    // The DC's own brush and pen are selected again, so records played after this one find the
    // objects the DC really has.
    meta_emit(*dc, kEmrSelectObject, {int32_t(meta_handle(*dc, dc->st.brush, stock_index_of(dc->st.brush.get())))});
    meta_emit(*dc, kEmrSelectObject, {int32_t(meta_handle(*dc, dc->st.pen, stock_index_of(dc->st.pen.get())))});
  }
  Device* dev = dc->dev();
  if (!dev) return 1;
  // pixel_box sorts the corners, so a rectangle given right to left is still filled. An empty one
  // counts as success.
  const QRect r = dc->pixel_box(rect->left, rect->top, rect->right, rect->bottom);
  if (r.isEmpty()) return 1;
  dev->fill_rect(*dc, r, *br, PATCOPY);
  return 1;
}

// Draws the border as four strips, each one logical unit thick, lying inside the rectangle. A
// recording DC therefore shows four FillRect lines. An empty rectangle returns 1 before either
// handle is looked at.
int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
  RECT sides[4] = {{rect->left, rect->top, rect->right, rect->top + 1},
                   {rect->left, rect->bottom - 1, rect->right, rect->bottom},
                   {rect->left, rect->top, rect->left + 1, rect->bottom},
                   {rect->right - 1, rect->top, rect->right, rect->bottom}};
  for (const RECT& s : sides)
    if (!FillRect(hdc, &s, brush)) return 0;
  return 1;
}

BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush) {
  auto dc = dc_of(hdc);
  auto r = lookup<Region>(rgn, Kind::Region);
  auto br = lookup<Brush>(brush, Kind::Brush);
  if (!dc || !r || !br) return FALSE;
  if (dc->recording()) log_call(*dc, "FillRgn(" + fmt_handle(rgn) + "," + fmt_handle(brush) + ")");
  Device* dev = dc->dev();
  if (!dev) return TRUE;
  // Painted one rectangle at a time with the given brush, not the selected one. An empty region
  // runs the loop zero times and still succeeds.
  for (const QRect& q : r->rgn) dev->fill_rect(*dc, q, *br, PATCOPY);
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (dc->recording()) log_call(*dc, fmt("PatBlt(%d,%d,%d,%d,%08X)", x, y, w, h, rop));
  // There is no source DC here, so an operation that needs source pixels cannot be carried out.
  if (rop3_uses_source(rop)) return FALSE;
  Device* dev = dc->dev();
  if (!dev) return TRUE;
  // Adding as doubles keeps x + w from overflowing an int. A negative size extends left or up: x
  // 10 with w -5 covers pixels 5 to 9.
  const QRect r = dc->pixel_box(x, y, double(x) + w, double(y) + h);
  if (r.isEmpty()) return TRUE;
  dev->fill_rect(*dc, r, *dc->st.brush, rop);
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = dc_of(hdc);
  if (!dc) return CLR_INVALID;
  if (dc->recording()) {
    log_call(*dc, fmt("SetPixel(%d,%d,%06X)", x, y, color));
    // There is no pixel to read back, so the requested colour is returned as if it had been set
    // exactly. SetPixelV then reports success as well.
    return color & 0xFFFFFF;
  }
  if (dc->meta) {
    POINT p{x, y};
    meta_touch(*dc, &p, 1);
    meta_emit(*dc, kEmrSetPixelV, {x, y, int32_t(color & 0xFFFFFF)});
    return color & 0xFFFFFF;
  }
  Device* dev = dc->dev();
  if (!dev) return CLR_INVALID;
  QPointF d = dc->to_device(x, y);
  // Rounds before saturating, since saturation alone would cut off the fraction and could choose
  // the neighbouring pixel.
  return dev->set_pixel(*dc, zy_saturate_pixel(std::round(d.x())), zy_saturate_pixel(std::round(d.y())),
                        color & 0xFFFFFF);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) {
  // The masked colours SetPixel returns while recording can never equal CLR_INVALID, so black is
  // not taken for a failure.
  return SetPixel(hdc, x, y, color) != CLR_INVALID;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = dc_of(hdc);
  if (!dc) return CLR_INVALID;
  Device* dev = dc->dev();
  // A recording DC ends here, having no device to read from.
  if (!dev) return CLR_INVALID;
  QPointF d = dc->to_device(x, y);
  return dev->get_pixel(*dc, zy_saturate_pixel(std::round(d.x())), zy_saturate_pixel(std::round(d.y())));
}
