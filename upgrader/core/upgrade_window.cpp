#include "upgrader/core/upgrade_window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace morvik {

TfrmUpgrade::TfrmUpgrade(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("软件升级 "));
  setFixedSize(499, 182);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("数据解压   "), this));
  layout->addWidget(new QLabel(QStringLiteral("当前进度 "), this));
  ProgressBar1 = new QProgressBar(this);
  layout->addWidget(ProgressBar1);
  layout->addWidget(new QLabel(QStringLiteral("总体进度 "), this));
  ProgressBar2 = new QProgressBar(this);
  layout->addWidget(ProgressBar2);
  for (QProgressBar* bar : {ProgressBar1, ProgressBar2}) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void TfrmUpgrade::show_progress(int file_percent, int total_percent) {
  ProgressBar1->setValue(qBound(0, file_percent, 100));
  ProgressBar2->setValue(qBound(0, total_percent, 100));
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace morvik
