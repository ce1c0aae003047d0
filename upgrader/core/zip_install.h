#pragma once

// Installing an update archive over the program folder. The archive is a ZIP file whose
// entries may carry traditional PKWARE encryption; it has been signature-checked before it
// gets here, but its entries are still handled as outside input: every name is normalised
// and kept inside the program folder, links and devices are refused, sizes and counts are
// capped and CRCs checked. Everything is unpacked into a staging folder first and only then
// moved into place, with the replaced files kept aside, so a failure leaves the old program.
// The two work folders in the program folder are created afresh (mode 0700) and never
// followed when something else stands in their place; a backup left by a failed rollback is
// moved aside under a time-stamped name, never deleted.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "client/signature.h"

namespace morvik {

struct ZipLimits {
  std::uint64_t max_archive = std::uint64_t(kMaxArchiveBytes);  // archive bytes
  std::uint64_t max_total = std::uint64_t(2) << 30;    // bytes unpacked, all entries
  std::uint64_t max_entry = std::uint64_t(1) << 30;    // bytes unpacked, one entry
  std::uint32_t max_entries = 20000;
};

struct InstallResult {
  bool ok = false;
  QString error;          // why it failed, for the user
  QStringList installed;  // relative paths of the files put in place
  QString kept_backup;    // where the replaced files stay when the rollback failed
};

// The text added to an error when the rollback failed.
QString kept_backup_note(const QString& backup);

// Called with the current file's and the whole archive's percentage.
using InstallProgress = std::function<void(int file_percent, int total_percent)>;

// Runs once the new files are in place, while the replaced ones can still go back; false
// rolls the install back. Gets the relative paths installed.
using InstallCheck = std::function<bool(const QStringList& installed)>;

// The work folders' names in the program folder; kept backups add "-<time stamp>".
extern const QString kStagingFolder;  // ".upgrade-staging"
extern const QString kBackupFolder;   // ".upgrade-backup"

// Unpacks the archive bytes `archive` with `password` over `folder`. On failure (the check's
// included) the folder holds exactly what it held before, unless the rollback itself failed:
// then the error names the folder the replaced files are kept in.
InstallResult install_archive(const QByteArray& archive, const QString& folder,
                              const QByteArray& password, const ZipLimits& limits = {},
                              const InstallProgress& progress = {},
                              const InstallCheck& before_commit = {});

// Removes the work folder `name` of `folder` through descriptors: it is opened without
// following a link and emptied relative to that descriptor, so no link that stands there, or
// is swapped in at any moment, is ever followed. True when nothing of that name is left or
// none was there; false when something else stands there or a part could not be removed.
bool remove_work_folder(const QString& folder, const QString& name);

// The normalised relative path of an entry name ('\\' becomes '/', "." and empty parts
// dropped), or an empty string when the name is absolute, has a drive, a "..", or a NUL.
QString normalise_entry_name(const QString& name);

}  // namespace morvik
