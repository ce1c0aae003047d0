/*
 * Performs a blocking HTTP or HTTPS GET on top of Qt's asynchronous network classes. A local event
 * loop runs while the reply's signals collect the body, enforce the size cap and write to the
 * sink, and a timer limits the total time. Once the loop ends, the outcome is judged in a fixed
 * order: a failure raised here, then a transport error, the status, and last the length. The
 * caller gets either a complete answer or an error text with an empty body.
 */
#include "shell/core/http_client.h"

#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>

namespace morvik {

void ApplyProxySettings(QNetworkAccessManager& manager, const ProxySettings& proxy) {
  // Ports outside 1 to 65535 would be cut to a different number by the quint16 cast, so they
  // select no proxy, as an empty host does.
  if (proxy.use && !proxy.host.isEmpty() && proxy.port > 0 && proxy.port < 65536) {
    manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host, quint16(proxy.port),
                                   proxy.user, proxy.password));
  } else {
    manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  }
}

HttpResult http_get(const QUrl& url, const HttpOptions& options, QIODevice* sink) {
  HttpResult res;
  if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
    res.error = QStringLiteral("not an HTTP address");
    return res;
  }
  QNetworkAccessManager manager;
  ApplyProxySettings(manager, options.proxy);
  // Proxy credentials come from the settings only; never ask anyone for them.
  manager.setAutoDeleteReplies(false);

  QNetworkRequest request(url);
  request.setRawHeader("Accept", "text/html, */*");
  request.setHeader(QNetworkRequest::UserAgentHeader,
                    QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::SameOriginRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(options.transfer_ms);
  if (url.scheme() == u"https") {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!options.extra_ca.isEmpty()) ssl.addCaCertificates(options.extra_ca);
    request.setSslConfiguration(ssl);
  }

  QNetworkReply* reply = manager.get(request);
  QEventLoop loop;
  QString failure;
  // Only the first reason is kept. Aborting makes the reply finish, which ends the loop, and the
  // Qt error it causes is hidden behind this reason.
  auto fail = [&](const QString& why) {
    if (failure.isEmpty()) failure = why;
    reply->abort();
  };
  // An announced length over the cap ends the request before the body is read; answers without the
  // header are caught by the running count below.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > options.max_bytes)
      fail(QStringLiteral("the answer is too large"));
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    const QByteArray chunk = reply->readAll();
    res.size += chunk.size();
    // Counted before the write, so a chunk that crosses the cap never reaches the sink or the
    // body.
    if (res.size > options.max_bytes) return fail(QStringLiteral("the answer is too large"));
    if (sink) {
      if (sink->write(chunk) != chunk.size()) fail(QStringLiteral("cannot write the download"));
    } else {
      res.body += chunk;
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop,
                   [&] { fail(QStringLiteral("the request took too long")); });
  // A server that trickles bytes keeps renewing the transfer timeout; this timer is not renewed.
  deadline.start(options.total_ms);
  if (!reply->isFinished()) loop.exec();
  deadline.stop();

  res.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (failure.isEmpty() && reply->error() == QNetworkReply::NoError && reply->bytesAvailable()) {
    // The last bytes may come with the finished signal.
    const QByteArray chunk = reply->readAll();
    res.size += chunk.size();
    if (res.size > options.max_bytes) failure = QStringLiteral("the answer is too large");
    else if (sink && sink->write(chunk) != chunk.size())
      failure = QStringLiteral("cannot write the download");
    else if (!sink) res.body += chunk;
  }
  const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
  if (!failure.isEmpty()) {
    res.error = failure;
  } else if (reply->error() != QNetworkReply::NoError) {
    // Tested before the status, because a connection that failed early has status 0 and its error
    // string says more.
    res.error = reply->errorString();
  } else if (res.status != 200) {
    res.error = QStringLiteral("HTTP status %1").arg(res.status);
  } else if (reply->url() == url && length.isValid() && length.toLongLong() != res.size) {
    // After a redirect the header may still be the redirect's; the transport itself reports
    // a body cut short.
    res.error = QStringLiteral("the answer is incomplete (%1 of %2 bytes)")
                    .arg(res.size)
                    .arg(length.toLongLong());
  } else {
    res.ok = true;
  }
  // Status and size survive a failure, the body does not. A sink may already hold part of the
  // answer, so its owner must discard that when ok is false.
  if (!res.ok) res.body.clear();
  delete reply;
  return res;
}

}  // namespace morvik
