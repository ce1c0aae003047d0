#include "upgrader/core/upgrade.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "client/instance.h"
#include "client/settings.h"
#include "client/version.h"
#include "upgrader/core/folder_lock.h"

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

QString UpgradeOutcome::message(UpgradeLanguage lang) const {
  if (ok) return upgrade_text(UpgradeText::succeeded, lang);
  if (reason == UpgradeText::busy) return upgrade_text(UpgradeText::busy, lang);
  QString m = upgrade_text(UpgradeText::failed_prefix, lang) + upgrade_text(reason, lang);
  if (lang == UpgradeLanguage::english && !error.isEmpty()) m += QStringLiteral(" (") + error + u')';
  else if (!kept_backup.isEmpty())
    m += u'\n' + upgrade_text(UpgradeText::kept_backup, lang) + kept_backup;
  return m;
}

QString restart_program(const QString& folder, const QString& name) {
  QString n = name.trimmed();
  // The program is named by its Windows name ("Morvik.exe"), which is ours without ".exe".
  if (n.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive)) n.chop(4);
  if (n.isEmpty() || n == u"." || n == u".." || n.contains(u'/') || n.contains(u'\\') ||
      n.contains(QChar(0)))
    return {};
  return QDir(folder).filePath(n);
}

UpgradeOutcome run_upgrade(const UpgradeRequest& req, const UpdateVerifier& verifier,
                           const std::function<bool()>& cancelled,
                           const InstallProgress& progress) {
  UpgradeOutcome out;
  auto fail = [&out](UpgradeText reason, const QString& details) {
    out.reason = reason;
    out.error = details;
    return out;
  };
  if (!valid_version(req.version) || req.archive.contains(u'/') || req.archive.contains(u'\\'))
    return fail(UpgradeText::invalid_arguments, QStringLiteral("invalid arguments"));
  // Before anything in the folder is touched: one upgrader at a time.
  FolderLock lock;
  if (!lock.try_lock(req.folder))
    return fail(UpgradeText::busy, QStringLiteral("another upgrader holds the program folder"));
  QElapsedTimer t;
  t.start();
  while (SingleInstance::running(req.shell_title, req.lock_folder)) {
    if (cancelled && cancelled())
      return fail(UpgradeText::cancelled, QStringLiteral("cancelled while the program ran"));
    if (t.elapsed() > req.wait_ms)
      return fail(UpgradeText::still_running, QStringLiteral("the program is still running"));
    QThread::msleep(100);
  }
  // Read once: the bytes checked are the bytes installed, whatever happens to the file.
  const QString archive_path = QDir(req.folder).filePath(req.archive);
  QByteArray archive, manifest_file;
  QString why;
  if (!read_file_capped(archive_path, kMaxArchiveBytes, &archive, &why) ||
      !read_file_capped(signature_path(archive_path), kMaxManifestBytes, &manifest_file, &why))
    return fail(UpgradeText::unreadable, why);
  if (const auto m = verifier.read_manifest(manifest_file, &why); m && !verifier.fresh(*m, &why))
    return fail(UpgradeText::expired, why);
  const std::optional<UpdateManifest> manifest =
      verifier.verify_archive(archive, manifest_file, &why);
  if (!manifest) return fail(UpgradeText::refused, why);
  // The version comes from the signed manifest; the command line only says what was offered.
  if (manifest->version != req.version)
    return fail(UpgradeText::wrong_version,
                QStringLiteral("the archive is version %1, not the offered %2")
                    .arg(manifest->version, req.version));
  const QString installed = read_client_settings(req.folder).local_version;
  if (compare_versions(manifest->version, installed) <= 0)
    return fail(UpgradeText::not_newer,
                QStringLiteral("version %1 is not newer than the installed %2")
                    .arg(manifest->version, installed));
  if (cancelled && cancelled())  // the last moment a cancel leaves everything as it was
    return fail(UpgradeText::cancelled, QStringLiteral("cancelled before the install"));
  // A failing post-install script puts the old program back, so the update is offered again.
  bool script_ok = true;
  InstallResult r = install_archive(archive, req.folder, kArchivePassword, {}, progress,
                                    [&](const QStringList& installed_files) {
                                      script_ok = run_post_install(req.folder, installed_files,
                                                                   req.script_ms);
                                      return script_ok;
                                    });
  if (!r.ok) {
    out.kept_backup = r.kept_backup;
    if (!script_ok) {
      fail(UpgradeText::script_failed, QStringLiteral("the post-install script failed"));
      if (!r.kept_backup.isEmpty()) out.error += kept_backup_note(r.kept_backup);
      return out;
    }
    return fail(UpgradeText::install_failed, r.error);
  }
  // Recorded only now, so a failed update is offered again.
  if (!write_local_version(req.folder, req.version))
    return fail(UpgradeText::version_not_recorded,
                QStringLiteral("cannot record the installed version"));
  out.ok = true;
  return out;
}

}  // namespace morvik
