/*
 * Keeps a curve's expressions and placement and leaves the evaluation to a host callback.
 * build_draw calls it, then shifts the points it left in the segment set from base-relative to
 * drawing positions. Picking works on those placed points, so it finds nothing until a build has
 * produced some.
 */
#include "kernel/entities/gx_fun_curver.h"

#include <cmath>
#include <cstring>

#include "kernel/core/gx_system_setting.h"
#include "kernel/core/krx/gx_krx_unsaved.h"
#include "zybase/zy_geom.h"
#include "zybase/zy_rect.h"
#include "zybase/zy_tran.h"

void (*g_parser_callback)(GX_Fun_Curver*) = nullptr;

std::string GX_Fun_Curver::bounded(const char* s) {
  if (!s) return std::string();
  // strnlen stops at the limit, so a long text is never scanned to its end; 300 bytes keep their
  // first 255.
  return std::string(s, strnlen(s, kMaxExpression));
}

GX_Result GX_Fun_Curver::serialize(GX_File_IO& io) const { return gx_krx_drop(io, "function curve"); }

bool GX_Fun_Curver::copy_to(GX_Object*& target) {
  GX_Fun_Curver* f = nullptr;
  if (!target) {
    f = new GX_Fun_Curver();
    target = f;
  } else {
    f = dynamic_cast<GX_Fun_Curver*>(target);
    if (!f) return false;
  }
  if (f != this) {
    f->x_ = x_;
    f->y_ = y_;
    f->z_ = z_;
    f->base_ = base_;
    f->angle_ = angle_;
    f->precision_ = precision_;
    std::memcpy(f->scale_, scale_, sizeof scale_);
    std::memcpy(f->para_, para_, sizeof para_);
  }
  return GX_Drawable::copy_to(target);
}

bool GX_Fun_Curver::pick(const Zy_Pt& p, Zy_Pt_List&, double tol, Zy_Pt& snapped, int& code,
                         int&, GX_Mouse_Tool*) {
  const Zy_Pt_Set& s = segment_set();
  for (int i = 0; i + 1 < s.count(); ++i) {
    const Zy_Pt& a = s[i];
    const Zy_Pt& b = s[i + 1];
    const Zy_Pt f = proj_pt_to_line(p, a, b - a);
    // The foot lies on the segment when its distances to both ends add up to the segment's length.
    // On a segment of length 10, a foot at 4 gives 4 + 6 - 10 = 0, one at 12 gives 12 + 2 - 10 =
    // 4. The first segment that passes wins, not the nearest.
    if (std::fabs((f - a).len() + (f - b).len() - (b - a).len()) < tol && (p - f).len() < tol) {
      snapped = f;
      code = gx_snap::snap_near_function;
      return true;
    }
  }
  return false;
}

void GX_Fun_Curver::build_draw() {
  // Without a hook nothing new arrives: moving the old points again would shift the curve.
  if (!g_parser_callback) return;
  g_parser_callback(this);
  Zy_Pt_Set& s = segment_set();
  if (s.count() <= 0) return;
  s.translate(translate_transf(Zy_Vec(base_)));
  rect().init_by_pts(s.points(), s.count());
}

void GX_Fun_Curver::translate(const Zy_Tran& t, int16_t mode) {
  base_ *= t;
  GX_Geom::translate(t, mode);
}
