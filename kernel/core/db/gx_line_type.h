#pragma once

// Line types: a dash pattern parsed from a line-type-library definition ("A,.5,-.25", with
// bracketed shape or text elements) and kept as a ring of nodes, and the dashing that cuts a
// polyline into the pieces to draw. Ownership: a line type owns its pattern ring, the ring
// owns its nodes; a node borrows its text style and shape. A drawing owns the line types of
// its table (resource line types are copied in, never shared).

#include <cstdint>
#include <string>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_Text_Style;
class Zy_Pt_List;
class Zy_Pt_Sets;
class Zy_Shx_Char;

// One element of a pattern: a dash (> 0), a gap (< 0, its magnitude the length), a dot (0) or
// a bracketed shape/text element (value 0, complex code 2, shape flag 1).
class ZYKERN_API GX_Linetype_Node {
 public:
  static constexpr size_t kMaxText = 31;

  GX_Linetype_Node() = default;
  GX_Linetype_Node(double value, double scale, double rotation, double x_offset,
                   double y_offset, int16_t shape_flag, int16_t complex_code);
  virtual ~GX_Linetype_Node();
  GX_Linetype_Node(const GX_Linetype_Node&) = delete;
  GX_Linetype_Node& operator=(const GX_Linetype_Node&) = delete;

  GX_Linetype_Node* next() const { return next_; }
  GX_Linetype_Node* prev() const { return prev_; }
  double val() const { return value_; }
  int16_t complexshapecode() const { return complex_code_; }
  void complexshapecode(int16_t c) { complex_code_ = c; }
  double scale() const { return scale_; }
  double rotang() const { return rotation_; }
  void rotang(double r) { rotation_ = r; }
  double xoffset() const { return x_offset_; }
  void xoffset(double v) { x_offset_ = v; }
  double yoffset() const { return y_offset_; }
  void yoffset(double v) { y_offset_ = v; }
  int16_t shape_flag() const { return shape_flag_; }
  void shape_flag(int16_t f) { shape_flag_ = f; }
  uint16_t stroffset() const { return str_offset_; }
  void stroffset(uint16_t v) { str_offset_ = v; }
  GX_Text_Style* text_style() const { return text_style_; }
  void text_style(GX_Text_Style* s) { text_style_ = s; }
  // The element text, at most kMaxText bytes (cut at a character boundary).
  const char* string() const { return text_.c_str(); }
  void string(const char* s);
  Zy_Shx_Char* shape_char() const { return shape_; }
  void shape_char(Zy_Shx_Char* s) { shape_ = s; }
  bool is_symmetry() const { return symmetric_; }
  void is_symmetry(bool v) { symmetric_ = v; }
  // Only tells whether the name is a shape file name; nothing is kept.
  static bool init_font_char(const char* name);

  // A copy of every value (links cleared; text style and shape borrowed as they are).
  GX_Linetype_Node* clone() const;

 private:
  friend class GX_Linetype_Loop;
  GX_Linetype_Node* prev_ = nullptr;
  GX_Linetype_Node* next_ = nullptr;
  double value_ = 0.0;
  int16_t complex_code_ = 0;
  double scale_ = 1.0;
  double rotation_ = 0.0;
  double x_offset_ = 0.0;
  double y_offset_ = 0.0;
  int16_t shape_flag_ = 0;
  uint16_t str_offset_ = 0;
  GX_Text_Style* text_style_ = nullptr;
  std::string text_;
  Zy_Shx_Char* shape_ = nullptr;
  bool symmetric_ = false;
};

// The pattern ring. One node has null links; from two nodes on the ring is closed. Owns its
// nodes.
class ZYKERN_API GX_Linetype_Loop {
 public:
  GX_Linetype_Loop() = default;
  virtual ~GX_Linetype_Loop();
  GX_Linetype_Loop(const GX_Linetype_Loop&) = delete;
  GX_Linetype_Loop& operator=(const GX_Linetype_Loop&) = delete;

  GX_Linetype_Node* head() const { return head_; }
  // Appends after the last node (ownership taken; null ignored).
  void add(GX_Linetype_Node* node);
  int count() const { return count_; }
  void clear();

 private:
  GX_Linetype_Node* head_ = nullptr;
  int count_ = 0;
};

class ZYKERN_API GX_Line_Type : public GX_Attribute {
 public:
  static constexpr size_t kMaxText = 255;
  // Dashing never produces more pieces than this, whatever the switches say.
  static constexpr int kMaxPieces = 4000000;

  // Hook that resolves a bracketed element to a shape of the SHX shape interpreter: the
  // element's name and its style or file. Set by the text layer; null keeps elements as dots.
  using Shape_Resolver = Zy_Shx_Char* (*)(const char* name, const char* file);
  static Shape_Resolver shape_resolver;

  // Records a creation step; the most-repetitions value from the active settings' long[43].
  GX_Line_Type();
  ~GX_Line_Type() override;
  GX_Line_Type(const GX_Line_Type&) = delete;
  GX_Line_Type& operator=(const GX_Line_Type&) = delete;

  GX_ID object_id() const override { return gx_id::id_line_type; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  // A null target gets a new line type (in no list) with its own copy of the pattern.
  bool copy_to(GX_Object*& target) override;

  const char* name() const { return name_.c_str(); }
  void name(const char* s);
  const char* desc() const { return desc_.c_str(); }
  void desc(const char* s);
  const char* data() const { return data_.c_str(); }
  // Replaces the definition text only (at most kMaxText bytes); the pattern stays.
  void data(const char* s);
  uint16_t index() const { return index_; }
  void index(uint16_t i) { index_ = i; }
  double pattern_length() const { return pattern_length_; }
  void pattern_length(double l) { pattern_length_ = l; }
  GX_Linetype_Loop& linetype_loop() { return loop_; }
  const GX_Linetype_Loop& linetype_loop() const { return loop_; }
  double scale() const { return scale_; }
  void scale(double s) { scale_ = s; }
  double max_persize() const { return max_persize_; }
  void max_persize(double m) { max_persize_ = m; }
  int32_t symmetry_node_count() const { return symmetric_count_; }

  // Parses a definition and appends its nodes (the pattern is not cleared); the pattern
  // length becomes the sum of the element magnitudes. Always true.
  bool init_data(const char* definition);
  // Name and description from a header text "NAME,description"; a missing part is kept.
  bool init_dec(const char* header);
  // Marks the nodes around which the pattern reads the same both ways; returns their count.
  int compute_symmetry_node();

  // Cuts the polyline pts[0..n) into the pieces of the pattern at `scale`. With `limit` on,
  // a polyline of more repetitions than max_persize() is not dashed; independently of it the
  // piece count is capped at kMaxPieces. `recompute` refreshes the symmetry marks first.
  // True when dashed; false when `out` holds the polyline unchanged.
  bool render_line_type(const Zy_Pt* pts, int n, double scale, Zy_Pt_Sets& out, bool limit,
                        bool recompute);
  // Walks `length` along pts[0..n) from `start` (which must lie on a segment) and appends the
  // points passed to `out`, `start` first. False when the walk reaches the polyline's end or
  // `start` lies on no segment.
  static bool get_point_of_pts(const Zy_Pt* pts, int32_t n, const Zy_Pt& start, double length,
                               Zy_Pt_List& out);

 private:
  std::string name_, desc_, data_;
  uint16_t index_ = 0;
  double pattern_length_ = 1.0;
  GX_Linetype_Loop loop_;
  double scale_ = 1.0;
  double max_persize_ = 100.0;
  int32_t symmetric_count_ = 0;
};

// The rendition record that names the line type of the entities that follow in a file.
class ZYKERN_API GX_Ltype_Name : public GX_Attribute {
 public:
  GX_Ltype_Name() = default;
  explicit GX_Ltype_Name(const char* name) : name_(name) {}
  GX_ID object_id() const override { return gx_id::id_ltype_name; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result process(GX_File_IO& io) override;
  GX_String& name() { return name_; }

 private:
  GX_String name_;
};
