/*
 * Gives the root node neutral behaviour, so that a kind overrides only what it supports, and holds
 * the shared logic: a colour is tested against the background whenever color() stores it, and
 * bounds are replaced or dropped whole.
 */
#include "kernel/core/gx_draw_node.h"

#include <cstdint>
#include <cstdlib>

#include "kernel/core/gx_kernel_context.h"
#include "zybase/zy_rect.h"

GX_Draw_Node::GX_Draw_Node() = default;

GX_Draw_Node::~GX_Draw_Node() {
  prev_ = nullptr;
  next_ = nullptr;
  drawable_ = nullptr;
}

int GX_Draw_Node::draw_node_id() const { return kNone; }
void GX_Draw_Node::draw(Zy_Qdc&, const Zy_Tran&, RECT*) {}
void GX_Draw_Node::draw(HDC, const Zy_Tran&, RECT*) {}
void GX_Draw_Node::build_rect() {}
bool GX_Draw_Node::pick(const Zy_Pt&, Zy_Pt&, double) { return false; }
void GX_Draw_Node::translate(const Zy_Tran&) {}

void GX_Draw_Node::build_color() {
  // Plain signed difference of the packed values, as stored colours are compared everywhere.
  const int64_t bg =
      int32_t(gx_context::settings().get_long_val(gx_setting::long_background_colour));
  const int64_t diff = int64_t(int32_t(color_)) - bg;
  // With background 0, colour 50 differs by 50 and becomes 0xFFFFCD, while 0x000100 differs by 256
  // and stays.
  if (std::llabs(diff) < 100) color_ = ~color_ & 0xFFFFFF;
}

void GX_Draw_Node::color(COLORREF c) {
  color_ = c;
  build_color();
}

double GX_Draw_Node::diagonal_len() const { return rect_ ? rect_->diagonal() : 0.0; }

void GX_Draw_Node::set_rect(const Zy_Rect& r) { rect_ = std::make_unique<Zy_Rect>(r); }
void GX_Draw_Node::clear_rect() { rect_.reset(); }
