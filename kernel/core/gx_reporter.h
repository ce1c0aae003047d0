#pragma once

// How kernel code tells the user about a problem while reading or writing: through an
// injected reporter, never a modal box of its own, so batch and headless use never blocks.
// The default writes the text to standard error.

#include "kernel/zykern_export.h"

namespace gx_reporter {

// text and caption are code-page-936 texts.
using Reporter = void (*)(const char* text, const char* caption);

ZYKERN_API void report(const char* text, const char* caption);
// Installs `r` (null restores the default) and returns the previous one.
ZYKERN_API Reporter install(Reporter r);

}  // namespace gx_reporter
