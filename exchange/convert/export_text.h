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

// A width factor the formats can hold: 0 or less (the kernel's "as designed") is 1.
double kit_width_factor(double w);

// Fills an attribute definition or attribute from a kernel attribute text: height, oblique
// angle, position, rotation, text, style (the Standard record when the name is unknown),
// width factor, mirroring, its own colour rule and its layer.
void fill_attribute(ExportContext& ctx, const GX_Text& text, OdDbText& out);

}  // namespace zydwg
