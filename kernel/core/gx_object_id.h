#pragma once

// Object ids (the value of object_id()) and object types (object_type()) by which every caller
// tells kernel objects apart. Both are part of the file format and of the hosts' contract.

#include <cstdint>

#include "kernel/zykern_export.h"

namespace gx_id {

enum GX_Type : int32_t {
  type_none = 0,
  type_attribute = 1,       // table entries, styles, colours, rendition and font records
  type_attribute_head = 2,  // abstract
  type_compressed = 3,      // compressed-data marker
  type_record = 4,          // named views, timestamps
  type_framing = 5,         // file header and end
  type_geometry = 6,
  type_annotation = 7,
  type_image = 8,
  type_reference = 9,  // inserts and groups
  type_extension = 10,
};

enum GX_ID : int32_t {
  id_none = 0,
  id_arc = 3,
  id_arc_text = 4,
  id_block_begin = 6,
  id_block = 7,
  id_block_end = 8,
  id_block_name = 9,
  id_bspline = 10,
  id_color = 13,
  id_color_map = 14,
  id_compression_marker = 16,
  id_circle = 18,
  id_byte_attribute = 20,
  id_dim_style = 21,
  id_dimension = 22,
  id_drawing_info = 24,
  id_display_width = 25,
  id_file_header = 26,
  id_ellipse = 27,
  id_ellipse_arc = 28,
  id_file_end = 29,
  id_font_file_option = 32,
  id_big_font_file_option = 33,
  id_font_height_option = 34,
  id_font_width_option = 35,
  id_font_oblique_option = 36,
  id_long_attribute = 37,
  id_font_char = 39,  // also the three font libraries
  id_font_style_option = 40,
  id_hatch = 44,
  id_insert = 45,
  id_minsert = 46,
  id_image = 47,
  id_layer = 48,
  id_layer_name = 49,
  id_line = 50,
  id_lines = 51,  // GX_Lines and GX_Mlines
  id_line_scale = 52,
  id_xline = 53,
  id_ray = 55,
  id_line_type = 56,
  id_named_view = 63,
  id_polygon = 69,
  id_polyface_mesh = 70,
  id_polyline = 71,
  id_solid = 79,
  id_url = 82,
  id_text = 88,
  id_font_angle_option = 89,
  id_font_align_option = 90,
  id_text_style = 91,
  id_text_style_name = 92,
  id_trace_text = 93,
  id_tolerance = 94,
  id_timestamp = 95,
  id_thickness = 96,
  id_mtext = 97,
  id_point = 98,
  id_polygon_mesh = 100,
  id_face = 101,
  id_group = 103,
  id_fun_curver = 104,
  id_extend_obj = 105,
  id_width = 111,
  id_ole = 112,
  id_layout = 113,
  id_leader = 114,
  id_color_by_layer = 115,
  id_color_by_block = 116,
  id_ltype_name = 121,
  id_fubian = 122,
  id_solid_3d = 123,  // reserved: named by the entity-name service, returned by no class
};

struct GX_ID_Info {
  GX_ID id;
  GX_Type type;
  const char* classes;  // the class or classes returning the id
};

// Rays and construction lines reach past any rectangle: they have no extents, are left out
// of the drawing's, and are drawn and picked wherever the view shows them.
inline bool unbounded(int32_t id) { return id == id_ray || id == id_xline; }

// The row for `id`, null for an id not in use.
ZYKERN_API const GX_ID_Info* find_id_info(int32_t id);
// Every id in use, ascending; `count` receives the number of rows.
ZYKERN_API const GX_ID_Info* id_table(int& count);

}  // namespace gx_id
