#include "kernel/entities/gx_fubian.h"

#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"

void GX_Fubian::build_draw() {
  if (!outer_.build_rect() || !outer_.rect()) {
    // An emptied outline covers nothing; keeping the old box would leave it in the extents.
    rect() = Zy_Rect();
    return;
  }
  const Zy_Rect& r = *outer_.rect();
  const Zy_Pt corners[4] = {r.lt(), r.rt(), r.rb(), r.lb()};
  rect().init_by_pts(corners, 4);
}

void GX_Fubian::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  outer_.draw(dc ? dc : qdc.GetDC(), view);
}
