#pragma once

// Update archives are code that will run. Each comes with a signed manifest, published as the
// archive name + ".sig": the version the archive installs, its size and its SHA-256, signed
// with the release key (Ed25519). Nothing of an archive is used before its manifest checks
// out and the archive's bytes match it, so a signature cannot be reused for another version.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace morvik {

using PublicKey = std::array<std::uint8_t, 32>;
using PrivateKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// The largest archive downloaded, verified or installed.
constexpr qint64 kMaxArchiveBytes = qint64(1) << 30;
// The largest manifest file.
constexpr qint64 kMaxManifestBytes = 1024;

// The manifest file that belongs to an archive path.
QString signature_path(const QString& archive);

struct UpdateManifest {
  QString version;
  qint64 size = 0;
  QByteArray sha256;  // 32 raw bytes
};

class UpdateVerifier {
 public:
  explicit UpdateVerifier(const PublicKey& key) : key_(key) {}

  // The key compiled into this build (MORVIK_UPDATE_KEY at configure time); nullopt for a
  // build made without one, which then accepts no update.
  static std::optional<UpdateVerifier> release();

  bool verify(const QByteArray& data, const QByteArray& signature) const;

  // The manifest, when the file is one and its signature is good; otherwise nullopt and
  // `error` says why.
  std::optional<UpdateManifest> read_manifest(const QByteArray& file,
                                              QString* error = nullptr) const;

  // Checks the manifest file and that `archive` holds exactly the bytes it describes.
  std::optional<UpdateManifest> verify_archive(const QByteArray& archive,
                                               const QByteArray& manifest,
                                               QString* error = nullptr) const;

 private:
  PublicKey key_;
};

// Reads a whole file of at most `cap` bytes once; false (with `error`) when it is missing,
// larger, or cannot be read whole.
bool read_file_capped(const QString& path, qint64 cap, QByteArray* out, QString* error = nullptr);

// Signing, for the release tooling and the tests.
PublicKey public_key_for(const PrivateKey& priv);
Signature sign(const PrivateKey& priv, const QByteArray& data);
// The manifest file for `archive` installing `version` (a valid version).
QByteArray make_manifest(const PrivateKey& priv, const QByteArray& archive,
                         const QString& version);

// 64 hex digits to a key; nullopt for anything else.
std::optional<PublicKey> parse_key(const QString& hex);

}  // namespace morvik
