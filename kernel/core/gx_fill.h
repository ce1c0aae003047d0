#pragma once

// GX_Fill: the translucent fill an entity may carry: a colour and an alpha (0 transparent to
// 255 opaque). The raster image drawn from them belongs to the display layer; the fill keeps
// a revision number that changes whenever the image must be rebuilt.

#include <cstdint>

#include "kernel/zykern_export.h"

class ZYKERN_API GX_Fill {
 public:
  GX_Fill() = default;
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
  void create_image() { ++image_revision_; }
  uint32_t image_revision() const { return image_revision_; }

 private:
  int32_t color_ = 0;
  uint16_t alpha_ = 255;
  uint32_t image_revision_ = 0;
};
