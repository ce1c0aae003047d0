#pragma once

// Installing an update archive over the program folder. The archive is a ZIP file whose
// entries may carry traditional PKWARE encryption; it has been signature-checked before it
// gets here, but its entries are still handled as outside input: every name is normalised
// and kept inside the program folder, links and devices are refused, sizes and counts are
// capped and CRCs checked. Everything is unpacked into a staging folder first and only then
// moved into place, with the replaced files kept aside, so a failure leaves the old program.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace morvik {

struct ZipLimits {
  std::uint64_t max_archive = std::uint64_t(1) << 30;  // bytes read from disk
  std::uint64_t max_total = std::uint64_t(2) << 30;    // bytes unpacked, all entries
  std::uint64_t max_entry = std::uint64_t(1) << 30;    // bytes unpacked, one entry
  std::uint32_t max_entries = 20000;
};

struct InstallResult {
  bool ok = false;
  QString error;          // why it failed, for the user
  QStringList installed;  // relative paths of the files put in place
};

// Called with the current file's and the whole archive's percentage.
using InstallProgress = std::function<void(int file_percent, int total_percent)>;

// Runs once the new files are in place, while the replaced ones can still go back; false
// rolls the install back. Gets the relative paths installed.
using InstallCheck = std::function<bool(const QStringList& installed)>;

// Unpacks `archive` with `password` over `folder`. On failure (the check's included) the
// folder holds exactly what it held before.
InstallResult install_archive(const QString& archive, const QString& folder,
                              const QByteArray& password, const ZipLimits& limits = {},
                              const InstallProgress& progress = {},
                              const InstallCheck& before_commit = {});

// The normalised relative path of an entry name ('\\' becomes '/', "." and empty parts
// dropped), or an empty string when the name is absolute, has a drive, a "..", or a NUL.
QString normalise_entry_name(const QString& name);

}  // namespace morvik
