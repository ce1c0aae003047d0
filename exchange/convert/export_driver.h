#pragma once

// Fills an empty kit database with one kernel drawing: header values, the plug-in's
// registered application, the text styles, dimension styles, line types and layers, the
// block definitions, the entities (all, or the selection) and the active viewport.
//
// Table records and entities the kit refuses are left out one by one and listed in the
// context; everything else is written.

#include <cstdint>
#include <string>

#include "exchange/convert/export_context.h"

class GX_Block;
class GX_Drawing;
class GX_Layer;

namespace zydwg {

// Converts the context's operation's drawing (or `drawing` when given) into the context's
// database. `selectionOnly`: only the drawing's selection goes to model space.
void export_drawing(Export_Context& ctx, bool selectionOnly, GX_Drawing* drawing = nullptr);

// A new layer record for `layer`; null when the database has a layer of that name.
OdDbObjectId export_layer(Export_Context& ctx, GX_Layer& layer);

// A new text style record. `fontFile` ending in "pfb" becomes "txt.shx"; a width factor of 0
// or less is 1; `fontStyle` gives the backwards (0x80), upside-down (0x40) and vertical
// (0x100) flags.
OdDbObjectId export_text_style(OdDbDatabase* db, const OdString& name, double height,
                               double width, double oblique, const OdString& typeface,
                               const OdString& bigFont, const OdString& fontFile,
                               int32_t fontStyle);

// A new line type record with that name and comments.
OdDbObjectId add_linetype_record(OdDbDatabase* db, const OdString& name,
                                 const OdString& comments);

// The comments of a line type from its kernel description: what follows the first blank
// that comes before a character other than a blank or an ASCII letter, else what follows
// the last blank, else the whole description.
std::string linetype_comments(const std::string& description);

// Writes a block definition once (its nested blocks first) and returns its record; null for
// a block that is not written (a named one the database has already, a block that reaches
// itself, an anonymous kind that is not exported).
OdDbObjectId export_block(Export_Context& ctx, GX_Block& block);

// True for the anonymous blocks that are written with the drawing ("*X", "*U", "*A", "*E",
// "*T"); dimension blocks ("*D") are rebuilt with their dimensions.
bool exported_anonymous(const std::string& name);

}  // namespace zydwg
