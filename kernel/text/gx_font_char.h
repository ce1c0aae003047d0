#pragma once

// Glyph records of SHP fonts. A GX_Font_Char owns its strokes (each a Zy_Void_List of owned
// Zy_Pt values, built pen step by pen step) and the point sets made from them; copies own
// their own. A GX_Sub_Shp owns the text of one sub-shape definition.

#include <cstdint>
#include <string>

#include "kernel/core/gx_object.h"
#include "kernel/zykern_export.h"
#include "platform/win_types.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_void_list.h"

class Zy_Tran;

class ZYKERN_API GX_Font_Char : public GX_Attribute {
 public:
  explicit GX_Font_Char(uint16_t code = 0);
  GX_Font_Char(const GX_Font_Char& other);
  GX_Font_Char& operator=(const GX_Font_Char& other);
  ~GX_Font_Char() override;

  GX_ID object_id() const override { return gx_id::id_font_char; }
  GX_Result serialize(GX_File_IO&) const override { return gx_result::ok; }
  GX_Result materialize(const GX_Opcode&, GX_File_IO&) override { return gx_result::ok; }
  GX_Result process(GX_File_IO&) override { return gx_result::ok; }
  GX_Result sync(GX_File_IO&) { return gx_result::ok; }

  uint16_t index() const { return index_; }
  Zy_Void_List& position_list() { return strokes_; }
  const Zy_Void_List& position_list() const { return strokes_; }
  Zy_Pt_Sets& position_set() { return sets_; }
  const Zy_Pt& end_pos() const { return end_; }

  // Starts a new empty stroke.
  void new_pos_list();
  // Appends (x, y, 0) to the last stroke; nothing when no stroke was started.
  void add_pos(double x, double y);
  void set_end_pos(double x, double y) { end_ = Zy_Pt(x, y, 0); }
  // Drops strokes of fewer than two points and turns the rest into position_set (left as it
  // was when none remains).
  void conver_list_to_set();
  // Appends a copy of the point sets mapped by `tran` and moved to `pos` (owned by the
  // caller; nothing when there are none) and advances `pos` by the mapped end position.
  void char_2_pts_sets(Zy_Void_List& out, const Zy_Tran& tran, Zy_Pt& pos) const;
  // Draws the point sets at `pos`, scaled and turned by `angle`, through `view`; advances
  // `pos`.
  void draw(HDC hdc, const Zy_Tran& view, double scale, double angle, Zy_Pt& pos) const;

 private:
  void free_strokes();
  void copy_strokes(const GX_Font_Char& other);

  uint16_t index_;
  Zy_Pt_Sets sets_;
  Zy_Pt end_;
  Zy_Void_List strokes_;
};

class ZYKERN_API GX_Sub_Shp {
 public:
  GX_Sub_Shp() = default;
  // The number is the name read as a decimal number, as shape references give it.
  explicit GX_Sub_Shp(const char* name);
  virtual ~GX_Sub_Shp() = default;
  GX_Sub_Shp(const GX_Sub_Shp&) = default;
  GX_Sub_Shp& operator=(const GX_Sub_Shp&) = default;

  int16_t number() const { return number_; }
  const std::string& name() const { return name_; }
  const std::string& definition() const { return definition_; }
  void definition(const std::string& d) { definition_ = d; }

 private:
  int16_t number_ = 0;
  std::string name_;
  std::string definition_;
};
