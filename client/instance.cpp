#include "client/instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace morvik {

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");

// Titles are Chinese text of any length; a hash keeps the file names short and plain, and the
// user id keeps users on one machine apart.
QString base_for(const QString& title, const QString& folder) {
  QByteArray h = QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha1).toHex();
  return QDir(folder).filePath(
      QStringLiteral("morvik-%1-%2").arg(getuid()).arg(QString::fromLatin1(h.left(16))));
}

}  // namespace

QString default_lock_folder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return dir.isEmpty() ? QDir::tempPath() : dir;
}

SingleInstance::SingleInstance(const QString& title, const QString& lock_folder)
    : base_(base_for(title, lock_folder)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::acquire() {
  auto lock = std::make_unique<QLockFile>(lock_path());
  // A lock left by a crashed shell is stale at once: its process is gone.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) {
    QLocalSocket s;
    s.connectToServer(socket_path());
    if (s.waitForConnected(2000)) {
      s.write(kActivate);
      s.waitForBytesWritten(2000);
      s.disconnectFromServer();
    }
    return false;
  }
  lock_ = std::move(lock);
  QLocalServer::removeServer(socket_path());
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::on_connection);
  server_->listen(socket_path());
  return true;
}

void SingleInstance::on_connection() {
  while (QLocalSocket* s = server_->nextPendingConnection()) {
    connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QLocalSocket::readyRead, this, [this, s] {
      // Only the one short message is understood; anything longer is dropped.
      if (s->bytesAvailable() > 64) {
        s->abort();
        return;
      }
      if (!s->canReadLine()) return;
      if (s->readLine() == kActivate) emit activated();
      s->disconnectFromServer();
    });
  }
}

bool SingleInstance::running(const QString& title, const QString& lock_folder) {
  QLockFile probe(base_for(title, lock_folder) + QStringLiteral(".lock"));
  probe.setStaleLockTime(0);
  if (!probe.tryLock(0)) return true;
  probe.unlock();
  return false;
}

}  // namespace morvik
