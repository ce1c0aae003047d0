#pragma once

// Picture-like entities (raster images, OLE objects) snap to the centre and the lower-right
// corner of their rectangle first; both report pick code snap_inside_frame.

#include "zybase/zy_pt.h"
#include "zybase/zy_rect.h"

inline bool gx_pick_rect_centre(const Zy_Rect& r, const Zy_Pt& p, double tol, Zy_Pt& snapped,
                                int& code, int& second) {
  const Zy_Pt c = r.center();
  if ((p - c).len() > tol) return false;
  snapped = c;
  code = 3083;
  second = 1016;
  return true;
}

inline bool gx_pick_rect_keys(const Zy_Rect& r, const Zy_Pt& p, double tol, Zy_Pt& snapped,
                              int& code, int& second) {
  if (gx_pick_rect_centre(r, p, tol, snapped, code, second)) return true;
  if ((p - r.rb()).len() <= tol) {
    snapped = r.rb();
    code = 3083;
    return true;
  }
  return false;
}
