#pragma once

// The upgrader's run after its arguments are checked: wait for the shell, read the archive and
// its signed manifest once, check them (the manifest's version must be the offered one and
// newer than the installed one), install those very bytes, run the archive's post-install
// script, record the version.

#include <QString>

#include <functional>

#include "client/signature.h"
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
  QString error;
};

// Runs the post-install script with /bin/sh when this install brought it, waits for it
// (bounded), then deletes it. False when it failed or timed out.
bool run_post_install(const QString& folder, const QStringList& installed, int timeout_ms);

// `cancelled` is polled while waiting for the shell.
UpgradeOutcome run_upgrade(const UpgradeRequest& req, const UpdateVerifier& verifier,
                           const std::function<bool()>& cancelled = {},
                           const InstallProgress& progress = {});

}  // namespace morvik
