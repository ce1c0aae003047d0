// The path bracket: figures collected between BeginPath and EndPath (in device pixels),
// then stroked with the pen and/or filled with the brush under the DC's fill mode.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/metafile.h"

using namespace zy::gdi;

namespace {

// Resolves the handle, logs and emits the metafile record, then runs `f`. The record goes out
// before `f` checks any state, so a call that returns FALSE is still recorded.
template <class F>
BOOL path_call(HDC hdc, const char* name, DWORD emr, F f) {
  auto dc = dc_of(hdc);
  if (!dc) return FALSE;
  if (dc->recording()) log_call(*dc, std::string(name) + "()");
  if (dc->meta) meta_emit(*dc, emr, {});
  return f(*dc);
}

// Builds one path from all figures, so the fill rule acts across them: with OddEvenFill, a square
// inside another leaves a hole. Each figure is closed here whatever its `closed` flag says, and
// those under two points are skipped.
QPainterPath fill_area(const Dc& dc) {
  QPainterPath p;
  p.setFillRule(dc.st.fill_mode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  for (const Figure& f : dc.st.path) {
    if (f.pts.size() < 2) continue;
    p.moveTo(f.pts[0]);
    for (size_t i = 1; i < f.pts.size(); ++i) p.lineTo(f.pts[i]);
    p.closeSubpath();
  }
  return p;
}

// Draws the finished path and discards it; fails when no finished path is there.
BOOL render(Dc& dc, bool fill, bool stroke) {
  if (dc.st.in_path || !dc.st.path_done) return FALSE;
  // Without a device nothing is drawn, yet the path is still used up and the call succeeds.
  if (Device* dev = dc.dev()) {
    // The fill goes first so that the outline stays visible on top of it.
    if (fill) dev->fill(dc, fill_area(dc), *dc.st.brush, true);
    if (stroke)
      for (const Figure& f : dc.st.path) dev->stroke(dc, f.pts, f.closed);
  }
  // Drawing consumes the path: a second StrokePath fails until another BeginPath and EndPath.
  dc.st.path.clear();
  dc.st.path_done = false;
  return TRUE;
}

}  // namespace

BOOL BeginPath(HDC hdc) {
  return path_call(hdc, "BeginPath", kEmrBeginPath, [](Dc& dc) -> BOOL {
    dc.st.in_path = true;
    dc.st.path_done = false;
    dc.st.path.clear();
    return TRUE;
  });
}

BOOL EndPath(HDC hdc) {
  return path_call(hdc, "EndPath", kEmrEndPath, [](Dc& dc) -> BOOL {
    if (!dc.st.in_path) return FALSE;
    dc.st.in_path = false;
    dc.st.path_done = true;
    return TRUE;
  });
}

BOOL AbortPath(HDC hdc) {
  return path_call(hdc, "AbortPath", kEmrAbortPath, [](Dc& dc) -> BOOL {
    dc.st.in_path = false;
    dc.st.path_done = false;
    dc.st.path.clear();
    return TRUE;
  });
}

BOOL CloseFigure(HDC hdc) {
  return path_call(hdc, "CloseFigure", kEmrCloseFigure, [](Dc& dc) -> BOOL {
    if (!dc.st.in_path || dc.st.path.empty()) return FALSE;
    // Only the latest figure is marked; no point is added, and the flag reaches the device when
    // the path is stroked.
    dc.st.path.back().closed = true;
    return TRUE;
  });
}

BOOL StrokePath(HDC hdc) {
  return path_call(hdc, "StrokePath", kEmrStrokePath, [](Dc& dc) { return render(dc, false, true); });
}

BOOL FillPath(HDC hdc) {
  return path_call(hdc, "FillPath", kEmrFillPath, [](Dc& dc) { return render(dc, true, false); });
}

BOOL StrokeAndFillPath(HDC hdc) {
  return path_call(hdc, "StrokeAndFillPath", kEmrStrokeAndFillPath, [](Dc& dc) { return render(dc, true, true); });
}
