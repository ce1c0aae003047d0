#pragma once

// The two windows of the update check: the offer and the download notice.

#include <QDialog>
#include <QWidget>

class QLabel;

namespace morvik {

// Borderless, 364 x 173, centred; the left button accepts (result 1), the right one declines.
class TfrmCheckUpdate : public QDialog {
 public:
  explicit TfrmCheckUpdate(QWidget* parent = nullptr);
  QLabel* Label1;
  QWidget* accept_button;
  QWidget* decline_button;
};

// Borderless, stay-on-top, 501 x 188, centred; `labtitle` carries the notice.
class Tfrmstate : public QWidget {
 public:
  explicit Tfrmstate(QWidget* parent = nullptr);
  QLabel* labtitle;
};

}  // namespace morvik
