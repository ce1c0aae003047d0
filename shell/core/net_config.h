#pragma once

// Where the shell talks to: the site addresses from "Morvik.ini" beside the program, and the
// HTTP proxy from "data/netSet.dat".

#include <QString>
#include <QUrl>

#include "client/settings.h"

namespace morvik {

// "Morvik.ini":
//   [WebService] production=<base URL>  test=<base URL>   (HTTPS only)
//   [Portal]     production= test= experience= multitab=
//   [Update]     origin=<https://host[:port]>   (archives are taken from here only)
struct ClientConfig {
  QUrl service_production, service_test;
  QUrl portal_production, portal_test, portal_experience, portal_multitab;
  QUrl update_origin;

  QUrl service_base(const Environment& env) const;
  QUrl portal_base(const Environment& env) const;
  // base + "WebService.php?action=" + action; empty when the base is not configured.
  QUrl service_request(const Environment& env, const QString& action) const;
};

QString config_path(const QString& folder);  // folder + "Morvik.ini"
ClientConfig read_client_config(const QString& file);

struct ProxySettings {
  bool use = false;
  QString host;
  int port = 0;
  QString user;
  QString password;  // stored in plain text in the file; never logged
};

// Profile [netconfig] type selects the keys of [IP], [Port], [User] and [pass]; a proxy is used
// only for profile 1.
ProxySettings read_proxy_settings(const QString& folder,
                                  const QString& name = QStringLiteral("netSet.dat"));

}  // namespace morvik
