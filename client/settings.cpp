/*
 * Reads and writes the client's INI-style settings and turns the tag found there into titles, a
 * portal and a choice of service. The file's path comes from system_dat_path and passes through
 * profile_name, because the profile calls take CP936 text; values read as text are converted back
 * to QString. A missing value keeps the default set in ClientSettings.
 */
#include "client/settings.h"

#include <QCoreApplication>
#include <QDir>

#include "client/version.h"
#include "platform/codec.h"
#include "platform/profile.h"

namespace morvik {

namespace {

std::string profile_name(const QString& path) { return zy::utf8_to_cp936(path.toStdString()); }

}  // namespace

QString program_folder() {
  // applicationDirPath resolves /proc/self/exe, not argv[0] or the working folder.
  QString dir = QCoreApplication::applicationDirPath();
  return dir.endsWith(u'/') ? dir : dir + u'/';
}

QString system_dat_path(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("SysTem/System.dat"));
}

ClientSettings read_client_settings(const QString& folder) {
  QDir(folder).mkpath(QStringLiteral("SysTem"));
  ClientSettings s;
  const std::string file = profile_name(system_dat_path(folder));
  if (auto v = zy::profile_value(file, "Ver", "ZySoftTag")) s.tag = zy::qstr_from_cp936(*v);
  if (auto v = zy::profile_value(file, "Ver", "NO:")) s.local_version = zy::qstr_from_cp936(*v);
  // The fallback of -1 repeats the field's default, so the two must change together.
  s.group_id = int(GetPrivateProfileIntA("reg", "GroupID", -1, file.c_str()));
  return s;
}

bool write_local_version(const QString& folder, const QString& version) {
  // Tested before the folder is made, so a refused version leaves the disk alone. An accepted one
  // is pure ASCII, which toLatin1 carries without loss.
  if (!valid_version(version)) return false;
  QDir(folder).mkpath(QStringLiteral("SysTem"));
  const std::string file = profile_name(system_dat_path(folder));
  return WritePrivateProfileStringA("Ver", "NO:", version.toLatin1().constData(), file.c_str());
}

Environment environment_for(const QString& tag) {
  const QString test_title = QStringLiteral("Tovira_个人端外壳_tamlo_test");
  const QString test_app = QStringLiteral("Tovira个人端内部测试");
  if (tag == u"1")
    return {QStringLiteral("Tovira_个人端外壳_tamlo"), QStringLiteral("Tovira"), false,
            PortalSite::production, QString()};
  if (tag == u"2")
    return {test_title, test_app, true, PortalSite::test, QStringLiteral("内部测试")};
  if (tag == u"3")
    return {test_title, test_app, true, PortalSite::experience, QStringLiteral("用户体验")};
  if (tag == u"4")
    return {test_title, test_app, true, PortalSite::multitab, QStringLiteral("内部多标签测试")};
  // An empty or unknown tag such as "7" ends here: test titles and test service, yet the
  // production portal and no panel text.
  return {test_title, test_app, true, PortalSite::production, QString()};
}

}  // namespace morvik
