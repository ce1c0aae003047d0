#include "client/instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <sys/stat.h>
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

QString private_folder(const QString& path) {
  if (path.isEmpty()) return {};
  const QByteArray native = QFile::encodeName(path);
  ::mkdir(native.constData(), 0700);  // an existing one is checked like a new one
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0)
    return {};
  return path;
}

QString default_lock_folder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && !private_folder(runtime).isEmpty()) return runtime;
  // The shared temporary folder only through a folder of our own: a predictable name there
  // could be taken by anyone.
  const QString temp = private_folder(QDir(QDir::tempPath()).filePath(
      QStringLiteral("morvik-%1").arg(::getuid())));
  if (!temp.isEmpty()) return temp;
  const QString home = private_folder(QDir::home().filePath(QStringLiteral(".morvik-run")));
  return home.isEmpty() ? QDir::homePath() : home;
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
