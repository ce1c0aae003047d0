#pragma once

// GX_Hatch: closed boundary loops filled with a line pattern, a solid colour, a two-colour
// gradient, concentric offset rings ("KADREL_OFFSET") or only a background picture. It owns
// a GX_Hatch_Type that holds the pattern and fills the loops, keeps the filled lines as
// Zy_Pt_Sets, and paints itself directly (no draw node).
//
// The solid patterns with a clipping type other than 0 leave out the loop that contains all
// others: that loop is found at every rebuild and skipped when drawing, never taken out of
// the loop list, so rebuilding loses no boundary.
//
// Ownership: owns its loops (Zy_Loop* in loop_list()), its pattern, its background and its
// rendered point sets.

#include <memory>
#include <string>

#include "kernel/core/krx/gx_object_background.h"
#include "kernel/entities/gx_geom.h"
#include "kernel/entities/gx_hatch_type.h"
#include "zybase/zy_void_list.h"

class Zy_Hacthtype;
class Zy_Loop;

namespace gx_prop {
// Codes a hatch answers besides the drawable's.
enum GX_Hatch_Prop : int32_t {
  prop_hatch_length = -100,    // first loop (read only)
  prop_hatch_area = -101,      // first loop (read only)
  prop_hatch_angle = -102,     // the pattern's
  prop_hatch_scale = -123,     // the pattern's
  prop_hatch_pattern_type = -218,
  prop_hatch_pattern = -308,       // a name from the pattern table, or a solid/offset name
  prop_hatch_user_pattern = -312,  // definition lines joined by ';' (write only)
  prop_hatch_background = -313,    // the background picture's file
};
}  // namespace gx_prop

class ZYKERN_API GX_Hatch : public GX_Geom {
 public:
  // Rings one loop of an offset hatch may get, whatever its pattern-type value asks.
  static constexpr int32_t kMaxRings = 10000;
  static constexpr int32_t kMaxLoops = 1 << 20;

  GX_Hatch();
  explicit GX_Hatch(int);
  ~GX_Hatch() override;

  GX_ID object_id() const override { return gx_id::id_hatch; }
  // Attribute records, '@', extension block, loops (as polygons of their edge start points),
  // pattern, background, gradient, pattern-type value and, when the drawing keeps display
  // data, the rendered geometry.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Into an existing hatch (false for another kind) or a new one.
  bool copy_to(GX_Object*& target) override;
  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;
  // Inside a loop (no rendered lines) or on a rendered line: the point itself, snap_inside_area.
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view) override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Loops always; mode 1 also the rendered sets and the rectangle.
  void translate(const Zy_Tran& t, int16_t mode) override;

  Zy_Void_List& loop_list() { return loops_; }
  const Zy_Void_List& loop_list() const { return loops_; }
  // Appends a loop (a Zy_Loop*, ownership taken; null ignored).
  void loop_add(void* loop);
  Zy_Void_List& ptsets_list() { return ptsets_; }
  GX_Hatch_Type* get_hatchtype() { return type_def_.get(); }
  const GX_Hatch_Type* get_hatchtype() const { return type_def_.get(); }
  GX_Object_Background& backround() { return background_; }
  int32_t type() const { return type_; }
  void type(int32_t t) { type_ = t; }
  void set_type(int t) { type_ = t; }
  // Copies a pattern of the table in (name, description, definition lines); null ignored.
  void set_type(const Zy_Hacthtype* h);
  bool solidfill() const { return solid_fill_; }
  void set_solidfill(bool v) { solid_fill_ = v; }
  double scale() const { return scale_; }
  void scale(double s) { scale_ = s; }
  double angle() const { return angle_; }
  void angle(double a) { angle_ = a; }
  const Zy_Pt& base_pos() const { return base_; }
  void base_pos(const Zy_Pt& p) { base_ = p; }
  bool is_gradient() const { return gradient_; }
  void is_gradient(bool g) { gradient_ = g; }
  int32_t gradient_color0() const { return colour0_; }
  void gradient_color0(int32_t c) { colour0_ = c; }
  int32_t gradient_color1() const { return colour1_; }
  void gradient_color1(int32_t c) { colour1_ = c; }
  double gradient_angle() const { return gradient_angle_; }
  void gradient_angle(double a) { gradient_angle_ = a; }
  double gradient_shift() const { return gradient_shift_; }
  void gradient_shift(double s) { gradient_shift_ = s; }
  // Null when the hatch has none.
  const char* gradient_name() const { return has_gradient_name_ ? gradient_name_.c_str() : nullptr; }
  // Stores a copy; null is ignored.
  void gradient_name(const char* name);
  // The fill was refused by the limits (GX_Hatch_Limits): drawn as outline or solid instead.
  bool capped() const { return capped_; }
  // The loop left out of a solid fill (see above), null when none.
  const Zy_Loop* excluded_loop() const { return excluded_; }

  // Removes and deletes every loop with fewer than two edges.
  void deal_loop_list();
  // The first node whose loop contains every loop of the list, null when none.
  Zy_Void_Node* get_max_loop() const;
  // Fills the loops as one path in the entity colour (a diagonal cross-hatch brush for
  // pattern-type value 4).
  void draw_solid(HDC dc, Zy_Qdc& qdc, Zy_Tran& view);

 private:
  GX_Result save_display(GX_File_IO& io) const;
  GX_Result load_display(GX_File_IO& io);
  // The loops that are drawn (all but the excluded one).
  Zy_Void_List drawn_loops() const;
  COLORREF pen_colour(COLORREF background) const;
  void draw_gradient(HDC dc, const Zy_Tran& view);
  void draw_outlines(HDC dc, const Zy_Tran& view, COLORREF c);
  void build_offset_rings();

  Zy_Void_List loops_;
  int32_t type_ = 0;
  bool solid_fill_ = false;
  double scale_ = 1.0;
  double angle_ = 0.0;
  Zy_Pt base_;
  std::unique_ptr<GX_Hatch_Type> type_def_;
  GX_Object_Background background_;
  Zy_Void_List ptsets_;
  bool gradient_ = false;
  int32_t colour0_ = 0;
  int32_t colour1_ = 0;
  double gradient_angle_ = 0.0;
  std::string gradient_name_;
  bool has_gradient_name_ = false;
  double gradient_shift_ = 0.0;
  const Zy_Loop* excluded_ = nullptr;
  bool capped_ = false;
  std::string scratch_;
};
