// The bulk line path: batches draw what selecting the pen and calling Polyline draw, and the
// stepping of segments with both ends inside follows the same rule as clipped ones.

#include "gdi_test_util.h"
#include "platform/gdi/band_dc.h"
#include "platform/gdi/line_batch.h"

#include <string>
#include <vector>

namespace {

constexpr int W = 64, H = 48;

COLORREF backdrop(int x, int y) {
  return RGB(BYTE(x * 37), BYTE(y * 53), BYTE(x * y));
}

struct DcSetup {
  int rop;
  std::vector<RECT> clip;
  bool scaled;
};

// The DC state a case draws under; undone by RestoreDC before the pixels are read.
void apply(HDC dc, const DcSetup& s) {
  SetROP2(dc, s.rop);
  SetBkMode(dc, OPAQUE);  // the batch's gaps stay transparent all the same
  SetBkColor(dc, RGB(255, 0, 0));
  if (HRGN rgn = region_of(s.clip)) {
    SelectClipRgn(dc, rgn);
    DeleteObject(rgn);
  }
  if (s.scaled) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 3, -3, nullptr);
    SetViewportOrgEx(dc, 0, H - 1, nullptr);
  } else {
    SetWindowOrgEx(dc, 3, -2, nullptr);
  }
}

std::vector<COLORREF> pixels(HDC dc) {
  std::vector<COLORREF> v;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) v.push_back(GetPixel(dc, x, y));
  return v;
}

TEST(GdiLineBatch, DrawsWhatTheSelectedPenDraws) {
  constexpr int kHuge = 2000000000;
  // Single segments of every slope and direction, inside, partly and wholly outside, with
  // coordinates far beyond any pixel, then one run of several vertices (styles go on
  // across them) and a run too short to draw.
  const std::vector<std::vector<POINT>> runs = {
      {{2, 3}, {40, 3}},      {{40, 5}, {2, 5}},       {{6, 1}, {6, 40}},     {{8, 40}, {8, 1}},
      {{10, 10}, {30, 30}},   {{30, 10}, {10, 30}},    {{12, 2}, {50, 14}},   {{50, 20}, {12, 8}},
      {{20, 2}, {26, 44}},    {{28, 44}, {22, 2}},     {{33, 33}, {33, 33}},  {{-10, 5}, {30, 20}},
      // Even lengths with an odd rise: steps exactly half-way between two rows.
      {{2, 20}, {10, 21}},    {{30, 40}, {22, 39}},    {{40, 10}, {41, 20}},  {{45, 30}, {44, 20}},
      {{50, 40}, {80, 60}},   {{10, -5}, {12, 60}},    {{-20, -20}, {-5, -1}}, {{70, 10}, {90, 30}},
      {{-kHuge, 10}, {kHuge, 30}}, {{5, -kHuge}, {40, kHuge}}, {{-kHuge, -kHuge}, {kHuge, kHuge}},
      {{5, 40}, {20, 30}, {35, 42}, {60, 5}, {44, 44}},
      {{7, 7}},
  };
  std::vector<POINT> pts;
  std::vector<int> counts;
  for (const auto& r : runs) {
    pts.insert(pts.end(), r.begin(), r.end());
    counts.push_back(int(r.size()));
  }
  struct PenKind {
    const char* name;
    int style, width;
  } pens[] = {{"solid", PS_SOLID, 0}, {"dash", PS_DASH, 0}, {"dot", PS_DOT, 1}, {"wide", PS_SOLID, 3}};
  struct ClipKind {
    const char* name;
    std::vector<RECT> rects;
  } clips[] = {{"none", {}}, {"rect", {{8, 6, 56, 40}}}, {"two rects", {{0, 0, 20, 48}, {30, 10, 64, 30}}}};
  for (const PenKind& pk : pens)
    for (int rop : {R2_COPYPEN, R2_XORPEN})
      for (const ClipKind& ck : clips)
        for (bool scaled : {false, true}) {
          const DcSetup s{rop, ck.rects, scaled};
          MemDc by_batch(W, H), by_hand(W, H);
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
              SetPixel(by_batch, x, y, backdrop(x, y));
              SetPixel(by_hand, x, y, backdrop(x, y));
            }
          HPEN pen = CreatePen(pk.style, pk.width, RGB(0x20, 0xC0, 0x60));

          const int saved_batch = SaveDC(by_batch);
          apply(by_batch, s);
          ZyLineBatch* batch = zy_line_batch_open(by_batch);
          ASSERT_TRUE(batch);
          ASSERT_TRUE(zy_line_batch_pen(batch, pen));
          EXPECT_TRUE(zy_line_batch_draw(batch, pts.data(), counts.data(), int(counts.size())));
          zy_line_batch_close(batch);
          // The batch leaves the DC's own pen selected.
          EXPECT_EQ(GetCurrentObject(by_batch, OBJ_PEN), GetStockObject(BLACK_PEN));
          RestoreDC(by_batch, saved_batch);

          const int saved_hand = SaveDC(by_hand);
          apply(by_hand, s);
          HGDIOBJ old = SelectObject(by_hand, pen);
          if (pk.style != PS_SOLID) SetBkMode(by_hand, TRANSPARENT);
          const POINT* p = pts.data();
          for (int c : counts) {
            Polyline(by_hand, p, c);
            p += c;
          }
          SelectObject(by_hand, old);
          RestoreDC(by_hand, saved_hand);
          DeleteObject(pen);

          const auto got = pixels(by_batch), want = pixels(by_hand);
          for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], want[i]) << pk.name << " pen, rop " << rop << ", clip " << ck.name
                                       << (scaled ? ", scaled" : ", moved") << ": pixel "
                                       << i % W << "," << i / W;
          if (pk.style != PS_SOLID || pk.width != 0) continue;
          // The same pen named by its colour alone, with no pen selected in the batch.
          MemDc by_colour(W, H);
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) SetPixel(by_colour, x, y, backdrop(x, y));
          const int saved_colour = SaveDC(by_colour);
          apply(by_colour, s);
          ZyLineBatch* solid = zy_line_batch_open(by_colour);
          ASSERT_TRUE(solid);
          EXPECT_TRUE(zy_line_batch_draw_solid(solid, RGB(0x20, 0xC0, 0x60) | 0x5A000000u,
                                               pts.data(), counts.data(), int(counts.size())));
          zy_line_batch_close(solid);
          EXPECT_EQ(GetCurrentObject(by_colour, OBJ_PEN), GetStockObject(BLACK_PEN));
          RestoreDC(by_colour, saved_colour);
          const auto solid_got = pixels(by_colour);
          for (size_t i = 0; i < solid_got.size(); ++i)
            ASSERT_EQ(solid_got[i], want[i]) << "by colour, rop " << rop << ", clip " << ck.name
                                             << (scaled ? ", scaled" : ", moved") << ": pixel "
                                             << i % W << "," << i / W;
        }
}

// Both ends inside the target: every pixel from the stepping rule, in every octant, on a
// screen-compatible bitmap (written straight) and a 24-bit one (written pixel by pixel).
TEST(GdiLineBatch, InsideSegmentsFollowTheSteppingRule) {
  constexpr int S = 33, C = 16;
  // Rings of even and odd radius: even lengths meet steps exactly half-way between rows.
  std::vector<POINT> ends;
  for (int R : {14, 15})
    for (int k = -R; k < R; ++k) {
      ends.push_back({C + k, C - R});
      ends.push_back({C + R, C + k});
      ends.push_back({C - k, C + R});
      ends.push_back({C - R, C - k});
    }
  for (int bpp : {32, 24}) {
    for (POINT e : ends) {
      HDC dc = CreateCompatibleDC(nullptr);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = S;
      info.bmiHeader.biHeight = bpp == 32 ? -S : S;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = WORD(bpp);
      void* bits = nullptr;
      HDC screen = GetDC(nullptr);
      HBITMAP bmp = bpp == 32 ? CreateCompatibleBitmap(screen, S, S)
                              : CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      ReleaseDC(nullptr, screen);
      ASSERT_TRUE(bmp);
      HGDIOBJ old = SelectObject(dc, bmp);
      const RECT all{0, 0, S, S};
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      HPEN pen = CreatePen(PS_SOLID, 0, kBlack);
      ZyLineBatch* batch = zy_line_batch_open(dc);
      zy_line_batch_pen(batch, pen);
      const POINT seg[2] = {{C, C}, e};
      const int two = 2;
      zy_line_batch_draw(batch, seg, &two, 1);
      zy_line_batch_close(batch);

      const int dx = e.x - C, dy = e.y - C;
      const int steps = std::max(std::abs(dx), std::abs(dy));
      const bool x_major = std::abs(dx) >= std::abs(dy);
      const int dminor = x_major ? dy : dx, dir = (x_major ? dx : dy) > 0 ? 1 : -1;
      std::vector<COLORREF> want(size_t(S) * S, kWhite);
      for (int i = 0; i < steps; ++i) {
        const int num = 2 * i * dminor + steps, den = 2 * steps;
        const int q = num / den - ((num % den != 0) && (num < 0) ? 1 : 0);
        const int x = x_major ? C + dir * i : C + q, y = x_major ? C + q : C + dir * i;
        want[size_t(y) * S + size_t(x)] = kBlack;
      }
      for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x)
          ASSERT_EQ(GetPixel(dc, x, y), want[size_t(y) * S + size_t(x)])
              << bpp << " bits, to " << e.x << "," << e.y << " at " << x << "," << y;
      SelectObject(dc, old);
      DeleteObject(pen);
      DeleteObject(bmp);
      DeleteDC(dc);
    }
  }
}

// A batch remembers the pens it took: taken again, each draws its own colour; a pen deleted
// and a new one made (often at the same handle) draws the new one's colour, and a handle
// that names nothing any more is refused.
TEST(GdiLineBatch, PensTakenAgainDrawTheirOwnColourAcrossDeletions) {
  MemDc dc(W, H);
  ZyLineBatch* batch = zy_line_batch_open(dc);
  ASSERT_TRUE(batch);
  const int two = 2;
  auto row = [&](int y) {
    const POINT line[2] = {{0, y}, {W, y}};
    EXPECT_TRUE(zy_line_batch_draw(batch, line, &two, 1));
    return GetPixel(dc, W / 2, y);
  };
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HPEN green = CreatePen(PS_SOLID, 0, RGB(0, 255, 0));
  for (int y = 0; y < 6; ++y) {
    ASSERT_TRUE(zy_line_batch_pen(batch, y % 2 ? green : red));
    EXPECT_EQ(row(y), y % 2 ? RGB(0, 255, 0) : RGB(255, 0, 0)) << y;
  }
  for (int k = 1; k < 40; ++k) {
    ASSERT_TRUE(zy_line_batch_pen(batch, green));
    EXPECT_EQ(row(6), RGB(0, 255, 0));
    DeleteObject(red);
    red = CreatePen(PS_SOLID, 0, RGB(BYTE(k), 0, 255));
    ASSERT_TRUE(zy_line_batch_pen(batch, red));
    EXPECT_EQ(row(7 + k % 8), RGB(BYTE(k), 0, 255)) << k;
  }
  HPEN gone = green;
  DeleteObject(green);
  if (gone != red) {
    EXPECT_FALSE(zy_line_batch_pen(batch, gone));
  }
  zy_line_batch_close(batch);
  DeleteObject(red);
}

// Recording and metafile DCs see the calls a caller would make by hand; bad arguments fail.
TEST(GdiLineBatch, RecordsTheSelectionItStandsForAndRefusesBadArguments) {
  HDC rec = zy_create_recording_dc(100, 100);
  HPEN pen = CreatePen(PS_DASH, 0, RGB(1, 2, 3));
  ZyLineBatch* batch = zy_line_batch_open(rec);
  ASSERT_TRUE(batch);
  const POINT pts[3] = {{1, 2}, {3, 4}, {5, 6}};
  const int three = 3;
  EXPECT_FALSE(zy_line_batch_draw(batch, pts, &three, 1));  // no pen yet
  ASSERT_TRUE(zy_line_batch_pen(batch, pen));
  zy_clear_recording_log(rec);
  EXPECT_TRUE(zy_line_batch_draw(batch, pts, &three, 1));
  const auto log = zy_recording_log(rec);
  ASSERT_EQ(log.size(), 5u);
  EXPECT_NE(log[0].find("SelectObject(pen#"), std::string::npos) << log[0];
  EXPECT_EQ(log[1], "SetBkMode(1)");
  EXPECT_EQ(log[2], "Polyline((1,2),(3,4),(5,6))");
  EXPECT_EQ(log[3], "SetBkMode(2)");
  EXPECT_NE(log[4].find("SelectObject("), std::string::npos) << log[4];
  // By colour alone a recording DC gets nothing: the caller draws with a pen of its own.
  zy_clear_recording_log(rec);
  EXPECT_FALSE(zy_line_batch_draw_solid(batch, RGB(1, 2, 3), pts, &three, 1));
  EXPECT_TRUE(zy_recording_log(rec).empty());

  const int bad[2] = {2, -1};
  EXPECT_FALSE(zy_line_batch_draw(batch, pts, bad, 2));
  EXPECT_FALSE(zy_line_batch_draw(batch, nullptr, &three, 1));
  EXPECT_FALSE(zy_line_batch_draw(nullptr, pts, &three, 1));
  EXPECT_FALSE(zy_line_batch_draw_solid(batch, 0, pts, bad, 2));
  EXPECT_FALSE(zy_line_batch_draw_solid(nullptr, 0, pts, &three, 1));
  EXPECT_FALSE(zy_line_batch_pen(batch, reinterpret_cast<HPEN>(rec)));
  EXPECT_FALSE(zy_line_batch_draw(batch, pts, &three, 1));  // the pen is gone with the bad one
  zy_line_batch_close(batch);
  EXPECT_EQ(zy_line_batch_open(reinterpret_cast<HDC>(pen)), nullptr);
  DeleteObject(pen);
  DeleteDC(rec);
}

// A band DC with a sink hands its solid runs over whole and paints nothing, not even by other
// calls; without the sink it paints its rows again. Only band DCs take a sink.
TEST(GdiLineBatch, BandSinkTakesRunsAndPaintsNothing) {
  MemDc frame(W, H);
  HDC band = zy_create_band_dc(frame, RECT{0, 8, W, 24});
  ASSERT_TRUE(band);
  struct Taken {
    std::vector<COLORREF> colours;
    std::vector<POINT> pts;
    std::vector<int> counts;
  } taken;
  auto sink = [](void* context, COLORREF c, const POINT* pts, const int* counts, int runs) {
    auto& t = *static_cast<Taken*>(context);
    t.colours.push_back(c);
    int total = 0;
    for (int r = 0; r < runs; ++r) total += counts[r];
    t.pts.insert(t.pts.end(), pts, pts + total);
    t.counts.insert(t.counts.end(), counts, counts + runs);
  };
  ASSERT_TRUE(zy_band_dc_sink(band, sink, &taken));
  ZyLineBatch* batch = zy_line_batch_open(band);
  ASSERT_TRUE(batch);
  const POINT pts[5] = {{0, 10}, {W, 10}, {2, 9}, {2, 20}, {30, 20}};
  const int counts[2] = {2, 3};
  EXPECT_TRUE(zy_line_batch_draw_solid(batch, RGB(255, 0, 0) | 0x5000000, pts, counts, 2));
  RECT r{0, 0, W, H};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FillRect(band, &r, black);
  SetPixelV(band, 5, 12, RGB(0, 0, 255));
  ASSERT_EQ(taken.colours, std::vector<COLORREF>{RGB(255, 0, 0)});
  EXPECT_EQ(taken.counts, (std::vector<int>{2, 3}));
  ASSERT_EQ(taken.pts.size(), 5u);
  EXPECT_EQ(taken.pts[4].x, 30);
  EXPECT_EQ(taken.pts[4].y, 20);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(frame.at(x, y), RGB(255, 255, 255)) << x << "," << y;

  ASSERT_TRUE(zy_band_dc_sink(band, nullptr, nullptr));
  EXPECT_TRUE(zy_line_batch_draw_solid(batch, RGB(255, 0, 0), pts, counts, 2));
  FillRect(band, &r, black);
  EXPECT_EQ(taken.colours.size(), 1u);
  EXPECT_EQ(frame.at(5, 8), RGB(0, 0, 0));
  EXPECT_EQ(frame.at(5, 23), RGB(0, 0, 0));
  EXPECT_EQ(frame.at(5, 7), RGB(255, 255, 255));  // outside the band's rows
  EXPECT_EQ(frame.at(5, 24), RGB(255, 255, 255));
  zy_line_batch_close(batch);
  DeleteDC(band);

  EXPECT_FALSE(zy_band_dc_sink(frame, sink, &taken));  // the whole frame's DC
  EXPECT_FALSE(zy_band_dc_sink(nullptr, sink, &taken));
}

}  // namespace
