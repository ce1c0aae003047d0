// Printing through the printer DC: a PDF-file printer stands in for the default printer and
// the PDF is rasterised with pdftoppm to see what reached the page.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/gdi.h"
#include "platform/ui_service.h"
#include "test_box.h"
#include "zybase/zy_globals.h"
#include "zyimage/cx_image.h"

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& cmd) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p.get())) out.append(buf, n);
  return out;
}

std::string pdf_title(const std::string& file) {
  const std::string info = run("pdfinfo '" + file + "' 2>&1");
  const size_t at = info.find("Title:");
  if (at == std::string::npos) return {};
  const size_t from = info.find_first_not_of(' ', at + 6);
  return info.substr(from, info.find('\n', from) - from);
}

// The default printer for the test's scope.
struct Printer_Env {
  explicit Printer_Env(const std::string& name) {
    if (const char* old = std::getenv("ZY_DEFAULT_PRINTER")) saved = old, had = true;
    setenv("ZY_DEFAULT_PRINTER", name.c_str(), 1);
  }
  ~Printer_Env() {
    if (had) setenv("ZY_DEFAULT_PRINTER", saved.c_str(), 1);
    else unsetenv("ZY_DEFAULT_PRINTER");
  }
  std::string saved;
  bool had = false;
};

// Printing needs the application object a host has.
void ensure_app() {
  static int argc = 1;
  static char name[] = "display_output_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
}

struct Print : ::testing::Test {
  void SetUp() override {
    ensure_app();
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    saved_y_dir = g_y_dir;
    g_y_dir = true;
    dir = fs::temp_directory_path() / ("zy_print_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    op.create_drawing("plan");
    gx_set_active_operation(&op);
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    fs::remove_all(dir);
    g_y_dir = saved_y_dir;
  }
  std::string pdf(const char* name) const { return (dir / name).string(); }
  // The first page at `dpi`, decoded.
  std::unique_ptr<CxImage> raster(const std::string& file, int dpi) {
    const std::string base = (dir / "page").string();
    run("pdftoppm -r " + std::to_string(dpi) + " -png -singlefile '" + file + "' '" + base +
        "' 2>&1");
    auto img = std::make_unique<CxImage>((base + ".png").c_str(), 0);
    return img->IsValid() ? std::move(img) : nullptr;
  }

  bool saved_y_dir = false;
  fs::path dir;
  GX_Operation op;
};

bool dark(const CxImage& img, int x, int y) {
  const RGBQUAD q = img.GetPixelColor(x, LONG(img.GetHeight()) - 1 - y, false);
  return q.rgbRed < 128 && q.rgbGreen < 128 && q.rgbBlue < 128;
}

// Columns and rows of the dark pixels' bounding box: {left, top, right, bottom}; left > right
// when there are none.
std::array<int, 4> dark_box(const CxImage& img) {
  std::array<int, 4> b{int(img.GetWidth()), int(img.GetHeight()), -1, -1};
  for (int y = 0; y < int(img.GetHeight()); ++y)
    for (int x = 0; x < int(img.GetWidth()); ++x)
      if (dark(img, x, y)) {
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
      }
  return b;
}

TEST_F(Print, DrawingReachesThePdfPageFittedAndToScale) {
  // White entities print black on white paper.
  op.drawing()->add_object(new Test_Box(Zy_Pt(0, 0), Zy_Pt(100, 50), 0xFFFFFF));
  {
    Printer_Env env("PDF:" + pdf("fit.pdf"));
    ASSERT_TRUE(op.print_direct(nullptr, 0.0));
  }
  ASSERT_TRUE(fs::exists(pdf("fit.pdf")));
  auto page = raster(pdf("fit.pdf"), 36);
  ASSERT_TRUE(page);
  // Fitted: the box fills the printable width from the top-left corner of the page area.
  const auto fit = dark_box(*page);
  ASSERT_LE(fit[0], fit[2]);
  const int width = fit[2] - fit[0] + 1, height = fit[3] - fit[1] + 1;
  EXPECT_NEAR(double(width) / height, 2.0, 0.1);
  EXPECT_GT(width, int(page->GetWidth()) * 3 / 4);
  EXPECT_LT(fit[1], int(page->GetHeight()) / 4);

  // At 1 paper millimetre per unit: 100 mm wide (141.7 pixels at 36 dpi), centred.
  {
    Printer_Env env("PDF:" + pdf("scale.pdf"));
    ASSERT_TRUE(op.print_direct(op.drawing(), 1.0));
  }
  auto scaled = raster(pdf("scale.pdf"), 36);
  ASSERT_TRUE(scaled);
  const auto s = dark_box(*scaled);
  ASSERT_LE(s[0], s[2]);
  EXPECT_NEAR(s[2] - s[0] + 1, 100 * 0.03937 * 36, 3);
  EXPECT_NEAR(s[3] - s[1] + 1, 50 * 0.03937 * 36, 3);
  const double cx = (s[0] + s[2]) / 2.0, cy = (s[1] + s[3]) / 2.0;
  EXPECT_NEAR(cx, scaled->GetWidth() / 2.0, scaled->GetWidth() * 0.06);
  EXPECT_NEAR(cy, scaled->GetHeight() / 2.0, scaled->GetHeight() * 0.06);
  // The print pass leaves the background setting as it was.
  EXPECT_EQ(op.settings().get_long_val(gx_setting::long_background_colour), 0);
}

TEST_F(Print, DocumentNameIsTheFileNameWhicheverSeparator) {
  op.drawing()->add_object(new Test_Box(Zy_Pt(0, 0), Zy_Pt(10, 10), 0));
  const struct {
    const char* stored;
    const char* title;
  } cases[] = {{"C:\\dwg\\plan.krx", "plan.krx"},
               {"/home/u/dwg/site.krx", "site.krx"},
               {"plan", "printer"},
               {"", "printer"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    op.drawing()->set_filename(c.stored);
    const std::string file = pdf("named.pdf");
    {
      Printer_Env env("PDF:" + file);
      ASSERT_TRUE(op.print_direct(nullptr, 0.0));
    }
    EXPECT_EQ(pdf_title(file), c.title);
    fs::remove(file);
  }
  // A very long name is cut, never overrun.
  op.drawing()->set_filename((std::string("/d/") + std::string(5000, 'n') + ".krx").c_str());
  Printer_Env env("PDF:" + pdf("long.pdf"));
  EXPECT_TRUE(op.print_direct(nullptr, 0.0));
}

TEST_F(Print, NothingPrintedIsNeverReportedAsSuccess) {
  zy::UiRecorder ui;
  // No printer: a message and false.
  {
    Printer_Env env("zy-no-such-printer-queue");
    op.drawing()->add_object(new Test_Box(Zy_Pt(0, 0), Zy_Pt(10, 10), 0));
    EXPECT_FALSE(op.print_direct(nullptr, 0.0));
  }
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].caption, get_app_title());

  // An empty drawing: nothing to print, no extents read, no job left behind.
  op.create_drawing("empty");
  {
    Printer_Env env("PDF:" + pdf("empty.pdf"));
    EXPECT_FALSE(op.print_direct(nullptr, 0.0));
  }
  // The job cannot start: the PDF's directory does not exist.
  op.drawing()->add_object(new Test_Box(Zy_Pt(0, 0), Zy_Pt(10, 10), 0));
  {
    Printer_Env env("PDF:" + (dir / "missing" / "x.pdf").string());
    EXPECT_FALSE(op.print_direct(nullptr, 0.0));
  }
  // Without a drawing there is nothing to print.
  GX_Operation bare;
  EXPECT_FALSE(bare.print_direct(nullptr, 0.0));
  EXPECT_EQ(ui.count(), 1u);
}

TEST_F(Print, PrintDrawingRefusesAnEmptyListAndAPagelessDc) {
  Printer_Env env("PDF:" + pdf("direct.pdf"));
  HDC dc = CreateDCA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_FALSE(op.print_drawing(dc, op.drawing(), 0.0));  // empty
  DeleteDC(dc);
  op.drawing()->add_object(new Test_Box(Zy_Pt(0, 0), Zy_Pt(10, 10), 0));
  EXPECT_FALSE(op.print_drawing(nullptr, op.drawing(), 0.0));
}

}  // namespace
