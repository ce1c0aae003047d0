#pragma once

// The web service's answer to "softclient" and what the shell does with it.

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace morvik {

struct UpdateReply {
  QString version;  // <Xml_Ed>, not trimmed
  QString address;  // the first CDATA section, trimmed
  QString force;    // <Xml_Force>, trimmed
};

// Parses the reply as XML; a reply that is not well-formed gives empty values (no update).
UpdateReply parse_update_reply(const QByteArray& reply);

enum class UpdateVerdict {
  none,         // no newer version (or no version at all)
  bad_version,  // a version that may not reach a file or a command line
  bad_address,  // not HTTPS on the update origin, or not a ".CAB" archive
  offer,        // ask the user
  forced,       // announce only
};

// Decides on a parsed reply against the installed version. The address must be an HTTPS
// address on `origin` (scheme, host and port) whose path ends in ".CAB" in any case.
UpdateVerdict decide_update(const UpdateReply& reply, const QString& local_version,
                            const QUrl& origin);

bool archive_address_allowed(const QString& address, const QUrl& origin);

// A newer upgrader that an earlier update delivered as "MorvikUpgrade1" replaces
// "MorvikUpgrade" (copied beside it, then renamed over it, so a failure leaves the old one).
// Returns whether "MorvikUpgrade" exists afterwards; without it no check takes place.
bool install_newer_upgrader(const QString& folder);

}  // namespace morvik
