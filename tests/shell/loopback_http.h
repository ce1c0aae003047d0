#pragma once

// A loopback HTTP(S) server for the update tests: 127.0.0.1 on an ephemeral port, served by
// the test's own event loop (the blocking client runs a local loop, which serves it too), and
// gone with the object. Each path has a scripted answer; every request is recorded. As a
// proxy it asks for Basic credentials first and then answers as the origin would.

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>

struct LoopbackAnswer {
  int status = 200;
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;
  qint64 declared_length = -1;  // Content-Length; -1: the body's length
  bool stall = false;           // send half the body, then nothing more
};

struct LoopbackRequest {
  QByteArray line;  // "GET /x HTTP/1.1"
  QHash<QByteArray, QByteArray> headers;  // lower-case names
};

inline QByteArray loopback_data(const char* name) {
  QFile f(QStringLiteral(ZY_TEST_SOURCE_DIR "/tests/shell/data/") + QString::fromLatin1(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The certificate the TLS server presents; clients trust it through HttpOptions::extra_ca.
inline QSslCertificate loopback_certificate() {
  return QSslCertificate(loopback_data("loopback.crt"), QSsl::Pem);
}

class LoopbackServer {
 public:
  explicit LoopbackServer(bool tls = false, bool proxy = false) : tls_(tls), proxy_(proxy) {
    if (tls) {
      auto* s = new QSslServer;
      QSslConfiguration c = QSslConfiguration::defaultConfiguration();
      c.setLocalCertificate(loopback_certificate());
      c.setPrivateKey(QSslKey(loopback_data("loopback.key"), QSsl::Ec, QSsl::Pem));
      c.setPeerVerifyMode(QSslSocket::VerifyNone);
      s->setSslConfiguration(c);
      server_.reset(s);
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, [this] {
      while (QTcpSocket* sock = server_->nextPendingConnection()) serve(sock);
    });
    server_->listen(QHostAddress::LocalHost, 0);
  }

  void answer(const QByteArray& path, LoopbackAnswer a) { answers_[path] = std::move(a); }
  quint16 port() const { return server_->serverPort(); }
  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls_ ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(path));
  }
  const QList<LoopbackRequest>& requests() const { return requests_; }

 private:
  void serve(QTcpSocket* sock) {
    sock->setParent(server_.get());
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(sock, &QTcpSocket::readyRead, sock, [this, sock, buffer] {
      *buffer += sock->readAll();
      // Every whole request in the buffer is answered, in order.
      for (qsizetype end; (end = buffer->indexOf("\r\n\r\n")) >= 0;) {
        LoopbackRequest req;
        const QList<QByteArray> lines = buffer->left(end).split('\n');
        buffer->remove(0, end + 4);
        req.line = lines.value(0).trimmed();
        for (qsizetype i = 1; i < lines.size(); ++i) {
          const qsizetype colon = lines[i].indexOf(':');
          if (colon > 0)
            req.headers[lines[i].left(colon).trimmed().toLower()] =
                lines[i].mid(colon + 1).trimmed();
        }
        requests_ << req;
        respond(sock, req);
      }
    });
  }

  void respond(QTcpSocket* sock, const LoopbackRequest& req) {
    if (proxy_ && !req.headers.contains("proxy-authorization")) {
      sock->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                  "Proxy-Authenticate: Basic realm=\"loopback\"\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    QByteArray target = req.line.split(' ').value(1);
    if (target.startsWith("http")) target = QUrl(QString::fromLatin1(target)).path().toLatin1();
    const qsizetype q = target.indexOf('?');
    const QByteArray path = q < 0 ? target : target.left(q);
    const LoopbackAnswer a = answers_.value(path, LoopbackAnswer{404, "missing", {}, -1, false});
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\n";
    const qint64 length = a.declared_length >= 0 ? a.declared_length : a.body.size();
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    for (const auto& [k, v] : a.headers) head += k + ": " + v + "\r\n";
    sock->write(head + "\r\n");
    if (a.stall) {
      sock->write(a.body.left(a.body.size() / 2));
      return;
    }
    sock->write(a.body);
    if (a.declared_length >= 0 && a.declared_length != a.body.size()) sock->disconnectFromHost();
  }

  bool tls_, proxy_;
  std::unique_ptr<QTcpServer> server_;
  QHash<QByteArray, LoopbackAnswer> answers_;
  QList<LoopbackRequest> requests_;
};
