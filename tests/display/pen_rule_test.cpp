// The pen rule: colour, width, visibility and plotting of an entity by itself, by layer and by
// the block reference drawing it; then the print pens with plot styles and the width setting.

#include <gtest/gtest.h>

#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_general.h"
#include "kernel/core/gx_object_id.h"
#include "kernel/core/krx/gx_color.h"
#include "kernel/display/gx_draw_nodes.h"
#include "kernel/display/gx_pen_rule.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/text/gx_leader.h"
#include "platform/gdi/window.h"
#include "tests/display/display_test_util.h"
#include "zybase/zy_qdc.h"

namespace {

// Four layers whose values differ from each other and from what `member` sets, so a resolved
// colour or width shows where it came from. `zero` is given no width of its own, and the cases
// expect 0 for it.
struct Layers {
  Layers() {
    // Runs before `off` is hidden below; the other way round it would show that layer again.
    for (GX_Layer* l : {&zero, &red, &off, &no_plot}) l->visibility(true);
    zero.color(0x808080);
    red.color(0x0000FF);
    red.width(50);
    off.visibility(false);
    no_plot.plot(false);
  }
  GX_Layer zero{GX_String("0")}, red{GX_String("red")}, off{GX_String("off")},
      no_plot{GX_String("no plot")};
};

// An entity's settings with one choice driving both colour and width: `by_layer` and `by_block`
// each set the colour flag and the linewidth flag. The default 0x00FFFF and 30 are the entity's
// own values, expected back when neither source applies.
GX_General member(GX_Layer* layer, bool by_layer, bool by_block, int32_t colour = 0x00FFFF,
                  int32_t width = 30) {
  GX_General g;
  g.layer(layer);
  g.color(colour);
  g.display_width(width);
  g.color_by_layer(by_layer);
  g.color_by_block(by_block);
  g.linewidth_by_layer(by_layer);
  g.linewidth_by_block(by_block);
  // Needed for the visibility checks: `gx_pen_shown` is expected to refuse an entity whose flags
  // are 0, even on a visible layer.
  g.flag(GX_General::flag_visible);
  return g;
}

}  // namespace

TEST(PenRule, ByLayerByBlockAndOwnValuesInsideAndOutsideABlock) {
  Layers L;
  // A reference on the red layer in its own green, 70 wide.
  const GX_Pen_Owner owner{&L.red, 0x00FF00, 70};
  // `resolved` is checked apart from colour and width. In the first row the entity keeps its own
  // 0x00FFFF and 30, yet its layer still becomes the reference's, because it lies on layer 0
  // inside a block. In the last row there is no layer to follow, so the own values stand and the
  // layer stays null despite the owner.
  const struct {
    const char* what;
    GX_Layer* layer;
    bool by_layer, by_block, in_block;
    int32_t colour, width;
    GX_Layer* resolved;
  } cases[] = {
      {"own values", &L.zero, false, false, true, 0x00FFFF, 30, &L.red},
      {"by layer on its own layer", &L.red, true, false, false, 0x0000FF, 50, &L.red},
      {"by layer on layer 0 in a block takes the reference's layer", &L.zero, true, false, true,
       0x0000FF, 50, &L.red},
      {"by layer on layer 0 outside a block", &L.zero, true, false, false, 0x808080, 0, &L.zero},
      {"by block in a block", &L.zero, false, true, true, 0x00FF00, 70, &L.red},
      {"by block outside a block keeps its own", &L.zero, false, true, false, 0x00FFFF, 30, &L.zero},
      {"no layer", nullptr, true, false, true, 0x00FFFF, 30, nullptr},
  };
  for (const auto& c : cases) {
    const GX_General g = member(c.layer, c.by_layer, c.by_block);
    // A null owner stands for an entity drawn at the top, outside any block.
    const GX_Pen_Owner* o = c.in_block ? &owner : nullptr;
    EXPECT_EQ(gx_pen_colour(g, o), c.colour) << c.what;
    EXPECT_EQ(gx_pen_width(g, o), c.width) << c.what;
    EXPECT_EQ(gx_pen_layer(g, o), c.resolved) << c.what;
  }
  // A nested reference hands on what it resolved against its own owner.
  const GX_General nested = member(&L.zero, true, false);
  // The nested reference is by layer on layer 0, so it takes the outer reference's layer and then
  // that layer's values: 0x0000FF and 50, not the outer reference's own 0x00FF00 and 70.
  const GX_Pen_Owner inner = gx_pen_owner(nested, &owner);
  EXPECT_EQ(inner.layer, &L.red);
  EXPECT_EQ(inner.colour, 0x0000FF);
  EXPECT_EQ(inner.width, 50);
}

TEST(PenRule, HiddenAndUnplottedLayersFollowTheReferenceForLayerZero) {
  Layers L;
  // Colour and width are 0 because only the owner's layer matters to the shown and plotted checks.
  const GX_Pen_Owner on_off{&L.off, 0, 0}, on_no_plot{&L.no_plot, 0, 0}, on_red{&L.red, 0, 0};
  const GX_General in_zero = member(&L.zero, true, false);
  EXPECT_FALSE(gx_pen_shown(in_zero, &on_off));
  EXPECT_TRUE(gx_pen_shown(in_zero, &on_red));
  EXPECT_FALSE(gx_pen_plotted(in_zero, &on_no_plot));
  EXPECT_TRUE(gx_pen_plotted(in_zero, &on_red));
  // A member on a layer of its own answers for itself.
  const GX_General in_red = member(&L.red, true, false);
  EXPECT_TRUE(gx_pen_shown(in_red, &on_off));
  EXPECT_TRUE(gx_pen_plotted(in_red, &on_no_plot));
  GX_General hidden = member(&L.red, true, false);
  // The entity's own flag hides it although its layer and the reference's layer are both visible.
  hidden.flag(0);
  EXPECT_FALSE(gx_pen_shown(hidden, &on_red));
  // Layers plot until they are switched off, whatever else their flags say.
  GX_Layer fresh(GX_String("fresh"));
  EXPECT_TRUE(fresh.plot());
  fresh.plot(false);
  EXPECT_FALSE(fresh.plot());
  // The layer stores the negative, a no-plot bit, so flags of 0 mean that it plots.
  EXPECT_TRUE(fresh.lay_flag() & GX_Layer::flag_no_plot);
  fresh.plot(true);
  EXPECT_EQ(fresh.lay_flag(), 0);
}

TEST(PrintPen, PlotStylesThenTheWidthSettingWhiteAsBlackAtLeastThreeTenths) {
  // The plot-style tables are globals shared with other tests, so the touched entries are saved
  // here and put back after the loop. The loop uses EXPECT, not ASSERT, so a failed case still
  // reaches the restore.
  const bool saved_use = use_plot_style;
  const uint32_t saved_colour = print_color[1];
  const double saved_width = print_width[1];
  use_plot_style = true;
  print_color[1] = 0x00FF00;  // red prints green, 2 mm wide
  print_width[1] = 200;
  // Entry 1 of the palette pairs with entry 1 of the print tables, so an entity in this colour
  // picks up the style set above. The mask drops the high byte, leaving a plain RGB value.
  const COLORREF kRed = acad_color[1] & 0xFFFFFF;
  // At 600 dpi 0.3 mm is 7 pixels, 2 mm 47, 1.5 mm 35; the setting's 10 mm counts as 23
  // (widths count in tenths of a pixel).
  constexpr int kDpi = 600;
  constexpr double kWideMm = 10;
  // Widths are hundredths of a millimetre: 150 is 1.5 mm, and 1.5 / 25.4 * 600 = 35.4, giving 35.
  // The setting's 10 mm is 236.2 pixels, a tenth of that is 23.6, and 23 is expected, so the
  // fraction is dropped. In the second row the setting replaces only the width; the colour still
  // comes from the style.
  const struct {
    const char* what;
    COLORREF colour;
    int32_t width;
    GX_Pen_Kind kind;
    COLORREF printed;
    int pixels;
  } cases[] = {
      {"a plot style replaces colour and width", kRed, 30, GX_Pen_Kind::plain, 0x00FF00, 47},
      {"the width setting wins over a plot style for polylines and hatches", kRed, 30,
       GX_Pen_Kind::wide, 0x00FF00, 23},
      {"node-drawn kinds: the plot style's width", kRed, 0, GX_Pen_Kind::nodes, 0x00FF00, 47},
      {"white prints black, at least 0.3 mm", 0xFFFFFF, 0, GX_Pen_Kind::plain, 0, 7},
      {"a negative width is the thinnest", 0x123456, -3, GX_Pen_Kind::plain, 0x123456, 7},
      {"node-drawn kinds without a style", 0x123456, 0, GX_Pen_Kind::nodes, 0x123456, 7},
      {"an own width", 0x123456, 150, GX_Pen_Kind::plain, 0x123456, 35},
  };
  for (const auto& c : cases) {
    const GX_Print_Pen p = gx_print_pen(c.colour, c.width, c.kind, kDpi, kWideMm);
    EXPECT_EQ(p.colour, c.printed) << c.what;
    EXPECT_EQ(p.pixels, c.pixels) << c.what;
  }
  use_plot_style = saved_use;
  print_color[1] = saved_colour;
  print_width[1] = saved_width;
  // The table above passes pen kinds directly; these checks tie the kinds to the entity ids.
  EXPECT_EQ(gx_pen_kind(gx_id::id_polyline), GX_Pen_Kind::wide);
  EXPECT_EQ(gx_pen_kind(gx_id::id_hatch), GX_Pen_Kind::wide);
  EXPECT_EQ(gx_pen_kind(gx_id::id_leader), GX_Pen_Kind::nodes);
  EXPECT_EQ(gx_pen_kind(gx_id::id_dimension), GX_Pen_Kind::nodes);
  EXPECT_EQ(gx_pen_kind(gx_id::id_line), GX_Pen_Kind::plain);
}

// A leader inside a block prints node by node in its nodes' colours, as one at the top does,
// not with one pen of the reference's or its own colour.
TEST(PenWalk, LeadersInsideABlockPrintNodeByNode) {
  Context_Scope context;
  constexpr int kSize = 120;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, kSize, kSize);
  // The previous bitmap is kept so that it can be selected back before `bmp` is deleted.
  HGDIOBJ old = SelectObject(dc, bmp);
  const RECT all{0, 0, kSize, kSize};
  // The ink count below treats every pixel that is not white as drawn, so the bitmap must start
  // out white.
  HBRUSH white = CreateSolidBrush(0xFFFFFF);
  FillRect(dc, &all, white);
  DeleteObject(white);

  GX_Block block(Zy_Pt(), GX_String("tag"), GX_String(""));
  const Zy_Pt pts[3] = {Zy_Pt(10, 10), Zy_Pt(50, 60), Zy_Pt(100, 60)};
  auto* leader = new GX_Leader(3, pts);
  leader->general().color(0x00FF00);
  block.object_list().add_tail(leader);
  GX_Insert ref(Zy_Pt(0, 0), 0, 1, 1, 1);
  ref.block(&block);
  // Leader, reference and nodes get three different colours, so the pixel counts tell whose pen
  // drew.
  ref.general().color(0xFF0000);
  // Builds the leader's draw nodes through the reference; they must exist before they are fetched
  // and recoloured below.
  ref.build_draw();
  auto* nodes = dynamic_cast<GX_Draw_Nodes*>(leader->draw_node());
  ASSERT_NE(nodes, nullptr);
  for (GX_Draw_Node* n = nodes->node_list().head(); n; n = n->next()) n->color(0x0000FF);

  Zy_Qdc surface;
  GX_Pen_Walk::Setup setup;
  setup.dpi = 25;  // thin pens
  int64_t draws = 0;
  {
    GX_Pen_Walk walk(dc, surface, setup);
    // Flips y, then moves down by the bitmap height: the leader's first point (10, 10) lands on
    // pixel (10, 110), while the leg from (50, 60) to (100, 60) stays on row 60.
    walk.draw(ref, reflect_transf(Zy_Vec(0.0, 1.0, 0.0)) * translate_transf(Zy_Vec(0, kSize, 0)));
    draws = walk.draws();
  }
  // The leader counts as one draw, however many nodes it prints.
  EXPECT_EQ(draws, 1);
  int ink = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) ink += (GetPixel(dc, x, y) & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(ink, 20);
  // A low bound: the horizontal leg alone spans about 50 columns.
  EXPECT_GT(count_colour(dc, kSize, kSize, 0x0000FF), 20);
  EXPECT_EQ(count_colour(dc, kSize, kSize, 0x00FF00), 0);
  EXPECT_EQ(count_colour(dc, kSize, kSize, 0xFF0000), 0);
  // A bitmap must not be deleted while a device context has it selected, so the old one goes back
  // first.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
