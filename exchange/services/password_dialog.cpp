#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <memory>

#include "exchange/services/drawing_host_services.h"
#include "platform/ui_scopes.h"
#include "platform/ui_service.h"

namespace {

// The plug-in's password prompt: a modal dialog with a hidden-text field.
class PasswordDialogProvider : public PasswordProvider {
 public:
  bool askPassword(const OdString& name, bool again, OdString& password) override {
    if (!zy::dialogs_possible()) return false;
    // A reader on a worker thread asks on the window thread and waits for the answer; a
    // cancelled read (a quit) stops waiting and reads as a cancelled prompt. The answer
    // comes back through a copy the dialog may still write after that.
    QCoreApplication* app = QCoreApplication::instance();
    if (QThread::currentThread() != app->thread()) {
      auto typed = std::make_shared<OdString>();
      const bool answered = zy::ask_on_app_thread(
          [this, name, again, typed] { return askPassword(name, again, *typed) ? 1 : 0; }, 0);
      if (answered) password = *typed;
      return answered;
    }
    QDialog dlg;
    dlg.setWindowTitle(QString::fromUtf8(zy::ui_pick("密码", "Password")));
    dlg.setFont(QFont(QString::fromUtf8("宋体"), 10));
    dlg.setFixedSize(281, 124);
    auto* label = new QLabel(QString::fromUtf8(
        zy::ui_pick("请输入密码以打开当前图形文件：", "Enter the password of this drawing:")), &dlg);
    label->setGeometry(11, 21, 260, 16);
    auto* edit = new QLineEdit(&dlg);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(static_cast<int>(DrawingHostServices::kMaxPassword));
    edit->setGeometry(11, 57, 259, 20);
    auto* ok = new QPushButton(QString::fromUtf8(zy::ui_pick("确定", "OK")), &dlg);
    ok->setGeometry(56, 89, 75, 23);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8(zy::ui_pick("取消", "Cancel")), &dlg);
    cancel->setGeometry(158, 89, 75, 23);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dlg, &QDialog::reject);
    edit->setFocus();
    if (dlg.exec() != QDialog::Accepted) return false;
    const QString text = edit->text();
    password.assign(reinterpret_cast<const char16_t*>(text.utf16()),
                    static_cast<size_t>(text.size()));
    return true;
  }
};

}  // namespace

PasswordProvider& defaultPasswordProvider() {
  static PasswordDialogProvider provider;
  return provider;
}
