/*
 * Puts a version report and the maker's support contacts into a dialog. The constructor does
 * nearly all the work: it takes the report for the given source, turns it from code page 936 into
 * Unicode, restores file names that the code page damaged, and lays out a row for each contact
 * that has a value. The contacts come from the profile as plain strings, and an empty one hides
 * its row. The source is read during construction and not kept.
 */
#include "viewer/dialogs/version_dlg.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/codec.h"
#include "platform/profile.h"
#include "viewer/ground/vuelix_profile.h"
#include "viewer/ground/vuelix_resources.h"
#include "viewer/ground/vuelix_string_ids.h"

namespace vuelix {

namespace {

QString support_value(const char* key) {
  // The profile's bytes are code page 936. A missing key and a value of blanks both end as an
  // empty string, so callers need just isEmpty().
  const auto v = zy::profile_value(kProfileFile, kSupportSection, key);
  return v ? zy::qstr_from_cp936(*v).trimmed() : QString();
}

}  // namespace

Support_Contacts support_contacts() {
  // The values fill the struct by position: web, mail, phone, fax, im.
  return {support_value("WEB"), support_value("MAIL"), support_value("PHONE"),
          support_value("FAX"), support_value("IM")};
}

QPixmap version_logo() {
  constexpr int kWidth = 91, kHeight = 33;
  QPixmap logo(kWidth, kHeight);
  // A new pixmap's pixels are undefined until filled.
  logo.fill(Qt::white);
  QPainter p(&logo);
  p.setRenderHint(QPainter::Antialiasing);
  // A drawing sheet with a red check mark, then the product name.
  p.setPen(QPen(QColor(30, 70, 160), 1.5));
  p.setBrush(QColor(225, 235, 250));
  p.drawRect(QRectF(3.5, 3.5, 22, 26));
  p.setPen(QPen(QColor(220, 30, 30), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(8, 10), QPointF(14.5, 24), QPointF(21, 10)}));
  QFont f = p.font();
  f.setBold(true);
  // A size in pixels, not points, keeps the name within the 33 rows at any screen resolution.
  f.setPixelSize(17);
  p.setFont(f);
  p.setPen(QColor(30, 70, 160));
  // The sheet ends at x = 25.5, so the name starts at 29 and has 62 pixels.
  p.drawText(QRect(29, 0, kWidth - 29, kHeight), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Vuelix"));
  return logo;
}

CVersionDlg::CVersionDlg(const Version_Source& source, QWidget* parent) : QDialog(parent) {
  setWindowTitle(load_qtext(res::version_caption));
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("logo"));
  logo->setPixmap(version_logo());
  auto* title = new QLabel(load_qtext(res::version_title), this);
  auto* notice = new QLabel(load_qtext(res::version_notice), this);
  info_ = new QPlainTextEdit(this);
  info_->setReadOnly(true);
  info_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The text's line breaks are "\r\n"; the box wants bare ones.
  QString text = zy::qstr_from_cp936(version_info_text(source));
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // A name the code page could not hold shows as the file system spells it.
  const auto real_name = [&text](const std::string& cp936, const std::string& native) {
    const QString lossy = zy::qstr_from_cp936(cp936), real = QString::fromStdString(native);
    // An empty code-page name must be skipped, since the search would then be for a bare colon and
    // hit each one in the report. The colon also keeps the same letters elsewhere in the text from
    // being replaced.
    if (!native.empty() && !cp936.empty() && lossy != real)
      text.replace(QLatin1String(":") + lossy, QLatin1String(":") + real);
  };
  real_name(source.document_name, source.native_document);
  real_name(source.local_file, source.native_file);
  info_->setPlainText(text);

  const Support_Contacts c = support_contacts();
  web_ = new CLinkStatic(c.web, this);
  web_->SetURL(c.web);
  mail_ = new CLinkStatic(c.mail, this);
  // An unset address stays empty instead of becoming a bare "mailto:".
  mail_->SetURL(c.mail.isEmpty() ? QString() : QStringLiteral("mailto:") + c.mail);
  auto* support = new QGroupBox(load_qtext(res::version_support), this);
  auto* form = new QFormLayout(support);
  // Adding the row moves the link into the group box. An unused link stays a hidden child of the
  // dialog, so web_link() still has an object to return.
  if (!c.web.isEmpty()) form->addRow(load_qtext(res::version_web), web_);
  else web_->hide();
  if (!c.mail.isEmpty()) form->addRow(load_qtext(res::version_mail), mail_);
  else mail_->hide();
  const QString numbers[] = {c.phone, c.fax, c.im};
  const UINT labels[] = {res::version_phone, res::version_fax, res::version_im};
  // The three arrays run in step, in the order contact() promises. Labels are made even for empty
  // numbers, so no entry stays null.
  for (size_t i = 0; i < contacts_.size(); ++i) {
    contacts_[i] = new QLabel(numbers[i], support);
    contacts_[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (!numbers[i].isEmpty()) form->addRow(load_qtext(labels[i]), contacts_[i]);
    else contacts_[i]->hide();
  }
  // With no contact set the form has no rows, and the box goes away together with its title.
  support->setVisible(form->rowCount() > 0);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(load_qtext(res::ok), QDialogButtonBox::AcceptRole)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

  auto* all = new QVBoxLayout(this);
  auto* head = new QHBoxLayout;
  head->addWidget(logo);
  head->addWidget(title, 1);
  all->addLayout(head);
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
