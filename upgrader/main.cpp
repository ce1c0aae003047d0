// MorvikUpgrade <archive> <selector> <version> <program>: installs the signed update archive
// over its own folder, then starts the shell again.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include "client/instance.h"
#include "client/settings.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "upgrader/core/upgrade.h"
#include "upgrader/core/upgrade_window.h"

namespace {

void message(const QString& text) {
  MessageBoxA(nullptr, zy::utf8_to_cp936(text.toStdString()).c_str(), "", MB_OK);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    message(QStringLiteral("请将下载的文件当参数带入"));
    return 1;
  }
  const QString folder = morvik::program_folder();
  const QString archive = QDir(folder).filePath(args[1]);
  if (args[1].contains(u'/') || args[1].contains(u'\\') || !QFileInfo::exists(archive)) {
    message(QStringLiteral("没有发现文件:") + archive);
    return 1;
  }
  // The shell is restarted by its bare name in our folder, whatever the last argument says.
  const QString program = QDir(folder).filePath(QStringLiteral("Morvik"));

  const QString shell_title =
      morvik::environment_for(morvik::read_client_settings(folder).tag).instance_title;
  // Ask the user to close the shell while it runs; a bounded number of times, then give up.
  for (int asked = 0; morvik::SingleInstance::running(shell_title) && asked < 5; ++asked) {
    if (MessageBoxA(nullptr, zy::utf8_to_cp936("请关闭Tovira软件，升级才会成功！").c_str(), "",
                    MB_OKCANCEL) != IDOK)
      return 1;
  }

  auto verifier = morvik::UpdateVerifier::release();
  morvik::UpgradeOutcome outcome;
  if (!verifier) {
    outcome.error = QStringLiteral("This build has no update key.");
  } else {
    morvik::UpgradeRequest req;
    req.folder = folder;
    req.archive = args[1];
    req.version = args.size() > 3 ? args[3] : QString();
    req.shell_title = shell_title;
    req.lock_folder = morvik::default_lock_folder();
    morvik::TfrmUpgrade window;
    morvik::InstallProgress progress;
    if (zy::dialogs_possible()) {
      window.show();
      progress = [&window](int file, int total) { window.show_progress(file, total); };
    }
    outcome = morvik::run_upgrade(req, *verifier, {}, progress);
  }
  message(outcome.ok ? QStringLiteral("升级成功!") : outcome.error);
  if (QFileInfo::exists(program)) QProcess::startDetached(program, {}, folder);
  else message(QStringLiteral("没有发现Tovira程序！"));
  return outcome.ok ? 0 : 1;
}
