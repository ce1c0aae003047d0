#pragma once

// The index that every dimension and leader record of a KRX file carries. Nothing in the
// kernel uses it but the files: a drawing keeps the last one its file gave and its saves
// write it back. It is kept per drawing, so that a read on one thread cannot change what
// another drawing's save writes.

#include <cstdint>

#include "kernel/zykern_export.h"

class GX_Drawing;

struct GX_Annotation_Indexes {
  int32_t dimension = 0;
  int32_t leader = 0;
};

// The drawing's indexes: all 0 for a null drawing or one that read none.
ZYKERN_API GX_Annotation_Indexes gx_annotation_indexes(const GX_Drawing* drawing);
// Kept until the drawing goes.
ZYKERN_API void gx_set_dimension_index(GX_Drawing& drawing, int32_t index);
ZYKERN_API void gx_set_leader_index(GX_Drawing& drawing, int32_t index);
