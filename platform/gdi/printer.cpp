// Printer DCs over print-system queues (made by libZyPlatformUi) and PDF writers, and the QPainter device that draws vector output onto paper
// (and PDF). Printer names: a print-system queue name; "PDF:<path>" prints to a PDF file.
// The default printer is the profile's "windows"/"device" entry (its part before the first
// comma), overridden by the ZY_DEFAULT_PRINTER environment variable, else the print
// system's default.

#include "platform/codec.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/profile.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

// The profile service may live in another build of the library; without it the print
// system's default is used.
DWORD GetProfileStringA(const char* section, const char* key, const char* def, char* out,
                        DWORD size) __attribute__((weak));

namespace zy::gdi {

namespace {

class PainterDevice final : public Device {
 public:
  PainterDevice(QPainter* p, QSize size, int dpi, QSizeF paper_mm, QPoint offset, QSize physical)
      : p_(p), size_(size), dpi_(dpi), paper_mm_(paper_mm), offset_(offset), physical_(physical) {}

  QSize size() const override { return size_; }

  int caps(int index) const override {
    switch (index) {
      case TECHNOLOGY: return DT_RASPRINTER;
      case HORZRES: return size_.width();
      case VERTRES: return size_.height();
      case HORZSIZE: return int(std::lround(size_.width() * 25.4 / dpi_));
      case VERTSIZE: return int(std::lround(size_.height() * 25.4 / dpi_));
      case LOGPIXELSX:
      case LOGPIXELSY: return dpi_;
      case PHYSICALWIDTH: return physical_.width();
      case PHYSICALHEIGHT: return physical_.height();
      case PHYSICALOFFSETX: return offset_.x();
      case PHYSICALOFFSETY: return offset_.y();
      case BITSPIXEL: return 24;
      case PLANES: return 1;
      default: return 0;
    }
  }

  // Strokes of solid pens under one clip are gathered per pen and drawn when anything else
  // is drawn, the clip changes or the page ends: a PDF page then sets a pen up once for all its
  // strokes instead of at nearly every entity of a drawing in many colours. A stroke joins its
  // pen's strokes only when no stroke drawn after those began, in another pen, lies under its
  // box, so wherever strokes of two pens overlap the later one still lies on top. Each stroke
  // is still drawn as a path of its own, as readers adjust a path's lines by its shape.
  void stroke(Dc& dc, const std::vector<QPointF>& pts, bool closed) override {
    const Pen& pen = *dc.st.pen;
    if (pen.is_null() || pts.size() < 2) return;
    if (!p_->isActive() || !dc.page_started) return;
    const double scale = std::abs(dc.scale_x());
    if (!batches_.empty() && dc.st.clip != batch_clip_) flush();
    if (!cosmetic_dashes(pen).empty()) {
      // A dashed pen is drawn at once, with the same pen set-up as before.
      flush();
      draw_alone(dc, pen, scale, pts, closed);
      return;
    }
    if (batches_.empty()) batch_clip_ = dc.st.clip;
    Batch& b = batch_for(pen, scale, pts);
    b.pts.insert(b.pts.end(), pts.begin(), pts.end());
    b.counts.push_back(closed ? -int(pts.size()) : int(pts.size()));
    elements_ += pts.size();
  }

  // Draws the gathered strokes, pen by pen in the order their first strokes came; called
  // before any other drawing and at the page's end.
  void flush() {
    if (batches_.empty()) return;
    if (p_->isActive()) {
      use_clip(batch_clip_);
      p_->setBrush(Qt::NoBrush);
      for (const Batch& b : batches_) {
        p_->setPen(b.pen);
        const QPointF* at = b.pts.data();
        for (const int n : b.counts) {
          stroke_path(at, std::abs(n), n < 0);
          at += std::abs(n);
        }
      }
    }
    batches_.clear();
    elements_ = 0;
    cover_ = 0;
    // A new stamp makes every cell empty without clearing the grid.
    if (++stamp_ > 0xFFFFu) {
      std::fill(grid_.begin(), grid_.end(), 0u);
      stamp_ = 1;
    }
  }

  // The painter is handed to others, who may change its state: set it again from scratch.
  void forget_state() {
    flush();
    hint_known_ = clip_known_ = false;
  }

  void fill(Dc& dc, const QPainterPath& area, const Brush& brush, bool) override {
    if (brush.style == BS_NULL) return;
    if (!prepare(dc)) return;
    p_->fillPath(area, qbrush(dc, brush));
  }

  void fill_rect(Dc& dc, const QRect& r, const Brush& brush, DWORD rop3) override {
    if (!prepare(dc)) return;
    if (rop3 == BLACKNESS) p_->fillRect(r, Qt::black);
    else if (rop3 == WHITENESS) p_->fillRect(r, Qt::white);
    else if (brush.style != BS_NULL) p_->fillRect(r, qbrush(dc, brush));
  }

  COLORREF set_pixel(Dc& dc, int x, int y, COLORREF c) override {
    if (!prepare(dc)) return CLR_INVALID;
    p_->fillRect(QRect(x, y, 1, 1), qcolor(c));
    return c;
  }
  COLORREF get_pixel(Dc&, int, int) override { return CLR_INVALID; }

  void image(Dc& dc, const QRect& dst, const QImage& src, const QRect& sr, DWORD) override {
    if (!prepare(dc)) return;
    p_->drawImage(QRectF(dst), src, QRectF(sr));
  }

  void blend(Dc& dc, const QRect& dst, const QImage& src, const QRect& sr, int const_alpha,
             bool) override {
    if (!prepare(dc)) return;
    p_->setOpacity(const_alpha / 255.0);
    p_->drawImage(QRectF(dst), src, QRectF(sr));
    p_->setOpacity(1.0);
  }

  void text(Dc& dc, const QPainterPath& glyphs, COLORREF color) override {
    if (!prepare(dc)) return;
    p_->fillPath(glyphs, qcolor(color));
  }

 private:
  static QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

  QBrush qbrush(const Dc& dc, const Brush& b) const {
    if (b.style == BS_HATCHED) {
      static const Qt::BrushStyle styles[] = {Qt::HorPattern,   Qt::VerPattern,
                                              Qt::FDiagPattern, Qt::BDiagPattern,
                                              Qt::CrossPattern, Qt::DiagCrossPattern};
      return QBrush(qcolor(b.color), styles[std::clamp(b.hatch, 0, 5)]);
    }
    if (b.style == BS_PATTERN && b.pattern) return QBrush(b.pattern->to_qimage().copy());
    return QBrush(qcolor(b.color));
  }

  // Drawing outside StartPage/EndPage has no page to go to and is dropped.
  bool prepare(const Dc& dc) {
    if (!p_->isActive() || !dc.page_started) return false;
    flush();
    use_clip(dc.st.clip);
    return true;
  }

  // Setting a hint or a clip marks the painter's state changed even when it is not, and the
  // PDF engine then writes its state again before the next path: both are set on a change.
  void use_clip(const std::optional<QRegion>& clip) {
    if (!hint_known_) {
      p_->setRenderHint(QPainter::Antialiasing, false);
      hint_known_ = true;
    }
    if (clip_known_ && clip == applied_clip_) return;
    if (clip) p_->setClipRegion(*clip);
    else p_->setClipping(false);
    applied_clip_ = clip;
    clip_known_ = true;
  }

  // What a QPen is made from: a stroke's pen as the GDI has it, and the DC's scale.
  struct Pen_Key {
    int style = 0, width = 0;
    COLORREF color = 0;
    bool geometric = false, extended = false;
    int cap = 0, join = 0;
    std::vector<DWORD> user_style;
    double scale = 0;
    bool matches(const Pen& p, double s) const {
      return p.style == style && p.width == width && p.color == color &&
             p.geometric == geometric && p.extended == extended && p.cap == cap &&
             p.join == join && p.user_style == user_style && s == scale;
    }
    static Pen_Key of(const Pen& p, double s) {
      return Pen_Key{p.style, p.width, p.color, p.geometric, p.extended, p.cap, p.join,
                     p.user_style, s};
    }
  };

  struct Batch {
    Pen_Key key;
    QPen pen;
    // The strokes' points one after another; per stroke its count, negative when closed.
    std::vector<QPointF> pts;
    std::vector<int> counts;
  };

  static QPen make_pen(const Pen& pen, double scale) {
    const double w = pen.width * scale;
    QPen qp(qcolor(pen.color));
    qp.setWidthF(w <= 1 ? 0 : w);
    qp.setCapStyle(qt_cap(pen));
    qp.setJoinStyle(qt_join(pen));
    const auto dashes = cosmetic_dashes(pen);
    if (!dashes.empty()) {
      QList<qreal> d;
      const double unit = w <= 1 ? 1 : w;
      for (int v : dashes) d.push_back(std::max(1.0, v / unit));
      if (d.size() % 2) d.push_back(d.back());
      qp.setDashPattern(d);
    }
    return qp;
  }

  // The strokes a stroke through `pts` in `pen` joins: its pen's latest ones when no later
  // batch has a stroke in the cells under the stroke's box, else a new batch on top.
  Batch& batch_for(const Pen& pen, double scale, const std::vector<QPointF>& pts) {
    if (grid_.empty()) grid_.assign(size_t(kGrid) * kGrid, 0u);
    double x0 = pts[0].x(), x1 = x0, y0 = pts[0].y(), y1 = y0;
    for (const QPointF& q : pts) {
      x0 = std::min(x0, q.x()), x1 = std::max(x1, q.x());
      y0 = std::min(y0, q.y()), y1 = std::max(y1, q.y());
    }
    // Room for the pen's width, its caps and mitred joins.
    const double m = pen.width * scale * 1.5 + 2;
    const double cw = std::max(1.0, double(std::max(size_.width(), size_.height())) / kGrid);
    auto cell = [&](double v) { return int(std::clamp(std::floor(v / cw), 0.0, kGrid - 1.0)); };
    const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) &&
                        std::isfinite(y1) && std::isfinite(m);
    const int c0 = finite ? cell(x0 - m) : 0, c1 = finite ? cell(x1 + m) : kGrid - 1;
    const int r0 = finite ? cell(y0 - m) : 0, r1 = finite ? cell(y1 + m) : kGrid - 1;
    const bool wide = (c1 - c0 + 1) * (r1 - r0 + 1) > kWideCells;
    // The highest batch (counted from 1) with a stroke under the box.
    uint32_t above = wide ? uint32_t(batches_.size()) : cover_;
    if (!wide)
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
          if (const uint32_t v = grid_[size_t(r) * kGrid + c]; (v >> 16) == stamp_)
            above = std::max(above, v & 0xFFFFu);
    size_t found = batches_.size();
    for (size_t i = batches_.size(); i-- > 0 && i + 1 >= above;)
      if (batches_[i].key.matches(pen, scale)) {
        found = i;
        break;
      }
    if (found == batches_.size()) {
      if (batches_.size() >= kMaxBatches || elements_ > kMaxElements) {
        const std::optional<QRegion> clip = batch_clip_;
        flush();
        batch_clip_ = clip;
        return batch_for(pen, scale, pts);
      }
      batches_.push_back(Batch{Pen_Key::of(pen, scale), make_pen(pen, scale), {}, {}});
      found = batches_.size() - 1;
    }
    const uint32_t number = uint32_t(found + 1);
    if (wide) {
      cover_ = std::max(cover_, number);
    } else {
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          uint32_t& v = grid_[size_t(r) * kGrid + c];
          if ((v >> 16) != stamp_ || (v & 0xFFFFu) < number) v = (stamp_ << 16) | number;
        }
    }
    return batches_[found];
  }

  // One stroke as a path of its own, as drawPolyline and drawPolygon give it, in a path
  // kept between strokes: a PDF page otherwise makes and frees a path for every stroke.
  void stroke_path(const QPointF* at, int n, bool closed) {
    path_.clear();
    path_.moveTo(at[0]);
    for (int i = 1; i < n; ++i) path_.lineTo(at[i]);
    if (closed) path_.closeSubpath();
    p_->drawPath(path_);
  }

  void draw_alone(Dc& dc, const Pen& pen, double scale, const std::vector<QPointF>& pts,
                  bool closed) {
    if (!alone_key_ || !alone_key_->matches(pen, scale)) {
      alone_key_ = Pen_Key::of(pen, scale);
      alone_pen_ = make_pen(pen, scale);
    }
    use_clip(dc.st.clip);
    p_->setPen(alone_pen_);
    p_->setBrush(Qt::NoBrush);
    const QPolygonF poly(QList<QPointF>(pts.begin(), pts.end()));
    if (closed) p_->drawPolygon(poly);
    else p_->drawPolyline(poly);
  }

  // The grid that tells where gathered strokes lie: kGrid cells each way over the page.
  static constexpr int kGrid = 128;
  // A stroke whose box covers more cells is taken to lie under everything.
  static constexpr int kWideCells = 256;
  // Batches and points gathered at most before they are drawn.
  static constexpr size_t kMaxBatches = 64;
  static constexpr size_t kMaxElements = size_t(1) << 16;

  QPainter* p_;
  QSize size_;
  int dpi_;
  QSizeF paper_mm_;
  QPoint offset_;
  QSize physical_;
  std::vector<Batch> batches_;
  std::optional<QRegion> batch_clip_;
  size_t elements_ = 0;
  // Per cell: the stamp of the gathering (high 16 bits) and the highest batch with a stroke
  // there (low 16); cover_, a batch that wide strokes put under every cell.
  std::vector<uint32_t> grid_;
  uint32_t stamp_ = 1;
  uint32_t cover_ = 0;
  std::optional<Pen_Key> alone_key_;
  QPen alone_pen_;
  QPainterPath path_;
  // What the painter was last given.
  bool hint_known_ = false;
  bool clip_known_ = false;
  std::optional<QRegion> applied_clip_;
};

// The painter device of a printer DC's page, if it has one.
PainterDevice* painter_device(Dc& dc) { return static_cast<PainterDevice*>(dc.device.get()); }

void flush_strokes(Dc& dc) {
  if (PainterDevice* d = painter_device(dc)) d->flush();
}

std::string default_printer_name() {
  if (const char* env = std::getenv("ZY_DEFAULT_PRINTER"); env && *env) return env;
  if (GetProfileStringA) {
    char buf[512] = {};
    GetProfileStringA("windows", "device", "", buf, sizeof buf);
    std::string v(buf);
    if (auto comma = v.find(','); comma != std::string::npos) v.resize(comma);
    if (!v.empty()) return v;
  }
  const zy::UiParts* parts = zy::ui_parts();
  return parts ? parts->default_printer() : std::string();
}

}  // namespace

std::unique_ptr<Device> make_painter_device(QPainter* painter, QSize size, int dpi,
                                            QSizeF paper_mm, QPoint offset, QSize physical) {
  return std::make_unique<PainterDevice>(painter, size, dpi, paper_mm, offset, physical);
}

}  // namespace zy::gdi

using namespace zy::gdi;

namespace {

constexpr int kPrinterDpi = 600;

void open_page_device(Dc& dc) {
  const QPageLayout layout = dc.paged().pageLayout();
  const int dpi = dc.printer ? dc.printer->resolution() : dc.pdf->resolution();
  QRect page = layout.paintRectPixels(dpi);
  QRect paper = layout.fullRectPixels(dpi);
  dc.device = make_painter_device(dc.painter.get(), page.size(), dpi,
                                  layout.fullRect(QPageLayout::Millimeter).size(),
                                  page.topLeft() - paper.topLeft(), paper.size());
}

// The paper `width_mm` x `height_mm`, as it should stand, with no margins.
QPageLayout paper_layout(double width_mm, double height_mm) {
  QPageSize size(QSizeF(width_mm, height_mm), QPageSize::Millimeter, QString(),
                 QPageSize::ExactMatch);
  // The size is given as it should stand on the page; the layout keeps it portrait.
  QPageLayout layout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  layout.setMode(QPageLayout::FullPageMode);
  return layout;
}

bool paper_size_ok(double width_mm, double height_mm) {
  return width_mm > 0 && height_mm > 0 && std::isfinite(width_mm) && std::isfinite(height_mm);
}

// A PDF writer for `file`, with the page layout and resolution of `like` when given.
std::unique_ptr<QPdfWriter> pdf_writer(const QString& file, const QPdfWriter* like) {
  auto w = std::make_unique<QPdfWriter>(file);
  w->setResolution(like ? like->resolution() : kPrinterDpi);
  if (like) w->setPageLayout(like->pageLayout());
  return w;
}

HDC add_printer_dc(std::shared_ptr<Dc> dc) {
  dc->dc_kind = DcKind::Printer;
  dc->st.pen = stock_pen(BLACK_PEN);
  dc->st.brush = stock_brush(WHITE_BRUSH);
  dc->st.font = stock_font();
  // Capabilities are known before the first page.
  dc->painter = std::make_unique<QPainter>();
  open_page_device(*dc);
  return add_handle<HDC>(dc);
}

}  // namespace

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR port, const DEVMODEA* init) {
  if (driver && strcasecmp(driver, "DISPLAY") == 0 && (!device || !*device))
    return CreateCompatibleDC(nullptr);
  std::string name = device && *device ? device : default_printer_name();
  if (name.empty()) return nullptr;
  const zy::UiParts* parts = zy::ui_parts();
  auto printer = parts ? parts->open_print_queue(name, kPrinterDpi) : nullptr;
  if (!printer) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->printer_name = name;
  dc->printer = std::move(printer);
  return add_printer_dc(dc);
}

HDC zy_create_pdf_dc(const char* path, double width_mm, double height_mm) {
  if (!path || !*path || !paper_size_ok(width_mm, height_mm)) return nullptr;
  auto dc = std::make_shared<Dc>();
  dc->printer_name = std::string("PDF:") + path;
  dc->pdf = pdf_writer(zy::qstr_from_cp936(path), nullptr);
  if (!dc->pdf->setPageLayout(paper_layout(width_mm, height_mm))) return nullptr;
  return add_printer_dc(dc);
}

int StartDocA(HDC hdc, const DOCINFOA* doc) {
  auto dc = dc_of(hdc);
  if (!dc || dc->dc_kind != DcKind::Printer || dc->doc_started) return 0;
  if (doc && doc->lpszOutput && *doc->lpszOutput) {
    const QString file = zy::qstr_from_cp936(doc->lpszOutput);
    if (dc->pdf) {
      dc->pdf = pdf_writer(file, dc->pdf.get());
      dc->printer_name = std::string("PDF:") + doc->lpszOutput;
    } else {
      dc->printer->print_to_file(file);
    }
  }
  if (doc && doc->lpszDocName) {
    const QString name = zy::qstr_from_cp936(doc->lpszDocName);
    if (dc->pdf) dc->pdf->setTitle(name);
    else dc->printer->set_doc_name(name);
  }
  if (!dc->painter->begin(&dc->paged())) return 0;
  dc->doc_started = true;
  dc->page_started = false;
  dc->pages_done = 0;
  open_page_device(*dc);
  static int job = 0;
  return ++job;
}

int StartPage(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc || !dc->doc_started || dc->page_started) return 0;
  // QPainter::begin opened the first page; later pages need a new one.
  if (dc->pages_done > 0 && !dc->paged().newPage()) return 0;
  dc->page_started = true;
  return 1;
}

int EndPage(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc || !dc->page_started) return 0;
  flush_strokes(*dc);
  dc->page_started = false;
  ++dc->pages_done;
  return 1;
}

int EndDoc(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc || !dc->doc_started) return 0;
  if (dc->page_started) EndPage(hdc);
  bool ok = dc->painter->end();
  dc->doc_started = false;
  return ok ? 1 : 0;
}

int AbortDoc(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc || !dc->doc_started) return 0;
  if (dc->printer) dc->printer->abort();
  if (dc->painter->isActive()) dc->painter->end();
  // A half-written PDF is removed rather than left looking like a finished one.
  if (dc->pdf) QFile::remove(zy::qstr_from_cp936(dc->printer_name.substr(4)));
  else if (const QString file = dc->printer->output_file(); !file.isEmpty())
    QFile::remove(file);
  dc->doc_started = false;
  dc->page_started = false;
  return 1;
}

bool zy_printer_set_paper(HDC hdc, double width_mm, double height_mm) {
  auto dc = dc_of(hdc);
  if (!dc || dc->dc_kind != DcKind::Printer || dc->doc_started) return false;
  if (!paper_size_ok(width_mm, height_mm)) return false;
  if (!dc->paged().setPageLayout(paper_layout(width_mm, height_mm))) return false;
  open_page_device(*dc);
  return true;
}

QPainter* zy_printer_painter(HDC hdc) {
  auto dc = dc_of(hdc);
  if (!dc || dc->dc_kind != DcKind::Printer || !dc->doc_started) return nullptr;
  if (PainterDevice* d = painter_device(*dc)) d->forget_state();
  return dc->painter.get();
}
