// morvik-sign: the release step that signs an update archive.
//   morvik-sign <private key file> <archive>   writes <archive>.sig
//   morvik-sign --public <private key file>    prints the key to configure MORVIK_UPDATE_KEY with
// The private key file holds 64 hex digits (32 random bytes) and never leaves the release machine.

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include "client/signature.h"

namespace {

bool read_key(const QString& path, morvik::PrivateKey& key) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  auto parsed = morvik::parse_key(QString::fromLatin1(f.readAll().trimmed()));
  if (!parsed) return false;
  key = *parsed;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  morvik::PrivateKey key{};
  if (a.size() == 3 && a[1] == u"--public") {
    if (!read_key(a[2], key)) return std::fprintf(stderr, "cannot read the key\n"), 1;
    const morvik::PublicKey pub = morvik::public_key_for(key);
    std::printf("%s\n",
                QByteArray(reinterpret_cast<const char*>(pub.data()), 32).toHex().constData());
    return 0;
  }
  if (a.size() != 3) return std::fprintf(stderr, "usage: morvik-sign <key file> <archive>\n"), 2;
  if (!read_key(a[1], key)) return std::fprintf(stderr, "cannot read the key\n"), 1;
  QFile in(a[2]);
  if (!in.open(QIODevice::ReadOnly)) return std::fprintf(stderr, "cannot read the archive\n"), 1;
  const morvik::Signature sig = morvik::sign(key, in.readAll());
  QFile out(morvik::signature_path(a[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(reinterpret_cast<const char*>(sig.data()), 64) != 64 || !out.flush())
    return std::fprintf(stderr, "cannot write the signature\n"), 1;
  return 0;
}
