#include "kernel/display/gx_paper_background.h"

#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_system_setting.h"
#include "kernel/display/gx_draw_node_kinds.h"
#include "kernel/display/gx_draw_nodes.h"
#include "zybase/zy_qdc.h"

namespace {

// Node trees are shallow; the bound only stops a tree that loops through borrowed children.
constexpr int kMaxDepth = 64;

}  // namespace

GX_Paper_Background::GX_Paper_Background(GX_System_Setting& settings, Zy_Qdc* surface,
                                         COLORREF background)
    : settings_(settings),
      surface_(surface),
      background_(background & 0xFFFFFF),
      old_setting_(settings.get_long_val(gx_setting::long_background_colour)) {
  settings_.set_long_val(gx_setting::long_background_colour, int32_t(background_));
  if (surface_) {
    old_surface_ = surface_->bg_color();
    old_surface_colour_ = surface_->cur_color();
    surface_->bg_color(background_);
  }
}

GX_Paper_Background::~GX_Paper_Background() {
  // Newest first: a node met twice gets the colour it had before the first visit.
  for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) it->first->set_raw_color(it->second);
  if (surface_) {
    surface_->bg_color(old_surface_);
    surface_->SetColor(old_surface_colour_, false);
  }
  settings_.set_long_val(gx_setting::long_background_colour, old_setting_);
}

void GX_Paper_Background::prepare(GX_Drawable& e) { recolour(e.draw_node(), 0); }

void GX_Paper_Background::recolour(GX_Draw_Node* node, int depth) {
  if (!node || depth > kMaxDepth) return;
  const COLORREF built = node->color();
  kept_.emplace_back(node, built);
  // A colour swapped for the screen swaps back when it lies near this background; one left
  // as it was swaps when it does.
  node->color(built);
  if (node->draw_node_id() == GX_Draw_Node::kNodes) {
    for (GX_Draw_Node* c = static_cast<GX_Draw_Nodes*>(node)->node_list().head(); c;
         c = c->next())
      recolour(c, depth + 1);
  } else if (node->draw_node_id() == GX_Draw_Node::kTrans) {
    recolour(static_cast<GX_Draw_Trans*>(node)->child(), depth + 1);
  }
}
