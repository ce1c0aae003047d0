#pragma once

// GX_Tolerance: a feature control frame. Its text holds rows ('\n') of cells separated by
// "%%v"; a cell written as the font switch "{\Fgdt;x}" is a geometric symbol drawn with the
// gdt font. The cells become single-line texts inside a grid of frame lines, shaped by the
// frame's own dimension style. Texts and lines are owned and rebuilt by build_draw.

#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/text/gx_dim_style.h"

class GX_Line;
class GX_Text;

class ZYKERN_API GX_Tolerance : public GX_Drawable {
 public:
  GX_Tolerance();
  GX_Tolerance(const Zy_Pt& pos, const char* text);
  ~GX_Tolerance() override;

  GX_ID object_id() const override { return gx_id::id_tolerance; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  // Attribute records, '?', extension block, position, height and text. The record has no
  // room for the angle or the dimension style: both come back as defaults.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // Position, text, angle and height into a new or existing frame (which keeps its style);
  // false for another class.
  bool copy_to(GX_Object*& target) override;
  bool pick(const Zy_Pt& p, Zy_Pt_List& scratch, double tol, Zy_Pt& snapped, int& code,
            int& index, GX_Mouse_Tool* tool) override;
  void build_draw() override;
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Moves the position only; the frame follows at the next build.
  void translate(const Zy_Tran& t, int16_t mode) override;

  const Zy_Pt& text_pos() const { return pos_; }
  void text_pos(const Zy_Pt& p) { pos_ = p; }
  double get_height() const { return height_; }
  void set_height(double h) { height_ = h; }
  double angle() const { return angle_; }
  void angle(double a) { angle_ = a; }
  // The frame text (string() of a drawable is its user string).
  const std::string& frame_string() const { return text_; }
  void frame_string(const char* t) { text_ = t ? t : ""; }
  GX_Dim_Style& dimstyle() { return *style_; }
  const std::vector<std::unique_ptr<GX_Text>>& text_list() const { return texts_; }
  const std::vector<std::unique_ptr<GX_Line>>& line_list() const { return lines_; }

  // Builds the cell texts and frame lines.
  void deal_string();

 private:
  GX_Text* add_text(const std::string& s, const Zy_Pt& at, double h, bool symbol);
  void add_line(const Zy_Pt& a, const Zy_Pt& b);

  Zy_Pt pos_;
  double height_ = 0.0;
  double angle_ = 0.0;
  std::string text_;
  std::unique_ptr<GX_Dim_Style> style_;
  std::vector<std::unique_ptr<GX_Text>> texts_;
  std::vector<std::unique_ptr<GX_Line>> lines_;
};
