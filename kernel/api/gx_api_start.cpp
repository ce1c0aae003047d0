#include "kernel/api/gx_api_start.h"

#include "kernel/api/gx_select_api.h"
#include "kernel/api/gx_transform_api.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_dimension.h"
#include "kernel/text/gx_trace_text.h"
#include "zybase/zy_tran.h"
#include "zybase/zy_void_list.h"

Zy_Void_List g_temp_list;

namespace {

// Block references map their block's members by the block's shift, then their own transform.
// A dimension is hit by its text middle, a traced text by its characters' positions.
class Api_Select_Link final : public GX_Select_Link {
 public:
  bool reference_transform(GX_Object& reference, Zy_Tran& out) override {
    auto* insert = dynamic_cast<GX_Insert*>(&reference);
    if (!insert || !insert->block()) return false;
    out = insert->block()->tran() * insert->trans();
    return true;
  }
  void anchor_points(GX_Object& annotation, std::vector<Zy_Pt>& out) override {
    if (auto* d = dynamic_cast<GX_Dimension*>(&annotation)) out.push_back(d->text_mid());
    if (auto* t = dynamic_cast<GX_Trace_Text*>(&annotation))
      for (const auto& c : t->text_list()) out.push_back(c->base_pos());
  }
};

}  // namespace

void gx_kernel_start() {
  static bool started = false;
  if (started) return;
  started = true;
  static Api_Select_Link link;
  if (!GX_Select_Link::get()) GX_Select_Link::install(&link);
  gx_install_rect_select(&gx_api_rect_select);
  gx_install_transform_hooks();
}

namespace {
// The library's only load-time action.
const bool g_started = (gx_kernel_start(), true);
}  // namespace
