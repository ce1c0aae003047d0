#pragma once

// GX_Trace_Text: a string written along a path, each character a single-line text on the path
// turned to follow it. The path is a point set the text keeps and saves; while it is linked
// to a curve, build_draw first takes the path again from that curve. The link is weak: it is
// the curve's system id, looked up in the drawing at each build, so a deleted curve reads as
// none and the text keeps the path it last had. Owns its strings, its items (rebuilt with undo
// paused, never added to a drawing), a private copy of its style, its pattern and the fill
// outlines and lines the pattern makes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/gx_drawable.h"
#include "kernel/text/gx_text.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_void_list.h"

class GX_Drawing;
class GX_Hatch_Type;

namespace gx_prop {
enum GX_Trace_Text_Prop : int32_t {
  prop_trace_text_space = -116,
  prop_trace_text_start_offset = -127,
  prop_trace_text_end_offset = -128,
  prop_trace_text_start_param = -130,
  prop_trace_text_end_param = -131,
  prop_trace_text_att = -211,           // read only
  prop_trace_text_pattern_type = -218,  // write only
};
}  // namespace gx_prop

class ZYKERN_API GX_Trace_Text : public GX_Drawable {
 public:
  // Arrangement that spreads the characters over the whole path.
  static constexpr uint32_t kSpread = 4;

  GX_Trace_Text();
  ~GX_Trace_Text() override;

  GX_ID object_id() const override { return gx_id::id_trace_text; }
  GX_Type object_type() const override { return gx_id::type_annotation; }
  // Attribute records (and the style's option records), 'S', extension block, text, style
  // name, eight reals, three flags, arrangement, path and pattern block. The link to the
  // curve is not saved: a text read back keeps its saved path.
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // Values, path, pattern and the drawable part into a new or existing traced text (the start
  // and end parameters stay); both keep the link to the curve. False for another class.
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
  // A path of fewer than two points leaves everything as it was.
  void build_draw() override;
  void draw_key_point(HDC, Zy_Qdc&, const Zy_Tran&) override {}
  // The items; with a pattern, the pattern's lines and the glyph outlines instead.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) override;
  // Maps the path; mode 1 also the items, fill outlines and lines and the extents.
  void translate(const Zy_Tran& t, int16_t mode) override;

  // Links the text to `curve` by its system id and takes its path now (null unlinks). A curve
  // that is in no drawing gives its path but no link.
  void path_entity(GX_Drawable* curve);
  // The linked curve while it is still in the text's drawing (or the current one), else null.
  GX_Drawable* path_entity() const;
  uint32_t path_id() const { return path_id_; }
  bool is_have_htype() const;

  const std::vector<std::unique_ptr<GX_Text>>& text_list() const { return items_; }
  const std::string& str() const { return text_; }
  void str(const char* s) { text_ = s ? s : ""; }
  const std::string& style_name() const { return style_name_; }
  // Keeps the name and takes a private copy of the style of that name from the text's
  // drawing (or the current one); without one the items keep their own default style.
  void style_name(const char* s);
  // The private style copy; null while the style name found none (the items then take the
  // default style).
  GX_Text_Style* text_style() { return style_.get(); }
  GX_Hatch_Type& htype() { return *pattern_; }
  double space() const { return space_; }
  void space(double v) { space_ = v; }
  bool rotate180() const { return rotate180_; }
  void rotate180(bool v) { rotate180_ = v; }
  bool backword() const { return backwards_; }
  void backword(bool v) { backwards_ = v; }
  uint32_t att() const { return att_; }
  void att(uint32_t a) { att_ = a; }
  double offset() const { return offset_; }
  void offset(double v) { offset_ = v; }
  bool is_loop() const { return loop_; }
  void is_loop(bool v) { loop_ = v; }
  double height() const { return height_; }
  void height(double v) { height_ = v; }
  double width_scale() const { return width_scale_; }
  void width_scale(double v) { width_scale_ = v; }
  double start_offset() const { return start_offset_; }
  void start_offset(double v) { start_offset_ = v; }
  double end_offset() const { return end_offset_; }
  void end_offset(double v) { end_offset_ = v; }
  const Zy_Pt_Set& pt_set() const { return path_; }
  void pt_set(const Zy_Pt_Set& s) { path_ = s; }
  double start_param() const { return start_param_; }
  void start_param(double v) { start_param_ = v; }
  double end_param() const { return end_param_; }
  void end_param(double v) { end_param_ = v; }
  const Zy_Void_List& fill_loops() const { return loops_; }
  const Zy_Void_List& fill_ptsets() const { return ptsets_; }

 private:
  void take_path(GX_Drawable& curve);
  void find_style(GX_Drawing* d);
  // The private style, made from the default style when the text has none.
  GX_Text_Style& own_style();
  void clear_fill();
  std::vector<Zy_Pt> working_path() const;

  std::vector<std::unique_ptr<GX_Text>> items_;
  std::string text_;
  std::string style_name_;
  std::unique_ptr<GX_Hatch_Type> pattern_;
  std::unique_ptr<GX_Text_Style> style_;
  double space_ = 0.0;
  bool rotate180_ = false;
  bool backwards_ = false;
  uint32_t att_ = kSpread;
  double offset_ = 0.0;
  bool loop_ = false;
  double height_ = 0.425;
  double width_scale_ = 1.0;
  double start_offset_ = 0.0;
  double end_offset_ = 0.0;
  Zy_Pt_Set path_;
  double start_param_ = 0.0;
  double end_param_ = 0.0;
  uint32_t path_id_ = 0;
  Zy_Void_List loops_;   // owned Zy_Loop*
  Zy_Void_List ptsets_;  // owned Zy_Pt_Sets*
  std::string scratch_;
};
