#include "upgrader/core/upgrade_window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace morvik {

TfrmUpgrade::TfrmUpgrade(UpgradeLanguage lang, QWidget* parent) : QDialog(parent), lang_(lang) {
  setWindowTitle(upgrade_text(UpgradeText::window_caption, lang));
  setFixedSize(499, 182);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(upgrade_text(UpgradeText::unpacking, lang), this));
  layout->addWidget(new QLabel(upgrade_text(UpgradeText::file_progress, lang), this));
  ProgressBar1 = new QProgressBar(this);
  layout->addWidget(ProgressBar1);
  layout->addWidget(new QLabel(upgrade_text(UpgradeText::total_progress, lang), this));
  ProgressBar2 = new QProgressBar(this);
  layout->addWidget(ProgressBar2);
  for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  auto* row = new QHBoxLayout;
  status = new QLabel(this);
  cancel_button = new QPushButton(upgrade_text(UpgradeText::cancel, lang), this);
  row->addWidget(status, 1);
  row->addWidget(cancel_button);
  layout->addLayout(row);
  connect(cancel_button, &QPushButton::clicked, this, &TfrmUpgrade::reject);
  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TfrmUpgrade::timer_tick);
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

TfrmUpgrade::~TfrmUpgrade() {
  // The run cannot be left behind with its window gone: ask it to stop and wait for it.
  cancel_ = true;
  if (worker_) {
    worker_->wait();
    delete worker_;
  }
}

void TfrmUpgrade::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shown_once_) Timer1->start();
  shown_once_ = true;
}

void TfrmUpgrade::timer_tick() {
  Timer1->stop();
  if (on_tick) on_tick();
}

void TfrmUpgrade::show_progress(int file_percent, int total_percent) {
  ProgressBar1->setValue(qBound(0, file_percent, 100));
  ProgressBar2->setValue(qBound(0, total_percent, 100));
  // Once files move, the run can no longer be cancelled.
  cancel_button->setEnabled(false);
  status->clear();
}

void TfrmUpgrade::reject() {
  if (!worker_) {
    // Before the tick nothing has run yet, but the program has quit for the hand-over: the
    // caller says so and starts it again, as after a cancelled run.
    Timer1->stop();
    if (on_cancel && !cancel_.exchange(true)) {
      on_tick = nullptr;
      on_cancel();
      return;
    }
    QDialog::reject();
    return;
  }
  cancel_ = true;  // the run ends itself; its outcome closes the window
}

void TfrmUpgrade::start_run(Run run, std::function<void(const UpgradeOutcome&)> done) {
  if (worker_) return;
  status->setText(upgrade_text(UpgradeText::waiting, lang_));
  QPointer<TfrmUpgrade> self(this);
  auto outcome = std::make_shared<UpgradeOutcome>();
  worker_ = QThread::create([this, self, run = std::move(run), outcome] {
    const InstallProgress progress = [self](int file, int total) {
      QMetaObject::invokeMethod(
          self, [self, file, total] { if (self) self->show_progress(file, total); },
          Qt::QueuedConnection);
    };
    *outcome = run([this] { return cancel_.load(); }, progress);
  });
  connect(worker_, &QThread::finished, this, [this, outcome, done = std::move(done)] {
    worker_->deleteLater();
    worker_ = nullptr;
    if (done) done(*outcome);
  });
  worker_->start();
}

}  // namespace morvik
