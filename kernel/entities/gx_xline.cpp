/*
 * Drops construction lines from saves and leaves their display segments empty.
 */
#include "kernel/entities/gx_xline.h"

#include "kernel/core/krx/gx_krx_unsaved.h"

GX_Result GX_Xline::serialize(GX_File_IO& io) const { return gx_krx_drop(io, "construction line"); }

void GX_Xline::build_draw() { segment_set().clear(); }
