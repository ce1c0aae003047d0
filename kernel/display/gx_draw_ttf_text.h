#pragma once

// GX_Draw_TTF_Text: a draw node that writes one text entity with a TrueType font through the
// device context, reading position, height, face and string from its text each time it
// draws. It borrows the text.

#include <string>

#include "kernel/core/gx_draw_node.h"
#include "zybase/zy_pt.h"

// What the node reads of the text it shows; the text entity (`GX_Text`) implements it, from
// the floor above.
class ZYKERN_API GX_Ttf_Text_Source {
 public:
  virtual ~GX_Ttf_Text_Source();
  virtual Zy_Pt insertion_point() const = 0;
  // The style's height in drawing units.
  virtual double style_height() const = 0;
  // The style's font face as code page 936 bytes; empty when the style has no font.
  virtual std::string face_name() const = 0;
  // The string as code page 936 bytes.
  virtual std::string text_string() const = 0;
};

class ZYKERN_API GX_Draw_TTF_Text : public GX_Draw_Node {
 public:
  // Face used when the style names none ("宋体" as code page 936 bytes).
  static const char* default_face();

  GX_Draw_TTF_Text() = default;
  // The text is also the node's drawable when it is one.
  GX_Draw_TTF_Text(COLORREF color, GX_Ttf_Text_Source* text);
  int draw_node_id() const override { return kTtfText; }
  using GX_Draw_Node::draw;
  // Writes the string at its insertion point, horizontally, in the device context's current
  // text colour and alignment; the font height is the style height at the view's scale.
  void draw(HDC hdc, const Zy_Tran& t);
  // The font height in pixels of the last draw.
  int font_height() const { return font_height_; }
  GX_Ttf_Text_Source* text() const { return text_; }

  // The face name as CreateFontA may take it: at most 31 bytes, never splitting a
  // double-byte character; the default face for null or empty names.
  static std::string bounded_face(const char* face);

 private:
  GX_Ttf_Text_Source* text_ = nullptr;  // borrowed
  int font_height_ = 0;
};
