/*
 * Builds and updates the small modeless window that follows a print run: where the output goes,
 * the page being sent, the time left, a bar and a cancel button. The constructor settles the page
 * count and the destination line, then page() moves the display on before each page. The window
 * stops nothing itself; its button only calls the job's cancel().
 */
#include "viewer/print/print_progress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codec.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/print/print_job.h"
#include "viewer/print/print_settings.h"
#include "zybase/zy_globals.h"

namespace vuelix {

// A count of zero or less becomes 1, because page() divides by it. The cancel button keeps a
// reference to the job, so the job must outlive this window.
Print_Progress::Print_Progress(CPrintJobBase& job, const std::string& printer, int64_t count)
    : count_(count > 0 ? count : 1) {
  const QString title = zy::qstr_from_cp936(get_app_title() ? get_app_title() : "");
  setWindowTitle(load_qtext(res::progress_caption).arg(title));
  setModal(false);
  auto* box = new QVBoxLayout(this);
  // A file printer names its file where a queue names its port.
  const Print_Settings& s = print_settings();
  QString device, on;
  if (is_file_printer(printer)) {
    device = QStringLiteral("PDF");
    on = zy::qstr_from_cp936(printer.substr(4));
  } else {
    device = printer.empty() ? load_qtext(res::progress_default_printer)
                             : zy::qstr_from_cp936(printer);
    on = printer == s.printer_name && !s.printer_port.empty()
             ? zy::qstr_from_cp936(s.printer_port)
             : load_qtext(res::progress_default_printer);
  }
  printing_line_ = new QLabel(load_qtext(res::progress_printing).arg(title, device, on), this);
  box->addWidget(printing_line_);
  page_line_ = new QLabel(this);
  box->addWidget(page_line_);
  bar_ = new QProgressBar(this);
  bar_->setRange(0, int(std::min<int64_t>(count_, INT32_MAX)));
  bar_->setValue(0);
  bar_->setTextVisible(false);
  box->addWidget(bar_);
  percent_ = new QLabel(this);
  percent_->setAlignment(Qt::AlignRight);
  box->addWidget(percent_);
  auto* cancel = new QPushButton(load_qtext(res::progress_cancel), this);
  box->addWidget(cancel);
  connect(cancel, &QPushButton::clicked, this, [&job] { job.cancel(); });
  show();
  // show() only queues the painting; without events turned here the window could stay blank until
  // the run next turns them.
  QCoreApplication::processEvents();
}

void Print_Progress::page(int64_t k, int64_t elapsed_ms) {
  bar_->setValue(int(std::min<int64_t>(k + 1, INT32_MAX)));
  percent_->setText(QStringLiteral("%1 %").arg(100 * (k + 1) / count_));
  const int64_t average = k > 0 ? elapsed_ms / k : 0;
  const int64_t left = (count_ - k) * average / 1000;
  QString time;
  if (left > 60) time = load_qtext(res::progress_minutes).arg(left / 60).arg(left % 60);
  else if (count_ > 1)
    time = left ? load_qtext(res::progress_seconds).arg(left) : QStringLiteral("??");
  page_line_->setText(load_qtext(res::progress_page).arg(k + 1).arg(count_).arg(time));
}

QString Print_Progress::percent_text() const { return percent_->text(); }
QString Print_Progress::page_text() const { return page_line_->text(); }
QString Print_Progress::printing_text() const { return printing_line_->text(); }

}  // namespace vuelix
