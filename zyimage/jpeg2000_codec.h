#pragma once

// JPEG 2000 pictures through OpenJPEG (Qt has no reader for them). Internal to ZyImage.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win_types.h"

class QImage;

namespace zyimage {

// A JP2 file or a raw codestream (J2K/JPC/J2C), told apart by their first bytes.
bool is_jpeg2000(const BYTE* data, size_t size);
// Decodes the picture into `out` (RGB32, or ARGB32 with an alpha component). The declared
// size is checked against the image caps before decoding. False with `error` on failure.
bool decode_jpeg2000(const BYTE* data, size_t size, QImage& out, std::string& error);
// Encodes losslessly as a JP2 file (`jp2`) or a raw codestream.
bool encode_jpeg2000(const QImage& picture, bool jp2, std::vector<BYTE>& out,
                     std::string& error);

}  // namespace zyimage
