#include "kernel/core/gx_fill.h"

GX_Fill::GX_Fill(int32_t color, uint16_t alpha) : color_(color), alpha_(alpha > 255 ? 255 : alpha) {
  if (alpha_ < 255) create_image();
}

GX_Fill::~GX_Fill() = default;

void GX_Fill::color(int32_t c) {
  if (c == color_) return;
  color_ = c;
  create_image();
}

void GX_Fill::alpha(uint16_t a) {
  if (a > 255 || a == alpha_) return;
  alpha_ = a;
  create_image();
}
