#pragma once

// The preview picture a saved drawing file carries: the drawing's extents fitted into a
// small bitmap and drawn through the view's entity pass on black.

#include <cstdint>
#include <vector>

class GX_Operation;

namespace zydwg {

constexpr int kPreviewWidth = 180;
constexpr int kPreviewHeight = 150;

// A 24-bit bottom-up device-independent bitmap (BITMAPINFOHEADER and rows, no file header);
// empty when the operation has no view or the drawing no extents to fit.
std::vector<uint8_t> export_preview(GX_Operation& op);

}  // namespace zydwg
