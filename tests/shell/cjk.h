#pragma once

// Whether a text shows Chinese: a character of the CJK blocks or of the full-width forms
// (the Chinese texts' colons and brackets).

#include <QString>

inline bool has_cjk(const QString& s) {
  for (QChar c : s) {
    const char16_t u = c.unicode();
    if ((u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef)) return true;
  }
  return false;
}
