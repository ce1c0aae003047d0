// morvik-sign: the release step that signs an update archive.
//   morvik-sign <private key file> <archive> <version>
//       writes <archive>.sig, the signed manifest: the version, the time of signing, the
//       archive's size and SHA-256. Clients refuse a manifest older than 30 days, so the
//       current release is signed again within that time.
//   morvik-sign --public <private key file>    prints the key to configure MORVIK_UPDATE_KEY with
// The private key file holds 64 hex digits (32 random bytes) and never leaves the release machine.

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#include "client/signature.h"
#include "client/version.h"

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
  if (a.size() != 4)
    return std::fprintf(stderr, "usage: morvik-sign <key file> <archive> <version>\n"), 2;
  if (!morvik::valid_version(a[3]))
    return std::fprintf(stderr, "a version is 1 to 32 characters of [0-9A-Za-z._-]\n"), 2;
  if (!read_key(a[1], key)) return std::fprintf(stderr, "cannot read the key\n"), 1;
  QByteArray archive;
  QString why;
  if (!morvik::read_file_capped(a[2], morvik::kMaxArchiveBytes, &archive, &why))
    return std::fprintf(stderr, "%s\n", qPrintable(why)), 1;
  const QByteArray manifest = morvik::make_manifest(key, archive, a[3]);
  QFile out(morvik::signature_path(a[2]));
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(manifest) != manifest.size() || !out.flush())
    return std::fprintf(stderr, "cannot write the manifest\n"), 1;
  return 0;
}
