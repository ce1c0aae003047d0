#pragma once

// Kit text is UTF-16 in char16_t. Conversions to and from UTF-8 (file names, messages) and
// the kit's code-page numbering live here too.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using OdString = std::u16string;

// Lossless UTF-8 <-> UTF-16; invalid sequences become U+FFFD.
std::string odUtf8(std::u16string_view s);
OdString odWide(std::string_view utf8);

// Case-insensitive equality for names (ASCII letters fold; other characters compare exactly,
// as symbol-table names do).
bool odNamesEqual(std::u16string_view a, std::u16string_view b);
OdString odUpperAscii(std::u16string_view s);

// A handle as upper-case hexadecimal text without leading zeros, as files carry handles.
OdString odHandleText(uint64_t handle);

// The kit's code-page numbers (the ones the plug-in meets).
enum OdCodePageId : int {
  CP_UNDEFINED = 0,
  CP_ASCII = 1,
  CP_ANSI_874 = 37,
  CP_ANSI_932 = 38,
  CP_ANSI_936 = 39,
  CP_ANSI_949 = 40,
  CP_ANSI_950 = 41,
  CP_ANSI_1200 = 43,
  CP_ANSI_1250 = 28,
  CP_ANSI_1251 = 29,
  CP_ANSI_1252 = 30,
  CP_GB2312 = 31,
  CP_ANSI_1253 = 32,
  CP_ANSI_1254 = 33,
  CP_ANSI_1255 = 34,
  CP_ANSI_1256 = 35,
  CP_ANSI_1257 = 36,
};

// The Windows code page behind a kit code page (0 when unknown). GB2312 is served as GBK
// (CP936), its superset, so that no GBK character of a drawing is lost.
int odWindowsCodePage(OdCodePageId cp);
// The iconv name of a kit code page; empty when unknown.
const char* odIconvName(OdCodePageId cp);
// Text in a kit code page to UTF-16 and back. Characters the code page cannot hold are
// written as "\U+XXXX" (the kit's own escape form) rather than dropped.
OdString odDecode(std::string_view bytes, OdCodePageId cp);
std::string odEncode(std::u16string_view text, OdCodePageId cp);

// Resolves "\U+XXXX" (a UTF-16 unit, pairs joined as written) and "\M+nXXXX" (a double-byte
// character of an Asian code page: 1 Japanese, 2 Traditional Chinese, 3 Korean, 5 Simplified
// Chinese) escapes, the form 8-bit drawing texts give characters their code page lacks.
// Anything else stays as written.
OdString odResolveTextEscapes(OdString s);

// A $DWGCODEPAGE value ("ANSI_1252") as a kit code page; ANSI_1252 when unknown (`known`,
// when given, tells which).
OdCodePageId odDxfCodePageByName(std::string_view name, bool* known = nullptr);
// The $DWGCODEPAGE value of a kit code page; null when it has none.
const char* odDxfCodePageName(OdCodePageId cp);
