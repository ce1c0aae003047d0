#pragma once

// GX_Arc_Text: a string laid out along a circular arc, each character a single-line text
// placed on the circle and turned to follow it. Owns its strings and its character texts
// (rebuilt by build_draw with undo paused, never added to a drawing); the style is looked up
// by name in its drawing (or the current one) at build time. A KRX 475 file has no record
// for it: saving leaves it out and the save reports it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/text/gx_text.h"
#include "kernel/zykern_export.h"

class GX_Drawing;

namespace gx_prop {
enum GX_Arc_Text_Prop : int32_t {
  prop_arc_text_space = -116,
  prop_arc_text_left_offset = -117,
  prop_arc_text_right_offset = -118,
  prop_arc_text_arc_offset = -119,
  prop_arc_text_att = -211,
};
}  // namespace gx_prop

class ZYKERN_API GX_Arc_Text : public GX_Drawable {
 public:
  // Alignments: spread over the arc, from one end, centred, from the other end.
  enum : uint32_t { att_fit = 4, att_start = 1, att_centre = 8, att_end = 2 };

  GX_Arc_Text();
  GX_Arc_Text(const Zy_Pt& centre, double start, double end, double radius, const char* style,
              const char* text);
  ~GX_Arc_Text() override;

  GX_ID object_id() const override { return gx_id::id_arc_text; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  // Writes nothing and counts the text among the kinds the save reports as left out.
  GX_Result serialize(GX_File_IO& io) const override;
  // No record exists to be read.
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO& io) override;
  // Every value into a new or existing arc text; false for another class.
  bool copy_to(GX_Object*& target) override;

  Zy_Pt get_point(int n, int sub) const override;
  double get_real(int n, int sub) const override;
  int32_t get_int(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_int(int32_t n, int32_t value, int32_t sub) override;
  void set_point(int32_t n, const Zy_Pt& value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;

  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code, int& index,
            GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Moves the centre; the characters follow at the next build.
  void translate(const Zy_Tran& t, int16_t mode) override;

  // Every character takes the drawing's style of that name (or the default style), then the
  // arc text's height and width factor, and is built again.
  void init_text_style(GX_Drawing* d, const char* name);
  // The characters, reversed first when asked (a double-byte character moves whole).
  void deal_string();
  // Places the characters on the arc. Nothing moves for a radius or effective radius that is
  // not positive, or an alignment it does not know.
  void set_pt_and_angle();

  const std::vector<std::unique_ptr<GX_Text>>& text_list() const { return texts_; }
  const Zy_Pt& center_pos() const { return centre_; }
  void center_pos(const Zy_Pt& c) { centre_ = c; }
  double start_angle() const { return start_; }
  void start_angle(double a) { start_ = a; }
  double end_angle() const { return end_; }
  void end_angle(double a) { end_ = a; }
  double radius() const { return radius_; }
  void radius(double r) { radius_ = r; }
  double height() const { return height_; }
  void height(double h) { height_ = h; }
  double width_scale() const { return width_scale_; }
  void width_scale(double w) { width_scale_ = w; }
  double space() const { return space_; }
  void space(double s) { space_ = s; }
  double arc_offset() const { return arc_offset_; }
  void arc_offset(double v) { arc_offset_ = v; }
  double left_offset() const { return left_offset_; }
  void left_offset(double v) { left_offset_ = v; }
  double right_offset() const { return right_offset_; }
  void right_offset(double v) { right_offset_ = v; }
  bool reverse() const { return reverse_; }
  void reverse(bool v) { reverse_ = v; }
  bool outside() const { return outside_; }
  void outside(bool v) { outside_ = v; }
  bool rotate180() const { return rotate180_; }
  void rotate180(bool v) { rotate180_ = v; }
  uint32_t att() const { return att_; }
  void att(uint32_t a) { att_ = a; }
  const std::string& str() const { return text_; }
  void str(const char* s) { text_ = s ? s : ""; }
  const std::string& text_name() const { return style_name_; }
  void text_name(const char* s) { style_name_ = s ? s : ""; }

 private:
  std::vector<std::unique_ptr<GX_Text>> texts_;
  double start_ = 0.0;
  double end_ = 0.0;
  double radius_ = 0.0;
  Zy_Pt centre_;
  std::string text_;
  std::string style_name_;
  double space_ = 0.0;
  bool reverse_ = false;
  bool outside_ = true;
  bool rotate180_ = false;
  uint32_t att_ = att_fit;
  double arc_offset_ = 0.0;
  double left_offset_ = 0.0;
  double right_offset_ = 0.0;
  double height_ = 0.425;
  double width_scale_ = 1.0;
  std::string scratch_;
};
