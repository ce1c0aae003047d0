#pragma once

// GIF encoding through giflib (Qt reads GIF but cannot write it). Internal to ZyImage.

#include <string>
#include <vector>

#include "platform/win_types.h"

class CxImage;

namespace zyimage {

// Encodes `image` as a one-frame GIF89a into `out`. Palette images keep their palette and
// transparent index; others are reduced to at most 256 colours (exactly when they have that
// few, else by median cut), with pixels under half alpha or of the transparent colour written
// transparent. False with `error` set on failure.
bool encode_gif(const CxImage& image, std::vector<BYTE>& out, std::string& error);

}  // namespace zyimage
