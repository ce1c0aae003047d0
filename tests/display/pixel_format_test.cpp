// Pixel-format scoring over the formats the device context describes.

#include "display_test_util.h"
#include "kernel/display/gx_pixel_format.h"

namespace {

PIXELFORMATDESCRIPTOR pfd(DWORD flags, BYTE colour, BYTE depth, BYTE stencil) {
  PIXELFORMATDESCRIPTOR p{};
  p.dwFlags = flags;
  p.cColorBits = colour;
  p.cDepthBits = depth;
  p.cStencilBits = stencil;
  return p;
}

constexpr DWORD kWin = PFD_DRAW_TO_WINDOW;
constexpr DWORD kDbl = PFD_DOUBLEBUFFER;

TEST(ComparePixelFormat, Scores) {
  EXPECT_EQ(ComparePixelFormat().Score3D(), 1248);
  const auto want = pfd(kWin | kDbl, 24, 16, 8);
  struct Case {
    PIXELFORMATDESCRIPTOR candidate;
    int score;
  } cases[] = {
      {pfd(kWin | kDbl, 24, 16, 8), 0},
      {pfd(kWin | kDbl, 16, 16, 8), 32},          // 8 colour bits short
      {pfd(kWin | kDbl, 32, 32, 16), 0},          // more than wanted costs nothing
      {pfd(kWin | kDbl, 24, 8, 0), 16 + 8},       // depth 2 per bit, stencil 1 per bit
      {pfd(kDbl, 24, 16, 8), 256},                // cannot draw to a window
      {pfd(kWin, 24, 16, 8), 256},                // double buffering differs
      {pfd(kWin | kDbl | PFD_GENERIC_FORMAT | PFD_DRAW_TO_BITMAP, 24, 16, 8), 256},
  };
  for (const auto& c : cases) EXPECT_EQ(ComparePixelFormat(want, c.candidate).Score3D(), c.score);
  // Not wanting double buffering penalises a double-buffered format.
  EXPECT_EQ(ComparePixelFormat(pfd(kWin, 24, 16, 8), pfd(kWin | kDbl, 24, 16, 8)).Score3D(), 256);
}

TEST(FindOptimalPixelFormat, PicksTheLowestScoreAndKeepsTheEarlierOnTies) {
  HDC dc = zy_create_recording_dc(10, 10);
  auto want = pfd(kWin | kDbl, 24, 16, 8);
  zy_set_pixel_formats({});
  EXPECT_EQ(FindOptimalPixelFormat(dc, &want), 0);
  zy_set_pixel_formats({pfd(kWin | kDbl, 16, 16, 8), pfd(kWin | kDbl, 24, 24, 8),
                        pfd(kWin | kDbl, 32, 16, 8), pfd(kWin, 24, 16, 8)});
  EXPECT_EQ(FindOptimalPixelFormat(dc, &want), 2);  // 2 and 3 both score 0
  // A format that scores exactly the default record's 1248 is not chosen.
  auto all = pfd(kWin | kDbl | PFD_DRAW_TO_BITMAP, 32, 32, 32);
  zy_set_pixel_formats({pfd(PFD_GENERIC_FORMAT, 0, 0, 0)});
  EXPECT_EQ(FindOptimalPixelFormat(dc, &all), 0);
  zy_set_pixel_formats({pfd(PFD_GENERIC_FORMAT, 0, 0, 1)});
  EXPECT_EQ(FindOptimalPixelFormat(dc, &all), 1);
  EXPECT_EQ(FindOptimalPixelFormat(dc, nullptr), 0);
  zy_set_pixel_formats({});
  DeleteDC(dc);
}

}  // namespace
