/*
 * Answers which type and which class names belong to an object id, from one constant table sorted
 * by id. find_id_info searches it by halving and returns a pointer to the row itself, while
 * id_table hands out the whole array for callers that walk it. The table is fixed at compile time
 * and never written, so both can be called from several threads without a lock, and callers must
 * not free what they get.
 */
#include "kernel/core/gx_object_id.h"

#include <algorithm>
#include <iterator>

namespace gx_id {
namespace {

// Rows must stay in ascending id order, because find_id_info searches by halving and a misplaced
// row could make it miss ids that are present. Put a new id at its numeric place, not at the end.
// Where several classes share an id, their names stand in one string separated by spaces, as for
// id_lines, so comparing the whole string with one class name fails there. id_none and id_solid_3d
// have no row.
constexpr GX_ID_Info kTable[] = {
    {id_arc, type_geometry, "GX_Arc"},
    {id_arc_text, type_annotation, "GX_Arc_Text"},
    {id_block_begin, type_attribute, "GX_Block_Begin"},
    {id_block, type_attribute, "GX_Block"},
    {id_block_end, type_attribute, "GX_Block_End"},
    {id_block_name, type_attribute, "GX_Block_Name"},
    {id_bspline, type_geometry, "GX_Bspline"},
    {id_color, type_attribute, "GX_Color"},
    {id_color_map, type_attribute, "GX_Color_Map"},
    {id_compression_marker, type_compressed, "GX_Compression_Marker"},
    {id_circle, type_geometry, "GX_Circle"},
    {id_byte_attribute, type_attribute, "GX_Byte_Attribute"},
    {id_dim_style, type_attribute, "GX_Dim_Style"},
    {id_dimension, type_annotation, "GX_Dimension"},
    {id_drawing_info, type_attribute, "GX_Drawing_Info"},
    {id_display_width, type_attribute, "GX_Display_Width"},
    {id_file_header, type_framing, "GX_File_Header"},
    {id_ellipse, type_geometry, "GX_Ellipse"},
    {id_ellipse_arc, type_geometry, "GX_Ellipse_Arc"},
    {id_file_end, type_framing, "GX_File_End"},
    {id_font_file_option, type_attribute, "GX_Font_File_Option"},
    {id_big_font_file_option, type_attribute, "GX_Big_Font_File_Option"},
    {id_font_height_option, type_attribute, "GX_Font_Height_Option"},
    {id_font_width_option, type_attribute, "GX_Font_Width_Option"},
    {id_font_oblique_option, type_attribute, "GX_Font_Oblique_Option"},
    {id_long_attribute, type_attribute, "GX_Long_Attribute"},
    {id_font_char, type_attribute, "GX_Font_Char GX_Shp_Library GX_Shx_Library GX_TTF_Library"},
    {id_font_style_option, type_attribute, "GX_Font_Style_Option"},
    {id_hatch, type_geometry, "GX_Hatch"},
    {id_insert, type_reference, "GX_Insert"},
    {id_minsert, type_reference, "GX_Minsert"},
    {id_image, type_image, "GX_Image"},
    {id_layer, type_attribute, "GX_Layer"},
    {id_layer_name, type_attribute, "GX_Layer_Name"},
    {id_line, type_geometry, "GX_Line"},
    {id_lines, type_geometry, "GX_Lines GX_Mlines"},
    {id_line_scale, type_attribute, "GX_Line_Scale"},
    {id_xline, type_geometry, "GX_Xline"},
    {id_ray, type_geometry, "GX_Ray"},
    {id_line_type, type_attribute, "GX_Line_Type"},
    {id_named_view, type_record, "GX_Named_View"},
    {id_polygon, type_geometry, "GX_Polygon"},
    {id_polyface_mesh, type_geometry, "GX_Polyface_Mesh"},
    {id_polyline, type_geometry, "GX_Polyline"},
    {id_solid, type_geometry, "GX_Solid"},
    {id_url, type_attribute, "GX_URL"},
    {id_text, type_annotation, "GX_Text"},
    {id_font_angle_option, type_attribute, "GX_Font_Angle_Option"},
    {id_font_align_option, type_attribute, "GX_Font_Align_Option"},
    {id_text_style, type_attribute, "GX_Text_Style"},
    {id_text_style_name, type_attribute, "GX_Text_Style_Name"},
    {id_trace_text, type_annotation, "GX_Trace_Text"},
    {id_tolerance, type_annotation, "GX_Tolerance"},
    {id_timestamp, type_record, "GX_Timestamp"},
    {id_thickness, type_attribute, "GX_Thickness"},
    {id_mtext, type_annotation, "GX_Mtext"},
    {id_point, type_geometry, "GX_Point"},
    {id_polygon_mesh, type_geometry, "GX_Polygon_Mesh"},
    {id_face, type_geometry, "GX_Face"},
    {id_group, type_reference, "GX_Group"},
    {id_fun_curver, type_geometry, "GX_Fun_Curver"},
    {id_extend_obj, type_extension, "GX_Extend_Obj"},
    {id_width, type_attribute, "GX_Width"},
    {id_ole, type_geometry, "GX_Ole"},
    {id_layout, type_attribute, "GX_Layout"},
    {id_leader, type_annotation, "GX_Leader"},
    {id_color_by_layer, type_attribute, "GX_Color_By_Layer"},
    {id_color_by_block, type_attribute, "GX_Color_By_Block"},
    {id_ltype_name, type_attribute, "GX_Ltype_Name"},
    {id_fubian, type_annotation, "GX_Fubian"},
};

}  // namespace

// Takes a plain integer rather than GX_ID, so a number that names no id can be asked about too; it
// gives null.
const GX_ID_Info* find_id_info(int32_t id) {
  // Finds the first row whose id is not below the one asked for, which need not be an exact match:
  // 5 lands on id_block_begin (6).
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                             [](const GX_ID_Info& row, int32_t v) { return row.id < v; });
  // The end test must come first, since an id above the last row, such as 123, leaves no row to
  // read. The equality test then turns gaps into null: 5 stopped at 6, so it is refused.
  return (it != std::end(kTable) && it->id == id) ? it : nullptr;
}

// count is an output only; its incoming value is ignored. The pointer is to the first row, so
// valid indexes run from 0 to count - 1.
const GX_ID_Info* id_table(int& count) {
  count = int(std::size(kTable));
  return kTable;
}

}  // namespace gx_id
