// What a TrueType text node reads of a text entity.

#include "kernel/core/db/gx_font_library.h"
#include "kernel/text/gx_text.h"

double GX_Text::style_height() const { return style_->height(); }

std::string GX_Text::face_name() const {
  const GX_Font_Library* lib = style_->font_lib();
  return lib ? lib->name().to_cp936() : std::string();
}
