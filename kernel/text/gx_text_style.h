#pragma once

// GX_Text_Style: the text properties that texts, dimension styles and the other text owners
// copy: main and big font, height, width factor, rotation, oblique angle, style flags and
// alignment. A drawing owns the styles of its table and every text owns its own copy; the
// font libraries belong to the kernel resources' font cache and are only borrowed.

#include <cstdint>
#include <string>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"

class GX_Font_Library;

namespace gx_prop {
// Codes a text style answers; a text answers them for its private style.
enum GX_Text_Style_Prop : int32_t {
  prop_text_angle = -111,
  prop_text_height = -112,  // a style takes only heights above 0
  prop_text_width_scale = -113,
  prop_text_oblique = -115,
  prop_text_font = -303,
  prop_text_big_font = -307,
};
}  // namespace gx_prop

// The default font files: the main font and the big font of a style that names none.
ZYKERN_API extern const char* g_default_fname;
ZYKERN_API extern const char* g_default_big_fname;
// The TrueType file that draws what a drawing's shape fonts lack (CJK, Cyrillic, Greek); the
// platform's alias table maps it to an installed face.
ZYKERN_API extern const char* g_missing_glyph_fname;
// Its library, from the cache (loaded on first use); null when no face answers.
ZYKERN_API GX_Font_Library* gx_missing_glyph_font();

class ZYKERN_API GX_Text_Style : public GX_Attribute {
 public:
  // font_style bits the layout reads.
  enum { style_upside_down = 0x40, style_backward = 0x80, style_vertical = 0x100 };

  GX_Text_Style();
  // The fonts are taken from the cache by file name, with the default fonts as fallbacks.
  GX_Text_Style(const char* name, const char* font_file, const char* big_font_file,
                double height, double width_scale, double oblique, double angle,
                int32_t font_style, int32_t ali_flag);
  GX_Text_Style(const GX_Text_Style& other);
  GX_Text_Style& operator=(const GX_Text_Style& other);
  ~GX_Text_Style() override;

  GX_ID object_id() const override { return gx_id::id_text_style; }
  GX_Result serialize(GX_File_IO& io) const override;
  GX_Result materialize(const GX_Opcode& op, GX_File_IO& io) override;
  // Appends the style to the reading drawing's style table (unless it is already last).
  GX_Result process(GX_File_IO& io) override;
  // A whole copy: into a null target a new style, into a style every field; false for a
  // target of another class.
  bool copy_to(GX_Object*& target) override;

  double get_real(int n, int sub) const override;
  const char* get_string(int n, int sub) override;
  void set_real(int32_t n, double value, int32_t sub) override;
  void set_string(int32_t n, const char* value, int32_t sub) override;

  // What a text takes from a style: the reals, font_style, ali_flag, both fonts and the
  // name; the target's use_gdi, fixed_height, font_name and gdi_font stay.
  void copy_to(GX_Text_Style& other) const;
  // Name "*default", the default fonts, height 10, width factor 1, no rotation or slant.
  void load_default();
  // The style's values into the stream's text state, which writes the option records of
  // those that changed.
  GX_Result sync_write(GX_File_IO& io) const;
  // The reading side: the drawing's style named by the stream's state, then the state's
  // values and fonts.
  GX_Result sync_read(const GX_Opcode& op, GX_File_IO& io);

  // Renames go past the drawing's style index, which files the style again.
  GX_String& name() {
    name_changing();
    return name_;
  }
  const GX_String& name() const { return name_; }
  void name(const char* n) {
    name_changing();
    name_ = n ? n : "";
  }
  GX_Font_Library* font_lib() const { return font_lib_; }
  void font_lib(GX_Font_Library* lib) { font_lib_ = lib; }
  // From the cache (loaded on first use); falls back to g_default_fname. Null does nothing.
  void font_lib(const char* file);
  GX_Font_Library* big_font_lib() const { return big_font_lib_; }
  void big_font_lib(GX_Font_Library* lib) { big_font_lib_ = lib; }
  // As font_lib, falling back to g_default_big_fname.
  void big_font_lib(const char* file);

  double* reals() { return reals_; }
  int32_t* longs() { return longs_; }
  double height() const { return reals_[0]; }
  void height(double v) { reals_[0] = v; }
  double width_scale() const { return reals_[1]; }
  void width_scale(double v) { reals_[1] = v; }
  double angle() const { return reals_[2]; }
  void angle(double v) { reals_[2] = v; }
  double oblique_angle() const { return reals_[3]; }
  void oblique_angle(double v) { reals_[3] = v; }
  int32_t font_style() const { return longs_[0]; }
  void font_style(int32_t v) { longs_[0] = v; }
  int32_t ali_flag() const { return longs_[1]; }
  void ali_flag(int32_t v) { longs_[1] = v; }
  int32_t use_gdi() const { return longs_[2]; }
  void use_gdi(int32_t v) { longs_[2] = v; }
  int32_t fixed_height() const { return longs_[3]; }
  void fixed_height(int32_t v) { longs_[3] = v; }
  const char* font_name() const { return font_name_.c_str(); }
  void font_name(const char* n) { font_name_ = n ? n : ""; }
  GX_String& gdi_font() { return gdi_font_; }
  const GX_String& gdi_font() const { return gdi_font_; }
  void gdi_font(const char* n) { gdi_font_ = n ? n : ""; }

 private:
  GX_String name_;
  GX_Font_Library* font_lib_ = nullptr;
  GX_Font_Library* big_font_lib_ = nullptr;
  double reals_[4] = {10.0, 0.0, 0.0, 0.0};
  int32_t longs_[4] = {0, 0, 0, 0};
  std::string font_name_;
  GX_String gdi_font_;
  // Scratch for get_string.
  std::string text_;
};

// A text's answer to prop_text_font or prop_text_big_font: the CP936 name of that font of
// `style`, kept in `scratch`. Null for another code or when the style has no such font, so
// the text can pass the code on.
const char* gx_style_font_name(const GX_Text_Style* style, int32_t prop, std::string& scratch);
