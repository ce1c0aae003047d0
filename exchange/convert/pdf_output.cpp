#include "exchange/convert/pdf_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "exchange/convert/import_driver.h"
#include "exchange/frame/call_frame.h"
#include "exchange/kit/od_error.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/core/db/gx_font_library.h"
#include "kernel/core/db/gx_layout.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/core/gx_undo_redo.h"
#include "kernel/display/gx_layout_draw.h"
#include "kernel/display/gx_operation.h"
#include "kernel/display/gx_print.h"
#include "kernel/text/gx_ft_text_layout.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/atomic_file.h"
#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/ui_service.h"

namespace zydwg {

namespace {

constexpr double kMinPaper = 1e-8;
// Larger than any paper a PDF reader opens (200 in, the format's page limit).
constexpr double kMaxPaperMm = 5080;

// A margin of 5 % of the extents on every side, as the picture export leaves.
constexpr double kMargin = 0.05;
// The millimetres to the inch print_drawing reckons with in its fixed-scale mode.
constexpr double kPrintInchPerMm = 0.03937;

// The placement on a W x H page (device pixels): model space fitted within the margin and
// centred, as print_drawing draws it at the scale `mm_scale`.
struct Page_Fit {
  bool empty = true;
  Zy_Pt lt;
  double s = 0;
  double ox = 0, oy = 0;
  double mm_scale = 0;
  Zy_Rect extents;  // model space's, for the print not to walk the drawing for them again
  QPointF map(const Zy_Pt& p) const { return {(p.x - lt.x) * s + ox, (lt.y - p.y) * s + oy}; }
};

Page_Fit fit_page(GX_Drawing& d, double W, double H, int dpi) {
  Page_Fit f;
  Zy_Rect r;
  if (dpi <= 0 || !d.object_list().get_head() || !api_gx_get_entity_list_rect(d.object_list(), r))
    return f;
  Zy_Pt lt = r.lt(), rb = r.rb();
  if (lt.y - rb.y == 0.0) lt.y += 1.0;
  if (rb.x - lt.x == 0.0) rb.x += 1.0;
  const double w = std::abs(rb.x - lt.x), h = std::abs(lt.y - rb.y);
  f.s = std::min(W / w, H / h) / (1 + 2 * kMargin);
  f.mm_scale = f.s / (dpi * kPrintInchPerMm);
  if (!std::isfinite(f.s) || f.s <= 0 || !std::isfinite(f.mm_scale) || f.mm_scale <= 0) return f;
  f.empty = false;
  f.extents = r;
  f.lt = lt;
  f.ox = (W - w * f.s) / 2;
  f.oy = (H - h * f.s) / 2;
  return f;
}

// The TrueType texts among a printed space's own entities: single-line texts and the pieces of
// paragraphs, visible, laid out, in a TrueType font. `each` is called for each one.
template <class F>
void for_each_truetype_text(GX_Object* o, F&& each) {
  auto take = [&](const GX_Text& t) {
    const GX_Font_Library* lib = t.text_style().font_lib();
    if (t.bound_pts() && lib && lib->is_ttf_font()) each(t);
  };
  // By the kind's number: a cast per entity was a tenth of a small drawing's PDF.
  const gx_id::GX_ID id = o->object_id();
  if (id == gx_id::id_text) {
    auto* t = static_cast<GX_Text*>(o);
    if (t->general().visibility()) take(*t);
  } else if (id == gx_id::id_mtext) {
    auto* m = static_cast<GX_Mtext*>(o);
    if (m->general().visibility())
      for (const auto& piece : m->pieces()) take(*piece);
  }
}

// The objects a page prints its text layer from: the current paper layout's, else model
// space's.
GX_Object* printed_head(GX_Drawing& d) {
  if (GX_Layout* layout = gx_current_layout(d)) return layout->object_list().get_head();
  return d.object_list().get_head();
}

// The characters of TrueType texts (single-line texts and the pieces of paragraphs), written
// invisibly over the glyphs the kernel drew, so that a reader can search, select and copy them.
// Qt's fonts are set up at the first such text: they need the application object, which a
// page without one does without.
class Text_Layer {
 public:
  Text_Layer(QPainter& p, const Page_Fit& fit) : p_(p), fit_(fit) {}
  ~Text_Layer() {
    if (fm_) p_.restore();
  }
  Text_Layer(const Text_Layer&) = delete;
  Text_Layer& operator=(const Text_Layer&) = delete;

  void add(GX_Object* o) {
    for_each_truetype_text(o, [this](const GX_Text& t) { write(t); });
  }

 private:
  static QFont font() {
    QFont f;
    f.setPixelSize(100);
    return f;
  }

  void write(const GX_Text& t) {
    std::u16string units = gx_ttf_units(t.string().to_cp936().c_str(), false, true);
    std::erase_if(units, [](char16_t c) { return c < 0x20; });
    if (units.empty()) return;
    if (!fm_) {
      p_.save();
      p_.setFont(font());
      p_.setPen(QColor(0, 0, 0, 0));
      p_.setClipping(false);
      fm_.emplace(font());
    }
    const QString s = QString::fromUtf16(units.data(), qsizetype(units.size()));
    const double advance = fm_->horizontalAdvance(s), font_h = fm_->ascent() + fm_->descent();
    if (advance <= 0 || font_h <= 0) return;
    const Zy_Pt* b = t.bound_pts();  // left-bottom, right-bottom, right-top, left-top
    const QPointF o0 = fit_.map(b[0]);
    const QPointF ex = (fit_.map(b[1]) - o0) / advance;
    const QPointF up = fit_.map(b[3]) - o0;
    const QPointF ey = -up / font_h;
    const QPointF base = o0 + up * (fm_->descent() / font_h);
    const QTransform m(ex.x(), ex.y(), ey.x(), ey.y(), base.x(), base.y());
    if (!m.isInvertible()) return;
    p_.setTransform(m);
    p_.drawText(QPointF(0, 0), s);
  }

  QPainter& p_;
  const Page_Fit& fit_;
  std::optional<QFontMetricsF> fm_;
};

// A PDF the writer finished: its header and its end-of-file mark are there.
bool looks_finished(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[5] = {}, tail[16] = {};
  bool ok = ::pread(fd, head, 5, 0) == 5 && std::string_view(head, 5) == "%PDF-";
  const off_t end = ::lseek(fd, 0, SEEK_END);
  if (ok && end > off_t(sizeof tail)) {
    const ssize_t n = ::pread(fd, tail, sizeof tail, end - off_t(sizeof tail));
    ok = n == ssize_t(sizeof tail) &&
         std::string_view(tail, sizeof tail).find("%%EOF") != std::string_view::npos;
  } else {
    ok = false;
  }
  ok = ::fsync(fd) == 0 && ok;
  ::close(fd);
  return ok;
}

// The paper layout fitted within the margin and centred, as model space is.
Page_Fit fit_layout(GX_Layout& layout, double W, double H) {
  Page_Fit f;
  Zy_Rect r;
  if (!gx_layout_extents(layout, r)) return f;
  const double w = std::max(std::abs(r.rb().x - r.lt().x), 1e-9);
  const double h = std::max(std::abs(r.lt().y - r.rb().y), 1e-9);
  f.s = std::min(W / w, H / h) / (1 + 2 * kMargin);
  if (!std::isfinite(f.s) || f.s <= 0) return f;
  f.empty = false;
  f.lt = Zy_Pt(std::min(r.lt().x, r.rb().x), std::max(r.lt().y, r.rb().y), 0);
  f.ox = (W - w * f.s) / 2;
  f.oy = (H - h * f.s) / 2;
  return f;
}

// Prints the drawing's current paper layout: its paper entities and its viewports' views.
bool draw_layout_page(HDC dc, GX_Drawing& d, GX_Layout& layout, GX_Operation& op, double W,
                      double H, bool texts) {
  const Page_Fit fit = fit_layout(layout, W, H);
  if (fit.empty) return true;
  const Zy_Tran paper_to_device =
      translate_transf(Zy_Vec(-fit.lt.x, -fit.lt.y, 0.0)) * scale_transf(fit.s) *
      translate_transf(Zy_Vec(fit.ox, -fit.oy, 0.0)) * reflect_transf(Zy_Vec(0.0, 1.0, 0.0));
  gx_draw_layout(dc, d, layout, paper_to_device, op.system_setting(), 0xFFFFFF, 0, true);
  if (QPainter* p = texts ? zy_printer_painter(dc) : nullptr) {
    Text_Layer text(*p, fit);
    for (GX_Object* o = layout.object_list().get_head(); o; o = o->next()) text.add(o);
  }
  return true;
}

// Draws the page on an open PDF printer DC, with the text layer when `texts`; false when
// nothing could be drawn.
bool draw_page(HDC dc, GX_Drawing& d, GX_Operation& op, bool texts) {
  if (StartPage(dc) <= 0) return false;
  const double W = GetDeviceCaps(dc, HORZRES), H = GetDeviceCaps(dc, VERTRES);
  if (GX_Layout* layout = gx_current_layout(d)) {
    const bool ok = draw_layout_page(dc, d, *layout, op, W, H, texts);
    return EndPage(dc) > 0 && ok;
  }
  const Page_Fit fit = fit_page(d, W, H, GetDeviceCaps(dc, LOGPIXELSX));
  bool ok = true;
  if (!fit.empty) {
    // At a fixed scale the print centres the extents on the page.
    ok = gx_print_within(dc, d, op, fit.extents, fit.mm_scale);
    if (QPainter* p = ok && texts ? zy_printer_painter(dc) : nullptr) {
      Text_Layer layer(*p, fit);
      for (GX_Object* o = d.object_list().get_head(); o; o = o->next()) layer.add(o);
    }
  }
  return EndPage(dc) > 0 && ok;
}

// The kernel draws through an operation's settings: the active one, or a stand-in while
// there is none.
class Operation_Scope {
 public:
  Operation_Scope() : prev_(g_active_operation) {
    if (!prev_) {
      own_ = std::make_unique<GX_Operation>();
      gx_set_active_operation(own_.get());
    }
  }
  ~Operation_Scope() {
    if (own_) gx_set_active_operation(prev_);
  }
  Operation_Scope(const Operation_Scope&) = delete;
  Operation_Scope& operator=(const Operation_Scope&) = delete;
  GX_Operation& op() { return own_ ? *own_ : *prev_; }

 private:
  GX_Operation* prev_;
  std::unique_ptr<GX_Operation> own_;
};

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

bool pdf_needs_fonts(GX_Drawing& drawing) {
  bool found = false;
  for (GX_Object* o = printed_head(drawing); o && !found; o = o->next())
    for_each_truetype_text(o, [&found](const GX_Text&) { found = true; });
  return found;
}

Pdf_Paper pdf_paper(double width_mm, double height_mm) {
  Pdf_Paper p;
  if (width_mm > kMinPaper && height_mm > kMinPaper) {
    p.width_mm = width_mm;
    p.height_mm = height_mm;
  }
  return p;
}

bool write_drawing_pdf(GX_Drawing& drawing, const std::string& path, const Pdf_Paper& paper,
                       std::string* error) {
  if (path.empty()) return fail(error, "No PDF file was named.");
  if (!(paper.width_mm > kMinPaper && paper.height_mm > kMinPaper) ||
      paper.width_mm > kMaxPaperMm || paper.height_mm > kMaxPaperMm)
    return fail(error, "The paper size is out of range.");
  const bool texts = pdf_needs_fonts(drawing);
  if (texts && !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return fail(error, "PDF output of TrueType texts needs the host's application object.");
  const std::string file = zy::cp936_to_utf8(path);
  std::string temp;
  const int fd = zy::open_replacement(file, &temp);
  // Messages name the path as given: CP936, as message boxes take it.
  if (fd < 0) return fail(error, "Cannot create a file in the folder of " + path + ".");
  ::close(fd);

  Operation_Scope scope;
  bool ok = false;
  // Straight to the file: no print system is asked for printers or their papers.
  HDC dc = zy_create_pdf_dc(zy::utf8_to_cp936(temp).c_str(), paper.width_mm, paper.height_mm);
  if (dc) {
    const std::string name = path.substr(path.find_last_of("/\\") + 1);
    DOCINFOA doc;
    doc.lpszDocName = name.c_str();
    if (StartDocA(dc, &doc) > 0) {
      ok = draw_page(dc, drawing, scope.op(), texts);
      if (ok) ok = EndDoc(dc) > 0;
      else AbortDoc(dc);
    }
  }
  if (dc) DeleteDC(dc);
  ok = ok && looks_finished(temp);
  if (!zy::finish_replacement(temp, file, ok))
    return fail(error,
                ok ? "Cannot replace " + path + "." : "Cannot write the PDF file " + path + ".");
  return true;
}

bool convert_drawing_to_pdf(const std::string& source, const std::string& target,
                            const Pdf_Paper& paper, std::string* error) {
  if (source.empty()) return fail(error, "No drawing file was named.");
  GX_Operation* prev = g_active_operation;
  bool ok = false;
  {
    GX_Operation op;
    op.create_drawing("pdf");
    gx_set_active_operation(&op);
    std::string message;
    const Outcome outcome = run_export(FrameOptions{}, ErrorReport::Silent, [&](KitCallFrame& f) {
      f.kindKeyword().clear();
      try {
        OdDbDatabasePtr db;
        {
          const Dimension_Judgement judged(f.services());
          db = read_drawing_file(f.services(), source);
        }
        if (!db) odThrow(eNullObjectPointer);
        GX_Undo_Pause pause;
        Import_Context ctx(*db, *op.drawing(), &op, f.kindKeyword());
        import_database(ctx, Import_Request{});
      } catch (...) {
        message = error_text(std::current_exception(), &f.services());
        throw;
      }
    });
    if (outcome == Outcome::Done) ok = write_drawing_pdf(*op.drawing(), target, paper, error);
    else if (error) *error = message.empty() ? "Unknown Error." : message;
    gx_set_active_operation(prev);
  }
  return ok;
}

bool export_pdf(const char* path, int width_mm, int height_mm) {
  std::string why = "No drawing is open.";
  GX_Operation* op = g_active_operation;
  if (!path) why = "No PDF file was named.";
  else if (op && op->drawing() &&
           write_drawing_pdf(*op->drawing(), path, pdf_paper(width_mm, height_mm), &why))
    return true;
  MessageBoxA(nullptr, why.c_str(), "PDF error", MB_OK | MB_ICONERROR);
  return false;
}

bool convert_dwg2pdf(const char* source, const char* target, double height_mm, double width_mm) {
  if (!source || !target) return false;
  return convert_drawing_to_pdf(source, target, pdf_paper(width_mm, height_mm));
}

}  // namespace zydwg
