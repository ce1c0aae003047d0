#pragma once

// The one pen rule that every drawing of entities follows: the view, the print job and the
// kernel's printed (PDF) pages. An entity's colour and width are its own, its layer's (by
// layer) or those of the block reference that draws it (by block); an entity of a block on
// layer "0" takes the reference's layer. A printed page then maps colour and width through
// the plot-style tables, lets the print line width setting win for polylines and hatches,
// and leaves out the layers switched off for plotting.
//
// GX_Pen_Walk draws entities by that rule on a device context, opening block references
// (through the openers the entity layers install) so that each member gets its own pen.

#include <cstdint>
#include <functional>
#include <vector>

#include "kernel/display/gx_pen_cache.h"
#include "kernel/zykern_export.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_tran.h"

class GX_Drawable;
class GX_General;
class GX_Layer;
class GX_Paper_Background;
class Zy_Qdc;

// The block reference an entity is drawn by, as the rule resolved it.
struct GX_Pen_Owner {
  GX_Layer* layer = nullptr;  // the reference's layer (layer "0" members take it)
  int32_t colour = 0;
  int32_t width = 0;  // hundredths of a millimetre
};

// The layer whose by-layer values and switches hold for the entity.
ZYKERN_API GX_Layer* gx_pen_layer(const GX_General& g, const GX_Pen_Owner* owner);
ZYKERN_API int32_t gx_pen_colour(const GX_General& g, const GX_Pen_Owner* owner);
// Hundredths of a millimetre; negative values are the file's "default" codes.
ZYKERN_API int32_t gx_pen_width(const GX_General& g, const GX_Pen_Owner* owner);
// Visible: its own flags, and its layer (the reference's for layer "0") neither off nor frozen.
ZYKERN_API bool gx_pen_shown(const GX_General& g, const GX_Pen_Owner* owner);
// Printed: its layer is not switched off for plotting.
ZYKERN_API bool gx_pen_plotted(const GX_General& g, const GX_Pen_Owner* owner);
// What a reference hands on to the entities of its block.
ZYKERN_API GX_Pen_Owner gx_pen_owner(const GX_General& reference, const GX_Pen_Owner* outer);

// On screen and in pictures: an entity that is no polyline (polylines draw their own widths)
// with a line weight of its own or on its layer; its pen width in pixels at dpi, its weight
// or else its layer's when it takes the layer's, while the settings show line weights, and
// 0 (thin) otherwise. Printed pages take their widths from gx_print_pen whatever the setting.
ZYKERN_API bool gx_view_weighted(const GX_Drawable& e);
ZYKERN_API int gx_view_pen_width(const GX_Drawable& e, int dpi);

// The pen of a printed entity.
struct GX_Print_Pen {
  COLORREF colour = 0;
  int pixels = 0;
};
enum class GX_Pen_Kind { plain, nodes, wide };
// The entity kind's pen kind: leaders and dimensions draw node by node, polylines and hatches
// take the print line width setting.
ZYKERN_API GX_Pen_Kind gx_pen_kind(int object_id);
// Colour and width (hundredths of a millimetre) on a printed page of `dpi`: the plot-style
// mapping, the setting's width (`wide_mm`) for the wide kinds, white as black, and at least
// 0.3 mm.
ZYKERN_API GX_Print_Pen gx_print_pen(COLORREF colour, int32_t width, GX_Pen_Kind kind, int dpi,
                                     double wide_mm);

// Draws an entity with a colour and a width that hold for this paint only; the entity's own
// values (and its draw node's colour) are back in place when the scope ends.
class ZYKERN_API GX_Paint_As {
 public:
  GX_Paint_As(GX_Drawable& e, int32_t width, int32_t colour);
  ~GX_Paint_As();
  GX_Paint_As(const GX_Paint_As&) = delete;
  GX_Paint_As& operator=(const GX_Paint_As&) = delete;

 private:
  GX_Drawable& e_;
  int32_t width_ = 0;
  int32_t colour_ = 0;
  COLORREF node_colour_ = 0;
};

// A reference kind's way into its block, installed by the layer that knows the kind.
class ZYKERN_API GX_Pen_Opener {
 public:
  using Each = std::function<void(GX_Drawable& member, const Zy_Tran& view)>;
  virtual ~GX_Pen_Opener();
  // For a bound reference of this kind: `each` for every entity of its block, through the
  // block's transform and `view`, then for its attribute texts through `view`; true. False
  // for any other entity (the next opener is asked).
  virtual bool open(GX_Drawable& reference, const Zy_Tran& view, const Each& each) = 0;

  static void install(GX_Pen_Opener* opener);
  static void remove(GX_Pen_Opener* opener);
  // Asks the installed openers in turn.
  static bool open_any(GX_Drawable& reference, const Zy_Tran& view, const Each& each);
};

class ZYKERN_API GX_Pen_Walk {
 public:
  struct Setup {
    bool print = true;        // print pens, plot styles and the layers' plot switch
    int dpi = 0;              // of the printed page
    double wide_mm = 0;       // the print line width setting (millimetres)
    int screen_pixels = 0;    // without print: every pen this wide
    COLORREF paper = 0xFFFFFF;  // a colour equal to it draws in its opposite
    GX_Paper_Background* background = nullptr;  // recolours built nodes when given
  };

  GX_Pen_Walk(HDC dc, Zy_Qdc& surface, const Setup& setup);
  GX_Pen_Walk(const GX_Pen_Walk&) = delete;
  GX_Pen_Walk& operator=(const GX_Pen_Walk&) = delete;

  // Draws an entity of a drawing's (or a layout's) own list through `view`.
  void draw(GX_Drawable& e, const Zy_Tran& view) { draw(e, view, nullptr); }
  // Entities on these layers are left out (a viewport's frozen layers); null: none.
  void leave_out(const std::vector<const GX_Layer*>* layers) { left_out_ = layers; }
  // Entity draws so far (a reference counts its members, a node-drawn entity once).
  int64_t draws() const { return draws_; }

 private:
  void draw(GX_Drawable& e, const Zy_Tran& view, const GX_Pen_Owner* owner);
  HDC dc_;
  GX_Pen_Cache pens_;
  Zy_Qdc& surface_;
  Setup setup_;
  const std::vector<const GX_Layer*>* left_out_ = nullptr;
  int64_t draws_ = 0;
};
