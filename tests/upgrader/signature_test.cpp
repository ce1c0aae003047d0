// Update archives are used only with a good signature from the key the verifier was given,
// and only as the version their signed manifest names.

#include <QCryptographicHash>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "client/signature.h"
#include "tests/support/temp_dir.h"

using namespace morvik;

namespace {

// Derives a fixed key from the seed, so every run signs with the same keys. Byte i is seed * 31 +
// i * 7 + 1 cut to eight bits: seed 1 starts 32, 39, 46 and seed 2 starts 63, 70, 77.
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
  // The length is given so that the literal's closing NUL is not signed, which leaves 15 bytes.
  // The space after \x04 ends the hex escape, which would otherwise swallow the "a".
  const QByteArray archive(raw, sizeof raw - 1);
  const QByteArray sig = bytes(sign(priv, archive));
  UpdateVerifier v(public_key_for(priv));
  EXPECT_TRUE(v.verify(archive, sig));

  QByteArray changed = archive;
  changed[5] = 'X';
  EXPECT_FALSE(v.verify(changed, sig));
  EXPECT_FALSE(v.verify(archive + "x", sig));
  QByteArray bad_sig = sig;
  // Flipping one bit changes the byte whatever its value; a constant could by chance equal the
  // byte already there.
  bad_sig[0] = char(bad_sig[0] ^ 1);
  EXPECT_FALSE(v.verify(archive, bad_sig));
  EXPECT_FALSE(v.verify(archive, sig.left(63)));
  EXPECT_FALSE(v.verify(archive, QByteArray()));
  EXPECT_FALSE(UpdateVerifier(public_key_for(key(2))).verify(archive, sig));
}

TEST(UpdateManifest, BindsTheVersionSizeAndHashOfTheArchive) {
  const PrivateKey priv = key(3);
  UpdateVerifier v(public_key_for(priv));
  const QByteArray archive("zip bytes");
  const QByteArray manifest = make_manifest(priv, archive, QStringLiteral("4.01.10"));
  QString why;
  std::optional<UpdateManifest> m = v.verify_archive(archive, manifest, &why);
  ASSERT_TRUE(m) << why.toStdString();
  EXPECT_EQ(m->version, u"4.01.10");
  EXPECT_EQ(m->size, archive.size());

  // Another archive under a good manifest, or the manifest's fields changed, or its signature.
  EXPECT_FALSE(v.verify_archive("zip bytes, truncated or swapped", manifest, &why));
  EXPECT_FALSE(v.verify_archive(archive.left(8), manifest));
  QByteArray other_version = manifest;
  // The new number has the same length, so the text keeps its form and only the signature can
  // fail; the reason checked below confirms that this is what refused it.
  other_version.replace("version 4.01.10", "version 4.01.11");
  EXPECT_FALSE(v.read_manifest(other_version, &why));
  EXPECT_TRUE(why.contains(u"signature"));
  QByteArray bad_sig = manifest;
  // The last byte is the newline, so size() - 2 is the final hex digit of the signature. It
  // becomes '1' if it was '0' and '0' otherwise, which alters the value and still leaves valid
  // lower-case hex.
  bad_sig[bad_sig.size() - 2] = bad_sig[bad_sig.size() - 2] == '0' ? '1' : '0';
  EXPECT_FALSE(v.read_manifest(bad_sig));
  EXPECT_FALSE(UpdateVerifier(public_key_for(key(4))).read_manifest(manifest));

  // Only the manifest form: a bare signature of the archive (which binds no version), extra or
  // reordered lines, upper-case hex and oversized files are refused.
  EXPECT_FALSE(v.verify_archive(archive, bytes(sign(priv, archive))));
  // The split gives six lines and an empty piece after the final newline; pieces 0 to 5 are joined
  // again below with only 1 and 2 exchanged.
  const QList<QByteArray> lines = manifest.split('\n');
  EXPECT_FALSE(v.read_manifest(manifest + "extra\n"));
  EXPECT_FALSE(v.read_manifest(lines[0] + '\n' + lines[2] + '\n' + lines[1] + '\n' + lines[3] +
                               '\n' + lines[4] + '\n' + lines[5] + '\n'));
  EXPECT_FALSE(v.read_manifest(manifest.toUpper()));
  EXPECT_FALSE(v.read_manifest(manifest.chopped(1)));
  EXPECT_FALSE(v.read_manifest(manifest + QByteArray(1024, '\n')));
}

// A service that keeps answering an old manifest must not hold back newer releases unseen: the
// manifest carries a signed issue time and ages out.
TEST(UpdateManifest, CarriesASignedIssueTimeAndAgesOut) {
  const PrivateKey priv = key(6);
  const QDateTime now(QDate(2026, 12, 15), QTime(3, 0), QTimeZone::utc());
  // The clock is fixed and captured by value, so the ages in the table are exact and the 30-day
  // limit can be tested to the second.
  const UpdateVerifier v(public_key_for(priv), [now] { return now; });
  const QByteArray archive("zip bytes");
  struct Case {
    const char* what;
    qint64 issued_secs_ago;
    bool fresh;
    const char* why;
  } cases[] = {
      {"just issued", 0, true, ""},
      {"29 days old", 29 * 86400, true, ""},
      {"30 days old, to the second", 30 * 86400, true, ""},
      {"31 days old", 31 * 86400, false, "31 days ago"},
      {"a year old", 365 * 86400, false, "365 days ago"},
      {"an hour ahead of this clock", -3600, true, ""},
      {"two days ahead", -2 * 86400, false, "ahead"},
  };
  for (const Case& c : cases) {
    const QByteArray manifest = make_manifest(priv, archive, QStringLiteral("4.2"),
                                              now.addSecs(-c.issued_secs_ago));
    QString why;
    const auto m = v.read_manifest(manifest, &why);
    // Even the outdated cases must be read: read_manifest judges form and signature, fresh()
    // judges the age, and verify_archive applies both.
    ASSERT_TRUE(m) << c.what << ": " << why.toStdString();
    EXPECT_EQ(m->issued, now.addSecs(-c.issued_secs_ago)) << c.what;
    EXPECT_EQ(v.fresh(*m, &why), c.fresh) << c.what;
    EXPECT_EQ(v.verify_archive(archive, manifest, &why).has_value(), c.fresh) << c.what;
    if (!c.fresh) {
      EXPECT_TRUE(why.contains(QString::fromLatin1(c.why))) << why.toStdString();
    }
  }
  // The time is signed: moved forward by hand, the signature no longer holds.
  QByteArray old = make_manifest(priv, archive, QStringLiteral("4.2"), now.addDays(-40));
  const auto signed_text = [](const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")).toLatin1();
  };
  // replace() does nothing when the text is not found, so this first makes sure that "issued
  // 2026-11-05T03:00:00Z" is there to be changed.
  ASSERT_TRUE(old.contains("issued " + signed_text(now.addDays(-40)) + '\n'));
  old.replace(signed_text(now.addDays(-40)), signed_text(now));
  QString why;
  EXPECT_FALSE(v.read_manifest(old, &why));
  EXPECT_TRUE(why.contains(u"signature")) << why.toStdString();
  // The earlier form, without a time, cannot show its age: refused, with that reason.
  const QByteArray body = "morvik-update 1\nversion 4.2\nsize 9\nsha256 " +
                          QCryptographicHash::hash(archive, QCryptographicHash::Sha256).toHex() +
                          '\n';
  // The signature covers the lines before it and is good, and size 9 and the hash match the
  // archive, so the absent time is the one ground for refusal.
  const QByteArray form1 = body + "signature " + bytes(sign(priv, body)).toHex() + '\n';
  EXPECT_FALSE(v.verify_archive(archive, form1, &why));
  EXPECT_TRUE(why.contains(u"no issue date")) << why.toStdString();
  // Times in any other spelling are not this form.
  QByteArray offset = make_manifest(priv, archive, QStringLiteral("4.2"), now);
  // The hex digits are lower-case, so "Z\n" matches only the end of the time line. The instant
  // stays the same; only its spelling differs.
  offset.replace("Z\n", "+00:00\n");
  EXPECT_FALSE(v.read_manifest(offset));
}

TEST(UpdateManifest, FilesAreReadWholeUpToTheirCap) {
  Temp_Dir d;
  const QString path = QString::fromStdString(d.write("Upgrade.cab", "0123456789"));
  QByteArray got;
  QString why;
  EXPECT_TRUE(read_file_capped(path, 10, &got, &why));
  EXPECT_EQ(got, "0123456789");
  // A cap equal to the size passes, and one byte less fails instead of giving the first nine
  // bytes. got still holds the ten bytes of the call before, so the next check shows that a
  // failure empties it.
  EXPECT_FALSE(read_file_capped(path, 9, &got, &why));
  EXPECT_TRUE(got.isEmpty());
  EXPECT_FALSE(read_file_capped(QString::fromStdString(d.file("missing")), 10, &got, &why));
}

// A key is 64 hex digits for 32 bytes. The refused inputs are 63 digits, 64 characters ending in a
// non-hex 'g', and a null string.
TEST(UpdateSignature, KeysParseFromHexOnly) {
  const std::string hex(64, 'a');
  EXPECT_TRUE(parse_key(QString::fromStdString(hex)).has_value());
  EXPECT_FALSE(parse_key(QString::fromStdString(hex.substr(1))).has_value());
  EXPECT_FALSE(parse_key(QString::fromStdString(std::string(63, 'a') + "g")).has_value());
  EXPECT_FALSE(parse_key(QString()).has_value());
}

#ifdef MORVIK_SIGN_TOOL
TEST(SignTool, WritesTheManifestTheVerifierAccepts) {
  Temp_Dir d;
  const PrivateKey priv = key(5);
  d.write("key.txt",
          QByteArray(reinterpret_cast<const char*>(priv.data()), 32).toHex().toStdString() + "\n");
  const QByteArray archive("PK archive bytes");
  d.write("Upgrade.cab", archive.toStdString());
  auto run = [&](const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(MORVIK_SIGN_TOOL), args);
    // -1 stands for a failed start, a crash or a run past 20 seconds, so none of these can pass
    // for the exit codes 0 and 2 expected below.
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  };
  const QString key_file = QString::fromStdString(d.file("key.txt"));
  const QString cab = QString::fromStdString(d.file("Upgrade.cab"));
  EXPECT_EQ(run({key_file, cab}), 2);  // the version is required
  EXPECT_EQ(run({key_file, cab, QStringLiteral("4.2 beta")}), 2);
  EXPECT_FALSE(QFile::exists(signature_path(cab)));
  ASSERT_EQ(run({key_file, cab, QStringLiteral("4.2")}), 0);
  QFile sig(signature_path(cab));
  ASSERT_TRUE(sig.open(QIODevice::ReadOnly));
  std::optional<UpdateManifest> m =
      UpdateVerifier(public_key_for(priv)).verify_archive(archive, sig.readAll());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->version, u"4.2");
}
#endif
