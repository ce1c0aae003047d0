#pragma once

// Tables, blocks, references and layouts for hosts, plus a few setters and the colour-index
// table. A null drawing argument stands for the active operation's drawing; without one
// nothing is made. Functions returning long give the object's handle, 0 when nothing was made.

#include <cstdint>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class GX_Block;
class GX_Drawable;
class GX_Dim_Style;
class GX_Drawing;
class GX_Insert;
class GX_Layer;
class GX_Line_Type;
class GX_Named_View;
class GX_Object_List;
class GX_Operation;
class GX_Polyline;
class GX_Text_Style;
class Zy_Pt;
class Zy_Void_List;

// Results of api_gx_end_block.
namespace gx_block_end {
constexpr int failed = 0;
constexpr int filed = 1;
// Filed under a new name ("<name>_2", "<name>_3" ...): the drawing had a block of that name.
constexpr int renamed = 2;
}  // namespace gx_block_end

// Opens a new block (base point, name, description " ") that the creators fill until
// api_gx_end_block. A block still open is ended first, so nothing is lost.
ZYKERN_API bool api_gx_create_block(GX_Block*& out, const char* name, const double* base);
// Closes the open block `block` into the block list (see gx_block_end); failed when it is not
// the drawing's open block.
ZYKERN_API int api_gx_end_block(GX_Block*& block);
// A block of copies of the entities moved so that `base` lands on the origin; no undo is
// recorded for the copies. 0 for an empty list.
ZYKERN_API long api_gx_create_block(const char* name, const char* description, const Zy_Pt& base,
                                    Zy_Void_List& entities, GX_Drawing* drawing,
                                    GX_Operation* operation);
// Moves the source's blocks (renamed on a clash) and its entities (as a new block named after
// the source's file) into the target and returns a reference to that block, filed in the
// target. Null when the source is the target.
ZYKERN_API GX_Insert* api_gx_create_block_by_drawing(GX_Drawing& source, GX_Drawing& target);

// A reference bound to the block of that name (made empty when missing), built and filed.
ZYKERN_API bool api_gx_create_insert(GX_Insert*& out, const double* point, double sx, double sy,
                                     double sz, double rotation, const char* block_name,
                                     GX_Drawing* drawing);
// Bound only to an existing block; filed when `add` is true.
ZYKERN_API long api_gx_create_insert(const char* block_name, const Zy_Pt& point, double sx,
                                     double sy, double sz, double rotation, bool add,
                                     GX_Drawing* drawing);

// False (out unchanged) when the drawing has a style of that name.
ZYKERN_API bool api_gx_create_text_style(GX_Text_Style*& out, const char* name,
                                         const char* font_file, const char* big_font_file,
                                         double height, double width_factor, double oblique,
                                         double rotation, long font_style, long align_flag);
// False for a null name, and for an existing name (out := that layer).
ZYKERN_API bool api_gx_create_layer(GX_Layer*& out, const char* name, long colour,
                                    unsigned short unused, bool visible, bool locked, bool frozen,
                                    GX_Drawing* drawing);
// A new line type into `ltype` when null; `count` elements appended (0 when count is
// negative or an element array is missing).
ZYKERN_API long api_gx_create_line_type(GX_Line_Type*& ltype, const char* name,
                                        const char* description, double pattern_length,
                                        int count, const double* values, const double* scales,
                                        const double* rotations, const double* x_offsets,
                                        const double* y_offsets, const short* shape_flags,
                                        const short* shape_codes);
// Kept for hosts: makes nothing.
ZYKERN_API long api_gx_create_dim_style(const char*, const char*, long*, unsigned short*, double*);
// A new style with the current settings' defaults into a null `style`; named and appended
// to the drawing's dimension styles (a style already in a list stays where it is). Names are
// not compared, as the importer files every style of a file.
ZYKERN_API long api_gx_create_dim_style(GX_Dim_Style*& style, const char* name);
// A named view (new into `view` when null) in the drawing's named views, or in `list`.
ZYKERN_API long api_gx_create_viewport(GX_Named_View*& view, const char* name);
ZYKERN_API long api_gx_create_viewport(GX_Named_View*& view, GX_Object_List& list);
ZYKERN_API long api_gx_create_layout(const char* name);

// The colour of an index 0-255; -1 and 256 give the colour of the drawing's layer at
// `layer_number`. Any other index, or a layer that is not there, gives black.
ZYKERN_API COLORREF api_gx_get_color_byindex(short index, short layer_number);

// False for a null polyline or an index outside the vertices.
ZYKERN_API bool api_gx_set_pline_pos(GX_Polyline*& pline, int index, double x, double y, double z);
// Sets a vertex of a vertex list (id 51); other kinds are left alone (true). False for a null
// entity, or a vertex list's index outside its vertices.
ZYKERN_API bool api_gx_set_ptset_pos(GX_Drawable*& entity, int index, double x, double y, double z);
// Colour and the layer at `layer_number` of the active drawing (none when missing).
ZYKERN_API bool api_set_drawable_prop(GX_Drawable*& entity, long colour, long unused,
                                      long layer_number);
