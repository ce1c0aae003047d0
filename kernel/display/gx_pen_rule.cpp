/*
 * Resolves the layer, colour, width and visibility an entity is drawn with, turns them into screen
 * or print pens, and walks entities to paint them. By-block values and layer "0" depend on the
 * reference an entity sits in, so a GX_Pen_Owner with that reference's resolved values travels
 * down the walk. GX_Pen_Walk::draw filters first, then offers the entity to the installed openers,
 * which call back into draw for the contents. An entity that no opener takes is painted directly.
 * The openers are one list shared by the whole process.
 */
#include "kernel/display/gx_pen_rule.h"

#include <algorithm>
#include <cmath>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/core/gx_drawable.h"
#include "kernel/core/gx_general.h"
#include "kernel/core/gx_kernel_context.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/krx/gx_color.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/display/gx_paper_background.h"
#include "zybase/zy_qdc.h"

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
// Printed widths are counted in tenths of a device pixel: hundredths of a millimetre times
// dpi / 254.
constexpr double kHundredthsMmPerInch = 254.0;
constexpr double kMinPenInch = 0.011811023622047244;  // 0.3 mm
constexpr double kNodePen = 0.0984251968503937;       // node-drawn kinds, before plot styles
constexpr double kInchPerMm = 0.03937007874015748;
constexpr int kFirstColourIndex = 1, kLastColourIndex = 255;

bool is_layer_zero(const GX_Layer* l) { return l && l->name() == "0"; }

// Built on the first call, so install() also works while other source files' statics are still
// being initialised.
std::vector<GX_Pen_Opener*>& openers() {
  static std::vector<GX_Pen_Opener*> list;
  return list;
}

}  // namespace

// Inside a reference, layer "0" stands for the reference's layer. The result can be null, which
// callers must check.
GX_Layer* gx_pen_layer(const GX_General& g, const GX_Pen_Owner* owner) {
  GX_Layer* l = g.layer();
  return owner && owner->layer && is_layer_zero(l) ? owner->layer : l;
}

// By-block counts only under an owner; without one, or when by-layer finds no layer, the entity's
// own colour is used.
int32_t gx_pen_colour(const GX_General& g, const GX_Pen_Owner* owner) {
  if (owner && g.color_by_block()) return owner->colour;
  if (g.color_by_layer())
    if (const GX_Layer* l = gx_pen_layer(g, owner)) return int32_t(l->color());
  return g.color();
}

int32_t gx_pen_width(const GX_General& g, const GX_Pen_Owner* owner) {
  if (owner && g.linewidth_by_block()) return owner->width;
  if (g.linewidth_by_layer())
    if (const GX_Layer* l = gx_pen_layer(g, owner)) return l->width();
  return g.display_width();
}

// Under an owner the entity's flags and the layer are tested apart, because a layer "0" entity
// must follow the reference's layer, which visibility() is not given.
bool gx_pen_shown(const GX_General& g, const GX_Pen_Owner* owner) {
  if (!owner) return g.visibility();
  if (!(g.flag() & GX_General::flag_visible) || (g.flag() & GX_General::flag_frozen)) return false;
  const GX_Layer* l = gx_pen_layer(g, owner);
  return !l || l->visibility();
}

bool gx_pen_plotted(const GX_General& g, const GX_Pen_Owner* owner) {
  const GX_Layer* l = gx_pen_layer(g, owner);
  return !l || l->plot();
}

// Resolving against the outer owner first lets nested references pass by-block values down through
// several levels.
GX_Pen_Owner gx_pen_owner(const GX_General& reference, const GX_Pen_Owner* outer) {
  return GX_Pen_Owner{gx_pen_layer(reference, outer), gx_pen_colour(reference, outer),
                      gx_pen_width(reference, outer)};
}

bool gx_view_weighted(const GX_Drawable& e) {
  const GX_General& g = e.general();
  const GX_Layer* layer = g.layer();
  return e.object_id() != gx_id::id_polyline &&
         (g.display_width() > 0 || (layer && layer->width() > 0));
}

int gx_view_pen_width(const GX_Drawable& e, int dpi) {
  if (!gx_view_weighted(e)) return 0;
  if (gx_context::settings().get_bool_val(gx_setting::flag_draw_line_widths) == 0) return 0;
  // Integer steps of twice the weight, as views have always drawn it.
  auto pixels = [dpi](int32_t w) { return int(int64_t(w) * dpi / 254) * 2 / 10; };
  const GX_General& g = e.general();
  // A width of 50 at 96 dpi gives 4800 / 254 = 18, doubled 36, over 10 = 3 pixels. The 64-bit
  // product keeps large widths from overflowing.
  int width = pixels(g.display_width());
  if (width <= 0 && g.layer() && g.linewidth_by_layer()) width = pixels(g.layer()->width());
  return std::max(width, 0);
}

GX_Pen_Kind gx_pen_kind(int id) {
  if (id == gx_id::id_dimension || id == gx_id::id_leader) return GX_Pen_Kind::nodes;
  if (id == gx_id::id_polyline || id == gx_id::id_hatch) return GX_Pen_Kind::wide;
  return GX_Pen_Kind::plain;
}

// A plain width of 50 at 600 dpi is 118.1 tenths, so 11 pixels. The nodes kind ignores `width`.
GX_Print_Pen gx_print_pen(COLORREF colour, int32_t width, GX_Pen_Kind kind, int dpi,
                          double wide_mm) {
  colour &= 0xFFFFFF;
  double w = kind == GX_Pen_Kind::nodes ? dpi * kNodePen : width * dpi / kHundredthsMmPerInch;
  if (use_plot_style) {
    // The first index with this colour wins; a table width of -1 replaces the colour but keeps the
    // width.
    for (int i = kFirstColourIndex; i <= kLastColourIndex; ++i) {
      if ((acad_color[i] & 0xFFFFFF) != colour) continue;
      colour = print_color[i] & 0xFFFFFF;
      if (print_width[i] != -1.0) w = print_width[i] * dpi / kHundredthsMmPerInch;
      break;
    }
  }
  // The setting's width is the user's word for these kinds, over any plot style.
  if (kind == GX_Pen_Kind::wide) w = wide_mm * dpi * kInchPerMm;
  // Tested after the plot style, so a style that maps to white prints black too.
  if (colour == kWhite) colour = 0;
  if (w < 0) w = dpi / kHundredthsMmPerInch;
  // The floor at 600 dpi is trunc(7.08) = 7 pixels, which is also what a negative width ends up
  // with.
  const int pixels = int(std::max(std::trunc(w / 10.0), std::trunc(dpi * kMinPenInch)));
  return GX_Print_Pen{colour, pixels};
}

// The entity itself carries the resolved values while this object lives, so it must outlive it.
GX_Paint_As::GX_Paint_As(GX_Drawable& e, int32_t width, int32_t colour) : e_(e) {
  GX_General& g = e.general();
  width_ = g.display_width();
  colour_ = g.color();
  g.display_width(width);
  g.color(colour);
  if (GX_Draw_Node* n = e.draw_node()) {
    node_colour_ = n->color();
    n->color(COLORREF(colour) & 0xFFFFFF);
  }
}

GX_Paint_As::~GX_Paint_As() {
  GX_General& g = e_.general();
  g.display_width(width_);
  g.color(colour_);
  // As it was: contrast applied again would swap it when the background changed since.
  if (GX_Draw_Node* n = e_.draw_node()) n->set_raw_color(node_colour_);
}

// Leaving the list on destruction keeps open_any from calling a dead opener.
GX_Pen_Opener::~GX_Pen_Opener() { remove(this); }

void GX_Pen_Opener::install(GX_Pen_Opener* opener) {
  if (opener && std::find(openers().begin(), openers().end(), opener) == openers().end())
    openers().push_back(opener);
}

void GX_Pen_Opener::remove(GX_Pen_Opener* opener) {
  auto& list = openers();
  list.erase(std::remove(list.begin(), list.end(), opener), list.end());
}

// Openers are asked in install order and the first to accept ends the search. An opener must not
// install or remove others from open(), as that would disturb this loop.
bool GX_Pen_Opener::open_any(GX_Drawable& reference, const Zy_Tran& view, const Each& each) {
  for (GX_Pen_Opener* o : openers())
    if (o->open(reference, view, each)) return true;
  return false;
}

GX_Pen_Walk::GX_Pen_Walk(HDC dc, Zy_Qdc& surface, const Setup& setup)
    : dc_(dc), pens_(dc), surface_(surface), setup_(setup) {}

void GX_Pen_Walk::draw(GX_Drawable& e, const Zy_Tran& view, const GX_Pen_Owner* owner) {
  const GX_General& g = e.general();
  if (!gx_pen_shown(g, owner)) return;
  if (setup_.print && !gx_pen_plotted(g, owner)) return;
  // Compares the resolved layer, so a layer "0" member is left out along with its reference's
  // layer.
  if (left_out_ && std::find(left_out_->begin(), left_out_->end(), gx_pen_layer(g, owner)) !=
                       left_out_->end())
    return;
  const int32_t colour = gx_pen_colour(g, owner);
  const int32_t width = gx_pen_width(g, owner);

  // A reference hands its resolved values on to its block's entities.
  const GX_Pen_Owner inner = gx_pen_owner(g, owner);
  // `inner` lives in this frame, so an opener may use the callback only during open(), not keep
  // it.
  if (GX_Pen_Opener::open_any(e, view, [&](GX_Drawable& m, const Zy_Tran& t) {
        draw(m, t, &inner);
      }))
    return;

  const GX_Pen_Kind kind = gx_pen_kind(int(e.object_id()));
  if (setup_.print && kind == GX_Pen_Kind::nodes) {
    // Leaders and dimensions without a block draw node by node, each in its own colour.
    if (auto* nodes = dynamic_cast<GX_Draw_Nodes*>(e.draw_node())) {
      for (GX_Draw_Node* n = nodes->node_list().head(); n; n = n->next()) {
        const GX_Print_Pen p = gx_print_pen(n->color(), 0, kind, setup_.dpi, setup_.wide_mm);
        pens_.pen(false, PS_SOLID, p.pixels, p.colour);
        pens_.brush(p.colour);
        n->draw(dc_, view, nullptr);
      }
      // Counts the entity once, however many nodes it has.
      ++draws_;
      return;
    }
  }
  COLORREF c = COLORREF(colour) & 0xFFFFFF;
  int pixels = setup_.screen_pixels;
  if (setup_.print) {
    const GX_Print_Pen p = gx_print_pen(c, width, kind, setup_.dpi, setup_.wide_mm);
    c = p.colour;
    pixels = p.pixels;
  } else if (c == setup_.paper) {
    // A colour equal to the paper would vanish: on white paper it turns black, on any other paper
    // white.
    c = setup_.paper == 0xFFFFFF ? 0 : 0xFFFFFF;
  }
  pens_.pen(false, PS_SOLID, std::max(0, pixels), c);
  pens_.brush(c);
  // Must precede GX_Paint_As: prepare() remembers the node's colour for the background's end, and
  // would otherwise remember the temporary one and leave it on the entity.
  if (setup_.background) setup_.background->prepare(e);
  surface_.SetColor(c, true);
  GX_Paint_As as(e, width, int32_t(c));
  Zy_Tran m = view;
  e.draw(dc_, surface_, m);
  ++draws_;
}
