#pragma once

// The preview picture in a KRX file's header, decoded in memory: 12 bytes "(KRX VA0475)",
// then either '{' (no preview) or the width and height (32-bit little-endian) and width x
// height pixels of red, green, blue, 0, rows from the top. Sides above 4096, a zero side or
// pixels that run past the end of the file give no picture; nothing is allocated before the
// sizes are checked against the bytes there are.

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/vuelix_export.h"

namespace vuelix {

inline constexpr uint32_t kMaxKrxPreviewSide = 4096;

// The picture of a header held in memory (`size` bytes from the start of the file); a null
// image when there is none.
VUELIX_API QImage decode_krx_preview(const uint8_t* data, size_t size);
// The same, reading only the header of the file at `path` (UTF-8).
VUELIX_API QImage read_krx_preview(const std::string& path);

}  // namespace vuelix
