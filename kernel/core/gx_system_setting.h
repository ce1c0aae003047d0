#pragma once

// GX_System_Setting: the indexed settings tables every operation owns (ten default points;
// long, short, real and flag values; the on/off state of the snap kinds). Every indexed
// accessor is bounds-checked: the tables are reachable from page script through the viewer,
// so an index outside a table reads as 0 (or the origin, or off) and writes nothing.
// The object owns only values; copies are member-wise.

#include <array>
#include <cstdint>

#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

// Indexes of the settings tables and the snap kind ids. The numbers are what hosts pass
// (page script reads and writes settings by index), so they never change; kernel code and
// tests use the names. The defaults are in the tables of gx_system_setting.cpp. Indexes
// without a name here are held and copied but mean nothing to the kernel.
namespace gx_setting {

enum GX_Long : int {
  long_background_colour = 0,
  long_new_colour = 1,
  long_rubber_colour = 2,
  long_selection_colour = 3,
  long_highlight_colour = 5,
  long_dim_colour_a = 8,  // colour defaults of new dimension styles
  long_dim_colour_b = 9,
  long_dim_colour_c = 11,
  long_new_display_width = 13,
  long_arc_precision = 14,
  long_circle_precision = 15,  // also every curve kind without its own entry
  long_ellipse_precision = 16,
  long_elliptic_arc_precision = 17,
  long_spline_precision = 18,
  long_polyline_precision = 19,
  long_grid_colour = 20,
  long_ttf_outline = 23,
  long_snap_aperture = 24,  // pixels
  long_undo_recording = 26,
  long_outside_limits_colour = 27,
  long_new_fill_colour = 28,
  long_dim_ints_first = 30,  // 30..42: integer defaults of new dimension styles
  long_dim_ints_last = 42,
  long_line_type_max_repeats = 43,
};

enum GX_Short : int {
  short_rubber_pen_style = 1,
  short_rubber_pen_width = 6,
  short_reference_display = 10,  // 0 every entity, 1 up to the reference tail, 2 after it
  short_measurement = 11,        // 0 imperial, 1 metric (set by the drawing import)
};

enum GX_Real : int {
  real_print_line_width = 0,  // millimetres; 0 prints with zero-width pens
  real_new_line_scale = 1,
  real_new_width = 2,
  real_new_thickness = 3,
  real_curve_segment_length = 7,
  real_spline_parameter = 8,
  real_dim_reals_first = 10,  // 10..25: real defaults of new dimension styles
  real_dim_reals_last = 25,
};

enum GX_Flag : int {
  flag_label_snap_point = 0,
  flag_draw_axes = 1,
  flag_draw_grid = 2,
  flag_line_key_point = 8,
  flag_selection_grips = 9,
  flag_screen_grid = 14,
  flag_pick_clears_selection = 15,  // read by the viewer host
  flag_pick_arms_rect = 16,         // read by the viewer host
  flag_select_locked = 18,
  flag_host_select_tool = 19,  // read by the viewer host
  flag_coordinate_lines = 20,
  flag_insert_display = 21,
  flag_dim_creation = 22,
  flag_text_display = 23,
  flag_pick_group_member = 25,
  flag_draw_line_widths = 27,
  flag_selected_key_points = 28,
  flag_keep_invisible = 32,
  flag_outer_corner_grips = 33,
  flag_corner_grips = 34,
  flag_side_grips = 35,
  flag_centre_grip = 36,
  flag_grips_for_many = 37,
  flag_save_display_nodes = 39,
  flag_text_rect_from_file = 43,  // imported texts take their box from the file, unbuilt
};

}  // namespace gx_setting

// Snap kinds: the relation kinds that pick returns and the snapping pass produces, also the
// ids of the settings' snap table. Ids of that table without a name here are produced by
// nothing in the kernel.
namespace gx_snap {

enum GX_Snap_Kind : int32_t {
  snap_none = 0,
  snap_point = 1012,
  snap_start = 1013,
  snap_end = 1014,
  snap_middle = 1015,
  snap_centre = 1016,
  snap_intersection = 1020,
  snap_key_point = 1022,  // a circle's quadrant point; an inner vertex
  // Selection grips.
  snap_grip_centre = 1023,
  snap_grip_top = 1024,
  snap_grip_bottom = 1025,
  snap_grip_left = 1026,
  snap_grip_right = 1027,
  snap_grip_first = 1028,         // first corner
  snap_grip_first_second = 1029,  // first x, second y
  snap_grip_second_first = 1030,  // second x, first y
  snap_grip_second = 1031,        // second corner
  snap_grip_outer_first = 1037,
  snap_grip_outer_first_second = 1038,
  snap_grip_outer_second_first = 1039,
  snap_grip_outer_second = 1040,
  // Nearest points.
  snap_near_line = 2051,
  snap_near_arc = 2052,
  snap_near_circle = 2053,  // also a block reference
  snap_near_ellipse = 2054,
  snap_near_spline = 2055,
  snap_extension = 2056,
  snap_near_polyline = 2057,
  snap_near_segment = 2060,
  snap_near_function = 2061,
  snap_on_dimension = 2063,
  snap_insert = 2065,  // not in the settings table
  // Areas and tracking.
  snap_inside_area = 3080,
  snap_inside_frame = 3083,
  snap_hyperlink = 3084,
  snap_horizontal = 4100,
  snap_vertical = 4101,
  snap_perpendicular = 4102,
};

}  // namespace gx_snap

class ZYKERN_API GX_System_Setting {
 public:
  static constexpr int kPoints = 10;
  static constexpr int kLongs = 60;
  static constexpr int kShorts = 20;
  static constexpr int kReals = 30;
  static constexpr int kFlags = 50;
  static constexpr int kSnaps = 120;

  struct Snap {
    int32_t kind = 0;
    bool on = false;
  };

  // Every table filled with its defaults.
  GX_System_Setting();
  virtual ~GX_System_Setting();
  GX_System_Setting(const GX_System_Setting&) = default;
  GX_System_Setting& operator=(const GX_System_Setting&) = default;

  int32_t get_long_val(int i) const;
  void set_long_val(int i, int32_t v);
  uint16_t get_short_val(int i) const;
  void set_short_val(int i, uint16_t v);
  double get_real_val(int i) const;
  void set_real_val(int i, double v);
  uint16_t get_bool_val(int i) const;
  void set_bool_val(int i, uint16_t v);
  Zy_Pt get_def_pos(int32_t i) const;
  void set_def_pos(int32_t i, const Zy_Pt& p);
  // The state of the first entry with that kind id; false when none has it.
  bool get_snap_val(int32_t kind) const;
  // Sets the first entry with that kind id; an id not in the table changes nothing.
  void set_snap_val(int32_t kind, bool on);
  const Snap& snap_entry(int i) const;
  bool explode_text() const { return explode_text_; }
  void explode_text(bool v) { explode_text_ = v; }
  // The most entities one walk through block references (a draw, an extents or explode
  // pass) visits; the rest of that walk is left out. Far above any real drawing, it stops
  // a small file whose blocks insert each other many times over.
  int64_t walk_budget() const { return walk_budget_; }
  void walk_budget(int64_t v) { walk_budget_ = v; }
  static constexpr int64_t kDefaultWalkBudget = 100'000'000;

 private:
  std::array<Zy_Pt, kPoints> points_{};
  std::array<int32_t, kLongs> longs_{};
  std::array<uint16_t, kShorts> shorts_{};
  std::array<double, kReals> reals_{};
  std::array<uint16_t, kFlags> flags_{};
  std::array<Snap, kSnaps> snaps_{};
  bool explode_text_ = false;
  int64_t walk_budget_ = kDefaultWalkBudget;
};
