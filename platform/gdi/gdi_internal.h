#pragma once

// Internal model of the GDI stand-in: the objects behind the handles, the device-context
// state and the device interface every backend implements. Not for use outside platform/gdi.
//
// Ownership: the handle table owns one reference to each live object (shared_ptr); device
// contexts hold further references to what is selected into them, so DeleteObject on a
// selected object invalidates the handle at once but frees the object only when the last
// DC lets it go.

#include "platform/gdi/gdi.h"
#include "platform/gdi/band_dc.h"
#include "platform/fonts/font_engine.h"
#include "platform/ui/ui_parts.h"

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRegion>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <QPainter>
#include <QPdfWriter>

namespace zy::gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region, Dc, EnhMetafile };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  uint32_t serial = 0;  // small number used in readable logs
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;  // PS_STYLE_MASK part
  int width = 0;         // logical units; 0 or 1 cosmetic
  COLORREF color = 0;
  bool geometric = false;
  bool extended = false;  // made by ExtCreatePen
  int cap = PS_ENDCAP_ROUND;
  int join = PS_JOIN_ROUND;
  std::vector<DWORD> user_style;
  bool is_null() const { return style == PS_NULL; }
};

struct Bitmap;

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  std::shared_ptr<const Bitmap> pattern;  // a private copy for BS_PATTERN
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTA lf;
  std::shared_ptr<const zy::fonts::Font> realised() const;
  fonts::LogFont request() const;

 private:
  mutable std::mutex mu_;
  mutable std::shared_ptr<const zy::fonts::Font> font_;
};

// Memory that comes zeroed from calloc, whose large blocks are fresh pages nobody touched: a
// surface costs no clearing when made and its pages are only faulted in where drawn on.
// Elements made without a value are left as the allocator gave them, so the zeros hold only
// for a vector sized once (make_bitmap sizes pixel memory once).
template <class T>
struct Zeroed_Allocator {
  using value_type = T;
  Zeroed_Allocator() = default;
  template <class U>
  Zeroed_Allocator(const Zeroed_Allocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* p = n <= SIZE_MAX / sizeof(T) ? std::calloc(n, sizeof(T)) : nullptr;
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) noexcept { std::free(p); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const Zeroed_Allocator<U>&) const noexcept { return true; }
};

// Pixel memory laid out as a Windows DIB: rows of `stride` bytes (4-byte aligned),
// bottom-up unless `top_down`. 32-bit pixels are 0xAARRGGBB little-endian (B, G, R, A bytes),
// which is QImage's Format_RGB32/ARGB32 layout too.
struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  int width = 0;
  int height = 0;
  int bpp = 32;
  int stride = 0;
  bool top_down = true;
  bool dib = false;           // made by CreateDIBSection (GetObject fills a DIBSECTION)
  bool opaque_alpha = true;   // drawing sets the high byte to 0xFF (screen-compatible)
  std::vector<RGBQUAD> palette;
  std::vector<uint8_t, Zeroed_Allocator<uint8_t>> data;
  int selected_in = 0;        // number of DCs that have it selected (at most one, as GDI)

  uint8_t* row(int y) { return data.data() + size_t(top_down ? y : height - 1 - y) * stride; }
  const uint8_t* row(int y) const {
    return data.data() + size_t(top_down ? y : height - 1 - y) * stride;
  }
  // COLORREF-free internal colour: 0x00RRGGBB.
  uint32_t get(int x, int y) const;
  void put(int x, int y, uint32_t rgb);
  uint32_t nearest_index(uint32_t rgb) const;
  // A shared QImage over the pixels (32-bit top-down only), else a converted copy.
  QImage to_qimage() const;
};

// Checked creation; null when the size is bad or too large.
std::shared_ptr<Bitmap> make_bitmap(int width, int height, int bpp, bool top_down);
constexpr int64_t kMaxBitmapBytes = int64_t(1) << 30;
constexpr int kMaxBitmapSide = 1 << 16;

struct Region : Object {
  Region() : Object(Kind::Region) {}
  QRegion rgn;
};

int region_kind(const QRegion& r);

struct EnhMetafile : Object {
  EnhMetafile() : Object(Kind::EnhMetafile) {}
  std::vector<uint8_t> bytes;  // a complete EMF image
};

// Handle table. Lookups are checked: a handle that is not live, or of another kind, gives
// null.
uint32_t register_object(std::shared_ptr<Object> obj);
std::shared_ptr<Object> lookup_any(const void* handle);
// How many handles have been removed so far: a lookup remembered while it stays the same
// still names the same object.
uint64_t removal_count();
template <class T>
std::shared_ptr<T> lookup(const void* handle, Kind kind) {
  auto o = lookup_any(handle);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
bool unregister_object(const void* handle);
template <class H, class T>
H handle_of(const std::shared_ptr<T>& obj) {
  return reinterpret_cast<H>(static_cast<Object*>(obj.get()));
}
template <class H, class T>
H add_handle(std::shared_ptr<T> obj) {
  register_object(obj);
  return handle_of<H>(obj);
}

std::shared_ptr<Pen> stock_pen(int index);
std::shared_ptr<Brush> stock_brush(int index);
std::shared_ptr<Font> stock_font();
// The GetStockObject index of a stock object, else -1.
int stock_index_of(const Object* o);

// ---------------------------------------------------------------------------------------
// Device contexts

enum class DcKind { Memory, Window, Printer, Metafile, Recording };

struct Window;
struct Dc;

// Where drawing ends up. All coordinates are device pixels; `Dc` has applied mapping.
class Device {
 public:
  virtual ~Device() = default;
  virtual QSize size() const = 0;
  // A pen outline through `pts`; `closed` joins the last point back to the first. Open
  // strokes with a cosmetic pen leave out the last pixel.
  virtual void stroke(Dc& dc, const std::vector<QPointF>& pts, bool closed) = 0;
  // Open polylines through the logical points `pts`, `runs` of them with `counts` points
  // each, drawn with `pen` rather than the DC's, the gaps of a styled pen painted only when
  // `opaque_gaps`: what selecting the pen and one Polyline per run draw. False when the
  // device has no such path for this pen; the caller then selects the pen and draws.
  virtual bool stroke_runs(Dc& dc, const Pen& pen, bool opaque_gaps, const POINT* pts,
                           const int* counts, int runs) {
    (void)dc, (void)pen, (void)opaque_gaps, (void)pts, (void)counts, (void)runs;
    return false;
  }
  // Fills `area` with `brush` through ROP2 (`use_rop` false: copy, as FillRect).
  virtual void fill(Dc& dc, const QPainterPath& area, const Brush& brush, bool use_rop) = 0;
  virtual void fill_rect(Dc& dc, const QRect& r, const Brush& brush, DWORD rop3) = 0;
  virtual COLORREF set_pixel(Dc& dc, int x, int y, COLORREF c) = 0;
  virtual COLORREF get_pixel(Dc& dc, int x, int y) = 0;
  // Copies `src` (src_rect, top-down 32-bit) into `dst` stretched, through ternary `rop3`.
  virtual void image(Dc& dc, const QRect& dst, const QImage& src, const QRect& src_rect,
                     DWORD rop3) = 0;
  // Source-over blend of premultiplied `src` with extra constant alpha.
  virtual void blend(Dc& dc, const QRect& dst, const QImage& src, const QRect& src_rect,
                     int const_alpha, bool per_pixel) = 0;
  // Glyph outlines filled with `color` (no ROP2).
  virtual void text(Dc& dc, const QPainterPath& glyphs, COLORREF color) = 0;
  virtual int caps(int index) const = 0;
};

struct Figure {
  std::vector<QPointF> pts;
  bool closed = false;
};

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  std::shared_ptr<Bitmap> bitmap;  // memory DCs
  int rop2 = R2_COPYPEN;
  int bk_mode = OPAQUE;
  COLORREF bk_color = RGB(255, 255, 255);
  COLORREF text_color = RGB(0, 0, 0);
  UINT text_align = TA_LEFT | TA_TOP;
  int fill_mode = ALTERNATE;
  int stretch_mode = BLACKONWHITE;
  POINT pos;
  POINT brush_org;
  std::optional<QRegion> clip;  // device coordinates
  int map_mode = MM_TEXT;
  POINT win_org;
  POINT vp_org;
  SIZE win_ext{1, 1};
  SIZE vp_ext{1, 1};
  // Path bracket
  bool in_path = false;
  bool path_done = false;
  std::vector<Figure> path;
};

struct MetaRecorder;

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  ~Dc() override;
  DcKind dc_kind = DcKind::Memory;
  DcState st;
  std::vector<DcState> saved;
  // A band DC's rows of a shared surface: no call draws outside them, whatever clip region
  // the drawing code selects or removes (as the system part of a window DC's clip).
  std::optional<QRect> limit;
  // A band DC handing its solid runs to a sink paints nothing; its rows wait here.
  ZyRunSink sink = nullptr;
  void* sink_context = nullptr;
  std::optional<QRect> sunk_rows;
  HWND window = nullptr;
  std::unique_ptr<Device> device;  // null for recording DCs and between printer pages
  QSize nominal_size;              // recording DCs
  std::vector<std::string> log;
  std::shared_ptr<MetaRecorder> meta;  // metafile DCs
  // Printer: a print-system queue, or a PDF file written without the print system
  std::unique_ptr<zy::PrintQueue> printer;
  std::unique_ptr<QPdfWriter> pdf;
  std::unique_ptr<QPainter> painter;
  std::string printer_name;
  bool doc_started = false;
  bool page_started = false;
  int pages_done = 0;

  bool recording() const { return dc_kind == DcKind::Recording; }
  QPagedPaintDevice& paged() const {
    return printer ? printer->device() : *pdf;
  }
  // Logical to device coordinates.
  QPointF to_device(double x, double y) const;
  QPointF to_logical(double x, double y) const;
  // The device pixels inside the logical box with corners (l, t) and (r, b), in either
  // order, right and bottom edges excluded; the corners saturate like any pixel.
  QRect pixel_box(double l, double t, double r, double b) const;
  double scale_x() const;
  double scale_y() const;
  Device* dev();
  // Bitmap the DC draws into, if a raster DC.
  std::shared_ptr<Bitmap> target();
};

std::shared_ptr<Dc> dc_of(HDC hdc);
// The pixels a DC of surface `size` may draw on: the surface, or its band's rows.
QRect drawable_area(const Dc& dc, QSize size);
void select_bitmap(Dc& dc, std::shared_ptr<Bitmap> bmp);

// Devices
std::unique_ptr<Device> make_raster_device(Dc* owner);
std::unique_ptr<Device> make_painter_device(QPainter* painter, QSize size, int dpi,
                                            QSizeF paper_mm, QPoint offset, QSize physical);

// Shared raster helpers
uint32_t rgb_of(COLORREF c);     // COLORREF -> 0x00RRGGBB
COLORREF colorref_of(uint32_t rgb);
uint32_t rop2_apply(int rop2, uint32_t pen, uint32_t dst);
uint32_t rop3_apply(DWORD rop3, uint32_t pat, uint32_t src, uint32_t dst);
bool rop3_uses_source(DWORD rop3);
bool rop3_uses_pattern(DWORD rop3);
// Brush colour at device pixel (x, y), or nullopt where it paints nothing (hollow, or a
// hatch gap in transparent mode).
std::optional<uint32_t> brush_pixel(const Dc& dc, const Brush& b, int x, int y);
// Cosmetic style pattern (on/off run lengths in pixels) for a pen; empty = solid.
std::vector<int> cosmetic_dashes(const Pen& p);
QPainterPath stroke_outline(const Dc& dc, const Pen& pen, const std::vector<QPointF>& pts,
                            bool closed);
// Qt's end cap and line join for a pen's PS_ENDCAP_* / PS_JOIN_* part.
Qt::PenCapStyle qt_cap(const Pen& p);
Qt::PenJoinStyle qt_join(const Pen& p);

// Windows
std::shared_ptr<Bitmap> window_bitmap(HWND hwnd);

// Recording: one readable line per call
std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt_handle(const void* h);
void log_call(Dc& dc, const std::string& line);

}  // namespace zy::gdi
