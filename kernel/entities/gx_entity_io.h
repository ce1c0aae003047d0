#pragma once

// Record helpers shared by the entity classes: values read from a file are refused when they
// are not finite, so no NaN or infinity ever reaches geometry, extents or segment counts.

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_result.h"
#include "zybase/zy_pt.h"

class GX_Drawable;

namespace gx_entity_io {

// A double; corrupt_data when it is not finite.
GX_Result read_finite(GX_File_IO& io, double& v);
// A relative position (x and y from the stream's last position); corrupt_data when a
// coordinate is not finite.
GX_Result read_position(GX_File_IO& io, Zy_Pt& p);
// The step shared by entity reads: the entity joins the stream's drawing as add_object files
// an object (group being read, open block or entity list).
GX_Result process(GX_Drawable& entity, GX_File_IO& io);

}  // namespace gx_entity_io
