#pragma once

// GX_Font_Library: the abstract base of the font libraries (TrueType, SHX, SHP) that the text
// layer provides. The kernel resources keep loaded libraries in a cache and own them; text
// styles only point to them. A library owns its name, description and file name.

#include <cstdint>
#include <string>

#include "kernel/core/gx_object.h"
#include "kernel/core/gx_string.h"
#include "kernel/zykern_export.h"
#include "zybase/zy_pt.h"

class GX_Font_Char;
class Zy_Void_List;

class ZYKERN_API GX_Font_Library : public GX_Attribute {
 public:
  // Font kinds as font_type() reports them.
  enum { font_ttf = 1, font_shp = 3, font_shx = 4 };

  ~GX_Font_Library() override;
  GX_ID object_id() const override { return gx_id::id_font_char; }

  // The name the library is known by: the face name for TrueType, the file name otherwise.
  GX_String& name() { return name_; }
  const GX_String& name() const { return name_; }
  GX_String& desc() { return desc_; }
  // The file name exactly as the library was made from it.
  const char* file_name() const { return file_name_.c_str(); }
  void file_name(const char* f) { file_name_ = f ? f : ""; }

  virtual int font_type() const = 0;
  // The glyph record of a code (SHP fonts); null for the other kinds.
  virtual GX_Font_Char* font_char_set(uint16_t code);
  // The font's height in its own units; text heights are divided by it.
  virtual double height() const;
  // Appends the strokes of character `code` (one new Zy_Pt_List each, owned by the caller),
  // scaled to the text height `h` and width factor `w` and placed at `pos`, and advances
  // `pos`. False, with nothing appended and `pos` unchanged, when the font has no such glyph.
  virtual bool char_2_ptlist(uint32_t code, Zy_Void_List& out, Zy_Pt& pos, double h, double w,
                             bool vertical);
  bool is_ttf_font() const { return font_type() == font_ttf; }

 protected:
  GX_Font_Library() = default;
  GX_Font_Library(const GX_Font_Library&) = default;
  GX_Font_Library& operator=(const GX_Font_Library&) = default;

 private:
  GX_String name_;
  GX_String desc_;
  std::string file_name_;
};
