#pragma once

// Drawing for a background other than the screen's (a picture, a printed page): colours that
// the screen swaps against its own background are swapped against this one instead.

#include <utility>
#include <vector>

#include "kernel/zykern_export.h"
#include "platform/gdi/gdi.h"

class GX_Draw_Node;
class GX_Drawable;
class GX_System_Setting;
class Zy_Qdc;

// For its lifetime the background setting, and the surface's background when one is given,
// are `background`; entities handed to prepare() have their built colours swapped against
// it. Everything, settings and colours, is put back when the scope ends, however it ends.
class ZYKERN_API GX_Paper_Background {
 public:
  GX_Paper_Background(GX_System_Setting& settings, Zy_Qdc* surface, COLORREF background);
  ~GX_Paper_Background();
  GX_Paper_Background(const GX_Paper_Background&) = delete;
  GX_Paper_Background& operator=(const GX_Paper_Background&) = delete;

  // Before e is drawn: its draw nodes were coloured against the screen's background.
  void prepare(GX_Drawable& e);
  COLORREF background() const { return background_; }

 private:
  void recolour(GX_Draw_Node* node, int depth);

  GX_System_Setting& settings_;
  Zy_Qdc* surface_;
  COLORREF background_;
  int32_t old_setting_;
  COLORREF old_surface_ = 0;
  COLORREF old_surface_colour_ = 0;
  std::vector<std::pair<GX_Draw_Node*, COLORREF>> kept_;
};
