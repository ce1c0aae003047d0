/*
 * Builds a rendition at revision 1.00 and syncs its colour and colour map with a stream on
 * request.
 */
#include "kernel/core/file/gx_rendition.h"

#include "kernel/core/file/gx_file_io.h"
#include "kernel/core/gx_undo_redo.h"

GX_Rendition::GX_Rendition() : color_(255, 255, 255, 255, color_map_none) {
  set_revision(1, 0);
}

GX_Rendition::~GX_Rendition() = default;

std::unique_ptr<GX_Rendition> GX_Rendition::make_paused() {
  GX_Undo_Pause pause;
  return std::make_unique<GX_Rendition>();
}

GX_Result GX_Rendition::flush(GX_File_IO& io, uint32_t mask) {
  // The bit shifts out to 0 after bit 31; other mask bits are skipped, and the first failure
  // leaves higher bits unsynced.
  for (uint32_t bit = 1; bit != 0 && mask != 0; bit <<= 1) {
    if (!(mask & bit)) continue;
    mask &= ~bit;
    GX_Result r = gx_result::ok;
    if (bit == kColorBit) r = color_.sync(io);
    else if (bit == kColorMapBit) r = color_map_.sync(io);
    if (r) return r;
  }
  return gx_result::ok;
}
