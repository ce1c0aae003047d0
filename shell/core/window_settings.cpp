/*
 * Keeps the shell's small per-user files and builds the portal address and the origins derived
 * from it. The close options live in one INI file that is opened anew for every read or write, so
 * no cached copy can go stale; the writers end in flush(), which turns the outcome into a bool.
 * Autostart has no key there: the presence of its desktop entry is the setting. bridge_origin()
 * first decides whether a portal qualifies, then leaves the spelling to url_origin().
 */
#include "shell/core/window_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QUrlQuery>

#include "platform/codec.h"
#include "platform/ui_service.h"

namespace morvik {

void shell_message(const QString& text, const QString& caption, bool error) {
  MessageBoxA(nullptr, zy::utf8_to_cp936(text.toStdString()).c_str(),
              zy::utf8_to_cp936(caption.toStdString()).c_str(),
              MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION));
}

namespace {

QString config_home() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QSettings open_settings() { return QSettings(window_settings_path(), QSettings::IniFormat); }

// sync() does the writing and sets the status, so status() is read after it. Left to the
// destructor, a failed write would go unnoticed by the caller.
bool flush(QSettings& s) {
  QDir().mkpath(QFileInfo(s.fileName()).path());
  s.sync();
  return s.status() == QSettings::NoError;
}

// A desktop entry's Exec value: quoted, with the characters quoting reserves escaped.
QString exec_argument(const QString& path) {
  QString q;
  for (QChar c : path) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') q += u'\\';
    q += c;
  }
  return u'"' + q + u'"';
}

}  // namespace

QString window_settings_path() {
  return QDir(config_home()).filePath(QStringLiteral("Tovira/Morvik.conf"));
}

WindowSettings read_window_settings() {
  QSettings s = open_settings();
  WindowSettings w;
  w.close_to_tray = s.value(QStringLiteral("Close"), true).toBool();
  // ShowTag is stored inverted: true means the prompt is off. With no file or key, the result is
  // close to tray with the prompt shown.
  w.show_prompt = !s.value(QStringLiteral("ShowTag"), false).toBool();
  return w;
}

bool write_close_choice(bool close_to_tray) {
  QSettings s = open_settings();
  s.setValue(QStringLiteral("Close"), close_to_tray);
  return flush(s);
}

bool write_close_prompt(bool close_to_tray, bool dont_show_again) {
  QSettings s = open_settings();
  s.setValue(QStringLiteral("Close"), close_to_tray);
  s.setValue(QStringLiteral("ShowTag"), dont_show_again);
  return flush(s);
}

QString autostart_path() {
  return QDir(config_home()).filePath(QStringLiteral("autostart/Zy_Soft.desktop"));
}

bool autostart_enabled() { return QFileInfo::exists(autostart_path()); }

bool set_autostart(bool on, const QString& program_folder) {
  const QString path = autostart_path();
  // Turning off what is already off counts as success; remove() alone would report failure for a
  // missing file.
  if (!on) return !QFileInfo::exists(path) || QFile::remove(path);
  if (!QDir().mkpath(QFileInfo(path).path())) return false;
  const QString program = QDir(program_folder).filePath(QStringLiteral("Morvip")).trimmed();
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QString entry = QStringLiteral(
                            "[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Tovira\n"
                            "Exec=%1\n"
                            "X-GNOME-Autostart-enabled=true\n")
                            .arg(exec_argument(program));
  // The result of write() need not be tested: QSaveFile remembers a write error, and commit() then
  // returns false and leaves an existing entry as it was.
  f.write(entry.toUtf8());
  return f.commit();
}

QUrl portal_url(const QUrl& base, int group_id, const QString& version) {
  QUrl url = base.resolved(QUrl(QStringLiteral("index.php")));
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("group"), QString::number(group_id));
  // Encoding first keeps a version such as 1+2&3 in one item, as 1%2B2%263, instead of splitting
  // it at the ampersand.
  q.addQueryItem(QStringLiteral("version"), QString::fromLatin1(QUrl::toPercentEncoding(version)));
  url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url;
}

QString url_origin(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return {};
  QString host = url.host(QUrl::FullyEncoded);
  if (host.contains(u':')) host = u'[' + host + u']';
  QString o = url.scheme() + QStringLiteral("://") + host;
  // An explicit 443 on https gives the same origin as no port at all. Other schemes get -1, so a
  // port they name is kept.
  const int default_port = url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1;
  if (url.port() != -1 && url.port() != default_port) o += u':' + QString::number(url.port());
  return o;
}

QString bridge_origin(const QUrl& portal_base) {
  if (portal_base.scheme() == u"https") return url_origin(portal_base);
  if (portal_base.scheme() != u"http") return {};
  const QString host = portal_base.host();
  const QHostAddress addr(host);
  if (host == u"localhost" || (!addr.isNull() && addr.isLoopback())) return url_origin(portal_base);
  return {};
}

}  // namespace morvik
