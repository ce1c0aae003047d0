#pragma once

// One shell per environment: a lock file named after the environment's single-instance
// title, taken before anything else runs, and a local socket beside it on which a second start
// asks the first to come to the front. The upgrader waits on the same lock.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

namespace morvik {

// `path` when it is a folder only this user can enter: created with mode 0700 when missing;
// an existing one must be a real folder (no link) owned by the user, closed to everyone else.
// Empty otherwise.
QString private_folder(const QString& path);

// The folder the locks live in, where no other user can plant or take the lock: the user's
// runtime folder, else "morvik-<uid>" in the temporary folder, else ".morvik-run" in the home
// folder (each only when private_folder accepts it).
QString default_lock_folder();

class SingleInstance : public QObject {
  Q_OBJECT

 public:
  explicit SingleInstance(const QString& title, const QString& lock_folder = default_lock_folder());
  ~SingleInstance() override;

  // True when this is the first instance (the lock is held until destruction and "activate"
  // messages are received). False when another holds it; that one has been sent "activate".
  bool acquire();

  QString lock_path() const { return base_ + QStringLiteral(".lock"); }
  QString socket_path() const { return base_ + QStringLiteral(".sock"); }

  // Whether some process holds the lock of `title` now.
  static bool running(const QString& title, const QString& lock_folder = default_lock_folder());

 signals:
  void activated();

 private:
  void on_connection();

  QString base_;
  std::unique_ptr<QLockFile> lock_;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace morvik
