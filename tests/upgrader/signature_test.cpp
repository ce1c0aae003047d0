// Update archives are used only with a good signature from the key the verifier was given.

#include <QFile>

#include <gtest/gtest.h>

#include "client/signature.h"
#include "tests/support/temp_dir.h"

using namespace morvik;

namespace {

PrivateKey key(std::uint8_t seed) {
  PrivateKey k{};
  for (std::size_t i = 0; i < k.size(); ++i) k[i] = std::uint8_t(seed * 31 + i * 7 + 1);
  return k;
}

QByteArray bytes(const Signature& s) {
  return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size()));
}

}  // namespace

TEST(UpdateSignature, AcceptsOnlyTheSignedBytesUnderTheRightKey) {
  const PrivateKey priv = key(1);
  const char raw[] = "PK\x03\x04 an archive";
  const QByteArray archive(raw, sizeof raw - 1);
  const QByteArray sig = bytes(sign(priv, archive));
  UpdateVerifier v(public_key_for(priv));
  EXPECT_TRUE(v.verify(archive, sig));

  QByteArray changed = archive;
  changed[5] = 'X';
  EXPECT_FALSE(v.verify(changed, sig));
  EXPECT_FALSE(v.verify(archive + "x", sig));
  QByteArray bad_sig = sig;
  bad_sig[0] = char(bad_sig[0] ^ 1);
  EXPECT_FALSE(v.verify(archive, bad_sig));
  EXPECT_FALSE(v.verify(archive, sig.left(63)));
  EXPECT_FALSE(v.verify(archive, QByteArray()));
  EXPECT_FALSE(UpdateVerifier(public_key_for(key(2))).verify(archive, sig));
}

TEST(UpdateSignature, FilesNeedTheirSignatureBesideThem) {
  Temp_Dir d;
  const PrivateKey priv = key(3);
  UpdateVerifier v(public_key_for(priv));
  const QString archive = QString::fromStdString(d.write("Upgrade.cab", "zip bytes"));
  QString why;
  EXPECT_FALSE(v.verify_file(archive, &why));
  EXPECT_TRUE(why.contains(u"signature"));

  d.write("Upgrade.cab.sig", bytes(sign(priv, "zip bytes")).toStdString());
  EXPECT_TRUE(v.verify_file(archive, &why));

  d.write("Upgrade.cab", "zip bytes, truncated or swapped");
  EXPECT_FALSE(v.verify_file(archive, &why));
  EXPECT_FALSE(v.verify_file(QString::fromStdString(d.file("missing.cab")), &why));
}

TEST(UpdateSignature, KeysParseFromHexOnly) {
  const std::string hex(64, 'a');
  EXPECT_TRUE(parse_key(QString::fromStdString(hex)).has_value());
  EXPECT_FALSE(parse_key(QString::fromStdString(hex.substr(1))).has_value());
  EXPECT_FALSE(parse_key(QString::fromStdString(std::string(63, 'a') + "g")).has_value());
  EXPECT_FALSE(parse_key(QString()).has_value());
}
