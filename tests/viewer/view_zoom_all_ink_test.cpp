// Zoom all with a label at the drawing's edge: the label's ink is drawn whole, a margin
// inside the picture that the scroll bars leave.

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <memory>
#include <string>

#include "kernel/api/gx_create_api.h"
#include "kernel/api/gx_make_api.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_text.h"
#include "kernel/text/gx_text_style.h"
#include "tests/viewer/view_test_util.h"
#include "tests/viewer/viewer_env.h"
#include "viewer/control/vuelix_ctrl.h"
#include "zybase/zy_void_list.h"

namespace {

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
  void add(int x, int y) {
    x0 = std::min(x0, x), x1 = std::max(x1, x);
    y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
};

// A label font: a stroke font, a TrueType face, or a window-system text written in the box of
// its height.
struct Label_Font {
  const char* font;
  bool window_text;
};

struct Zoom_All_Ink : ::testing::TestWithParam<Label_Font> {
  void SetUp() override {
    view = std::make_unique<CVuelixView>(400, 300);
    ctrl.attach(view.get(), nullptr);
  }
  void TearDown() override { view.reset(); }

  // A text of `colour` at `at` in the font `font`, height 10.
  GX_Text* label(const char* text, const Zy_Pt& at, const Label_Font& font, double angle,
                 int32_t alignment, int32_t colour) {
    gx_set_active_operation(&view->operation());
    const double pos[3] = {at.x, at.y, at.z};
    GX_Text* t = nullptr;
    if (!api_gx_create_text(t, text, nullptr, pos, 10.0, 1.0, angle)) return nullptr;
    t->text_style().font_lib(font.font);
    if (font.window_text) {
      t->text_style().use_gdi(1);
      t->text_style().gdi_font() = GX_String("DejaVu Sans Mono");
    }
    t->text_style().ali_flag(alignment);
    t->general().color(colour);
    t->build_draw();
    return t;
  }

  Viewer_Env env;
  CVuelixCtrl ctrl;
  std::unique_ptr<CVuelixView> view;
};

}  // namespace

// A square of lines with a label past each of its sides: the labels are the drawing's
// extremes. After zoom all every label's ink lies whole in the picture; the drawing is as
// wide as high and the picture wider, so the labels above and below are the fit's margin from
// the picture's edges.
TEST_P(Zoom_All_Ink, LabelsAtTheEdgesAreDrawnWholeWithAMargin) {
  constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;
  const Label_Font font = GetParam();
  {
    add_line(*view, Zy_Pt(0, 0), Zy_Pt(200, 0), 0xFFFFFF);
    add_line(*view, Zy_Pt(200, 0), Zy_Pt(200, 200), 0xFFFFFF);
    add_line(*view, Zy_Pt(200, 200), Zy_Pt(0, 200), 0xFFFFFF);
    add_line(*view, Zy_Pt(0, 200), Zy_Pt(0, 0), 0xFFFFFF);
    // Left: turned a quarter, reading upwards; bottom: descenders hang below; right and
    // top: just past the square.
    ASSERT_NE(label("Wgjy", Zy_Pt(-2, 60), font, 1.5707963267948966, 0, kRed), nullptr);
    ASSERT_NE(label("gjpqy", Zy_Pt(60, -3), font, 0, 0, kGreen), nullptr);
    ASSERT_NE(label("Wqj", Zy_Pt(202, 100), font, 0, 0, kBlue), nullptr);
    ASSERT_NE(label("Tfj", Zy_Pt(100, 202), font, 0, 0, kYellow), nullptr);
    view->zoom_all();

    const QImage img = view->image();
    const int32_t* m = view->operation().rect_dist();  // top, right, bottom, left
    const int left = m[3], top = m[0];
    const int right = img.width() - m[1], bottom = img.height() - m[2];
    Box red, green, blue, yellow;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb c = img.pixel(x, y);
        const int r = qRed(c), g = qGreen(c), b = qBlue(c);
        if (r > 150 && g < 100 && b < 100) red.add(x, y);
        if (g > 150 && r < 100 && b < 100) green.add(x, y);
        if (b > 150 && r < 100 && g < 100) blue.add(x, y);
        if (r > 150 && g > 150 && b < 100) yellow.add(x, y);
      }
    ASSERT_FALSE(red.empty() || green.empty() || blue.empty() || yellow.empty());
    // Whole: each label at least six tenths of its height across its line, and inside the
    // picture by a few pixels.
    const double k = view->renderer()->drawing_to_screen().scaling();
    EXPECT_GE(red.x1 - red.x0, 6 * k);
    for (const Box* b : {&green, &blue, &yellow}) EXPECT_GE(b->y1 - b->y0, 6 * k);
    for (const Box* b : {&red, &green, &blue, &yellow}) {
      EXPECT_GE(b->x0, left + 3);
      EXPECT_LE(b->x1, right - 4);
      EXPECT_GE(b->y0, top + 3);
      EXPECT_LE(b->y1, bottom - 4);
    }
    // The labels above and below stand the fit's margin from the edges, not more.
    EXPECT_LE(yellow.y0, top + CVuelixView::kFitPad + 6);
    EXPECT_GE(green.y1, bottom - CVuelixView::kFitPad - 7);
  }
}

// A paragraph label moved past the right side of the drawing is drawn where its box says.
TEST_F(Zoom_All_Ink, AMovedParagraphLabelIsDrawnWhole) {
  gx_set_active_operation(&view->operation());
  add_line(*view, Zy_Pt(0, 0), Zy_Pt(200, 0), 0xFFFFFF);
  add_line(*view, Zy_Pt(0, 0), Zy_Pt(0, 200), 0xFFFFFF);
  ASSERT_NE(api_gx_create_mtext("gjpqy\\PWide label", nullptr, Zy_Pt(100, 100, 0),
                                Zy_Pt(1, 0, 0), 0, 10, 1, 1.0, 1, 5),
            0);
  GX_Object* m = view->operation().drawing()->get_active_object_list().get_tail();
  ASSERT_NE(m, nullptr);
  static_cast<GX_Drawable*>(m)->general().color(0xFF0000);
  static_cast<GX_Mtext*>(m)->build_draw();
  Zy_Void_List moved;
  moved.add(m);
  ASSERT_TRUE(api_gx_translate_list(moved, translate_transf(Zy_Vec(110, -20, 0))));
  view->zoom_all();
  const QImage img = view->image();
  const int32_t* r = view->operation().rect_dist();  // top, right, bottom, left
  Box blue;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb c = img.pixel(x, y);
      if (qBlue(c) > 150 && qRed(c) < 100 && qGreen(c) < 100) blue.add(x, y);
    }
  ASSERT_FALSE(blue.empty());
  EXPECT_GE(blue.x0, r[3] + 3);
  EXPECT_GE(blue.y0, r[0] + 3);
  EXPECT_LE(blue.x1, img.width() - r[1] - 4);
  EXPECT_LE(blue.y1, img.height() - r[2] - 4);
}

INSTANTIATE_TEST_SUITE_P(Fonts, Zoom_All_Ink,
                         ::testing::Values(Label_Font{"txt.shx", false},
                                           Label_Font{"DejaVuSans.ttf", false},
                                           Label_Font{"txt.shx", true}),
                         [](const ::testing::TestParamInfo<Label_Font>& i) {
                           if (i.param.window_text) return std::string("window");
                           return std::string(i.param.font[0] == 't' ? "stroke" : "truetype");
                         });
