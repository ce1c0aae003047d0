#pragma once

// CVersionDlg "Vuelix 版本信息": the version text of version_info.h in a read-only box and
// the maker's support data, whose web and mail addresses are CLinkStatic links. The view's
// help command builds one on its stack, fills the source and runs it.

#include <QDialog>

#include "viewer/dialogs/link_static.h"
#include "viewer/dialogs/version_info.h"
#include "viewer/vuelix_export.h"

class QPlainTextEdit;

namespace vuelix {

// The maker's support data shown in the dialog.
inline constexpr const char* kSupportWeb = "https://www.kadrel.example.com";
inline constexpr const char* kSupportMail = "support@kadrel.example.com";

class VUELIX_API CVersionDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CVersionDlg(const Version_Source& source, QWidget* parent = nullptr);

  QString info_text() const;
  CLinkStatic& web_link() const { return *web_; }
  CLinkStatic& mail_link() const { return *mail_; }
  // Both links open through `opener` (tests record what would be opened).
  void set_opener(const Link_Opener& opener);

 private:
  QPlainTextEdit* info_;
  CLinkStatic* web_;
  CLinkStatic* mail_;
};

}  // namespace vuelix
