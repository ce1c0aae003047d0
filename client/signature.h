#pragma once

// Update archives are code that will run. Each comes with a signed manifest, published as the
// archive name + ".sig": the version the archive installs, its size and its SHA-256, signed
// with the release key (Ed25519), and the time it was issued. Nothing of an archive is used
// before its manifest checks out and the archive's bytes match it, so a signature cannot be
// reused for another version; and a manifest older than kMaxManifestAge is refused, so a
// service that keeps answering an old release cannot withhold newer ones unseen. The release
// step signs the current manifest again within that age.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace morvik {

using PublicKey = std::array<std::uint8_t, 32>;
using PrivateKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// The largest archive downloaded, verified or installed.
constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;
// The largest manifest file.
constexpr qint64 kMaxManifestBytes = 1024;
// How old a manifest may be, by its signed issue time.
constexpr qint64 kMaxManifestAgeSecs = qint64(30) * 24 * 3600;
// How far ahead of this machine's clock an issue time may lie (clocks drift).
constexpr qint64 kManifestClockSkewSecs = qint64(24) * 3600;

// The manifest file that belongs to an archive path.
QString signature_path(const QString& archive);

struct UpdateManifest {
  QString version;
  QDateTime issued;  // UTC, to the second
  qint64 size = 0;
  QByteArray sha256;  // 32 raw bytes
};

using Clock = std::function<QDateTime()>;

class UpdateVerifier {
 public:
  // `clock` gives the time manifests are judged against (default: this machine's).
  explicit UpdateVerifier(const PublicKey& key, Clock clock = {});

  // The key compiled into this build (MORVIK_UPDATE_KEY at configure time); nullopt for a
  // build made without one, which then accepts no update.
  static std::optional<UpdateVerifier> release();

  bool verify(const QByteArray& data, const QByteArray& signature) const;

  // The manifest, when the file is one and its signature is good; otherwise nullopt and
  // `error` says why.
  std::optional<UpdateManifest> read_manifest(const QByteArray& file,
                                              QString* error = nullptr) const;

  // Whether the manifest was issued within kMaxManifestAgeSecs (and not far in the future);
  // otherwise false and `error` says why.
  bool fresh(const UpdateManifest& m, QString* error = nullptr) const;

  // Checks the manifest file, its age, and that `archive` holds exactly the bytes it describes.
  std::optional<UpdateManifest> verify_archive(const QByteArray& archive,
                                               const QByteArray& manifest,
                                               QString* error = nullptr) const;

 private:
  PublicKey key_;
  Clock clock_;
};

// Reads a whole file of at most `cap` bytes once; false (with `error`) when it is missing,
// larger, or cannot be read whole.
bool read_file_capped(const QString& path, qint64 cap, QByteArray* out, QString* error = nullptr);

// Signing, for the release tooling and the tests.
PublicKey public_key_for(const PrivateKey& priv);
Signature sign(const PrivateKey& priv, const QByteArray& data);
// The manifest file for `archive` installing `version` (a valid version), issued at `issued`
// (default: now).
QByteArray make_manifest(const PrivateKey& priv, const QByteArray& archive,
                         const QString& version, const QDateTime& issued = {});

// 64 hex digits to a key; nullopt for anything else.
std::optional<PublicKey> parse_key(const QString& hex);

}  // namespace morvik
