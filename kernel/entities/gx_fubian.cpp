#include "kernel/entities/gx_fubian.h"

#include "zybase/zy_qdc.h"
#include "zybase/zy_rect.h"

void GX_Fubian::build_draw() {
  if (!outer_.build_rect() || !outer_.rect()) return;
  const Zy_Rect& r = *outer_.rect();
  const Zy_Pt corners[4] = {r.lt(), r.rt(), r.rb(), r.lb()};
  rect().init_by_pts(corners, 4);
}

void GX_Fubian::draw(HDC dc, Zy_Qdc& qdc, Zy_Tran& view) {
  outer_.draw(dc ? dc : qdc.GetDC(), view);
}
