// The project's pictures of a few small drawings against python3-ezdxf's: where the ink lies
// on a grid over each picture's ink, compared cell by cell. The floors are set a little below
// what the two give today, so a change that moves text, lines or fills fails here.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/convert/import_driver.h"
#include "kernel/api/gx_api_start.h"
#include "kernel/core/db/gx_drawing.h"
#include "kernel/core/db/gx_entity_rect.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "zybase/zy_globals.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kCols = 40, kRows = 24;

// Cells of a kCols x kRows grid over the ink's bounding box that hold ink: dark pixels on a
// light picture, light ones on a dark picture.
std::vector<bool> ink_grid(const QImage& src, bool light_ink) {
  const QImage img = src.convertToFormat(QImage::Format_Grayscale8);
  auto dark = [&](int x, int y) { return (img.constScanLine(y)[x] < 128) != light_ink; };
  int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (dark(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  std::vector<bool> cells(kCols * kRows, false);
  if (x1 < 0) return cells;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      if (dark(x, y))
        cells[size_t(std::min(kRows - 1, (y - y0) * kRows / (y1 - y0 + 1)) * kCols +
                     std::min(kCols - 1, (x - x0) * kCols / (x1 - x0 + 1)))] = true;
  return cells;
}

// Cells inked in both over cells inked in either.
double overlap(const std::vector<bool>& a, const std::vector<bool>& b) {
  int both = 0, either = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    both += a[i] && b[i];
    either += a[i] || b[i];
  }
  return either ? double(both) / either : 0.0;
}

void ensure_app() {
  static int argc = 1;
  static char name[] = "output_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

// The project's picture of `dxf`, about 800 pixels wide, on black as drawings are seen
// (colour 7 draws white).
QImage project_picture(const std::string& dxf, const std::string& png) {
  HWND wnd = zy_create_window(nullptr, RECT{0, 0, 64, 48});
  QImage out;
  {
    GX_Operation op;
    op.init(wnd, "compare");
    gx_set_active_operation(&op);
    std::string error;
    Zy_Rect r;
    if (zydwg::run_import([&](DrawingHostServices& s) { return zydwg::read_drawing_file(s, dxf); },
                          zydwg::Import_Request{}, &error) &&
        api_gx_get_entity_list_rect(op.drawing()->object_list(), r)) {
      const double w = r.rb().x - r.lt().x, h = r.lt().y - r.rb().y;
      const double mx = w * 0.05 + 1, my = h * 0.05 + 1;
      Zy_Rect region(Zy_Pt(r.lt().x - mx, r.lt().y + my), Zy_Pt(r.rb().x + mx, r.rb().y - my));
      const int height = int(800 * (h + 2 * my) / (w + 2 * mx));
      if (op.draw_render()->export_image(png.c_str(), region, 0, std::max(height, 16), 0, 0x000000, 96))
        out = QImage(QString::fromStdString(png));
    }
    gx_set_active_operation(nullptr);
  }
  DestroyWindow(wnd);
  return out;
}

TEST(Ezdxf_Compare, InkLiesWhereTheOtherRendererPutsIt) {
  if (std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-ezdxf is not installed";
  Temp_Dir dir;
  const std::string script = std::string(ZY_TEST_SOURCE_DIR) + "/tests/output/ezdxf_render.py";
  const int rc = std::system(("/usr/bin/python3 '" + script + "' '" + dir.path() + "' 2>/dev/null").c_str());
  if (WIFEXITED(rc) && WEXITSTATUS(rc) == 3) GTEST_SKIP() << "ezdxf's drawing add-on needs python3-matplotlib";
  ASSERT_EQ(rc, 0);
  ensure_app();
  gx_kernel_start();
  zy::UiRecorder ui;
  const bool saved_y_dir = g_y_dir;
  g_y_dir = true;
  struct Case {
    const char* name;
    double floor;
  } cases[] = {{"geometry", 0.95}, {"title_block", 0.90}, {"hatch_dims", 0.82}};
  for (const Case& c : cases) {
    const std::string base = dir.file(c.name);
    const QImage theirs(QString::fromStdString(base + ".png"));
    const QImage ours = project_picture(base + ".dxf", base + "_ours.png");
    ASSERT_FALSE(theirs.isNull()) << c.name;
    ASSERT_FALSE(ours.isNull()) << c.name;
    const double o = overlap(ink_grid(ours, true), ink_grid(theirs, false));
    std::printf("%s: overlap %.3f\n", c.name, o);
    EXPECT_GE(o, c.floor) << c.name;
    if (std::getenv("ZY_KEEP_COMPARE")) {
      ours.save(QString::fromStdString("/tmp/zy_cmp_" + std::string(c.name) + "_ours.png"));
      theirs.save(QString::fromStdString("/tmp/zy_cmp_" + std::string(c.name) + "_ezdxf.png"));
    }
  }
  g_y_dir = saved_y_dir;
}

}  // namespace
