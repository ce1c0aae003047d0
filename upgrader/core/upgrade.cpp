#include "upgrader/core/upgrade.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "client/instance.h"
#include "client/settings.h"
#include "client/version.h"

namespace morvik {

const QString kPostInstallScript = QStringLiteral("Morvik.sh");

namespace {

const QByteArray kArchivePassword = QByteArrayLiteral("QJW");

}  // namespace

bool run_post_install(const QString& folder, const QStringList& installed, int timeout_ms) {
  // Only a script this verified archive brought is run; one lying around is not.
  if (!installed.contains(kPostInstallScript)) return true;
  const QString script = QDir(folder).filePath(kPostInstallScript);
  QProcess p;
  p.setWorkingDirectory(folder);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QStringLiteral("/bin/sh"), {script});
  bool ok = p.waitForStarted(5000);
  if (ok && !p.waitForFinished(timeout_ms)) {
    p.kill();
    p.waitForFinished(5000);
    ok = false;
  }
  ok = ok && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  QFile::remove(script);
  return ok;
}

UpgradeOutcome run_upgrade(const UpgradeRequest& req, const UpdateVerifier& verifier,
                           const std::function<bool()>& cancelled,
                           const InstallProgress& progress) {
  UpgradeOutcome out;
  if (!valid_version(req.version) || req.archive.contains(u'/') || req.archive.contains(u'\\')) {
    out.error = QStringLiteral("invalid arguments");
    return out;
  }
  QElapsedTimer t;
  t.start();
  while (SingleInstance::running(req.shell_title, req.lock_folder)) {
    if ((cancelled && cancelled()) || t.elapsed() > req.wait_ms) {
      out.error = QStringLiteral("the program is still running");
      return out;
    }
    QThread::msleep(100);
  }
  const QString archive = QDir(req.folder).filePath(req.archive);
  if (!verifier.verify_file(archive, &out.error)) return out;
  // A failing post-install script puts the old program back, so the update is offered again.
  bool script_ok = true;
  InstallResult r = install_archive(archive, req.folder, kArchivePassword, {}, progress,
                                    [&](const QStringList& installed) {
                                      script_ok = run_post_install(req.folder, installed,
                                                                   req.script_ms);
                                      return script_ok;
                                    });
  if (!r.ok) {
    out.error = script_ok ? r.error : QStringLiteral("the post-install script failed");
    return out;
  }
  // Recorded only now, so a failed update is offered again.
  if (!write_local_version(req.folder, req.version)) {
    out.error = QStringLiteral("cannot record the installed version");
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace morvik
