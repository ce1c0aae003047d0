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
  // Read once: the bytes checked are the bytes installed, whatever happens to the file.
  const QString archive_path = QDir(req.folder).filePath(req.archive);
  QByteArray archive, manifest_file;
  if (!read_file_capped(archive_path, kMaxArchiveBytes, &archive, &out.error) ||
      !read_file_capped(signature_path(archive_path), kMaxManifestBytes, &manifest_file,
                        &out.error))
    return out;
  const std::optional<UpdateManifest> manifest =
      verifier.verify_archive(archive, manifest_file, &out.error);
  if (!manifest) return out;
  // The version comes from the signed manifest; the command line only says what was offered.
  if (manifest->version != req.version) {
    out.error = QStringLiteral("the archive is version %1, not the offered %2")
                    .arg(manifest->version, req.version);
    return out;
  }
  const QString installed = read_client_settings(req.folder).local_version;
  if (compare_versions(manifest->version, installed) <= 0) {
    out.error = QStringLiteral("version %1 is not newer than the installed %2")
                    .arg(manifest->version, installed);
    return out;
  }
  // A failing post-install script puts the old program back, so the update is offered again.
  bool script_ok = true;
  InstallResult r = install_archive(archive, req.folder, kArchivePassword, {}, progress,
                                    [&](const QStringList& installed_files) {
                                      script_ok = run_post_install(req.folder, installed_files,
                                                                   req.script_ms);
                                      return script_ok;
                                    });
  if (!r.ok) {
    out.error = script_ok ? r.error : QStringLiteral("the post-install script failed");
    if (!script_ok && !r.kept_backup.isEmpty()) out.error += kept_backup_note(r.kept_backup);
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
