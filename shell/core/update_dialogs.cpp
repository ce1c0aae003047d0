/*
 * Builds the offer dialog and the download notice in code, with fixed sizes and captions in the
 * language in use. Both start with an empty label, whose text the caller sets before showing the
 * window.
 */
#include "shell/core/update_dialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/core/shell_texts.h"

namespace morvik {

namespace {

// Needs the final size, so the constructors call it after setFixedSize: a 364 x 173 window starts
// 182 left of and 86 above the centre. Without a screen the window stays where it is.
void centre_on_screen(QWidget* w) {
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect area = s->availableGeometry();
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
  }
}

QLabel* centred_label(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setAlignment(Qt::AlignCenter);
  l->setWordWrap(true);
  return l;
}

}  // namespace

TfrmCheckUpdate::TfrmCheckUpdate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setWindowTitle(shell_text(ShellText::offer_caption));
  setFixedSize(364, 173);
  setObjectName(QStringLiteral("TfrmCheckUpdate"));
  Label1 = centred_label(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  auto* accept = new QPushButton(shell_text(ShellText::offer_accept), this);
  auto* decline = new QPushButton(shell_text(ShellText::offer_decline), this);
  accept_button = accept;
  decline_button = decline;
  // DialogPrompter::offer compares the result of exec with this 1; closing the dialog by the other
  // button gives 0.
  connect(accept, &QPushButton::clicked, this, [this] { done(1); });
  connect(decline, &QPushButton::clicked, this, &QDialog::close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(accept);
  buttons->addStretch();
  buttons->addWidget(decline);
  auto* layout = new QVBoxLayout(this);
  // The stretch gives the label the spare height and keeps the buttons at the bottom.
  layout->addWidget(Label1, 1);
  layout->addLayout(buttons);
  centre_on_screen(this);
}

Tfrmstate::Tfrmstate(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setWindowTitle(shell_text(ShellText::notice_caption));
  setFixedSize(501, 188);
  setObjectName(QStringLiteral("Tfrmstate"));
  labtitle = centred_label(this);
  labtitle->setObjectName(QStringLiteral("labtitle"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(labtitle);
  centre_on_screen(this);
}

}  // namespace morvik
