// Dots written straight into a frame's surface land exactly where SetPixelV puts them, and
// every surface or state the direct store cannot honour goes through SetPixelV itself.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/display/gx_dot_writer.h"
#include "platform/gdi/gdi.h"
#include "zybase/zy_qdc.h"

namespace {

constexpr int kW = 40, kH = 30;

struct Dot {
  int x, y;
  COLORREF c;
};

// Corners, edges, points outside on every side, one pixel written twice (the later colour
// stays) and a colour with stray high bits.
const std::vector<Dot> kDots = {
    {0, 0, 0x0000FF},       {kW - 1, kH - 1, 0x00FF00}, {kW, 5, 0xFF0000},  {-1, 5, 0xFF0000},
    {5, -1, 0xFF0000},      {5, kH, 0xFF0000},          {12, 9, 0x123456},  {12, 9, 0x654321},
    {29, 19, 0xFF00FFFF},   {30, 20, 0x808080},         {6, 4, 0xABCDEF},   {21, 3, 0x0F0F0F},
    {-100000, 7, 0xFFFFFF}, {7, 2147483647, 0xFFFFFF},  {25, 16, 0x00FEFE}, {10, 18, 0x111111},
};

std::vector<COLORREF> pixels(HDC dc) {
  std::vector<COLORREF> out;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) out.push_back(GetPixel(dc, x, y));
  return out;
}

TEST(Dot_Writer, SameDotsAsSetPixelOnEverySurfaceState) {
  struct Case {
    const char* name;
    std::function<void(HDC)> state;
    bool direct;
  } cases[] = {
      {"plain surface", [](HDC) {}, true},
      {"rectangular clip", [](HDC dc) { IntersectClipRect(dc, 5, 4, 30, 20); }, true},
      {"empty clip", [](HDC dc) { IntersectClipRect(dc, 8, 8, 8, 8); }, true},
      {"clip of two rectangles",
       [](HDC dc) {
         HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 15, 35, 28);
         CombineRgn(a, a, b, RGN_OR);
         SelectClipRgn(dc, a);
         DeleteObject(a);
         DeleteObject(b);
       },
       false},
      {"moved origin", [](HDC dc) { SetViewportOrgEx(dc, 3, 2, nullptr); }, false},
  };
  for (const Case& c : cases) {
    Zy_Qdc direct, checked;
    ASSERT_TRUE(direct.resize(kW, kH));
    ASSERT_TRUE(checked.resize(kW, kH));
    for (Zy_Qdc* q : {&direct, &checked}) {
      q->SetColor(0x202020, false);
      q->FillRect(q->client_rect());
      c.state(q->GetDC());
    }
    {
      GX_Dot_Writer dots(direct.GetDC());
      EXPECT_EQ(dots.direct(), c.direct) << c.name;
      for (const Dot& d : kDots) dots.dot(d.x, d.y, d.c);
    }
    for (const Dot& d : kDots) SetPixelV(checked.GetDC(), d.x, d.y, d.c);
    // Read back without the clip, which GetPixel honours.
    for (Zy_Qdc* q : {&direct, &checked}) {
      SelectClipRgn(q->GetDC(), nullptr);
      SetViewportOrgEx(q->GetDC(), 0, 0, nullptr);
    }
    EXPECT_EQ(pixels(direct.GetDC()), pixels(checked.GetDC())) << c.name;
  }
}

TEST(Dot_Writer, RecordingSurfaceLogsEachDot) {
  HDC a = zy_create_recording_dc(kW, kH), b = zy_create_recording_dc(kW, kH);
  {
    GX_Dot_Writer dots(a);
    EXPECT_FALSE(dots.direct());
    for (const Dot& d : kDots) dots.dot(d.x, d.y, d.c);
  }
  for (const Dot& d : kDots) SetPixelV(b, d.x, d.y, d.c);
  const std::vector<std::string> log = zy_recording_log(a);
  EXPECT_EQ(log.size(), kDots.size());
  EXPECT_EQ(log, zy_recording_log(b));
  DeleteDC(a);
  DeleteDC(b);
}

}  // namespace
