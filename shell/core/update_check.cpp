/*
 * Turns the service's XML reply into an update decision and puts a delivered upgrader in place.
 * Parsing yields raw strings, and decide_update checks them in order: version present, well
 * formed, newer, and only then the archive address.
 */
#include "shell/core/update_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstdio>

#include "client/version.h"

namespace morvik {

namespace {

// Blanks and control characters, as the address is trimmed of both.
QString trim_controls(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s[b].unicode() <= 0x20) ++b;
  while (e > b && s[e - 1].unicode() <= 0x20) --e;
  return s.mid(b, e - b);
}

}  // namespace

UpdateReply parse_update_reply(const QByteArray& reply) {
  UpdateReply r;
  bool have_version = false, have_force = false, have_address = false;
  QXmlStreamReader x(reply);
  while (!x.atEnd()) {
    x.readNext();
    if (x.isStartElement() && x.name() == u"Xml_Ed" && !have_version) {
      have_version = true;
      // Reads through to the closing tag, so a CDATA section inside this element is consumed here
      // and not taken for the address.
      r.version = x.readElementText(QXmlStreamReader::SkipChildElements);
    } else if (x.isStartElement() && x.name() == u"Xml_Force" && !have_force) {
      have_force = true;
      r.force = x.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    } else if (x.isCDATA() && !have_address) {
      have_address = true;
      r.address = trim_controls(x.text().toString());
    }
  }
  // Values read before the error are dropped too, so a truncated reply offers nothing.
  if (x.hasError()) return {};
  return r;
}

bool archive_address_allowed(const QString& address, const QUrl& origin) {
  QUrl u(address, QUrl::StrictMode);
  if (!u.isValid() || u.scheme() != u"https" || !u.userInfo().isEmpty()) return false;
  if (origin.scheme() != u"https") return false;
  if (u.host().compare(origin.host(), Qt::CaseInsensitive) != 0 || u.host().isEmpty()) return false;
  // The default makes a missing port equal to an explicit 443.
  if (u.port(443) != origin.port(443)) return false;
  // Only the path counts; a query ending in ".cab" does not qualify.
  return u.path().toUpper().endsWith(u".CAB");
}

UpdateVerdict decide_update(const UpdateReply& reply, const QString& local_version,
                            const QUrl& origin) {
  if (reply.version.isEmpty()) return UpdateVerdict::none;
  if (!valid_version(reply.version)) return UpdateVerdict::bad_version;
  // An equal or older version ends here, before its address is looked at.
  if (compare_versions(reply.version, local_version) <= 0) return UpdateVerdict::none;
  if (!archive_address_allowed(reply.address, origin)) return UpdateVerdict::bad_address;
  return reply.force == u"1" ? UpdateVerdict::forced : UpdateVerdict::offer;
}

bool install_newer_upgrader(const QString& folder) {
  QDir dir(folder);
  const QString current = dir.filePath(QStringLiteral("MorvikUpgrade"));
  const QString newer = dir.filePath(QStringLiteral("MorvikUpgrade1"));
  if (QFileInfo(newer).isFile()) {
    const QString part = current + QStringLiteral(".part");
    // QFile::copy does not overwrite, so a leftover part file would block the copy.
    QFile::remove(part);
    if (QFile::copy(newer, part)) {
      QFile::setPermissions(part, QFile::permissions(part) | QFileDevice::ExeOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther);
      // The POSIX rename replaces an existing target in one step, which QFile::rename refuses to
      // do.
      if (::rename(QFile::encodeName(part).constData(), QFile::encodeName(current).constData()) !=
          0)
        QFile::remove(part);
    }
  }
  return QFileInfo(current).isFile();
}

}  // namespace morvik
