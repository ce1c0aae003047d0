/*
 * Reads the site addresses and the proxy from profile files and builds the service request URL.
 * Addresses that are missing, malformed or of a scheme not allowed come back as empty URLs, so
 * callers test for emptiness and get no error text. An Environment then picks which of the stored
 * bases applies.
 */
#include "shell/core/net_config.h"

#include <QDir>

#include "platform/codec.h"
#include "platform/profile.h"

namespace morvik {

namespace {

// The ANSI profile calls here take the file name in code page 936, so every path passes through
// this first.
std::string profile_name(const QString& path) { return zy::utf8_to_cp936(path.toStdString()); }

QString text(const std::string& file, const char* section, const QString& key) {
  auto v = zy::profile_value(file, section, key.toStdString());
  return v ? zy::qstr_from_cp936(*v) : QString();
}

// A base URL ends in '/', so that relative names append to it.
QUrl base_url(const std::string& file, const char* section, const char* key,
              bool https_only = false) {
  QString v = text(file, section, QString::fromLatin1(key));
  if (v.isEmpty()) return {};
  // Resolving a relative name replaces whatever follows the last slash: a base path "/app" would
  // lose "app", while "/app/" keeps it.
  if (!v.endsWith(u'/')) v += u'/';
  QUrl u(v, QUrl::StrictMode);
  const bool ok = u.scheme() == u"https" || (!https_only && u.scheme() == u"http");
  return u.isValid() && ok ? u : QUrl();
}

}  // namespace

QString config_path(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("Morvik.ini"));
}

ClientConfig read_client_config(const QString& file) {
  const std::string f = profile_name(file);
  ClientConfig c;
  // The service's reply decides which update is offered: HTTPS only, like the archives.
  c.service_production = base_url(f, "WebService", "production", true);
  c.service_test = base_url(f, "WebService", "test", true);
  c.portal_production = base_url(f, "Portal", "production");
  c.portal_test = base_url(f, "Portal", "test");
  c.portal_experience = base_url(f, "Portal", "experience");
  c.portal_multitab = base_url(f, "Portal", "multitab");
  // Read without base_url, as no name is appended to it; archive_address_allowed compares its
  // scheme, host and port.
  QUrl origin(text(f, "Update", QStringLiteral("origin")), QUrl::StrictMode);
  // Archives come over HTTPS only; any other origin allows none.
  if (origin.isValid() && origin.scheme() == u"https" && !origin.host().isEmpty())
    c.update_origin = origin;
  return c;
}

QUrl ClientConfig::service_base(const Environment& env) const {
  return env.test_service ? service_test : service_production;
}

QUrl ClientConfig::portal_base(const Environment& env) const {
  switch (env.portal) {
    case PortalSite::test: return portal_test;
    case PortalSite::experience: return portal_experience;
    case PortalSite::multitab: return portal_multitab;
    case PortalSite::production: break;
  }
  return portal_production;
}

QUrl ClientConfig::service_request(const Environment& env, const QString& action) const {
  QUrl base = service_base(env);
  if (base.isEmpty()) return {};
  // Encoding keeps the action a single query value: "a&b" is sent as "a%26b" and cannot add a
  // parameter.
  return base.resolved(QUrl(QStringLiteral("WebService.php?action=") +
                            QString::fromLatin1(QUrl::toPercentEncoding(action))));
}

ProxySettings read_proxy_settings(const QString& folder, const QString& name) {
  const std::string f = profile_name(QDir(folder).filePath(QStringLiteral("data/") + name));
  // A missing file or key gives 0, which means no proxy.
  const int profile = int(GetPrivateProfileIntA("netconfig", "type", 0, f.c_str()));
  ProxySettings p;
  if (profile != 1) return p;
  const QString key = QString::number(profile);
  // Set even if the host or port turns out to be missing; ApplyProxySettings then falls back to no
  // proxy.
  p.use = true;
  p.host = text(f, "IP", key);
  p.port = int(GetPrivateProfileIntA("Port", key.toLatin1().constData(), 0, f.c_str()));
  p.user = text(f, "User", key);
  p.password = text(f, "pass", key);
  return p;
}

}  // namespace morvik
