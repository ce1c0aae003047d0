#pragma once

// The writing exports of the plug-in: a kernel drawing to a DWG or DXF file, the active
// drawing into a caller's memory block, and a DWG or DXF file to another type or version.
// Each runs inside the kit call frame; no error leaves them.
//
// Files are never truncated before the new content is complete: it is written beside the
// target, flushed to disk and renamed over it, so a failed save leaves the old file as it was.

class GX_Operation;

namespace zydwg {

// Save types: 0 DWG, 1 DXF, 2 binary DXF. Version codes in the kit's numbering (23 AC1015).
// `path` is code-page-936 text. False after any error (a message box has shown it) or when
// the operation has no drawing.
bool export_acad_file(const char* path, int saveType, int selectionOnly, int version,
                      GX_Operation* operation);

// The active drawing into `dest`. `*size` holds the block's capacity on entry; on return the
// bytes written, or, when the block is too small (nothing written, false), the bytes needed.
bool export_acad_buf(void* dest, int* size, int saveType, int selectionOnly, int version);

// Reads `source` and writes it to `target` with the save type and version; returns the
// version code of the source, -1 on any failure (no message, the target untouched).
int convert_acad_file(const char* source, const char* target, int saveType, int version);

}  // namespace zydwg
