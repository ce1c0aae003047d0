#pragma once

// Windows metafiles that carry a raster picture. Internal to ZyImage.
//
// Writing gives a placeable metafile of one stretched-DIB record, the usual form of a
// picture saved as WMF. Reading takes the picture out of metafiles whose drawing is one DIB
// record among state records (origins, extents, modes), pixel for pixel; other metafiles are
// left to the GDI layer's metafile player.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win_types.h"

class CxImage;

namespace zyimage {

// Little-endian fields of picture files.
inline uint16_t u16(const BYTE* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t u32(const BYTE* p) { return uint32_t(u16(p)) | (uint32_t(u16(p + 2)) << 16); }

bool looks_like_wmf(const BYTE* data, size_t size);
bool looks_like_emf(const BYTE* data, size_t size);
// Encodes the image's pixel block (alpha is not carried). Sides above 32767 pixels do not fit
// the format's 16-bit coordinates and fail.
bool encode_wmf(const CxImage& image, std::vector<BYTE>& out, std::string& error);
// On success `bmp` holds a BMP file of the metafile's picture.
bool extract_wmf_dib(const BYTE* data, size_t size, std::vector<BYTE>& bmp, std::string& error);

}  // namespace zyimage
