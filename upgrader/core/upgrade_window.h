#pragma once

// The upgrader's window: two progress bars, the current file's and the whole archive's.

#include <QDialog>

class QProgressBar;

namespace morvik {

class TfrmUpgrade : public QDialog {
 public:
  explicit TfrmUpgrade(QWidget* parent = nullptr);
  // Sets both bars and repaints at once (the install runs on this thread).
  void show_progress(int file_percent, int total_percent);

  QProgressBar* ProgressBar1;  // the current file
  QProgressBar* ProgressBar2;  // the whole archive
};

}  // namespace morvik
