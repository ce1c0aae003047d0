// Drawing entity lists into a host's device context and into image files: the fit, the
// colours (a colour equal to the background drawn inverted), every file format decoded back
// and checked in pixels, the clipboard, and sizes that must be refused before allocating.

#include <climits>

#include "api_test_util.h"
#include "kernel/api/gx_output_api.h"
#include "kernel/display/gx_export_image.h"
#include "kernel/entities/gx_line.h"
#include "kernel/entities/gx_lines.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/window.h"
#include "tests/support/temp_dir.h"
#include "zybase/zy_void_list.h"
#include "zyimage/cx_image.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class Output_Test : public Api_Test {
 protected:
  // A 10 x 10 frame in the background colour (white) and a red line across its middle.
  void square_and_line() {
    const Zy_Pt frame[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}};
    auto* f = new GX_Lines();
    f->init(5, frame);
    f->general().color(int32_t(kWhite));
    list.add(add(f));
    auto* l = new GX_Line(Zy_Pt(2, 5, 0), Zy_Pt(8, 5, 0));
    l->general().color(int32_t(kRed));
    list.add(add(l));
  }
  Zy_Void_List list;
  Temp_Dir dir;
};

struct Rgb {
  int r, g, b;
};

// Pixel (x, y) of a decoded file, y counted from the top.
Rgb pixel(const CxImage& img, int x, int y) {
  const RGBQUAD q = img.GetPixelColor(x, LONG(img.GetHeight()) - 1 - y, false);
  return {q.rgbRed, q.rgbGreen, q.rgbBlue};
}

bool near(Rgb a, Rgb b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

TEST_F(Output_Test, EveryFormatDecodesBackToTheDrawing) {
  square_and_line();
  struct Case {
    const char* name;
    DWORD type;
    int tol;  // JPEG is lossy
  };
  const Case cases[] = {{"plan.bmp", CXIMAGE_FORMAT_BMP, 0},  {"plan.gif", CXIMAGE_FORMAT_GIF, 0},
                        {"plan.tif", CXIMAGE_FORMAT_TIF, 0},  {"plan.PNG", CXIMAGE_FORMAT_PNG, 0},
                        {"plan.wmf", CXIMAGE_FORMAT_WMF, 0},  {"plan.jpeg", CXIMAGE_FORMAT_JPG, 80},
                        {"plan.xyz", CXIMAGE_FORMAT_JPG, 80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    ASSERT_TRUE(api_gx_draw_object_list_to_file(path.c_str(), list, 200, 100, long(kWhite)));
    CxImage img;
    ASSERT_TRUE(img.Load(path.c_str(), CXIMAGE_FORMAT_UNKNOWN));
    EXPECT_EQ(img.GetType(), c.type);
    ASSERT_EQ(img.GetWidth(), 200u);
    ASSERT_EQ(img.GetHeight(), 100u);
    // The square takes the height factor (10 px a unit) and sits in columns 50 to 150; the
    // white frame is drawn black on white, the line red along row 50.
    EXPECT_TRUE(near(pixel(img, 50, 30), {0, 0, 0}, c.tol));
    EXPECT_TRUE(near(pixel(img, 150, 30), {0, 0, 0}, c.tol));
    EXPECT_TRUE(near(pixel(img, 20, 30), {255, 255, 255}, c.tol));
    EXPECT_TRUE(near(pixel(img, 100, 30), {255, 255, 255}, c.tol));
    if (c.tol == 0) {
      EXPECT_TRUE(near(pixel(img, 100, 50), {255, 0, 0}, 0));
      EXPECT_TRUE(near(pixel(img, 75, 50), {255, 0, 0}, 0));
      EXPECT_TRUE(near(pixel(img, 60, 50), {255, 255, 255}, 0));
    } else {
      const Rgb p = pixel(img, 100, 50);
      EXPECT_GT(p.r, p.g + 40);
    }
  }
}

TEST_F(Output_Test, FileRefusals) {
  auto* flat = new GX_Line(Zy_Pt(0, 5, 0), Zy_Pt(10, 5, 0));
  Zy_Void_List line;
  line.add(add(flat));
  const std::string path = dir.file("a.png");
  // A horizontal line has extents of no height.
  EXPECT_FALSE(api_gx_draw_object_list_to_file(path.c_str(), line, 100, 100, 0));
  Zy_Void_List empty;
  EXPECT_FALSE(api_gx_draw_object_list_to_file(path.c_str(), empty, 100, 100, 0));

  square_and_line();
  struct Size {
    int w, h;
  };
  // Each would be refused before a bitmap is made: 1 px sides, negative sides, above the
  // pixel cap, above the encoders' side limit, products that overflow 32 bits.
  const Size bad[] = {{1, 100}, {100, 1},         {-5, 100},       {100, INT_MIN},
                      {65536, 2}, {2, 70000},     {20000, 20000},  {INT_MAX, INT_MAX}};
  for (const Size& s : bad)
    EXPECT_FALSE(api_gx_draw_object_list_to_file(path.c_str(), list, s.w, s.h, 0))
        << s.w << " x " << s.h;
  EXPECT_FALSE(api_gx_draw_object_list_to_file(dir.file("no/such/dir.png").c_str(), list, 10,
                                               10, 0));
  EXPECT_TRUE(dir.entries().empty());
}

TEST_F(Output_Test, EmptyPathPutsTheBitmapOnTheClipboard) {
  square_and_line();
  if (OpenClipboard(nullptr)) {
    EmptyClipboard();
    CloseClipboard();
  }
  EXPECT_TRUE(api_gx_draw_object_list_to_file("", list, 40, 20, long(kWhite)));
  ASSERT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  ASSERT_TRUE(OpenClipboard(nullptr));
  HBITMAP bmp = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(bmp, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, bmp);
  EXPECT_EQ(GetPixel(mem, 20, 10), kRed);
  SelectObject(mem, old);
  DeleteDC(mem);
  EmptyClipboard();
  CloseClipboard();
}

class Dc_Test : public Output_Test {
 protected:
  Dc_Test() {
    // A bitmap compatible with the screen: a new memory DC's own would be monochrome.
    HDC screen = GetDC(nullptr);
    mem = CreateCompatibleDC(screen);
    bmp = CreateCompatibleBitmap(screen, 100, 100);
    ReleaseDC(nullptr, screen);
    old = SelectObject(mem, bmp);
    const RECT all{0, 0, 100, 100};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Dc_Test() override {
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
  }
  HDC mem;
  HBITMAP bmp;
  HGDIOBJ old;
};

TEST_F(Dc_Test, FitsAroundTheCentreWithATwoPixelMargin) {
  square_and_line();
  const Zy_Tran t = api_gx_draw_object_list_on_dc(mem, list, 50, 50, 100, 100);
  // 96 pixels for 10 units; the centre (5, 5) on (50, 50), y flipped.
  const Zy_Pt lt = Zy_Pt(0, 10, 0) * t, c = Zy_Pt(5, 5, 0) * t;
  EXPECT_NEAR(lt.x, 2, 1e-9);
  EXPECT_NEAR(lt.y, 2, 1e-9);
  EXPECT_NEAR(c.x, 50, 1e-9);
  EXPECT_NEAR(c.y, 50, 1e-9);
  EXPECT_EQ(GetPixel(mem, 50, 50), kRed);
  EXPECT_EQ(GetPixel(mem, 50, 20), kWhite);
}

TEST_F(Dc_Test, DegenerateExtentsAndRefusals) {
  Zy_Void_List flat;
  flat.add(add(new GX_Line(Zy_Pt(0, 5, 0), Zy_Pt(10, 5, 0))));
  // No height: the width factor alone.
  Zy_Tran t = api_gx_draw_object_list_on_dc(mem, flat, 50, 50, 100, 60);
  EXPECT_NEAR((Zy_Pt(10, 5, 0) * t).x, 98, 1e-9);
  EXPECT_NEAR((Zy_Pt(10, 5, 0) * t).y, 50, 1e-9);

  // A single point: scale 1 on the centre.
  Zy_Void_List dot;
  dot.add(add(new GX_Line(Zy_Pt(3, 4, 0), Zy_Pt(3, 4, 0))));
  t = api_gx_draw_object_list_on_dc(mem, dot, 30, 40, 100, 100);
  EXPECT_NEAR((Zy_Pt(4, 4, 0) * t).x, 31, 1e-9);
  EXPECT_NEAR((Zy_Pt(3, 5, 0) * t).y, 39, 1e-9);

  Zy_Void_List empty;
  EXPECT_TRUE(api_gx_draw_object_list_on_dc(mem, flat, 50, 50, 0, 100).is_identity());
  EXPECT_TRUE(api_gx_draw_object_list_on_dc(mem, flat, 50, 50, 100, 0).is_identity());
  EXPECT_TRUE(api_gx_draw_object_list_on_dc(nullptr, flat, 50, 50, 100, 100).is_identity());
  EXPECT_TRUE(api_gx_draw_object_list_on_dc(mem, empty, 50, 50, 100, 100).is_identity());
}

}  // namespace
