#pragma once

// The control's About dialog, as AboutBox shows it: the control's icon, its name and version,
// a line about the product, and OK.

#include <QDialog>

#include "viewer/vuelix_export.h"

namespace vuelix {

class VUELIX_API CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace vuelix
