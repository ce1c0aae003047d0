#include "client/signature.h"

#include <QFile>

#include <nettle/eddsa.h>

namespace morvik {

namespace {

// A signature or archive larger than this is not ours.
constexpr qint64 kMaxArchive = qint64(1) << 31;

}  // namespace

QString signature_path(const QString& archive) { return archive + QStringLiteral(".sig"); }

std::optional<PublicKey> parse_key(const QString& hex) {
  if (hex.size() != 64) return std::nullopt;
  QByteArray raw = QByteArray::fromHex(hex.toLatin1());
  if (raw.size() != 32 || raw.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0)
    return std::nullopt;
  PublicKey k{};
  std::copy(raw.begin(), raw.end(), k.begin());
  return k;
}

std::optional<UpdateVerifier> UpdateVerifier::release() {
#ifdef MORVIK_UPDATE_KEY
  if (auto k = parse_key(QStringLiteral(MORVIK_UPDATE_KEY))) return UpdateVerifier(*k);
#endif
  return std::nullopt;
}

bool UpdateVerifier::verify(const QByteArray& data, const QByteArray& signature) const {
  if (signature.size() != 64) return false;
  return ed25519_sha512_verify(key_.data(), size_t(data.size()),
                               reinterpret_cast<const std::uint8_t*>(data.constData()),
                               reinterpret_cast<const std::uint8_t*>(signature.constData())) != 0;
}

bool UpdateVerifier::verify_file(const QString& archive, QString* error) const {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    return false;
  };
  QFile a(archive), s(signature_path(archive));
  if (!a.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + archive);
  if (a.size() > kMaxArchive) return fail(QStringLiteral("archive too large: ") + archive);
  if (!s.open(QIODevice::ReadOnly) || s.size() != 64)
    return fail(QStringLiteral("missing or malformed signature for ") + archive);
  QByteArray data = a.readAll();
  if (data.size() != a.size()) return fail(QStringLiteral("cannot read ") + archive);
  if (!verify(data, s.readAll())) return fail(QStringLiteral("bad signature on ") + archive);
  return true;
}

PublicKey public_key_for(const PrivateKey& priv) {
  PublicKey pub{};
  ed25519_sha512_public_key(pub.data(), priv.data());
  return pub;
}

Signature sign(const PrivateKey& priv, const QByteArray& data) {
  PublicKey pub = public_key_for(priv);
  Signature sig{};
  ed25519_sha512_sign(pub.data(), priv.data(), size_t(data.size()),
                      reinterpret_cast<const std::uint8_t*>(data.constData()), sig.data());
  return sig;
}

}  // namespace morvik
