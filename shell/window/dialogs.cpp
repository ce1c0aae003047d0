/*
 * Asks the user about closing and about settings, and passes the answers to the settings
 * functions. The close prompt only collects a choice: ask() returns it and store() writes it as a
 * separate step. The settings dialog writes its own choices when OK is pressed and closes only if
 * that worked. The overlay runs the settings dialog inside its own exec() and keeps the accepted
 * close choice, so its caller can read it once exec() returns.
 */
#include "shell/window/dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "shell/core/shell_texts.h"
#include "shell/core/window_settings.h"

namespace morvik {

namespace {

// Only Cancel is connected here. Each caller connects OK itself, because the close prompt ends at
// once while the settings dialog must save first.
QDialogButtonBox* ok_cancel(QDialog* d) {
  auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
  b->button(QDialogButtonBox::Ok)->setText(shell_text(ShellText::ok));
  b->button(QDialogButtonBox::Cancel)->setText(shell_text(ShellText::cancel));
  QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
  return b;
}

}  // namespace

TfrmClose::TfrmClose(bool to_tray, QWidget* parent) : QDialog(parent) {
  setWindowTitle(shell_text(ShellText::close_caption));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(shell_text(ShellText::close_question), this));
  // Radio buttons with the same parent exclude each other, so answer() needs to read only this
  // one.
  to_tray_option = new QRadioButton(shell_text(ShellText::close_to_tray), this);
  exit_option = new QRadioButton(shell_text(ShellText::close_exit), this);
  dont_show_again = new QCheckBox(shell_text(ShellText::close_dont_ask), this);
  (to_tray ? to_tray_option : exit_option)->setChecked(true);
  l->addWidget(to_tray_option);
  l->addWidget(exit_option);
  l->addWidget(dont_show_again);
  QDialogButtonBox* b = ok_cancel(this);
  // ask() takes 1 as the sole sign of an answer; Cancel, Escape and the title-bar close end with 0
  // and give nullopt.
  connect(b, &QDialogButtonBox::accepted, this, [this] { done(1); });
  l->addWidget(b);
}

CloseAnswer TfrmClose::answer() const {
  return CloseAnswer{to_tray_option->isChecked(), dont_show_again->isChecked()};
}

std::optional<CloseAnswer> DialogClosePrompter::ask(bool to_tray) {
  TfrmClose dlg(to_tray, parent_);
  if (dlg.exec() != 1) return std::nullopt;
  return dlg.answer();
}

bool DialogClosePrompter::store(const CloseAnswer& a) {
  return write_close_prompt(a.to_tray, a.dont_show_again);
}

TfrmConfigSet::TfrmConfigSet(const QString& program_folder, QWidget* parent)
    : QDialog(parent), folder_(program_folder) {
  setWindowTitle(shell_text(ShellText::settings_caption));
  auto* l = new QVBoxLayout(this);
  l->addWidget(new QLabel(shell_text(ShellText::settings_title), this));
  l->addWidget(new QLabel(shell_text(ShellText::settings_next_run), this));
  autostart = new QCheckBox(shell_text(ShellText::settings_autostart), this);
  // The starting states are read from disk, here by whether the autostart entry exists, so the
  // dialog shows what is stored and not what the window holds in memory.
  autostart->setChecked(autostart_enabled());
  l->addWidget(autostart);
  l->addWidget(new QLabel(shell_text(ShellText::settings_close_button), this));
  to_tray_option = new QRadioButton(shell_text(ShellText::settings_to_tray), this);
  exit_option = new QRadioButton(shell_text(ShellText::settings_exit), this);
  (read_window_settings().close_to_tray ? to_tray_option : exit_option)->setChecked(true);
  l->addWidget(to_tray_option);
  l->addWidget(exit_option);
  QDialogButtonBox* b = ok_cancel(this);
  // A choice that cannot be written keeps the dialog open, after saying so.
  connect(b, &QDialogButtonBox::accepted, this, [this] {
    if (save()) accept();
  });
  l->addWidget(b);
}

bool TfrmConfigSet::close_to_tray() const { return to_tray_option->isChecked(); }

// Both writes are tried even if the first fails, so one bad location does not block the other
// choice, and each failure gets its own message with the path. The result is true only if both
// succeeded.
bool TfrmConfigSet::save() {
  const QString caption = shell_text(ShellText::menu_settings);
  const bool start = set_autostart(autostart->isChecked(), folder_);
  if (!start)
    shell_message(shell_text(ShellText::autostart_not_saved) + autostart_path(), caption, true);
  const bool choice = write_close_choice(close_to_tray());
  if (!choice)
    shell_message(shell_text(ShellText::settings_not_saved) + window_settings_path(), caption,
                  true);
  return start && choice;
}

Tfrmconfig::Tfrmconfig(const QRect& area, const QString& program_folder, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog), folder_(program_folder) {
  setWindowOpacity(150.0 / 255.0);
  QPalette dim = palette();
  // The black shows only because autoFillBackground is on; with the opacity of 150/255, about
  // 0.59, it dims what lies beneath.
  dim.setColor(QPalette::Window, Qt::black);
  setPalette(dim);
  setAutoFillBackground(true);
  setGeometry(area);
}

void Tfrmconfig::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Passing this as the context drops the timer if the overlay is destroyed within the half
  // second.
  QTimer::singleShot(500, this, [this] {
    TfrmConfigSet dlg(folder_, this);
    // The size must be settled before centring. An overlay at x 100, 1000 wide, puts a dialog 300
    // wide at 100 + 700 / 2 = 450.
    dlg.adjustSize();
    const QRect g = geometry();
    dlg.move(g.x() + (g.width() - dlg.width()) / 2, g.y() + (g.height() - dlg.height()) / 2);
    if (dlg.exec() == QDialog::Accepted) saved_close_to_tray = dlg.close_to_tray();
    // The overlay ends with accept() after Cancel too, so its result says nothing about saving;
    // only a filled saved_close_to_tray does.
    accept();
  });
}

}  // namespace morvik
