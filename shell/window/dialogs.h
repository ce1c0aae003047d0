#pragma once

// The main window's dialogs: the close prompt, the dimmed overlay and the settings dialog.

#include <QDialog>
#include <QString>

#include "shell/core/close_flow.h"

class QCheckBox;
class QRadioButton;

namespace morvik {

// "关闭设置": minimise to the tray or exit, and "don't ask again". OK writes the choice and
// ends with result 1; cancel and the title-bar close end without it.
class TfrmClose : public QDialog {
 public:
  TfrmClose(bool to_tray, QWidget* parent = nullptr);
  CloseAnswer answer() const;
  QRadioButton* to_tray_option;
  QRadioButton* exit_option;
  QCheckBox* dont_show_again;
};

// The prompt as the window asks it: the dialog, and the user's settings file.
class DialogClosePrompter : public ClosePrompter {
 public:
  explicit DialogClosePrompter(QWidget* parent) : parent_(parent) {}
  std::optional<CloseAnswer> ask(bool to_tray) override;
  bool store(const CloseAnswer& answer) override;

 private:
  QWidget* parent_;
};

// The settings dialog: autostart and the close button's choice. Saved by OK only ("changes
// take effect at the next run"); its title-bar close saves nothing.
class TfrmConfigSet : public QDialog {
 public:
  TfrmConfigSet(const QString& program_folder, QWidget* parent = nullptr);
  // Writes the autostart entry and the close choice; false when one of them failed, which a
  // message has named.
  bool save();
  bool close_to_tray() const;
  QCheckBox* autostart;
  QRadioButton* to_tray_option;
  QRadioButton* exit_option;

 private:
  QString folder_;
};

// The dimmed overlay over `area` (screen coordinates); half a second after it shows, it
// opens the settings dialog centred on itself and closes when that is done. `saved` gets
// the close choice when the dialog's OK was pressed.
class Tfrmconfig : public QDialog {
 public:
  Tfrmconfig(const QRect& area, const QString& program_folder, QWidget* parent = nullptr);
  std::optional<bool> saved_close_to_tray;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QString folder_;
};

}  // namespace morvik
