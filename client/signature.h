#pragma once

// Update archives are code that will run: each comes with a detached Ed25519 signature
// (64 bytes, the archive name + ".sig") made with the release key, and nothing of an archive
// is used before the signature checks out.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace morvik {

using PublicKey = std::array<std::uint8_t, 32>;
using PrivateKey = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// The signature file that belongs to an archive path.
QString signature_path(const QString& archive);

class UpdateVerifier {
 public:
  explicit UpdateVerifier(const PublicKey& key) : key_(key) {}

  // The key compiled into this build (MORVIK_UPDATE_KEY at configure time); nullopt for a
  // build made without one, which then accepts no update.
  static std::optional<UpdateVerifier> release();

  bool verify(const QByteArray& data, const QByteArray& signature) const;
  // Reads the archive and its ".sig"; on failure `error` says why.
  bool verify_file(const QString& archive, QString* error = nullptr) const;

 private:
  PublicKey key_;
};

// Signing, for the release tooling and the tests.
PublicKey public_key_for(const PrivateKey& priv);
Signature sign(const PrivateKey& priv, const QByteArray& data);

// 64 hex digits to a key; nullopt for anything else.
std::optional<PublicKey> parse_key(const QString& hex);

}  // namespace morvik
