// Device contexts: creation, the state model, SaveDC/RestoreDC, coordinate mapping and
// device capabilities.

#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/band_dc.h"
#include "platform/gdi/metafile.h"

#include <QPainter>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace zy::gdi {

namespace {

// What a memory or window DC reports: the nominal display the system was laid out for.
constexpr int kScreenDpi = 96;
constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;

// An index not listed here, such as RASTERCAPS, reports 0. Window and memory DCs share these
// values whatever bitmap is selected, because GetDeviceCaps does not look at the DC's size.
int screen_caps(int index) {
  switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    // The physical size follows from pixels and dpi, so the three stay consistent: 1920 * 25.4 /
    // 96 is 508 mm, and 1080 * 25.4 / 96 is 285.75, reported as 286.
    case HORZSIZE: return int(std::lround(kScreenWidth * 25.4 / kScreenDpi));
    case VERTSIZE: return int(std::lround(kScreenHeight * 25.4 / kScreenDpi));
    case HORZRES: return kScreenWidth;
    case VERTRES: return kScreenHeight;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return kScreenDpi;
    default: return 0;
  }
}

// Each creation function here calls this before handing out a handle. The drawing calls
// dereference st.brush without a null check, so a DC must not be used until its stock objects are
// in place.
void init_state(DcState& st) {
  st.pen = stock_pen(BLACK_PEN);
  st.brush = stock_brush(WHITE_BRUSH);
  st.font = stock_font();
}

}  // namespace

// The current state and every saved level each hold their own count on a bitmap, so all of them
// must be given back here or the bitmap would still look selected after the DC is gone.
Dc::~Dc() {
  if (st.bitmap) --st.bitmap->selected_in;
  for (DcState& s : saved)
    if (s.bitmap) --s.bitmap->selected_in;
}

// The returned shared_ptr keeps the DC alive for as long as the caller holds it, even if the
// handle is unregistered meanwhile. Callers must test for null before using it.
std::shared_ptr<Dc> dc_of(HDC hdc) { return lookup<Dc>(hdc, Kind::Dc); }

// Keeps selected_in equal to the number of states that refer to the bitmap, so st.bitmap should be
// changed through here. Selecting the bitmap that is already current lowers and raises the count,
// for no net change; a null bmp just releases the old one.
void select_bitmap(Dc& dc, std::shared_ptr<Bitmap> bmp) {
  if (dc.st.bitmap) --dc.st.bitmap->selected_in;
  dc.st.bitmap = std::move(bmp);
  if (dc.st.bitmap) ++dc.st.bitmap->selected_in;
}

// Clips a target of the given size to the band's rows when a limit is set. The empty limit that
// zy_band_dc_sink installs makes the result empty, so nothing is drawable.
QRect drawable_area(const Dc& dc, QSize size) {
  const QRect all(QPoint(0, 0), size);
  return dc.limit ? all & *dc.limit : all;
}

// A window's bitmap is asked for again on each call instead of being kept in the state. Kinds
// other than memory and window have no bitmap and give null.
std::shared_ptr<Bitmap> Dc::target() {
  if (dc_kind == DcKind::Memory) return st.bitmap;
  if (dc_kind == DcKind::Window) return window_bitmap(window);
  return nullptr;
}

// The raster device is built on first use and then kept. Other kinds return whatever device they
// were given, which is null for a recording DC, so callers must check the result.
Device* Dc::dev() {
  if (!device && (dc_kind == DcKind::Memory || dc_kind == DcKind::Window))
    device = make_raster_device(this);
  return device.get();
}

// MM_TEXT ignores the stored extents, which may be left over from another mode. A zero window
// extent also falls back to 1 to avoid dividing by zero.
double Dc::scale_x() const {
  if (st.map_mode == MM_TEXT || st.win_ext.cx == 0) return 1.0;
  return double(st.vp_ext.cx) / st.win_ext.cx;
}
double Dc::scale_y() const {
  if (st.map_mode == MM_TEXT || st.win_ext.cy == 0) return 1.0;
  return double(st.vp_ext.cy) / st.win_ext.cy;
}

// Subtracts the window origin in logical units, scales, then adds the viewport origin in device
// units; the origins apply in MM_TEXT too. In MM_LOMETRIC at 96 dpi with zero origins, (254, 254)
// becomes (96, -96). The result is not rounded; that is left to the caller.
QPointF Dc::to_device(double x, double y) const {
  return QPointF((x - st.win_org.x) * scale_x() + st.vp_org.x,
                 (y - st.win_org.y) * scale_y() + st.vp_org.y);
}

// Undoes to_device in reverse order. A scale can be 0 when a viewport extent is 0, and 1 then
// replaces it as the divisor.
QPointF Dc::to_logical(double x, double y) const {
  double sx = scale_x(), sy = scale_y();
  return QPointF((x - st.vp_org.x) / (sx ? sx : 1) + st.win_org.x,
                 (y - st.vp_org.y) / (sy ? sy : 1) + st.win_org.y);
}

// Turns a logical box with excluded right and bottom edges into whole pixels. The corners are
// sorted because a y-up mapping or a negative size swaps them.
QRect Dc::pixel_box(double l, double t, double r, double b) const {
  const QPointF a = to_device(l, t), c = to_device(r, b);
  // Rounding must come before zy_saturate_pixel, which cuts off the fraction: 9.6 becomes 10, not
  // 9.
  const int x0 = zy_saturate_pixel(std::round(std::min(a.x(), c.x())));
  const int y0 = zy_saturate_pixel(std::round(std::min(a.y(), c.y())));
  const int x1 = zy_saturate_pixel(std::round(std::max(a.x(), c.x())));
  const int y1 = zy_saturate_pixel(std::round(std::max(a.y(), c.y())));
  // QRect's two-point constructor includes both corners, hence the -1: edges 10 and 20 cover
  // pixels 10 to 19. Equal edges give a width of 0, which callers detect with isEmpty().
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

void log_call(Dc& dc, const std::string& line) {
  // A recording DC keeps its log bounded: drawing code under test may loop.
  constexpr size_t kMaxLog = 1 << 20;
  // Once 1,048,576 lines are held, further ones are dropped silently and the earliest stay.
  if (dc.log.size() < kMaxLog) dc.log.push_back(line);
}

// Output longer than 511 characters is cut off, so text of unbounded length, such as a point list,
// has to be joined from several calls.
std::string fmt(const char* f, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, f);
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

}  // namespace zy::gdi

using namespace zy::gdi;

namespace {

// Runs f on the DC behind the handle, or returns fail when there is none. The type of fail comes
// from f's return type, so the lambda decides the result type. The local shared_ptr keeps the DC
// alive until f returns.
template <class F>
auto with_dc(HDC hdc, F f, decltype(f(std::declval<Dc&>())) fail) {
  auto dc = dc_of(hdc);
  if (!dc) return fail;
  return f(*dc);
}

}  // namespace

HDC CreateCompatibleDC(HDC hdc) {
  // A null hdc is accepted, but a non-null one must be valid. It is only checked; none of its
  // state is copied.
  if (hdc && !dc_of(hdc)) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->dc_kind = DcKind::Memory;
  init_state(dc->st);
  select_bitmap(*dc, make_bitmap(1, 1, 1, true));
  return add_handle<HDC>(dc);
}

// Makes a second memory DC over the frame's bitmap, with painting confined to rows, whose right
// and bottom are excluded. It starts from default state, so mapping, colours and objects set on
// the frame must be set again on the band. Its own reference keeps the bitmap alive if the frame's
// DC is deleted first.
HDC zy_create_band_dc(HDC frame, const RECT& rows) {
  auto f = dc_of(frame);
  if (!f || f->dc_kind != DcKind::Memory || !f->st.bitmap || rows.right <= rows.left ||
      rows.bottom <= rows.top)
    return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->dc_kind = DcKind::Memory;
  init_state(dc->st);
  // Shared with the frame's DC: each band writes only its own rows of the one bitmap.
  select_bitmap(*dc, f->st.bitmap);
  // Converts excluded edges to QRect's inclusive ones: top 100 and bottom 200 cover rows 100 to
  // 199.
  dc->limit = QRect(QPoint(rows.left, rows.top), QPoint(rows.right - 1, rows.bottom - 1));
  return add_handle<HDC>(dc);
}

// Installs, replaces or, with a null sink, removes the receiver of a band DC's drawing. The limit
// is parked in sunk_rows while a sink is present and comes back when it is removed.
BOOL zy_band_dc_sink(HDC band, ZyRunSink sink, void* context) {
  auto dc = dc_of(band);
  if (!dc || !dc->limit || dc->dc_kind != DcKind::Memory) return FALSE;
  // Only the first sink parks the limit. Doing so again when one sink replaces another would
  // overwrite the real rows with the empty rectangle. That rectangle still counts as a set limit,
  // so later calls pass the band check above.
  if (sink && !dc->sink) {
    dc->sunk_rows = dc->limit;
    dc->limit = QRect();  // anything not handed over paints nowhere
  } else if (!sink && dc->sink) {
    dc->limit = dc->sunk_rows;
  }
  dc->sink = sink;
  dc->sink_context = sink ? context : nullptr;
  return TRUE;
}

// No device is attached, so dev() stays null and drawing calls end after logging and updating
// state. Negative sizes are reported as 0.
HDC zy_create_recording_dc(int width, int height) {
  auto dc = std::make_shared<Dc>();
  dc->dc_kind = DcKind::Recording;
  dc->nominal_size = QSize(std::max(0, width), std::max(0, height));
  init_state(dc->st);
  return add_handle<HDC>(dc);
}

// Returns a copy, so later calls on the DC do not change it. An unknown handle gives an empty
// list, the same as a DC with nothing logged.
std::vector<std::string> zy_recording_log(HDC hdc) {
  auto dc = dc_of(hdc);
  return dc ? dc->log : std::vector<std::string>{};
}

void zy_clear_recording_log(HDC hdc) {
  if (auto dc = dc_of(hdc)) dc->log.clear();
}

BOOL DeleteDC(HDC hdc) {
  auto dc = dc_of(hdc);
  // Window DCs are refused here and stay registered.
  if (!dc || dc->dc_kind == DcKind::Window) return FALSE;
  // An unfinished print job must be aborted while the handle is still registered, because AbortDoc
  // is given the handle and not the object.
  if (dc->dc_kind == DcKind::Printer && dc->doc_started) AbortDoc(hdc);
  return unregister_object(hdc) ? TRUE : FALSE;
}

// Returns the new depth, which is also the level number RestoreDC accepts: the first save gives 1.
// A result of 0 means failure.
int SaveDC(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) {
    if (dc.recording()) log_call(dc, "SaveDC()");
    if (dc.meta) meta_emit(dc, kEmrSaveDc, {});
    dc.saved.push_back(dc.st);
    // The saved copy refers to the bitmap as well as the current state, so it needs its own count.
    if (dc.st.bitmap) ++dc.st.bitmap->selected_in;
    return int(dc.saved.size());
  }, 0);
}

BOOL RestoreDC(HDC hdc, int level) {
  return with_dc(hdc, [level](Dc& dc) -> BOOL {
    if (dc.recording()) log_call(dc, fmt("RestoreDC(%d)", level));
    int n = int(dc.saved.size());
    // With three levels saved, -1 gives 3 and -3 gives 1, while positive levels are used directly.
    // Level 0 and anything beyond the stack fail without changing the state.
    int target = level < 0 ? n + level + 1 : level;
    if (target < 1 || target > n) return FALSE;
    // The record holds the level relative to the top: with three saved, restoring level 3 writes
    // -1 and level 1 writes -3.
    if (dc.meta) meta_emit(dc, kEmrRestoreDc, {target - n - 1});
    // Drop the levels above the one restored, releasing their bitmap references.
    while (int(dc.saved.size()) > target) {
      if (dc.saved.back().bitmap) --dc.saved.back().bitmap->selected_in;
      dc.saved.pop_back();
    }
    // Only the state being replaced gives up its count. The restored state brings along the count
    // SaveDC took for it, so nothing is added after the move.
    if (dc.st.bitmap) --dc.st.bitmap->selected_in;
    dc.st = std::move(dc.saved.back());
    dc.saved.pop_back();
    return TRUE;
  }, FALSE);
}

int GetDeviceCaps(HDC hdc, int index) {
  return with_dc(hdc, [index](Dc& dc) {
    if (dc.recording()) {
      switch (index) {
        case HORZRES: return dc.nominal_size.width();
        case VERTRES: return dc.nominal_size.height();
        // Derived from the nominal pixels at the screen's dpi: 800 pixels give 211.67, reported as
        // 212 mm. Indices outside this switch answer as the screen does.
        case HORZSIZE: return int(std::lround(dc.nominal_size.width() * 25.4 / kScreenDpi));
        case VERTSIZE: return int(std::lround(dc.nominal_size.height() * 25.4 / kScreenDpi));
        default: return screen_caps(index);
      }
    }
    if (dc.dc_kind == DcKind::Printer) {
      if (dc.device) return dc.device->caps(index);
      return 0;
    }
    return screen_caps(index);
  }, 0);
}

// ---- simple state ------------------------------------------------------------------------

#define ZY_STATE_SETTER(Name, field, type, check, emr)                               \
  type Name(HDC hdc, type value) {                                                    \
    return with_dc(hdc, [value](Dc& dc) -> type {                                     \
      if (dc.recording())                                                             \
        log_call(dc, fmt(#Name "(%lld)", static_cast<long long>(value)));             \
      if (dc.meta) meta_emit(dc, emr, {int32_t(value)});                              \
      if (!(check)) return 0;                                                         \
      type old = dc.st.field;                                                         \
      dc.st.field = value;                                                            \
      return old;                                                                     \
    }, type(0));                                                                      \
  }

// These setters return the previous value, or 0 for an unknown handle or a value outside the
// listed range, which leaves the state as it was. Logging comes before the range check, so a
// recording also shows rejected calls.
ZY_STATE_SETTER(SetROP2, rop2, int, value >= R2_BLACK && value <= R2_WHITE, kEmrSetRop2)
ZY_STATE_SETTER(SetBkMode, bk_mode, int, value == TRANSPARENT || value == OPAQUE, kEmrSetBkMode)
ZY_STATE_SETTER(SetPolyFillMode, fill_mode, int, value == ALTERNATE || value == WINDING,
                kEmrSetPolyFillMode)
ZY_STATE_SETTER(SetStretchBltMode, stretch_mode, int, value >= BLACKONWHITE && value <= HALFTONE,
                kEmrSetStretchBltMode)
ZY_STATE_SETTER(SetTextAlign, text_align, UINT, true, kEmrSetTextAlign)
#undef ZY_STATE_SETTER

COLORREF SetBkColor(HDC hdc, COLORREF c) {
  return with_dc(hdc, [c](Dc& dc) {
    if (dc.recording()) log_call(dc, fmt("SetBkColor(%06X)", c));
    if (dc.meta) meta_emit(dc, kEmrSetBkColor, {int32_t(c & 0xFFFFFF)});
    COLORREF old = dc.st.bk_color;
    // Dropping the high byte means a colour stored here can never equal CLR_INVALID when a later
    // call returns it as the old value.
    dc.st.bk_color = c & 0xFFFFFF;
    return old;
  }, CLR_INVALID);
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  return with_dc(hdc, [c](Dc& dc) {
    if (dc.recording()) log_call(dc, fmt("SetTextColor(%06X)", c));
    if (dc.meta) meta_emit(dc, kEmrSetTextColor, {int32_t(c & 0xFFFFFF)});
    COLORREF old = dc.st.text_color;
    dc.st.text_color = c & 0xFFFFFF;
    return old;
  }, CLR_INVALID);
}

int GetROP2(HDC hdc) { return with_dc(hdc, [](Dc& dc) { return dc.st.rop2; }, 0); }
int GetBkMode(HDC hdc) { return with_dc(hdc, [](Dc& dc) { return dc.st.bk_mode; }, 0); }
// Black is 0, so failure needs CLR_INVALID to be distinguishable from a real colour.
COLORREF GetBkColor(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) { return dc.st.bk_color; }, CLR_INVALID);
}
COLORREF GetTextColor(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) { return dc.st.text_color; }, CLR_INVALID);
}
// 0 is a valid alignment (left, top), so failure is reported as GDI_ERROR.
UINT GetTextAlign(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) { return dc.st.text_align; }, UINT(GDI_ERROR));
}
int GetPolyFillMode(HDC hdc) { return with_dc(hdc, [](Dc& dc) { return dc.st.fill_mode; }, 0); }
int GetStretchBltMode(HDC hdc) {
  return with_dc(hdc, [](Dc& dc) { return dc.st.stretch_mode; }, 0);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (dc.recording()) log_call(dc, fmt("SetBrushOrgEx(%d,%d)", x, y));
    if (old) *old = dc.st.brush_org;
    dc.st.brush_org = POINT{x, y};
    return TRUE;
  }, FALSE);
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (dc.recording()) log_call(dc, fmt("MoveToEx(%d,%d)", x, y));
    if (dc.meta) meta_emit(dc, kEmrMoveToEx, {x, y});
    if (old) *old = dc.st.pos;
    dc.st.pos = POINT{x, y};
    // Inside a path bracket a move starts a new figure, which LineTo and PolylineTo then extend.
    // Its point is stored in device coordinates, so later mapping changes do not shift it.
    if (dc.st.in_path) {
      Figure f;
      f.pts.push_back(dc.to_device(x, y));
      dc.st.path.push_back(std::move(f));
    }
    return TRUE;
  }, FALSE);
}

BOOL GetCurrentPositionEx(HDC hdc, POINT* pos) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (!pos) return FALSE;
    *pos = dc.st.pos;
    return TRUE;
  }, FALSE);
}

// ---- mapping ---------------------------------------------------------------------------

int SetMapMode(HDC hdc, int mode) {
  return with_dc(hdc, [mode, hdc](Dc& dc) {
    if (dc.recording()) log_call(dc, fmt("SetMapMode(%d)", mode));
    // Relies on the mode constants being contiguous from 1 to 8. A result of 0 means failure,
    // since no mode has that value.
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    if (dc.meta) meta_emit(dc, kEmrSetMapMode, {mode});
    int old = dc.st.map_mode;
    dc.st.map_mode = mode;
    // Fixed modes: logical units per millimetre, y up.
    double per_mm = 0;
    switch (mode) {
      case MM_LOMETRIC: per_mm = 10; break;
      case MM_HIMETRIC: per_mm = 100; break;
      case MM_LOENGLISH: per_mm = 100 / 25.4; break;
      case MM_HIENGLISH: per_mm = 1000 / 25.4; break;
      case MM_TWIPS: per_mm = 1440 / 25.4; break;
      default: break;
    }
    if (per_mm > 0) {
      // Asking through the handle gives a printer its own resolution and other DCs the screen's.
      int dpi_x = GetDeviceCaps(hdc, LOGPIXELSX), dpi_y = GetDeviceCaps(hdc, LOGPIXELSY);
      // Extents as whole numbers: a 254 mm reference keeps the ratios exact for metric modes.
      dc.st.win_ext = SIZE{LONG(std::lround(254 * per_mm)), LONG(std::lround(254 * per_mm))};
      // 254 mm is ten inches, hence dpi * 10. At 96 dpi MM_LOMETRIC gets a window of 2540 and a
      // viewport of 960 by -960; the minus sign makes y point up.
      dc.st.vp_ext = SIZE{LONG(dpi_x * 10), LONG(-dpi_y * 10)};
    } else if (mode == MM_ISOTROPIC || mode == MM_ANISOTROPIC) {
      // MM_TEXT ignores the extents, so old ones could be lying there unseen; starting from 1:1
      // keeps the scale unchanged. Coming from a fixed mode, its extents are kept as the starting
      // scale.
      if (old == MM_TEXT) {
        dc.st.win_ext = SIZE{1, 1};
        dc.st.vp_ext = SIZE{1, 1};
      }
    }
    return old;
  }, 0);
}

int GetMapMode(HDC hdc) { return with_dc(hdc, [](Dc& dc) { return dc.st.map_mode; }, 0); }

namespace {

// Makes both axes scale equally by shrinking the viewport extent of the larger one. A window of
// 100 by 100 with a viewport of 200 by 100 has scales 2 and 1, so cx becomes 100. Only magnitudes
// are compared, so an axis keeps its direction.
void fix_isotropic(DcState& st) {
  if (st.map_mode != MM_ISOTROPIC || !st.win_ext.cx || !st.win_ext.cy) return;
  double sx = std::abs(double(st.vp_ext.cx) / st.win_ext.cx);
  double sy = std::abs(double(st.vp_ext.cy) / st.win_ext.cy);
  if (sx > sy) st.vp_ext.cx = LONG(std::lround(st.vp_ext.cx * sy / sx));
  else if (sy > sx) st.vp_ext.cy = LONG(std::lround(st.vp_ext.cy * sx / sy));
}

}  // namespace

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (dc.recording()) log_call(dc, fmt("SetWindowOrgEx(%d,%d)", x, y));
    if (dc.meta) meta_emit(dc, kEmrSetWindowOrgEx, {x, y});
    if (old) *old = dc.st.win_org;
    dc.st.win_org = POINT{x, y};
    return TRUE;
  }, FALSE);
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, POINT* old) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (dc.recording()) log_call(dc, fmt("SetViewportOrgEx(%d,%d)", x, y));
    if (dc.meta) meta_emit(dc, kEmrSetViewportOrgEx, {x, y});
    if (old) *old = dc.st.vp_org;
    dc.st.vp_org = POINT{x, y};
    return TRUE;
  }, FALSE);
}

BOOL SetWindowExtEx(HDC hdc, int x, int y, SIZE* old) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (dc.recording()) log_call(dc, fmt("SetWindowExtEx(%d,%d)", x, y));
    if (dc.meta) meta_emit(dc, kEmrSetWindowExtEx, {x, y});
    if (old) *old = dc.st.win_ext;
    // The other modes own their extents, so the call succeeds without effect; old has already been
    // filled in.
    if (dc.st.map_mode != MM_ISOTROPIC && dc.st.map_mode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc.st.win_ext = SIZE{x, y};
    // In MM_ISOTROPIC, set the window extent before the viewport extent. From 1:1, window 200 by
    // 100 then viewport 200 by 100 keeps the full viewport. The reverse order first shrinks the
    // viewport to 100 by 100, then to 100 by 50, and the lost size does not return.
    fix_isotropic(dc.st);
    return TRUE;
  }, FALSE);
}

BOOL SetViewportExtEx(HDC hdc, int x, int y, SIZE* old) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (dc.recording()) log_call(dc, fmt("SetViewportExtEx(%d,%d)", x, y));
    if (dc.meta) meta_emit(dc, kEmrSetViewportExtEx, {x, y});
    if (old) *old = dc.st.vp_ext;
    if (dc.st.map_mode != MM_ISOTROPIC && dc.st.map_mode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    dc.st.vp_ext = SIZE{x, y};
    fix_isotropic(dc.st);
    return TRUE;
  }, FALSE);
}

BOOL LPtoDP(HDC hdc, POINT* pts, int count) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    // Points are converted in place. A count of 0 succeeds, but pts must still be non-null.
    if (!pts || count < 0) return FALSE;
    for (int i = 0; i < count; ++i) {
      QPointF d = dc.to_device(pts[i].x, pts[i].y);
      pts[i] = POINT{zy_saturate_pixel(std::round(d.x())), zy_saturate_pixel(std::round(d.y()))};
    }
    return TRUE;
  }, FALSE);
}

BOOL DPtoLP(HDC hdc, POINT* pts, int count) {
  return with_dc(hdc, [&](Dc& dc) -> BOOL {
    if (!pts || count < 0) return FALSE;
    for (int i = 0; i < count; ++i) {
      QPointF l = dc.to_logical(pts[i].x, pts[i].y);
      // Rounding to whole units means that converting to logical and back need not give the
      // starting pixel when a logical unit spans several pixels.
      pts[i] = POINT{zy_saturate_pixel(std::round(l.x())), zy_saturate_pixel(std::round(l.y()))};
    }
    return TRUE;
  }, FALSE);
}
