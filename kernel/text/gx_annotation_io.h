#pragma once

// Shared by the annotation records (dimension style, dimension, leader): return the first
// stream failure.

#include "kernel/core/gx_result.h"

#define GX_TRY(expr)                    \
  do {                                  \
    GX_Result r_ = (expr);              \
    if (r_ != gx_result::ok) return r_; \
  } while (0)
