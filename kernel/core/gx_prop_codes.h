#pragma once

// Property codes of the generic get/set protocol (GX_Object::get_int, set_real ...). The
// numbers are what hosts and page script pass, so they never change; kernel code and tests
// use the names. A code means what the class that answers it says: an entity answers its
// own codes first and passes the rest to GX_Drawable, whose table is drawable_codes().
// Codes that many kinds share are named here; a kind with codes of its own may name them
// in its header, in this namespace (text styles: kernel/text/gx_text_style.h, texts:
// kernel/text/gx_text.h), and each name is defined once.

#include <cstdint>

#include "kernel/zykern_export.h"

namespace gx_prop {

enum GX_Prop : int32_t {
  // Points of entities.
  prop_start = -1,
  prop_end = -2,
  prop_insertion = -6,  // a reference's insertion point; a block's base point
  prop_start_tangent = -15,
  prop_end_tangent = -16,
  // Sub-codes that pick the n-th item, n being the code.
  prop_control_point = -17,
  prop_fit_point = -18,  // also sub-code 0
  prop_display_point = -19,
  // Measures of entities.
  prop_length = -100,  // the perimeter of closed kinds
  prop_area = -101,
  prop_angle = -102,         // a line's direction, an arc's sweep, an ellipse's rotation
  prop_radius = -103,        // an ellipse's minor half-axis
  prop_major_axis = -104,    // an ellipse's major half-axis
  prop_global_width = -105,  // polylines
  prop_start_angle = -120,
  prop_end_angle = -121,
  prop_point_size = -125,
  prop_bulge = -132,  // sub-codes of a polyline's n-th vertex
  prop_start_width = -133,
  prop_end_width = -134,
  prop_fit_tolerance = -135,
  prop_weight = -136,
  prop_knot = -137,  // passed as the sub-code: the code is then the knot's index
  prop_elevation = -159,
  prop_vertex_count = -204,
  prop_fit_count = -209,
  prop_control_count = -210,
  prop_point_type = -213,
  prop_fill_on = -245,
  prop_degree = -247,
  prop_knot_count = -248,
  prop_display_count = -249,
  // Points of a drawable's bounding rectangle (read only).
  prop_centre = -3,  // a circle's or ellipse's centre
  prop_middle = -4,  // a line's or arc's middle point, the extra key point of lines
  prop_left_top = -9,
  prop_right_bottom = -10,
  prop_left_bottom = -13,
  prop_right_top = -14,
  // Reals.
  prop_rect_width = -109,
  prop_rect_height = -110,
  prop_real_val = -114,
  prop_line_scale = -122,
  prop_width = -124,
  // Integers.
  prop_colour = -200,
  prop_user_id = -205,
  prop_fill_alpha = -208,
  prop_display_width = -212,
  prop_colour_by_block = -217,  // write only
  prop_screen_size_second = -222,
  prop_screen_size_first = -223,
  prop_colour_by_layer = -226,  // write only
  prop_fill_colour = -228,
  // Strings.
  prop_xdata = -302,
  prop_line_type_name = -304,
  prop_line_type_description = -305,
  prop_table_name = -309,  // the name of a block or other table record; a class name
  prop_layer_name = -310,  // a drawable's layer; a layer's own name
  prop_user_string = -311,
  prop_url_name = -314,
  prop_url_address = -315,

  // Layers.
  prop_layer_thickness = -157,
  prop_layer_line_scale = -158,
  prop_layer_colour = -251,
  prop_layer_visible = -252,
  prop_layer_lock = -253,
  prop_layer_freeze = -254,
  prop_layer_line_type_name = -322,

  // The drawing information's texts.
  prop_info_title = -323,
  prop_info_description = -324,
  prop_info_comments = -325,
  prop_info_author = -326,
  prop_info_keywords = -327,
  prop_info_copyright = -328,
};

enum Kind : uint8_t { point, real, integer, string };
struct Code_Info {
  int32_t code;
  Kind kind;
  bool readable;
  bool writable;
  const char* meaning;
};
// Every drawable-wide code, in ascending order of |code|.
ZYKERN_API const Code_Info* drawable_codes(int& count);

}  // namespace gx_prop
