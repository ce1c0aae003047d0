#pragma once

// The upgrader's run after its arguments are checked: take the program folder's lock (another
// upgrader at work there stops this one), wait for the shell, read the archive and
// its signed manifest once, check them (the manifest's version must be the offered one and
// newer than the installed one), install those very bytes, run the archive's post-install
// script, record the version.

#include <QString>

#include <functional>

#include "client/signature.h"
#include "upgrader/core/upgrade_texts.h"
#include "upgrader/core/zip_install.h"

namespace morvik {

extern const QString kPostInstallScript;  // "Morvik.sh"

struct UpgradeRequest {
  QString folder;       // the program folder, with the archive in it
  QString archive;      // bare file name ("Upgrade.cab")
  QString version;      // the version offered; the archive's manifest must name it
  QString shell_title;  // the single-instance title of the shell to wait for
  QString lock_folder;
  int wait_ms = 60000;     // for the shell to end
  int script_ms = 120000;  // for the post-install script
};

struct UpgradeOutcome {
  bool ok = false;
  UpgradeText reason = UpgradeText::install_failed;  // why it failed
  QString error;        // the details, in plain English (entry names, paths, versions)
  QString kept_backup;  // where the replaced files stay when a rollback failed

  // What the user is told of a failed run, in `lang`: the reason, then in English the details,
  // and in Chinese where the replaced files are kept, if that happened.
  QString message(UpgradeLanguage lang) const;
};

// Runs the post-install script with /bin/sh when this install brought it, waits for it
// (bounded), then deletes it. False when it failed or timed out.
bool run_post_install(const QString& folder, const QStringList& installed, int timeout_ms);

// The program to start after the run: argument 4, a bare file name in the upgrader's folder
// (a Windows name's ".exe" dropped). Empty when it names no file of that folder.
QString restart_program(const QString& folder, const QString& name);

// `cancelled` is polled while waiting for the shell and once more just before the install;
// the run may work off the window's thread.
UpgradeOutcome run_upgrade(const UpgradeRequest& req, const UpdateVerifier& verifier,
                           const std::function<bool()>& cancelled = {},
                           const InstallProgress& progress = {});

}  // namespace morvik
