/*
 * Writes and checks signed update manifests, a text of six lines: head, version, issue time, size,
 * SHA-256 and an Ed25519 signature over the five lines before it. make_manifest produces it
 * through manifest_body and sign. verify_archive goes the other way: read_manifest settles form
 * and signature, fresh judges the age, and only then are the archive's size and hash compared. The
 * reader takes lines by position and insists on the writer's exact spelling, so both sides must
 * change together.
 */
#include "client/signature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QTimeZone>

#include <nettle/eddsa.h>

#include "client/version.h"

namespace morvik {

namespace {

// The first line names the form, so a manifest's signature can never stand for archive bytes.
// Form 1 had no issue time and is refused: its age cannot be told.
const QByteArray kManifestHead = QByteArrayLiteral("morvik-update 2\n");
// Recognised only so that read_manifest can give such a file a message of its own.
const QByteArray kOldManifestHead = QByteArrayLiteral("morvik-update 1\n");

// The issue time as signed: UTC to the second, "yyyy-MM-ddTHH:mm:ssZ".
QByteArray issue_text(const QDateTime& t) {
  return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")).toLatin1();
}

std::optional<QDateTime> parse_issue(const QByteArray& v) {
  QDateTime t = QDateTime::fromString(QString::fromLatin1(v), QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
  if (!t.isValid()) return std::nullopt;
  // The quoted Z is matched as a mere letter, so the parsed time counts as local. This keeps the
  // clock reading and declares it UTC; without it the comparison below would fail wherever local
  // time differs from UTC.
  t.setTimeZone(QTimeZone::utc());
  if (issue_text(t) != v) return std::nullopt;  // one spelling per time
  return t;
}

// "key value" with exactly one blank; the value is returned only for the expected key.
std::optional<QByteArray> field(const QByteArray& line, const char* key) {
  // The blank is part of the prefix, so a second one stays in the value and fails there: "size  5"
  // yields " 5", which is not how the number 5 is written.
  const QByteArray prefix = QByteArray(key) + ' ';
  if (!line.startsWith(prefix)) return std::nullopt;
  QByteArray v = line.mid(prefix.size());
  if (v.isEmpty()) return std::nullopt;
  return v;
}

std::optional<QByteArray> lower_hex(const QByteArray& v, qsizetype bytes) {
  // Two digits make a byte, so a SHA-256 needs 64 characters and a signature 128. The form is
  // checked before decoding because fromHex skips characters that are not hex digits.
  if (v.size() != 2 * bytes) return std::nullopt;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  return QByteArray::fromHex(v);
}

// Gives the exact bytes that are signed, including the line feed after the hash. Any change in
// order, blanks or number format changes what read_manifest must accept.
QByteArray manifest_body(const QByteArray& archive, const QString& version,
                         const QDateTime& issued) {
  return kManifestHead + "version " + version.toLatin1() + "\nissued " + issue_text(issued) +
         "\nsize " +
         QByteArray::number(archive.size()) + "\nsha256 " +
         QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() + '\n';
}

}  // namespace

QString signature_path(const QString& archive) { return archive + QStringLiteral(".sig"); }

std::optional<PublicKey> parse_key(const QString& hex) {
  if (hex.size() != 64) return std::nullopt;
  // fromHex passes over foreign characters, so the result is checked by its size and by turning it
  // back into text. Upper case is accepted here, unlike in a manifest.
  QByteArray raw = QByteArray::fromHex(hex.toLatin1());
  if (raw.size() != 32 || raw.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0)
    return std::nullopt;
  PublicKey k{};
  std::copy(raw.begin(), raw.end(), k.begin());
  return k;
}

UpdateVerifier::UpdateVerifier(const PublicKey& key, Clock clock)
    : key_(key), clock_(std::move(clock)) {
  // Calling an empty std::function throws, so fresh relies on a clock being set here.
  if (!clock_) clock_ = [] { return QDateTime::currentDateTimeUtc(); };
}

std::optional<UpdateVerifier> UpdateVerifier::release() {
#ifdef MORVIK_UPDATE_KEY
  // A compiled-in key that does not parse gives nullopt too, just like a build without a key.
  if (auto k = parse_key(QStringLiteral(MORVIK_UPDATE_KEY))) return UpdateVerifier(*k);
#endif
  return std::nullopt;
}

bool UpdateVerifier::verify(const QByteArray& data, const QByteArray& signature) const {
  // The nettle call takes no length for the signature and reads 64 bytes, so a shorter one must
  // not reach it.
  if (signature.size() != 64) return false;
  return ed25519_sha512_verify(key_.data(), size_t(data.size()),
                               reinterpret_cast<const std::uint8_t*>(data.constData()),
                               reinterpret_cast<const std::uint8_t*>(signature.constData())) != 0;
}

std::optional<UpdateManifest> UpdateVerifier::read_manifest(const QByteArray& file,
                                                            QString* error) const {
  auto fail = [&](const QString& why) -> std::optional<UpdateManifest> {
    if (error) *error = why;
    return std::nullopt;
  };
  const QString malformed = QStringLiteral("malformed update manifest");
  // Comes before the general form check, which would refuse the file as well but only call it
  // malformed.
  if (file.startsWith(kOldManifestHead))
    return fail(QStringLiteral("the update manifest has no issue date"));
  if (file.size() > kMaxManifestBytes || !file.startsWith(kManifestHead) || !file.endsWith('\n'))
    return fail(malformed);
  // The final line feed is cut off first; left in, it would add an empty seventh part. The test
  // above makes sure that the byte removed is a line feed.
  const QList<QByteArray> lines = file.chopped(1).split('\n');
  if (lines.size() != 6) return fail(malformed);
  const auto version = field(lines[1], "version");
  const auto issued = field(lines[2], "issued");
  const auto size = field(lines[3], "size");
  const auto sha_hex = field(lines[4], "sha256");
  const auto sig_hex = field(lines[5], "signature");
  if (!version || !issued || !size || !sha_hex || !sig_hex) return fail(malformed);
  const auto sha = lower_hex(*sha_hex, 32);
  const auto sig = lower_hex(*sig_hex, 64);
  const auto when = parse_issue(*issued);
  if (!sha || !sig || !when) return fail(malformed);
  // The signature covers every line before its own.
  const QByteArray body = file.left(file.size() - lines[5].size() - 1);
  // Only the signature line and its line feed were cut off, so the body still ends with the line
  // feed after the hash, as manifest_body wrote it. No manifest is returned unless this passes.
  if (!verify(body, *sig)) return fail(QStringLiteral("bad signature on the update manifest"));
  UpdateManifest m;
  m.version = QString::fromLatin1(*version);
  bool ok = false;
  // toLongLong also takes spellings such as "007"; the check below writes the number back as "7"
  // and refuses the difference. A value too large for 64 bits clears ok.
  m.size = size->toLongLong(&ok);
  // Signed, so these hold for our own releases; checked anyway before any use.
  if (!valid_version(m.version) || !ok || m.size < 0 || QByteArray::number(m.size) != *size)
    return fail(malformed);
  m.sha256 = *sha;
  m.issued = *when;
  return m;
}

bool UpdateVerifier::fresh(const UpdateManifest& m, QString* error) const {
  const QDateTime now = clock_();
  // Positive when the issue time is past. Issued 40 days ago gives 3456000 seconds, over the limit
  // of 2592000; an age of exactly the limit still passes.
  const qint64 age = m.issued.secsTo(now);
  if (age > kMaxManifestAgeSecs) {
    if (error)
      *error = QStringLiteral("the update manifest was issued %1 days ago, more than the %2 allowed")
                   .arg(age / 86400)
                   .arg(kMaxManifestAgeSecs / 86400);
    return false;
  }
  // A negative age means a date ahead of the clock: two hours ahead gives -7200, and 7200 is
  // within the 86400 allowed.
  if (-age > kManifestClockSkewSecs) {
    if (error) *error = QStringLiteral("the update manifest is dated ahead of this machine's clock");
    return false;
  }
  return true;
}

std::optional<UpdateManifest> UpdateVerifier::verify_archive(const QByteArray& archive,
                                                             const QByteArray& manifest,
                                                             QString* error) const {
  std::optional<UpdateManifest> m = read_manifest(manifest, error);
  if (!m) return m;
  if (!fresh(*m, error)) return std::nullopt;
  // The size is compared first, so an archive of the wrong length is refused without being hashed.
  if (archive.size() != m->size ||
      QCryptographicHash::hash(archive, QCryptographicHash::Sha256) != m->sha256) {
    if (error) *error = QStringLiteral("the archive is not the one its manifest describes");
    return std::nullopt;
  }
  return m;
}

// On failure the output is emptied, so a caller never sees part of a file. The output pointer must
// not be null, while the error pointer may be.
bool read_file_capped(const QString& path, qint64 cap, QByteArray* out, QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    out->clear();
    return false;
  };
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + path);
  // Refuses by the reported size before memory is taken for the contents.
  if (f.size() > cap) return fail(QStringLiteral("file too large: ") + path);
  *out = f.readAll();
  if (f.error() != QFileDevice::NoError) return fail(QStringLiteral("cannot read ") + path);
  // Checked again: the file may have grown while it was read.
  if (out->size() > cap) return fail(QStringLiteral("file too large: ") + path);
  return true;
}

PublicKey public_key_for(const PrivateKey& priv) {
  PublicKey pub{};
  ed25519_sha512_public_key(pub.data(), priv.data());
  return pub;
}

Signature sign(const PrivateKey& priv, const QByteArray& data) {
  // Ed25519 signing needs the public key as well; deriving it here means the two cannot mismatch.
  PublicKey pub = public_key_for(priv);
  Signature sig{};
  ed25519_sha512_sign(pub.data(), priv.data(), size_t(data.size()),
                      reinterpret_cast<const std::uint8_t*>(data.constData()), sig.data());
  return sig;
}

QByteArray make_manifest(const PrivateKey& priv, const QByteArray& archive,
                         const QString& version, const QDateTime& issued) {
  // An invalid time, which is what the default argument gives, stands for now.
  const QByteArray body = manifest_body(
      archive, version, issued.isValid() ? issued : QDateTime::currentDateTimeUtc());
  const Signature sig = sign(priv, body);
  // toHex writes lower case, the only form lower_hex accepts.
  return body + "signature " +
         QByteArray(reinterpret_cast<const char*>(sig.data()), qsizetype(sig.size())).toHex() +
         '\n';
}

}  // namespace morvik
