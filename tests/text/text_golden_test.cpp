// Golden images of the paragraph, arc-aligned and traced texts drawn by the raster backend
// (antialiasing off) with the box font. ZY_UPDATE_GOLDEN=1 writes the images again
// after an intended change; a mismatch writes the image drawn beside the build for a look.

#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "kernel/text/gx_arc_text.h"
#include "kernel/text/gx_mtext.h"
#include "kernel/text/gx_trace_text.h"
#include "tests/entities/entity_test_util.h"
#include "tests/text/box_font_util.h"

namespace {

constexpr int kW = 160, kH = 120;

// Drawing units to pixels: 4 pixels a unit, y up, origin at (10, 110).
Zy_Tran view() { return scale_transf(4.0, -4.0, 1.0) * translate_transf(Zy_Vec(10, 110, 0)); }

void expect_golden(GX_Drawable& e, const std::string& name) {
  e.general().color(0x00FFFF);
  e.build_draw();
  Raster r(kW, kH);
  Zy_Tran v = view();
  e.draw(nullptr, r.q, v);
  QImage drawn(kW, kH, QImage::Format_RGB32);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const COLORREF c = r.at(x, y);
      drawn.setPixel(x, y, qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
    }
  const std::string path = std::string(ZY_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("ZY_UPDATE_GOLDEN");
  if (update && *update == '1') {
    ASSERT_TRUE(drawn.save(QString::fromStdString(path)));
    return;
  }
  QImage golden(QString::fromStdString(path));
  ASSERT_FALSE(golden.isNull()) << path;
  const QImage want = golden.convertToFormat(QImage::Format_RGB32);
  int differ = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) differ += drawn.pixel(x, y) != want.pixel(x, y);
  if (differ) drawn.save(QString::fromStdString(name + ".drawn.png"));
  EXPECT_EQ(differ, 0) << name;
}

}  // namespace

TEST(TextGolden, Paragraph) {
  Box_Fonts fonts;
  GX_Mtext m(Zy_Pt(0, 26),
             "{\\H1.5x;Big} and {\\C1;red}\\Pone \\S1^2; {\\Lline}\\P"
             "wrapped words here");
  GX_Text_Style s = box_style();
  s.copy_to(m.text_style());
  m.set_base_ht(2.5);
  m.set_width(16);
  m.set_boxwid(16);
  expect_golden(m, "paragraph");
}

TEST(TextGolden, ArcAligned) {
  Box_Fonts fonts;
  GX_Arc_Text t(Zy_Pt(16, 2), 0.2, M_PI - 0.2, 12, "", "ARC TEXT");
  t.height(2.5);
  expect_golden(t, "arc_text");
}

TEST(TextGolden, Traced) {
  Box_Fonts fonts;
  GX_Trace_Text t;
  t.str("TRACED");
  t.height(2.5);
  const Zy_Pt path[] = {Zy_Pt(0, 2), Zy_Pt(14, 2), Zy_Pt(24, 12), Zy_Pt(34, 12)};
  t.pt_set(Zy_Pt_Set(path, 4));
  expect_golden(t, "traced_text");
}
