#pragma once

// CVersionDlg "Vuelix 版本信息": the version text of version_info.h in a read-only box and
// the maker's support data, whose web and mail addresses are CLinkStatic links. The view's
// help command builds one on its stack, fills the source and runs it.

#include <array>

#include <QDialog>
#include <QPixmap>

#include "viewer/dialogs/link_static.h"
#include "viewer/dialogs/version_info.h"
#include "viewer/vuelix_export.h"

class QLabel;
class QPlainTextEdit;

namespace vuelix {

// The maker's support data, as the installation configures it in the control's profile
// (section "SUPPORT", keys "WEB", "MAIL", "PHONE", "FAX" and "IM"). A field that is
// not set is left out of the dialog.
inline constexpr const char* kSupportSection = "SUPPORT";
struct Support_Contacts {
  QString web, mail, phone, fax, im;
};
VUELIX_API Support_Contacts support_contacts();

// The maker's logo (91 x 33 pixels), drawn here rather than shipped as a picture.
VUELIX_API QPixmap version_logo();

class VUELIX_API CVersionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CVersionDlg(const Version_Source& source, QWidget* parent = nullptr);

  QString info_text() const;
  CLinkStatic& web_link() const { return *web_; }
  CLinkStatic& mail_link() const { return *mail_; }
  // The telephone, fax and instant-messaging fields (0, 1, 2).
  QLabel* contact(int i) const { return contacts_[size_t(i)]; }
  // Both links open through `opener` (tests record what would be opened).
  void set_opener(const Link_Opener& opener);

 private:
  QPlainTextEdit* info_;
  CLinkStatic* web_;
  CLinkStatic* mail_;
  std::array<QLabel*, 3> contacts_{};
};

}  // namespace vuelix
