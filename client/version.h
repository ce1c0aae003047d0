#pragma once

// Client version texts as the web service, System.dat and the upgrader's command line carry
// them.

#include <QString>

namespace morvik {

// A version may reach a file, System.dat or a command line only when it is 1 to 32 characters
// of [0-9A-Za-z._-].
bool valid_version(const QString& v);

// <0, 0, >0 as a is older, equal or newer than b. Dotted numbers ("4.10", "4.01.09") compare
// field by field by value, a missing field counting as 0; any other pair compares ordinally
// by UTF-16 code unit, case-sensitively, a proper prefix first.
int compare_versions(const QString& a, const QString& b);

}  // namespace morvik
