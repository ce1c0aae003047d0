#pragma once

// GX_Dim_Style: the dimensioning values of a drawing's dimension style, and the private style
// every dimension, leader and tolerance frame owns. The values sit in four small tables
// (colours, 16-bit integers, reals, flags) indexed by the DWG dimension variable that the
// exchange plug-in stores there; gx_dim names the indexes. Only a few values shape the
// kernel's own drawing of dimensions; the rest are carried between plug-in, host and file.

#include <cstdint>
#include <memory>
#include <string>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/text/gx_text_style.h"
#include "kernel/zykern_export.h"

class GX_Drawing;

namespace gx_dim {

enum Color : int { DIMCLRE = 0, DIMCLRT = 1, DIMCLRD = 2, color_count = 3 };

enum Int : int {
  DIMALTD = 0,
  DIMALTTD = 1,
  DIMALTU = 2,
  DIMAUNIT = 3,
  DIMDEC = 4,
  DIMFIT = 5,
  DIMJUST = 6,
  DIMTAD = 7,
  DIMTDEC = 8,
  DIMTZIN = 9,
  DIMTOLJ = 10,
  int_unassigned_11 = 11,
  DIMZIN = 12,
  int_unassigned_13 = 13,
  DIMADEC = 14,
  int_count = 15,
};

enum Real : int {
  DIMALTF = 0,
  DIMASZ = 1,
  DIMCEN = 2,
  DIMDLE = 3,
  DIMDLI = 4,
  DIMEXE = 5,
  DIMEXO = 6,
  DIMGAP = 7,
  DIMLFAC = 8,
  DIMRND = 9,
  DIMSCALE = 10,
  DIMTM = 11,
  DIMTP = 12,
  DIMTSZ = 13,
  DIMTVP = 14,
  DIMTXT = 15,
  DIMTFAC = 16,
  ARROW_SHAPE = 17,  // a gx_dim_geom::Arrow_Shape; 0 in files that predate it
  real_count = 18,
};

enum Flag : int {
  DIMALT = 0,
  DIMALTTZ = 1,
  DIMALTZ = 2,
  flag_unassigned_3 = 3,
  DIMLIM = 4,
  DIMSAH = 5,
  DIMSD1 = 6,
  DIMSD2 = 7,
  DIMSE1 = 8,
  DIMSE2 = 9,
  flag_unassigned_10 = 10,
  DIMSOXD = 11,
  DIMTIH = 12,
  DIMTIX = 13,
  DIMTOFL = 14,
  DIMTOH = 15,
  DIMTOL = 16,
  flag_unassigned_17 = 17,
  DIMUPT = 18,
  flag_unassigned_19 = 19,
  flag_unassigned_20 = 20,
  flag_count = 21,
};

// Decimal places a formatted value may carry; DIMDEC comes from files and is clamped to it.
constexpr int kMaxDecimals = 16;

}  // namespace gx_dim

class ZYKERN_API GX_Dim_Style : public GX_Attribute {
 public:
  // The defaults come from the current settings (the process defaults without a context).
  GX_Dim_Style();
  GX_Dim_Style(const GX_Dim_Style&) = default;
  GX_Dim_Style& operator=(const GX_Dim_Style&) = default;
  ~GX_Dim_Style() override;

  GX_ID object_id() const override { return gx_id::id_dim_style; }
  // Opcode 'Q' and the fields of serialize_ex.
  GX_Result serialize(GX_File_IO& io) const override;
  // Reads the fields of serialize_ex under the version gates of the file being read. A
  // record cut short or holding a real that is no number is refused and changes nothing.
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  GX_Result materialize(GX_File_IO& io);
  // Appends the style to the reading drawing's dimension-style list.
  GX_Result process(GX_File_IO& io) override;
  // The record without its opcode, as dimensions, leaders and tolerances embed it. The flag
  // table and the text style have no place in the record and come back as defaults.
  GX_Result serialize_ex(GX_File_IO& io) const;

  // Name, tables, show flags and text style into `other`.
  void copy_to(GX_Dim_Style& other) const;
  // Into a null target a new style, into a style everything; false for another class.
  bool copy_to(GX_Object*& target) override;
  // The exchange plug-in calls this after filling a style; there is nothing to derive.
  void build(GX_Drawing*) {}

  GX_String& name() { return name_; }
  const GX_String& name() const { return name_; }
  void name(const char* n) { name_ = n ? n : ""; }
  std::string char_name() const { return name_.to_cp936(); }

  const int32_t* color() const { return colors_; }
  const uint16_t* int_val() const { return ints_; }
  const double* real_val() const { return reals_; }
  const bool* bool_val() const { return flags_; }
  int32_t color(int i) const { return i >= 0 && i < gx_dim::color_count ? colors_[i] : 0; }
  uint16_t int_val(int i) const { return i >= 0 && i < gx_dim::int_count ? ints_[i] : 0; }
  double real_val(int i) const { return i >= 0 && i < gx_dim::real_count ? reals_[i] : 0.0; }
  bool bool_val(int i) const { return i >= 0 && i < gx_dim::flag_count ? flags_[i] : false; }
  // Out-of-range indexes are ignored.
  void color(int i, int32_t v);
  void int_val(int i, uint16_t v);
  void real_val(int i, double v);
  void bool_val(int i, bool v);

  bool show_value() const { return show_value_; }
  void show_value(bool v) { show_value_ = v; }
  bool show_index() const { return show_index_; }
  void show_index(bool v) { show_index_ = v; }
  GX_Text_Style& text_style() { return text_style_; }
  const GX_Text_Style& text_style() const { return text_style_; }
  // The text style turned to `angle` and `height` high, as a dimension lays its text out,
  // read only: the last two asked for are kept and handed out again while the text style
  // holds the same values, so that the texts of many dimensions share one. Only builds ask,
  // and the builds of dimensions sharing a style run on one thread at a time.
  std::shared_ptr<const GX_Text_Style> posed_text_style(double angle, double height) const;

  // DIMDEC clamped to 0..gx_dim::kMaxDecimals.
  int decimals() const;
  // The printf format of measured values, "%.<decimals>f".
  std::string get_dim_dec_string() const;
  // `value` printed with decimals() places; a value that is no number prints as "0".
  std::string format_value(double value) const;

 private:
  GX_String name_;
  int32_t colors_[gx_dim::color_count] = {};
  uint16_t ints_[gx_dim::int_count] = {};
  double reals_[gx_dim::real_count] = {};
  bool flags_[gx_dim::flag_count] = {};
  bool show_value_ = true;
  bool show_index_ = false;
  GX_Text_Style text_style_;
  mutable std::shared_ptr<const GX_Text_Style> posed_[2];
};
