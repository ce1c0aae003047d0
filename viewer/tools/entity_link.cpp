/*
 * Checks an address, asks the user, then opens it; an unset question or opener counts as a
 * refusal.
 */
#include "viewer/tools/entity_link.h"

#include <QUrl>

namespace vuelix {

bool open_entity_link(const QString& url, const Link_Question& ask, const Link_Opener& opener) {
  const QUrl u(url.trimmed(), QUrl::StrictMode);
  if (!u.isValid() || !is_openable_link(u)) return false;
  if (!ask || !ask(u.toString())) return false;
  return opener && opener(u);
}

}  // namespace vuelix
