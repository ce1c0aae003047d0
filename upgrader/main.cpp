// MorvikUpgrade <archive> <selector> <version> <program>: installs the signed update archive
// over its own folder, then starts the program again.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include "client/instance.h"
#include "client/settings.h"
#include "platform/codec.h"
#include "platform/ui_service.h"
#include "upgrader/core/upgrade.h"
#include "upgrader/core/upgrade_texts.h"
#include "upgrader/core/upgrade_window.h"

namespace {

int message(const QString& text, UINT flags = MB_OK) {
  return MessageBoxA(nullptr, zy::utf8_to_cp936(text.toStdString()).c_str(), "", flags);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvik;
  QApplication app(argc, argv);
  const UpgradeLanguage lang = program_language();
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    message(upgrade_text(UpgradeText::no_arguments, lang));
    return 1;
  }
  const QString folder = program_folder();
  const QString archive = QDir(folder).filePath(args[1]);
  if (args[1].contains(u'/') || args[1].contains(u'\\') || !QFileInfo::exists(archive)) {
    message(upgrade_text(UpgradeText::archive_missing, lang) + archive);
    return 1;
  }
  const QString program = restart_program(folder, args.value(4));

  const QString shell_title =
      environment_for(read_client_settings(folder).tag).instance_title;
  // Ask the user to close the program for as long as it runs. Without a display nobody can
  // answer: the run's own bounded wait decides then.
  while (zy::dialogs_possible() && SingleInstance::running(shell_title)) {
    if (message(upgrade_text(UpgradeText::close_the_program, lang), MB_OKCANCEL) != IDOK)
      return 1;
  }

  const std::optional<UpdateVerifier> verifier = UpdateVerifier::release();
  UpgradeRequest req;
  req.folder = folder;
  req.archive = args[1];
  req.version = args.value(3);
  req.shell_title = shell_title;
  req.lock_folder = default_lock_folder();

  TfrmUpgrade window(lang);
  int status = 1;
  auto finish = [&](const UpgradeOutcome& outcome) {
    message(outcome.message(lang));
    status = outcome.ok ? 0 : 1;
    // Another upgrader is at work: it starts the program when it is done.
    if (outcome.reason != UpgradeText::busy || outcome.ok) {
      if (!program.isEmpty() && QFileInfo(program).isFile())
        QProcess::startDetached(program, {}, folder);
      else
        message(upgrade_text(UpgradeText::program_missing, lang));
    }
    app.quit();
  };
  window.on_tick = [&] {
    if (!verifier) {
      UpgradeOutcome none;
      none.reason = UpgradeText::no_update_key;
      none.error = QStringLiteral("this build has no update key");
      finish(none);
      return;
    }
    window.start_run(
        [&](const std::function<bool()>& cancelled, const InstallProgress& progress) {
          return run_upgrade(req, *verifier, cancelled, progress);
        },
        finish);
  };
  window.on_cancel = [&] {
    UpgradeOutcome cancelled;
    cancelled.reason = UpgradeText::cancelled;
    cancelled.error = QStringLiteral("cancelled before the run started");
    finish(cancelled);
  };
  // Shown, the window starts its timer; without a display the run starts at once.
  if (zy::dialogs_possible()) window.show();
  else window.Timer1->start(0);
  app.exec();
  return status;
}
