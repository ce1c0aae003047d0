#pragma once

// CPageSetDlg: the page setup dialog ("页面设置"). It shows the process-wide print settings
// (fit or scale, centring, header, footer, watermark) and on OK takes the changes into them
// and writes them to the profile; cancel changes nothing. Controls are named "c<id>" after
// the dialog's control ids.
//
// Ownership: the Qt parent owns the dialog; the dialog owns its controls.

#include <QDialog>

#include "viewer/vuelix_export.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vuelix {

class VUELIX_API CPageSetDlg : public QDialog {
 public:
  explicit CPageSetDlg(QWidget* parent = nullptr);
  void accept() override;

 private:
  void fit_changed();

  QCheckBox* fit_;
  QCheckBox* centre_;
  QComboBox* scale_;
  QLineEdit* header_;
  QButtonGroup* header_pos_;
  QCheckBox* header_on_;
  QLineEdit* foot_;
  QButtonGroup* foot_pos_;
  QCheckBox* foot_on_;
  QLineEdit* watermark_;
};

}  // namespace vuelix
