#pragma once

// The shell's only way onto the network: one blocking GET with timeouts, a size cap, a
// status and length check, and the proxy of "data/netSet.dat". It runs a local event loop,
// so it needs a QCoreApplication and must be called on its thread.

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include "shell/core/net_config.h"

class QIODevice;
class QNetworkAccessManager;

namespace morvik {

struct HttpOptions {
  int transfer_ms = 30000;  // no byte for this long (connecting included) ends the request
  int total_ms = 600000;    // the whole request
  qint64 max_bytes = 1 << 20;
  ProxySettings proxy;
  // Certificates trusted beside the system's, for tests against a loopback server.
  QList<QSslCertificate> extra_ca;
};

struct HttpResult {
  bool ok = false;
  int status = 0;
  QByteArray body;  // empty when the body went to a sink
  qint64 size = 0;  // bytes received
  QString error;    // why it failed, for a message or a log (never holds the proxy password)
};

// Sets or clears the manager's proxy: only a used proxy with a host is set; otherwise no
// proxy at all, so the environment's proxy variables are not picked up either.
void ApplyProxySettings(QNetworkAccessManager& manager, const ProxySettings& proxy);

// GET `url`. Only a 200 answer whose body arrived whole (as long as its Content-Length says,
// at most max_bytes) is a success. Redirects are followed within the same origin only. With
// a sink the body is written there instead of into the result.
HttpResult http_get(const QUrl& url, const HttpOptions& options, QIODevice* sink = nullptr);

}  // namespace morvik
