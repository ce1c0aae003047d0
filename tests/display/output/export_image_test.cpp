// Image export of a drawing region: every raster type decoded back and compared, the size
// rules, and the refusals (bad paths, oversized pictures, failed saves) that must write
// nothing and report false.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kernel/core/db/gx_drawing.h"
#include "kernel/display/gx_draw_render.h"
#include "kernel/display/gx_export_image.h"
#include "kernel/display/gx_operation.h"
#include "platform/gdi/window.h"
#include "platform/ui_service.h"
#include "test_box.h"
#include "zybase/zy_globals.h"
#include "zyimage/cx_image.h"

namespace fs = std::filesystem;

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000, kWhite = 0xFFFFFF;

// A drawing of two boxes in the region (0,0)-(20,10): red (2,2)-(8,8) and blue (12,2)-(18,8),
// plus a hidden black box in the middle that must never show.
struct Export : ::testing::Test {
  void SetUp() override {
    saved_y_dir = g_y_dir;
    g_y_dir = true;
    dir = fs::temp_directory_path() / ("zy_export_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    wnd = zy_create_window(nullptr, RECT{0, 0, 64, 48});
    op.init(wnd, "export");
    gx_set_active_operation(&op);
    op.drawing()->add_object(new Test_Box(Zy_Pt(2, 2), Zy_Pt(8, 8), kRed));
    op.drawing()->add_object(new Test_Box(Zy_Pt(12, 2), Zy_Pt(18, 8), kBlue));
    auto* hidden = new Test_Box(Zy_Pt(9, 4), Zy_Pt(11, 6), 0);
    hidden->general().visibility(false);
    op.drawing()->add_object(hidden);
  }
  void TearDown() override {
    gx_set_active_operation(nullptr);
    DestroyWindow(wnd);
    fs::remove_all(dir);
    g_y_dir = saved_y_dir;
    g_export_image_max_pixels = int64_t(1) << 28;
  }
  std::string path(const char* name) const { return (dir / name).string(); }
  GX_Draw_Render& render() { return *op.draw_render(); }

  bool saved_y_dir = false;
  fs::path dir;
  HWND wnd = nullptr;
  GX_Operation op;
  Zy_Rect region{Zy_Pt(0, 0), Zy_Pt(20, 10)};
};

// Colour at (x, y) counted from the top, as COLORREF.
COLORREF at(const CxImage& img, int x, int y) {
  const RGBQUAD q = img.GetPixelColor(x, LONG(img.GetHeight()) - 1 - y, false);
  return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

bool near(COLORREF a, COLORREF b, int tol) {
  for (int shift : {0, 8, 16})
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tol) return false;
  return true;
}

TEST_F(Export, EveryTypeDecodesBackToTheDrawing) {
  struct Case {
    const char* name;
    uint32_t format;
    int tolerance;  // JPEG is lossy
  };
  const Case cases[] = {{"d.png", CXIMAGE_FORMAT_PNG, 0},  {"d.bmp", CXIMAGE_FORMAT_BMP, 0},
                        {"d.JPG", CXIMAGE_FORMAT_JPG, 40}, {"d.gif", CXIMAGE_FORMAT_GIF, 0},
                        {"d.tif", CXIMAGE_FORMAT_TIF, 0},  {"d.tiff", CXIMAGE_FORMAT_TIF, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(render().export_image(path(c.name).c_str(), region, 0, 100, 0, kWhite, 150));
    CxImage img(path(c.name).c_str(), 0);
    ASSERT_TRUE(img.IsValid()) << img.GetLastError();
    EXPECT_EQ(img.GetType(), c.format);
    // A 20 x 10 region 100 pixels high is 200 pixels wide.
    EXPECT_EQ(img.GetWidth(), 200u);
    EXPECT_EQ(img.GetHeight(), 100u);
    EXPECT_TRUE(near(at(img, 50, 50), kRed, c.tolerance)) << std::hex << at(img, 50, 50);
    EXPECT_TRUE(near(at(img, 150, 50), kBlue, c.tolerance)) << std::hex << at(img, 150, 50);
    EXPECT_TRUE(near(at(img, 100, 50), kWhite, c.tolerance)) << "hidden entity drawn";
    EXPECT_TRUE(near(at(img, 50, 5), kWhite, c.tolerance)) << "box above its place";
    EXPECT_TRUE(near(at(img, 5, 50), kWhite, c.tolerance));
    // Box edges land where the region maps them: x = 2 is column 20, y = 8 is row 20.
    EXPECT_TRUE(near(at(img, 22, 50), kRed, c.tolerance));
    EXPECT_TRUE(near(at(img, 17, 50), kWhite, c.tolerance));
    EXPECT_TRUE(near(at(img, 50, 22), kRed, c.tolerance));
    EXPECT_TRUE(near(at(img, 50, 17), kWhite, c.tolerance));
  }
  CxImage png(path("d.png").c_str(), 0);
  EXPECT_EQ(png.GetXDPI(), 150);
}

TEST_F(Export, OldFormTakesBothSizesAndRestoresTheBackgroundSetting) {
  op.settings().set_long_val(gx_setting::long_background_colour, 0x123456);
  ASSERT_TRUE(render().export_image_old(path("old.bmp").c_str(), region, 80, 60, 0, kWhite, 0));
  EXPECT_EQ(op.settings().get_long_val(gx_setting::long_background_colour), 0x123456);
  CxImage img(path("old.bmp").c_str(), 0);
  ASSERT_TRUE(img.IsValid());
  EXPECT_EQ(img.GetWidth(), 80u);
  EXPECT_EQ(img.GetHeight(), 60u);
  // k = min(80/20, 60/10) = 4, centred: the red box spans columns 8..32, rows 18..42.
  EXPECT_EQ(at(img, 20, 30), kRed);
  EXPECT_EQ(at(img, 60, 30), kBlue);
  EXPECT_EQ(at(img, 40, 30), kWhite);
  EXPECT_EQ(at(img, 20, 10), kWhite);
  // Refused calls restore it too.
  EXPECT_FALSE(render().export_image_old(path("old2.bmp").c_str(), region, 1, 60, 0, 0, 0));
  EXPECT_EQ(op.settings().get_long_val(gx_setting::long_background_colour), 0x123456);
}

// A picture draws line weights as the view does: a 1 mm line is 7 pixels wide at 96 dpi while
// the settings show weights, and thin when they do not.
TEST_F(Export, LineWeightsFollowTheViewsSetting) {
  auto* line = new Test_Pen_Line(Zy_Pt(1, 5), Zy_Pt(19, 5), 0);
  line->general().display_width(100);
  op.drawing()->add_object(line);
  for (bool shown : {true, false}) {
    op.settings().set_bool_val(gx_setting::flag_draw_line_widths, shown);
    const std::string p = path(shown ? "wide.png" : "thin.png");
    ASSERT_TRUE(render().export_image(p.c_str(), region, 0, 100, 0, kWhite, 96));
    CxImage img(p.c_str(), 0);
    ASSERT_TRUE(img.IsValid());
    int rows = 0;
    for (int y = 0; y < 100; ++y) rows += at(img, 100, y) == 0u;
    EXPECT_EQ(rows, shown ? 7 : 1);
  }
}

TEST_F(Export, EntityInTheBackgroundColourIsDrawnInItsComplement) {
  ASSERT_TRUE(render().export_image(path("inv.png").c_str(), region, 0, 100, 0, kRed, 0));
  CxImage img(path("inv.png").c_str(), 0);
  ASSERT_TRUE(img.IsValid());
  EXPECT_EQ(at(img, 50, 50), COLORREF(0xFFFF00));
  EXPECT_EQ(at(img, 5, 5), kRed);
}

TEST_F(Export, RefusalsWriteNothingAndReportFalse) {
  zy::UiRecorder ui;
  fs::create_directories(dir / "sub.png");
  const std::string missing = (dir / "no_such_dir" / "x.png").string();
  struct Case {
    std::string path;
    Zy_Rect region;
    int32_t height;
    bool too_large_box;
  };
  const Zy_Rect thin(Zy_Pt(0, 0), Zy_Pt(20, 0.0005));
  const Zy_Rect tall(Zy_Pt(0, 0), Zy_Pt(20000, 1));  // 2,000,000 x 100 pixels
  const Case cases[] = {
      {path("thin.png"), thin, 100, false},             // degenerate region
      {path("low.png"), region, 1, false},              // one pixel high
      {path("neg.png"), region, -50, false},            // negative height
      {missing, region, 100, false},                    // directory missing
      {path("drawing.txt"), region, 100, false},        // extension chooses the encoder
      {path("noext"), region, 100, false},              // no extension at all
      {(dir / "sub.png").string(), region, 100, false}, // a directory, not a file
      {path("tall.png"), tall, 100, true},              // over the pixel cap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Zy_Rect r = c.region;
    ui.clear();
    EXPECT_FALSE(render().export_image(c.path.c_str(), r, 0, c.height, 0, kWhite, 96));
    EXPECT_EQ(ui.count(), c.too_large_box ? 1u : 0u);
    if (!fs::is_directory(c.path)) {
      EXPECT_FALSE(fs::exists(c.path));
    }
  }
  ASSERT_EQ(ui.count(), 1u);
  EXPECT_EQ(ui.entries()[0].caption, "Kadrel Error Message");
  EXPECT_EQ(ui.entries()[0].text.rfind("The image is too large,Out of memery! \n", 0), 0u);

  // The cap is the host's to choose; the old form obeys it too.
  g_export_image_max_pixels = 100 * 100;
  EXPECT_TRUE(render().export_image(path("ok.png").c_str(), region, 0, 70, 0, kWhite, 0));
  EXPECT_FALSE(render().export_image(path("big.png").c_str(), region, 0, 71, 0, kWhite, 0));
  EXPECT_FALSE(render().export_image_old(path("big.bmp").c_str(), region, 101, 100, 0, 0, 0));
  EXPECT_FALSE(fs::exists(path("big.png")));
  EXPECT_FALSE(fs::exists(path("big.bmp")));
}

TEST_F(Export, FailedSaveIsReportedAndLeavesTheOldFile) {
  // /proc exists but takes no new files: the encoder runs, the write fails.
  EXPECT_FALSE(render().export_image("/proc/zy_export_test.png", region, 0, 40, 0, kWhite, 0));
  // A refused export leaves the file it would have replaced as it was.
  const std::string target = path("keep.png");
  ASSERT_TRUE(render().export_image(target.c_str(), region, 0, 40, 0, kWhite, 0));
  const auto size = fs::file_size(target);
  g_export_image_max_pixels = 10;
  EXPECT_FALSE(render().export_image(target.c_str(), region, 0, 40, 0, kWhite, 0));
  EXPECT_EQ(fs::file_size(target), size);
}

TEST_F(Export, EmptyPathHandsTheBitmapToTheClipboard) {
  ASSERT_TRUE(render().export_image("", region, 0, 50, 0, kWhite, 0));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(wnd));
  auto bmp = HBITMAP(GetClipboardData(CF_BITMAP));
  BITMAP bm{};
  const bool got = bmp && GetObjectA(bmp, sizeof(bm), &bm) != 0;
  CloseClipboard();
  ASSERT_TRUE(got);
  EXPECT_EQ(bm.bmWidth, 100);
  EXPECT_EQ(bm.bmHeight, 50);
}

TEST(ExportPath, ExtensionsAndDirectories) {
  const struct {
    const char* path;
    uint32_t format;
  } cases[] = {{"a.bmp", CXIMAGE_FORMAT_BMP}, {"a.GIF", CXIMAGE_FORMAT_GIF},
               {"a.tif", CXIMAGE_FORMAT_TIF}, {"a.Tiff", CXIMAGE_FORMAT_TIF},
               {"a.png", CXIMAGE_FORMAT_PNG}, {"a.wmf", CXIMAGE_FORMAT_WMF},
               {"a.jpg", CXIMAGE_FORMAT_JPG}, {"a.jpeg", CXIMAGE_FORMAT_JPG},
               {"a.jfif", CXIMAGE_FORMAT_JPG}, {"a.exe", 0},
               {"a.png.sh", 0},               {"dir.png/a", 0},
               {"dir.png\\a", 0},             {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(gx_export_image_format(c.path), c.format) << c.path;
  EXPECT_EQ(gx_export_image_path_error("x.png"), "");  // the working directory
  EXPECT_EQ(gx_export_image_path_error("/tmp/x.png"), "");
  EXPECT_NE(gx_export_image_path_error("/tmp/"), "");
  EXPECT_NE(gx_export_image_path_error("/no/such/dir/x.png"), "");
  EXPECT_NE(gx_export_image_path_error(nullptr), "");
}

}  // namespace
