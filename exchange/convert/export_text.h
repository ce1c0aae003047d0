#pragma once

// Single-line texts and the attribute texts of blocks and block references, written as kit
// texts; the style records they name are the driver's.

#include "exchange/convert/export_entities.h"

class GX_Text;
class OdDbText;

namespace zydwg {

// The horizontal (0 left, 1 centre, 2 right) and vertical (0 baseline, 1 bottom, 2 middle,
// 3 top) modes of a kernel alignment flag: a grid cell, or centred (2) or right (16384) on the
// baseline; false for any other value (left on the baseline).
bool text_modes(int32_t aliFlag, int& horizontal, int& vertical);
// The reverse: the kernel flag of horizontal mode 0 to 2 and vertical mode 0 to 3, -1 for any
// other pair.
int32_t text_flag(int horizontal, int vertical);

// A text's alignment the kernel shows by another of its own, kept in the text's property list
// so that a save writes the file's: "4" for MIDDLE (shown as middle centre), "3 d" and "5 d"
// for ALIGNED and FIT between two points d apart (shown centred between them). Read only
// while the text keeps the alignment flag it was opened with.
inline constexpr const char* kFileAlignProp = "*FILE_ALIGN";

// An attribute definition's constant (2), verify (4) and preset (8) flags, and the lock of
// its position (16), which the kernel does not use: kept as a number in the text's property
// list, only when one is set.
inline constexpr const char* kAttFlagsProp = "*ATT_FLAGS";

// A width factor the formats can hold: 0 or less (the kernel's "as designed") is 1.
double kit_width_factor(double w);

// Fills an attribute definition or attribute from a kernel attribute text: height, oblique
// angle, position, rotation, text, style (the Standard record when the name is unknown),
// width factor, mirroring, its own colour rule and its layer.
void fill_attribute(Export_Context& ctx, const GX_Text& text, OdDbText& out);

}  // namespace zydwg
