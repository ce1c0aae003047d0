/*
 * Checks the form of version texts and puts them in order. compare_versions goes field by field
 * when both texts are dotted digits and otherwise falls back to comparing them as plain text.
 */
#include "client/version.h"

#include <QStringList>

namespace morvik {

bool valid_version(const QString& v) {
  if (v.isEmpty() || v.size() > 32) return false;
  for (QChar c : v) {
    char16_t u = c.unicode();
    bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
              u == '.' || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

namespace {

// An empty field, as in "4..1" or "4.", makes the whole text non-numeric, so compare_field gets
// digits only.
bool dotted_numeric(const QString& v) {
  if (v.isEmpty()) return false;
  for (const QString& f : v.split(u'.')) {
    if (f.isEmpty()) return false;
    for (QChar c : f)
      if (c.unicode() < '0' || c.unicode() > '9') return false;
  }
  return true;
}

// Compares decimal digit strings by value without converting, so long fields cannot overflow.
int compare_field(QStringView a, QStringView b) {
  while (a.size() > 1 && a.front() == u'0') a = a.mid(1);
  while (b.size() > 1 && b.front() == u'0') b = b.mid(1);
  // With leading zeros gone, the longer field is the larger: "10" beats "9".
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b, Qt::CaseSensitive);
}

}  // namespace

int compare_versions(const QString& a, const QString& b) {
  if (dotted_numeric(a) && dotted_numeric(b)) {
    const QStringList fa = a.split(u'.'), fb = b.split(u'.');
    for (qsizetype i = 0; i < std::max(fa.size(), fb.size()); ++i) {
      QString x = i < fa.size() ? fa[i] : QStringLiteral("0");
      QString y = i < fb.size() ? fb[i] : QStringLiteral("0");
      // The first differing field decides: "4.10" against "4.01.09" ends at 10 against 1, giving
      // 1.
      if (int c = compare_field(x, y)) return c < 0 ? -1 : 1;
    }
    return 0;
  }
  // Here digits count as characters: "4.10" sorts before "4.9b" because '1' precedes '9'.
  int c = QString::compare(a, b, Qt::CaseSensitive);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace morvik
