#pragma once

// GX_Hatch_Type: one hatch pattern (name, description, definition lines, scale, angle) and
// the filling step that covers closed loops with the pattern's line families. Every hatch
// owns one; texts can own one to fill their outlines.
//
// A definition line is "angle, origin x, origin y, offset along, offset across[, dashes...]"
// (degrees and drawing units; dash > 0 drawn, < 0 gap, 0 dot). Lines of one family pass
// through origin + j * offset (turned by the line angle) for every integer j, and the dash
// pattern of each line starts at that lattice point, so dashes line up from line to line.
//
// Filling is linear in lines times loop edges and bounded: a family without spacing across
// its lines, a pattern of length 0 or a scale that is not positive draws nothing, and a fill
// that would need more than max_lines lines or max_pieces dash pieces is refused as a whole
// (capped() tells; the hatch then falls back to its outline or a solid fill).
//
// Ownership: owns its own loops and rendered point sets (Zy_Loop* / Zy_Pt_Sets* in the
// lists). Not copyable; copy_to copies one into another.

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_void_list.h"

class GX_Drawable;
class Zy_Loop;
class Zy_Qdc;
class Zy_Rect;
class Zy_Tran;

// Process-wide limits of one fill, and what a hatch draws instead when they are exceeded.
struct ZYKERN_API GX_Hatch_Limits {
  enum Overflow : int32_t { overflow_outline = 0, overflow_solid = 1 };
  int64_t max_lines = 200000;
  int64_t max_pieces = 4000000;
  Overflow overflow = overflow_outline;
};
ZYKERN_API extern GX_Hatch_Limits g_hatch_limits;

class ZYKERN_API GX_Hatch_Type {
 public:
  // Definition lines one pattern may hold (a file record announcing more is damaged).
  static constexpr int32_t kMaxDefineLines = 100000;

  GX_Hatch_Type();
  virtual ~GX_Hatch_Type();
  GX_Hatch_Type(const GX_Hatch_Type&) = delete;
  GX_Hatch_Type& operator=(const GX_Hatch_Type&) = delete;

  // Replaces the target's pattern by this one (its old definition lines go); the target's
  // loops and rendered sets stay. False for a null target.
  bool copy_to(GX_Hatch_Type* target) const;

  int32_t patterntype() const { return pattern_type_; }
  void patterntype(int32_t v) { pattern_type_ = v; }
  const std::string& name() const { return name_; }
  void name(const std::string& n) { name_ = n; }
  const std::string& desc() const { return desc_; }
  void desc(const std::string& d) { desc_ = d; }
  const std::string& data() const { return data_; }
  void data(const std::string& d) { data_ = d; }
  const std::vector<std::string>& string_list() const { return lines_; }
  void add_define_string(const std::string& line) { lines_.push_back(line); }
  void clear_define_strings() { lines_.clear(); }
  double scale() const { return scale_; }
  void scale(double s) { scale_ = s; }
  double angle() const { return angle_; }
  void angle(double a) { angle_ = a; }
  double savedwg_angle() const { return dwg_angle_; }
  void savedwg_angle(double a) { dwg_angle_ = a; }
  double savedwg_scale() const { return dwg_scale_; }
  void savedwg_scale(double s) { dwg_scale_ = s; }
  Zy_Void_List& loop_list() { return loops_; }
  Zy_Void_List& ptsets_list() { return ptsets_; }
  // The last fill was refused by the limits.
  bool capped() const { return capped_; }

  // Fills the own loops into the own point sets (callers clear first).
  bool build_draw();
  // Moves the own loops and point sets.
  bool translate(const Zy_Tran& t, int16_t mode);
  // The own point sets in the owner's colour (the selection colour, dotted, when the owner
  // is selected); nothing without own loops.
  void draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view, GX_Drawable* owner);
  // Deletes the own loops and point sets; the definition lines stay.
  void clear();

  // Extents of a list of Zy_Loop*; false when none has points.
  static bool get_loops_max_rect(Zy_Rect& out, const Zy_Void_List& loops);
  // Fills the loops with the pattern and appends new Zy_Pt_Sets* (one per inside span of a
  // line) to out. type: 0 every crossing counts, 1 only the outermost areas, 2 the whole
  // outer span. max_gap (optional) receives the largest spacing or gap in drawing units,
  // truncated, or -1. False when there is nothing to fill or the limits refuse the fill
  // (out is then left as it was).
  bool render_loops_to_ptsets_list(const Zy_Void_List& loops, Zy_Void_List& out, int type,
                                   int* max_gap);

  // Deletes the Zy_Loop* / Zy_Pt_Sets* a list holds and empties it.
  static void delete_loops(Zy_Void_List& loops);
  static void delete_ptsets(Zy_Void_List& sets);

 private:
  int32_t pattern_type_ = 1000;
  std::string name_ = " ";
  std::string desc_ = " ";
  std::vector<std::string> lines_;
  std::string data_;
  double scale_ = 1.0;
  double dwg_angle_ = 0.0;
  double dwg_scale_ = 1.0;
  double angle_ = 0.0;
  Zy_Void_List loops_;
  Zy_Void_List ptsets_;
  bool capped_ = false;
};

// Paints point sets mapped by view: one-point sets as pixels, longer ones as polylines
// clipped before conversion, with the pen selected in dc.
ZYKERN_API void gx_draw_ptsets(HDC dc, const Zy_Void_List& sets, const Zy_Tran& view, COLORREF c);
