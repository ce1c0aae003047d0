#pragma once

#include "zybase/zybase_export.h"

// Absolute length tolerance: points closer than this are the same point.
ZYBASE_API extern double resabs;
// Relative (machine) tolerance for comparing normalised quantities.
ZYBASE_API extern double resmch;
