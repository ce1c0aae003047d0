#pragma once

// The client's settings file "SysTem/System.dat" in the program folder, and the environment
// table its tag selects.

#include <QString>

namespace morvik {

// The folder of the running executable, with a trailing '/'; never the current directory.
QString program_folder();

// folder + "SysTem/System.dat".
QString system_dat_path(const QString& folder);

struct ClientSettings {
  QString tag = QStringLiteral("1");              // [Ver] ZySoftTag
  int group_id = -1;                              // [reg] GroupID
  QString local_version = QStringLiteral("1.0");  // [Ver] NO:
};

// Creates the "SysTem" folder when missing (a failure leaves the defaults) and reads
// System.dat; a missing or unreadable file gives the defaults. Never writes the file.
ClientSettings read_client_settings(const QString& folder);

// Records the installed version; false when the version is not a valid one or the file
// cannot be written.
bool write_local_version(const QString& folder, const QString& version);

enum class PortalSite { production, test, experience, multitab };

struct Environment {
  QString instance_title;  // single-instance and window title
  QString app_title;
  bool test_service;  // the web service of the test site
  PortalSite portal;
  QString top_panel;
};

// Any tag other than "2", "3" and "4" behaves like "1", except for the titles and the service.
Environment environment_for(const QString& tag);

}  // namespace morvik
