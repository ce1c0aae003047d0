/*
 * Lays out a small dialog entirely in its constructor: an icon beside two lines of text, above an
 * OK button that accepts it.
 */
#include "viewer/control/vuelix_ctrl_about.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace vuelix {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("About Vuelix Control"));
  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  icon->setPixmap(QPixmap(QStringLiteral(":/vuelix/icons/vuelix_control.png")));
  auto* name = new QLabel(QStringLiteral("Vuelix Control, Version 4.x"), this);
  auto* about = new QLabel(QStringLiteral("Kadrel drawing viewer for DWG, DXF and KRX files"), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* grid = new QGridLayout(this);
  // The icon spans rows 0 and 1 beside the labels.
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(name, 0, 1);
  grid->addWidget(about, 1, 1);
  grid->addWidget(buttons, 2, 0, 1, 2);
  // Comes last because the size hint is only right once the grid holds every widget.
  setFixedSize(sizeHint());
}

}  // namespace vuelix
