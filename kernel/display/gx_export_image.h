#pragma once

// Limits and helpers of the renderer's image export (GX_Draw_Render::export_image).

#include <cstdint>
#include <string>

#include "kernel/zykern_export.h"

// Largest picture, in pixels (width x height), the export will allocate; a thin, tall region
// otherwise asks for an unbounded bitmap. Hosts may lower or raise it.
ZYKERN_API extern int64_t g_export_image_max_pixels;

// The raster format an export path asks for by its extension (CXIMAGE_FORMAT_*): bmp, gif,
// tif/tiff, png and wmf by name; jpg, jpeg, jpe and jfif give JPEG. 0 for any other
// extension, or none: the extension chooses the encoder, so nothing else is written.
ZYKERN_API uint32_t gx_export_image_format(const char* path);

// Empty when `path` can take an export: it names a file (not a directory) in an existing
// directory and has an extension gx_export_image_format knows; else why not.
ZYKERN_API std::string gx_export_image_path_error(const char* path);
