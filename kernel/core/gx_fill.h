#pragma once

// GX_Fill: the translucent fill an entity may carry: a colour and an alpha (0 transparent to
// 255 opaque). A translucent fill keeps a 100 x 100 image of its colour with a uniform alpha
// channel; drawing stretches that image over the entity's screen rectangle, clipped to its
// outline. An opaque fill paints the outline polygon in its colour.
//
// Ownership: the fill owns its image; copying is withheld (a copy would share it).

#include <cstdint>
#include <memory>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class CxImage;
class Zy_Pt;
class Zy_Qdc;
class Zy_Rect;
class Zy_Tran;

class ZYKERN_API GX_Fill {
 public:
  // Side of the square image, in pixels; the image is stretched, whatever the entity's size.
  static constexpr int kImageSize = 100;

  // Colour 0, opaque, no image.
  GX_Fill();
  // A translucent fill (alpha below 255) builds its image at once; alpha above 255 is taken
  // as 255.
  GX_Fill(int32_t color, uint16_t alpha);
  virtual ~GX_Fill();
  GX_Fill(const GX_Fill&) = delete;
  GX_Fill& operator=(const GX_Fill&) = delete;

  int32_t color() const { return color_; }
  // A different colour is stored and the image rebuilt.
  void color(int32_t c);
  uint16_t alpha() const { return alpha_; }
  // Values above 255 are ignored; a different value is stored and the image rebuilt.
  void alpha(uint16_t a);
  // (Re)builds the image: the colour with every alpha value set to the fill's alpha.
  void create_image();
  // The image, null until built (or when it could not be made).
  const CxImage* image() const { return image_.get(); }

  // Draws the fill of an entity whose bounding rectangle is `rect` and whose outline is
  // pts[0..count), mapped to pixels by `view`, on `dc` (the surface's device context when
  // null): translucent fills through draw_clipped, opaque ones through draw_solid.
  void draw(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Rect& rect, int count,
            const Zy_Pt* pts);
  // The image stretched over the screen rectangle of `rect`, clipped to the outline. Any clip
  // the device context had stays in force and is restored afterwards. Nothing without an
  // image, for fewer than three points, or for a rectangle without width or height (in
  // drawing units or on screen).
  void draw_clipped(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Rect& rect, int count,
                    const Zy_Pt* pts);
  // An opaque fill: the outline polygon (alternate rule) in the fill colour. Nothing for a
  // translucent fill or fewer than three points. The device context's pen and brush are
  // restored afterwards.
  void draw_solid(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Rect& rect, int count,
                  const Zy_Pt* pts);
  // The image stretched, unclipped, over the screen rectangle spanned by p1 and p2.
  void draw_rect(HDC dc, Zy_Qdc& qdc, const Zy_Tran& view, const Zy_Pt& p1, const Zy_Pt& p2);

 private:
  int32_t color_ = 0;
  uint16_t alpha_ = 255;
  std::unique_ptr<CxImage> image_;
};
