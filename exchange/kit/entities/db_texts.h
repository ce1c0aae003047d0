#pragma once

// The text kinds, each in a home of its own: single-line text with attribute definitions and
// attributes, multi-line text, and the arc-aligned and remote text classes.

#include "exchange/kit/entities/db_arc_aligned_text.h"
#include "exchange/kit/entities/db_curves.h"
#include "exchange/kit/entities/db_mtext.h"
#include "exchange/kit/entities/db_rtext.h"
#include "exchange/kit/entities/db_text.h"
