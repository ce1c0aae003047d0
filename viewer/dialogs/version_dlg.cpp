#include "viewer/dialogs/version_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codec.h"
#include "viewer/control/vuelix_resources.h"

namespace vuelix {

CVersionDlg::CVersionDlg(const Version_Source& source, QWidget* parent) : QDialog(parent) {
  setWindowTitle(load_qtext(res::version_caption));
  auto* title = new QLabel(load_qtext(res::version_title), this);
  auto* notice = new QLabel(load_qtext(res::version_notice), this);
  info_ = new QPlainTextEdit(this);
  info_->setReadOnly(true);
  info_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text's line breaks are "\r\n"; the box wants bare ones.
  QString text = zy::qstr_from_cp936(version_info_text(source));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  info_->setPlainText(text);

  web_ = new CLinkStatic(QString(), this);
  web_->SetURL(QString::fromLatin1(kSupportWeb));
  mail_ = new CLinkStatic(QString::fromLatin1(kSupportMail), this);
  mail_->SetURL(QStringLiteral("mailto:") + QString::fromLatin1(kSupportMail));
  auto* support = new QGroupBox(load_qtext(res::version_support), this);
  auto* form = new QFormLayout(support);
  form->addRow(load_qtext(res::version_web), web_);
  form->addRow(load_qtext(res::version_mail), mail_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(load_qtext(res::ok), QDialogButtonBox::AcceptRole)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* all = new QVBoxLayout(this);
  all->addWidget(title);
  all->addWidget(notice);
  all->addWidget(info_, 1);
  all->addWidget(support);
  all->addWidget(buttons);
  resize(520, 420);
}

QString CVersionDlg::info_text() const { return info_->toPlainText(); }

void CVersionDlg::set_opener(const Link_Opener& opener) {
  web_->set_opener(opener);
  mail_->set_opener(opener);
}

}  // namespace vuelix
