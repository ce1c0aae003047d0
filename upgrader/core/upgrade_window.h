#pragma once

// The upgrader's window: two progress bars, the current file's and the whole archive's, and
// `Timer1`, which the window's first show starts; its one tick starts the run. The run (the
// wait for the program to end, the checks and the install) works on a thread of its own, so
// the window keeps painting and its Cancel button is heard while the run waits.

#include <QDialog>

#include <atomic>
#include <functional>
#include <memory>

#include "upgrader/core/upgrade.h"
#include "upgrader/core/upgrade_texts.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;

namespace morvik {

class TfrmUpgrade : public QDialog {
 public:
  explicit TfrmUpgrade(UpgradeLanguage lang = UpgradeLanguage::chinese, QWidget* parent = nullptr);
  ~TfrmUpgrade() override;

  // Sets both bars (percentages, kept on the bars' scale).
  void show_progress(int file_percent, int total_percent);

  // What the timer's tick runs; by default nothing.
  std::function<void()> on_tick;
  // What a Cancel or close before any run started does instead of closing the window (the
  // tick is called off); by default the window just closes.
  std::function<void()> on_cancel;

  // Runs `run` on a worker thread, with a cancel flag the Cancel button and the window's close
  // set, and a progress callback that reaches the bars on this thread; `done` gets the outcome
  // on this thread. One run per window.
  using Run = std::function<UpgradeOutcome(const std::function<bool()>& cancelled,
                                           const InstallProgress& progress)>;
  void start_run(Run run, std::function<void(const UpgradeOutcome&)> done);
  bool running() const { return worker_ != nullptr; }
  bool cancel_requested() const { return cancel_; }

  QProgressBar* ProgressBar1;  // the current file
  QProgressBar* ProgressBar2;  // the whole archive
  QTimer* Timer1;              // 1000 ms, off until the window is shown
  QPushButton* cancel_button;
  QLabel* status;

  void reject() override;  // Cancel and the title bar's close: cancel a waiting run

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void timer_tick();

  UpgradeLanguage lang_;
  std::atomic<bool> cancel_{false};
  QThread* worker_ = nullptr;
  bool shown_once_ = false;
};

}  // namespace morvik
