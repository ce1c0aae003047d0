#pragma once

// A count and what it counts, for notes and warnings: the words agree with the count.

#include <cstddef>
#include <string>
#include <string_view>

// "n what", where each "{one|many}" in `what` is replaced by its first form when n is 1 and by
// its second otherwise: odCounted(1, "{entity|entities} left out") is "1 entity left out".
// Text without braces (a kind's name, "3DSOLID") is kept as it is.
std::string odCounted(size_t n, std::string_view what);
