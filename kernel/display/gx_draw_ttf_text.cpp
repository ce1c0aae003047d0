/*
 * Turns one text entity into a single GDI text call. Each draw maps the source's insertion point
 * and height through the view transform, bounds the face name, and builds a font that lives only
 * for that call.
 */
#include "kernel/display/gx_draw_ttf_text.h"

#include <cmath>
#include <cstring>

#include "kernel/core/gx_drawable.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_tran.h"

GX_Ttf_Text_Source::~GX_Ttf_Text_Source() = default;

const char* GX_Draw_TTF_Text::default_face() { return "\xCB\xCE\xCC\xE5"; }

GX_Draw_TTF_Text::GX_Draw_TTF_Text(COLORREF color, GX_Ttf_Text_Source* text) : text_(text) {
  this->color(color);
  // The cast gives null when the source is null or is not a GX_Drawable.
  drawable(dynamic_cast<GX_Drawable*>(text));
}

std::string GX_Draw_TTF_Text::bounded_face(const char* face) {
  if (!face || !*face) return default_face();
  // A face field holds 31 bytes and its terminator.
  constexpr size_t kMax = 31;
  std::string out;
  const size_t n = std::strlen(face);
  size_t i = 0;
  while (i < n) {
    const bool lead = static_cast<unsigned char>(face[i]) >= 0x81 && i + 1 < n;
    const size_t w = lead ? 2 : 1;
    // With 30 bytes taken, a double-byte character would make 32, so the name ends at 30.
    if (out.size() + w > kMax) break;
    out.append(face + i, w);
    i += w;
  }
  return out;
}

void GX_Draw_TTF_Text::draw(HDC hdc, const Zy_Tran& t) {
  if (!hdc || !text_) return;
  const Zy_Pt p = text_->insertion_point() * t;
  const double h = text_->style_height() * t.scaling();
  // A height of 0 makes CreateFontA choose its default size.
  font_height_ = std::isfinite(h) ? int(zy_saturate_pixel(h)) : 0;
  const std::string face = bounded_face(text_->face_name().c_str());
  // Kernel strings are code page 936 whatever their style says; the Chinese character set
  // makes the font engine decode them so.
  HFONT font = CreateFontA(font_height_, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE,
                           GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                           DEFAULT_QUALITY, 0, face.c_str());
  if (!font) return;
  HGDIOBJ old = SelectObject(hdc, font);
  const std::string s = text_->text_string();
  if (!s.empty())
    TextOutA(hdc, zy_saturate_pixel(p.x), zy_saturate_pixel(p.y), s.c_str(), int(s.size()));
  // The font must leave the device context before it is deleted.
  SelectObject(hdc, old);
  DeleteObject(font);
}
