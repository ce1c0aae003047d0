#pragma once

// Kinds that a version-475 KRX file cannot hold (construction lines, multilines, array
// inserts, function curves, arc-aligned texts...). Their serialize calls gx_krx_drop, which
// writes nothing and counts the object on the stream; when the save succeeds the user is told
// once, with the count per kind, instead of the objects vanishing silently. The rest of the
// drawing is saved as usual.

#include "kernel/core/gx_result.h"
#include "kernel/zykern_export.h"

class GX_File_IO;
class GX_Krx_Stream;

// Writes nothing and counts one object of `kind` (a short English name) on a KRX stream.
ZYKERN_API GX_Result gx_krx_drop(GX_File_IO& io, const char* kind);
// One message box through the UI service listing the dropped kinds; nothing when none.
ZYKERN_API void gx_krx_report_dropped(const GX_Krx_Stream& stream);
