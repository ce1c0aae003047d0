#include "viewer/print/print_preview.h"

#include <QAction>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QKeySequence>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "viewer/ground/vuelix_resources.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

constexpr int kMaxZoomStep = 2;

// A white raster page of w x h pixels in a memory DC; the DC owns nothing else.
struct Raster_Page {
  Raster_Page(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    // In the screen's colours: a bitmap compatible with the new memory DC would take its
    // one-bit default and show the page in black and white, unlike the print.
    HDC screen = GetDC(nullptr);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    if (dc && bitmap) old = SelectObject(dc, bitmap);
    RECT all{0, 0, w, h};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    if (old) FillRect(dc, &all, white);
    DeleteObject(white);
  }
  ~Raster_Page() {
    if (old) SelectObject(dc, old);
    if (bitmap) DeleteObject(bitmap);
    if (dc) DeleteDC(dc);
  }
  Raster_Page(const Raster_Page&) = delete;
  Raster_Page& operator=(const Raster_Page&) = delete;
  bool ok() const { return old != nullptr; }

  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
};

}  // namespace

CViewPrintPreview::CViewPrintPreview(CPrintJob& job, QWidget* main_window)
    : job_(job), main_(main_window) {}

CViewPrintPreview::~CViewPrintPreview() {
  end_preview();
  delete frame_.data();
}

Print_Result CViewPrintPreview::start() {
  frame_ = new QWidget;
  // Chinese runs the application's title and the caption together; English words stand apart.
  frame_->setWindowTitle(zy::qstr_from_cp936(get_app_title() ? get_app_title() : "") +
                         QLatin1String(zy::ui_english() ? " " : "") +
                         load_qtext(res::preview_caption));
  auto* box = new QVBoxLayout(frame_);
  box->setContentsMargins(0, 0, 0, 0);
  view_ = new CViewMyPreview(*this, frame_);
  box->addWidget(view_);
  const Print_Result r = view_->open();
  if (r != Print_Result::printed) {
    delete frame_.data();
    view_ = nullptr;
    ended_ = true;
    return r;
  }
  frame_->installEventFilter(this);
  // The frame stands in for the main window until the preview ends.
  if (main_ && main_ != frame_) main_->hide();
  frame_->showMaximized();
  return Print_Result::printed;
}

void CViewPrintPreview::end_preview() {
  if (ended_ || !frame_) return;
  ended_ = true;
  frame_->removeEventFilter(this);
  frame_->hide();
  if (main_) main_->show();
  // The frame goes once the event that ended the preview (its close, a toolbar button and
  // the print it starts) is over.
  frame_->deleteLater();
}

bool CViewPrintPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_ && event->type() == QEvent::Close) end_preview();
  return QObject::eventFilter(watched, event);
}

CViewMyPreview::CViewMyPreview(CViewPrintPreview& frame, QWidget* parent)
    : QWidget(parent), frame_(frame), job_(frame.job()) {}

const QImage& CViewMyPreview::shown_page() const {
  static const QImage none;
  return shown_ ? *shown_ : none;
}

Print_Result CViewMyPreview::open() {
  constexpr double kMmPerInch = 25.4;
  const QSizeF mm = paper_mm(job_.printer_choice());
  page_w_in_ = mm.width() / kMmPerInch;
  page_h_in_ = mm.height() / kMmPerInch;
  // The layout alone, no page drawn: a layout that cannot be made opens no window.
  render(0);
  if (layout_result_ != Print_Result::printed) return layout_result_;

  auto* box = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  box->addWidget(bar);
  auto* scroll = new QScrollArea(this);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->setBackgroundRole(QPalette::Dark);
  surface_ = new QLabel(scroll);
  scroll->setWidget(surface_);
  box->addWidget(scroll);
  print_ = bar->addAction(load_qtext(res::preview_print), this, [this] { print(); });
  next_ = bar->addAction(load_qtext(res::preview_next), this, [this] { next_page(); });
  previous_ = bar->addAction(load_qtext(res::preview_previous), this, [this] { previous_page(); });
  one_two_ = bar->addAction(load_qtext(res::preview_two_pages), this, [this] {
    two_pages_ = !two_pages_;
    one_two_->setText(load_qtext(two_pages_ ? res::preview_one_page : res::preview_two_pages));
    show_pages();
  });
  zoom_in_ = bar->addAction(load_qtext(res::preview_zoom_in), this, [this] { zoom_in(); });
  zoom_out_ = bar->addAction(load_qtext(res::preview_zoom_out), this, [this] { zoom_out(); });
  // The preview hides the main window: it needs a way back of its own.
  close_ = bar->addAction(load_qtext(res::preview_close), this, [this] { frame_.end_preview(); });
  close_->setShortcut(QKeySequence(Qt::Key_Escape));
  close_->setShortcutContext(Qt::WindowShortcut);
  current_ = 1;
  show_pages();
  update_actions();
  return Print_Result::printed;
}

QImage CViewMyPreview::render(int64_t n) {
  const int w = int(std::lround(page_w_in_ * kDpi));
  const int h = int(std::lround(page_h_in_ * kDpi));
  Print_Info info;
  info.preview = true;
  info.dpi_x = info.dpi_y = kDpi;
  info.draw_rect = {0, 0, double(w), double(h)};
  // A fresh layout each time: the drawing may have changed since the last page.
  Raster_Page probe(1, 1);
  layout_result_ = job_.OnBeginPrinting(probe.dc, info);
  pages_ = layout_result_ == Print_Result::printed ? info.max_page : 0;
  QImage out;
  if (n >= 1 && n <= pages_) {
    Raster_Page page(w, h);
    if (page.ok()) {
      info.current_page = n;
      job_.OnPrint(page.dc, info);
      out = zy_bitmap_to_qimage(page.bitmap).convertToFormat(QImage::Format_RGB32);
      ++drawn_;
    }
  }
  // The page range goes back to all pages, as after a print.
  job_.OnEndPrinting();
  return out;
}

void CViewMyPreview::show_pages() {
  if (!surface_) return;
  QImage first = render(current_);
  if (current_ > pages_ && pages_ > 0) {  // the drawing shrank meanwhile
    current_ = pages_;
    first = render(current_);
  }
  shown_ = std::make_unique<QImage>(first);
  QImage second = two_pages_ && current_ < pages_ ? render(current_ + 1) : QImage();
  constexpr int kGap = 10;
  QImage both(first.width() + (second.isNull() ? 0 : kGap + second.width()),
              std::max(first.height(), second.height()), QImage::Format_RGB32);
  both.fill(Qt::darkGray);
  {
    QPainter p(&both);
    p.drawImage(0, 0, first);
    if (!second.isNull()) p.drawImage(first.width() + kGap, 0, second);
  }
  static constexpr double kZoom[kMaxZoomStep + 1] = {0.6, 1.0, 1.5};
  const double z = kZoom[std::clamp(zoom_step_, 0, kMaxZoomStep)];
  surface_->setPixmap(QPixmap::fromImage(
      both.scaled(QSize(int(both.width() * z), int(both.height() * z)), Qt::KeepAspectRatio,
                  Qt::SmoothTransformation)));
  surface_->adjustSize();
}

void CViewMyPreview::update_actions() {
  next_->setEnabled(pages_ >= 2 && current_ < pages_);
  previous_->setEnabled(pages_ >= 2 && current_ > 1);
  zoom_in_->setEnabled(zoom_step_ < kMaxZoomStep);
  zoom_out_->setEnabled(zoom_step_ > 0);
}

void CViewMyPreview::next_page() {
  if (pages_ < 2) return;
  current_ = std::min(current_ + 1, pages_);
  show_pages();
  update_actions();
}

void CViewMyPreview::previous_page() {
  if (pages_ < 2) return;
  current_ = std::max<int64_t>(current_ - 1, 1);
  show_pages();
  update_actions();
}

void CViewMyPreview::zoom_in() {
  if (zoom_step_ >= kMaxZoomStep) return;
  ++zoom_step_;
  show_pages();
  update_actions();
}

void CViewMyPreview::zoom_out() {
  if (zoom_step_ <= 0) return;
  --zoom_step_;
  show_pages();
  update_actions();
}

QAction* CViewMyPreview::action(int command) const {
  switch (command) {
    case cmd_two_pages: return one_two_;
    case cmd_next: return next_;
    case cmd_previous: return previous_;
    case cmd_print: return print_;
    case cmd_zoom_in: return zoom_in_;
    case cmd_zoom_out: return zoom_out_;
    case cmd_close: return close_;
    default: return nullptr;
  }
}

void CViewMyPreview::print() {
  // The preview closes first; the view's print command prints with the job's settings.
  CPrintJob& job = job_;
  GX_Operation* op = job.operation();
  auto command = job.print_command_;
  frame_.end_preview();
  if (command) command();
  else job.PrintView(op);
}

}  // namespace vuelix
