#include "viewer/print/print_preview.h"

#include <QAction>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/codec.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/gdi_qt.h"
#include "viewer/control/vuelix_resources.h"
#include "zybase/zy_globals.h"

namespace vuelix {

namespace {

constexpr int kMaxZoomStep = 2;

// A white raster page of w x h pixels in a memory DC; the DC owns nothing else.
struct Raster_Page {
  Raster_Page(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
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

Print_Preview::Print_Preview(CPrintJob& job) : job_(job) {}

Print_Preview::~Print_Preview() = default;

Print_Result Print_Preview::open() {
  printer_ = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
  const Print_Settings& s = print_settings();
  const QPageSize::PageSizeId id = QPageSize::id(int(s.paper_size));
  printer_->setPageSize(QPageSize(id == QPageSize::Custom ? QPageSize::A4 : id));
  printer_->setPageOrientation(s.paper_orientation == 1 ? QPageLayout::Portrait
                                                        : QPageLayout::Landscape);
  printer_->setFullPage(true);

  window_ = std::make_unique<QWidget>();
  window_->setWindowTitle(zy::qstr_from_cp936(get_app_title() ? get_app_title() : "") +
                          load_qtext(res::preview_caption));
  auto* box = new QVBoxLayout(window_.get());
  auto* bar = new QToolBar(window_.get());
  box->addWidget(bar);
  preview_ = new QPrintPreviewWidget(printer_.get(), window_.get());
  box->addWidget(preview_);
  print_ = bar->addAction(load_qtext(res::preview_print), this, [this] { print(); });
  next_ = bar->addAction(load_qtext(res::preview_next), this, [this] { next_page(); });
  previous_ = bar->addAction(load_qtext(res::preview_previous), this, [this] { previous_page(); });
  one_two_ = bar->addAction(load_qtext(res::preview_two_pages), this, [this] {
    if (preview_->viewMode() == QPrintPreviewWidget::SinglePageView) {
      preview_->setViewMode(QPrintPreviewWidget::FacingPagesView);
      one_two_->setText(load_qtext(res::preview_one_page));
    } else {
      preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
      one_two_->setText(load_qtext(res::preview_two_pages));
    }
  });
  zoom_in_ = bar->addAction(load_qtext(res::preview_zoom_in), this, [this] { zoom_in(); });
  zoom_out_ = bar->addAction(load_qtext(res::preview_zoom_out), this, [this] { zoom_out(); });
  connect(preview_, &QPrintPreviewWidget::paintRequested, this,
          [this](QPrinter* p) { paint(p); });
  preview_->setViewMode(QPrintPreviewWidget::SinglePageView);
  preview_->updatePreview();
  if (layout_result_ != Print_Result::printed) return layout_result_;
  update_actions();
  window_->showMaximized();
  return Print_Result::printed;
}

void Print_Preview::paint(QPrinter* printer) {
  const int w = int(std::lround(printer->pageLayout().fullRect(QPageLayout::Inch).width() * kDpi));
  const int h = int(std::lround(printer->pageLayout().fullRect(QPageLayout::Inch).height() * kDpi));
  Print_Info info;
  info.preview = true;
  info.dpi_x = info.dpi_y = kDpi;
  info.draw_rect = {0, 0, double(w), double(h)};
  Raster_Page probe(1, 1);
  layout_result_ = job_.OnBeginPrinting(probe.dc, info);
  pages_ = layout_result_ == Print_Result::printed ? info.max_page : 0;
  if (pages_ == 0) {
    job_.OnEndPrinting();
    return;
  }
  QPainter painter(printer);
  const QRectF target = printer->pageLayout().fullRectPixels(printer->resolution());
  for (int64_t n = 1; n <= pages_; ++n) {
    if (n > 1) printer->newPage();
    Raster_Page page(w, h);
    if (!page.ok()) break;
    info.current_page = n;
    job_.OnPrint(page.dc, info);
    // Kept as 24-bit pixels: the preview holds every page.
    painter.drawImage(target, zy_bitmap_to_qimage(page.bitmap).convertToFormat(QImage::Format_RGB888));
  }
  // The page range goes back to all pages, as after a print.
  job_.OnEndPrinting();
}

void Print_Preview::update_actions() {
  const int current = preview_->currentPage();
  next_->setEnabled(pages_ >= 2 && current < pages_);
  previous_->setEnabled(pages_ >= 2 && current > 1);
  zoom_in_->setEnabled(zoom_step_ < kMaxZoomStep);
  zoom_out_->setEnabled(zoom_step_ > 0);
}

void Print_Preview::next_page() {
  if (pages_ < 2) return;
  preview_->setCurrentPage(std::min<int>(preview_->currentPage() + 1, int(pages_)));
  update_actions();
}

void Print_Preview::previous_page() {
  if (pages_ < 2) return;
  preview_->setCurrentPage(std::max(preview_->currentPage() - 1, 1));
  update_actions();
}

void Print_Preview::zoom_in() {
  if (zoom_step_ >= kMaxZoomStep) return;
  ++zoom_step_;
  preview_->zoomIn();
  update_actions();
}

void Print_Preview::zoom_out() {
  if (zoom_step_ <= 0) return;
  --zoom_step_;
  preview_->zoomOut();
  update_actions();
}

QAction* Print_Preview::action(int command) const {
  switch (command) {
    case cmd_two_pages: return one_two_;
    case cmd_next: return next_;
    case cmd_previous: return previous_;
    case cmd_print: return print_;
    case cmd_zoom_in: return zoom_in_;
    case cmd_zoom_out: return zoom_out_;
    default: return nullptr;
  }
}

void Print_Preview::print() {
  // The preview closes first; the view's print command prints with the job's settings.
  if (window_) window_->hide();
  CPrintJob& job = job_;
  GX_Operation* op = job.operation();
  auto command = job.print_command_;
  if (command) command();
  else job.PrintView(op);
}

}  // namespace vuelix
