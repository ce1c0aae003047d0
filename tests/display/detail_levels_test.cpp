// Levels of detail in the view's frames: texts under a few pixels high drawn as their box.
// Against the full form, a frame with no such text is the same to the pixel; one with small
// texts differs only inside their boxes, with the whole frame's ink within 15 % of the full
// form's.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "display_test_util.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_line.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"

namespace {

constexpr int W = 320, H = 240;

TEST(DetailLevels, SmallTextsAsBoxesAndNothingElseChanges) {
  gx_kernel_start();  // the stroke fonts
  const bool saved_y = g_y_dir;
  g_y_dir = true;
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, W, H});
  {
    GX_Operation op;
    op.settings().set_long_val(gx_setting::long_background_colour, 0x000000);
    op.init(wnd, "detail");
    gx_set_active_operation(&op);
    GX_Drawing& d = *op.drawing();
    std::mt19937 rng(64);
    std::uniform_real_distribution<double> at(0.0, 1000.0), off(-30.0, 30.0);
    std::vector<GX_Text*> texts;
    for (int i = 0; i < 400; ++i) {
      GX_Drawable* e;
      const Zy_Pt p(at(rng), at(rng));
      if (i % 4 == 0) {
        auto* t = new GX_Text(p, GX_String("Text 123"));
        GX_Text_Style style("T", "txt.shx", nullptr, 10, 1, 0, 0, 0, 0);
        style.copy_to(t->text_style());
        texts.push_back(t);
        e = t;
      } else if (i % 4 == 1) {
        // Curves this small are drawn coarser too (frame_batches_test): a line in its place.
        const double h = std::fabs(off(rng)) + 1.0;
        e = new GX_Line(p, Zy_Pt(p.x + 5 * h, p.y + 2 * h));
      } else {
        e = new GX_Line(p, Zy_Pt(p.x + off(rng), p.y + off(rng)));
      }
      e->general().color(0xFFFFFF);
      e->general().color_by_layer(false);
      d.add_object(e);
      e->build_draw();
    }
    GX_Draw_Render& r = *op.draw_render();
    HDC dc = GetDC(wnd);
    auto frame = [&](bool detail) {
      r.use_detail_levels(detail);
      r.draw(dc);
      std::vector<COLORREF> px;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px.push_back(GetPixel(r.get_quick_dc(), x, y));
      return px;
    };
    // Texts 10 units high: a whole view of 1000 units shows them about 2.4 px high, a view
    // of 250 units about 9.6 px.
    struct Case {
      double side;
      bool small_texts;
    } cases[] = {{1000.0, true}, {250.0, false}, {900.0, true}, {100.0, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.side);
      r.zoom_window(Zy_Pt(0, c.side), Zy_Pt(c.side * W / H, 0));
      ASSERT_EQ(10.0 * r.quick_dc().client_rect().bottom / c.side < GX_Draw_Render::kDetailPx,
                c.small_texts);
      const std::vector<COLORREF> full = frame(false), simple = frame(true);
      if (!c.small_texts) {
        EXPECT_EQ(full, simple);
        continue;
      }
      // Where the frames differ, a small text's box (a pixel around it) holds the pixel.
      std::vector<RECT> boxes;
      for (GX_Text* e : texts)
        boxes.push_back(pixel_box_around(std::as_const(*e).rect(), r.drawing_to_screen()));
      const int differ = differences_within(full, simple, W, H, boxes);
      EXPECT_GT(differ, 0);
      // The stated ink difference: the whole frame's ink within 15 % of the full form's (a box
      // inks a little more than the strokes: about 8-10 % here).
      const double a = ink_of(full), b = ink_of(simple);
      EXPECT_GT(a, 0.0);
      EXPECT_LE(std::fabs(a - b), 0.15 * a) << a << " vs " << b;
    }
    ReleaseDC(wnd, dc);
    gx_set_active_operation(nullptr);
  }
  DestroyWindow(wnd);
  g_y_dir = saved_y;
}

}  // namespace
