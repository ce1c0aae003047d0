#pragma once

// The background-pattern block and pattern property codes shared by the text owners that
// keep a pattern beside their pieces (paragraph and traced text).

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_File_IO;
class GX_Hatch_Type;

// Name (string), angle and scale (doubles), line count (32-bit) and each line (string).
ZYKERN_API GX_Result gx_write_pattern(GX_File_IO& io, const GX_Hatch_Type& p);
// The same; lines are appended. The count is checked against the bytes left, since each line
// takes at least its four-byte length; a negative count is corrupt data. Nothing changes
// unless the whole block reads.
ZYKERN_API GX_Result gx_read_pattern(GX_File_IO& io, GX_Hatch_Type& p);
// A pattern chosen by name: the plain fills only rename it; a name of the base library's
// pattern table gives its name, description and lines; any other name changes nothing.
ZYKERN_API void gx_pattern_by_name(GX_Hatch_Type& p, const char* name);
// A pattern given as text (cut to 1,023 bytes): "SOLID", "_SOLID" or "KADREL_OFFSET" rename
// it; anything else makes "user_define" with each ';'-separated part as its definition lines.
ZYKERN_API void gx_pattern_by_text(GX_Hatch_Type& p, const char* text);
