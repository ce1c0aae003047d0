// The plot-style export.

#include "exchange/convert/plot_style.h"

#include "exchange/module/zydwg_export.h"

// Hands the path on and returns the inner result unchanged.
ZYDWG_EXPORT bool get_plot_style(const char* path) { return zydwg::get_plot_style(path); }
