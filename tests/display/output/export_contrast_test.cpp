// White ink (a white layer's entities, a white by-block member) in picture exports: swapped
// against the export's own background, whatever the screen's background setting, which is
// left as it was.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_layer.h"
#include "kernel/core/gx_draw_node.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "kernel/entities/gx_block.h"
#include "kernel/entities/gx_insert.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_polyline.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "platform/gdi/window.h"
#include "zybase/zy_globals.h"
#include "zyimage/cx_image.h"

namespace fs = std::filesystem;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF, kBlack = 0x000000;

// The region (0,0)-(40,20) exported 200 pixels high: ten pixels a unit, y = 20 at row 0.
struct White_Ink : ::testing::Test {
  void SetUp() override {
    saved_y_dir = g_y_dir;
    g_y_dir = true;
    dir = fs::temp_directory_path() / ("zy_contrast_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    wnd = zy_create_window(nullptr, RECT{0, 0, 64, 48});
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    owned.reset();
    DestroyWindow(wnd);
    fs::remove_all(dir);
    g_y_dir = saved_y_dir;
  }

  // A white entity on the white layer, by layer unless it takes its block's colour.
  template <class T>
  T* white(T* e, bool by_block = false) {
    e->general().layer(layer);
    e->general().visibility(true);
    e->general().color(int32_t(kWhite));
    e->general().color_by_layer(!by_block);
    e->general().color_by_block(by_block);
    return e;
  }

  // A fresh drawing of a polyline at y = 4, a line at y = 8, a text from y = 11 to 14 and a
  // block reference whose by-block line lies at y = 17, all built while the screen has
  // `screen`.
  GX_Operation& build(COLORREF screen) {
    gx_set_active_operation(nullptr);
    owned = std::make_unique<GX_Operation>();
    GX_Operation& op = *owned;
    op.init(wnd, "contrast");
    gx_set_active_operation(&op);
    layer = new GX_Layer(GX_String("WHITE"));
    layer->color(kWhite);
    layer->lay_flag(GX_Layer::flag_visible);
    op.drawing()->layer_list().add_tail(layer);
    op.settings().set_long_val(gx_setting::long_background_colour, int32_t(screen));
    auto* v = new GX_Pline_Pos[2]{GX_Pline_Pos{Zy_Pt(2, 4), 0, 0, 0},
                                  GX_Pline_Pos{Zy_Pt(38, 4), 0, 0, 0}};
    op.drawing()->add_object(white(new GX_Polyline(false, 2, v)));
    op.drawing()->add_object(white(new GX_Line(Zy_Pt(2, 8), Zy_Pt(38, 8))));
    text = white(new GX_Text(Zy_Pt(2, 11), GX_String("HHHHHH")));
    GX_Text_Style style("T", "DejaVuSans.ttf", nullptr, 3, 1, 0, 0, 0, 0);
    style.copy_to(text->text_style());
    op.drawing()->add_object(text);

    auto* b = new GX_Block(Zy_Pt(), GX_String("mark"), GX_String(""));
    op.drawing()->block_list().add_tail(b);
    b->object_list().add_tail(white(new GX_Line(Zy_Pt(2, 17), Zy_Pt(38, 17)), true));
    auto* ins = white(new GX_Insert(Zy_Pt(0, 0), 0, 1, 1, 1));
    ins->block(b);
    op.drawing()->add_object(ins);
    for (GX_Object* o = b->object_list().get_head(); o; o = o->next())
      static_cast<GX_Drawable*>(o)->build_draw();
    op.build_draw(false);
    return op;
  }

  std::string path(const char* name) const { return (dir / name).string(); }

  bool saved_y_dir = false;
  fs::path dir;
  HWND wnd = nullptr;
  std::unique_ptr<GX_Operation> owned;
  GX_Layer* layer = nullptr;
  GX_Text* text = nullptr;
  Zy_Rect region{Zy_Pt(0, 0), Zy_Pt(40, 20)};
};

// Pixels in rows [top, bottom) of columns 10..390 that contrast with `background`: dark on a
// light background, light on a dark one.
int ink(const CxImage& img, int top, int bottom, COLORREF background) {
  const bool light = (background & 0xFF) > 127;
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 10; x < 390; ++x) {
      const RGBQUAD q = img.GetPixelColor(x, LONG(img.GetHeight()) - 1 - y, false);
      const int grey = (q.rgbRed + q.rgbGreen + q.rgbBlue) / 3;
      n += light ? grey < 80 : grey > 175;
    }
  return n;
}

TEST_F(White_Ink, SwappedAgainstTheExportBackgroundWhateverTheScreenHas) {
  struct Case {
    COLORREF screen, picture;
  };
  const Case cases[] = {{kBlack, kWhite}, {kWhite, kWhite}, {kBlack, kBlack}, {kWhite, kBlack}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "screen " << c.screen << " picture "
                                    << c.picture);
    GX_Operation& op = build(c.screen);
    ASSERT_NE(text->draw_node(), nullptr);
    const COLORREF screen_ink = text->draw_node()->color();
    const std::string file = path("ink.png");
    ASSERT_TRUE(op.draw_render()->export_image(file.c_str(), region, 0, 200, 0,
                                               int32_t(c.picture), 96));
    EXPECT_EQ(COLORREF(op.settings().get_long_val(gx_setting::long_background_colour)),
              c.screen);
    CxImage img(file.c_str(), 0);
    ASSERT_TRUE(img.IsValid()) << img.GetLastError();
    ASSERT_EQ(img.GetHeight(), 200u);
    EXPECT_GT(ink(img, 157, 163, c.picture), 100) << "polyline";
    EXPECT_GT(ink(img, 117, 123, c.picture), 100) << "line";
    EXPECT_GT(ink(img, 60, 90, c.picture), 30) << "text";
    EXPECT_GT(ink(img, 27, 33, c.picture), 100) << "by-block line in the block";
    // The background stays the background away from the ink.
    EXPECT_EQ(ink(img, 0, 20, c.picture), 0);
    EXPECT_EQ(ink(img, 180, 200, c.picture), 0);
    // What the screen draws is as it was.
    EXPECT_EQ(text->draw_node()->color(), screen_ink);
  }
}

}  // namespace
