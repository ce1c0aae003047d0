// Drawing point sets and loops on a device context: the calls they make (recording device
// context) and what lands in a path (memory surface).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "zybase/zy_loop.h"
#include "zybase/zy_pt.h"
#include "zybase/zy_pt_set.h"
#include "zybase/zy_qdc.h"
#include "zybase/zy_tran.h"

namespace {

using Log = std::vector<std::string>;

Log recorded(const std::function<void(HDC)>& draw) {
  HDC rec = zy_create_recording_dc(100, 100);
  draw(rec);
  Log log = zy_recording_log(rec);
  DeleteDC(rec);
  return log;
}

TEST(PtSetsDraw, SetsBecomePolylinesAndDotsPixels) {
  const Zy_Pt pts[] = {Zy_Pt(1, 1), Zy_Pt(4, 1), Zy_Pt(4, 3),  // a polyline
                       Zy_Pt(7.9, 2.2),                         // a dot
                       Zy_Pt(5, 5), Zy_Pt(6, 6)};               // a segment
  const int counts[] = {3, 0, 1, 2};
  Zy_Pt_Sets sets;
  ASSERT_TRUE(sets.init(4, counts, pts));
  const Zy_Tran twice = scale_transf(2.0);

  struct Case {
    bool closed;
    Log want;
  } cases[] = {
      {false,
       {"Polyline((2,2),(8,2),(8,6))", "SetPixel(15,4,0000FF)", "Polyline((10,10),(12,12))"}},
      // Closed sets return to their first point; dots and two-point sets stay as they are.
      {true,
       {"Polyline((2,2),(8,2),(8,6),(2,2))", "SetPixel(15,4,0000FF)",
        "Polyline((10,10),(12,12))"}},
  };
  for (const Case& c : cases) {
    sets.closed(c.closed);
    Log log = recorded([&](HDC dc) { sets.draw(dc, twice, 0x0000FF); });
    EXPECT_EQ(log, c.want);
  }
  sets.draw(nullptr, twice, 0);  // no device context: nothing
  EXPECT_TRUE(recorded([](HDC dc) { Zy_Pt_Sets().draw(dc, Zy_Tran(), 0); }).empty());
}

TEST(LoopDraw, EdgesCloseBackToTheFirstPoint) {
  Zy_Loop loop;
  loop.add(Zy_Pt(1, 1));
  loop.add(Zy_Pt(5, 1));
  loop.add(Zy_Pt(5, 4));
  const Zy_Tran moved = translate_transf(Zy_Vec(10, 0, 0));
  EXPECT_EQ(recorded([&](HDC dc) { loop.draw(dc, moved); }),
            Log{"Polyline((11,1),(15,1),(15,4),(11,1))"});
  loop.closed(false);
  EXPECT_EQ(recorded([&](HDC dc) { loop.draw(dc, moved); }),
            Log{"Polyline((11,1),(15,1),(15,4))"});
  Zy_Loop one;
  one.add(Zy_Pt(1, 1));
  EXPECT_TRUE(recorded([&](HDC dc) { one.draw(dc, moved); }).empty());
}

TEST(LoopDraw, LoopsInAPathFillTheirArea) {
  // Two nested squares drawn into one path fill the ring between them (alternate rule).
  Zy_Qdc q;
  ASSERT_TRUE(q.resize(40, 40));
  q.SetColor(0xFFFFFF, false);
  q.FillRect(q.client_rect());
  HDC dc = q.GetDC();
  Zy_Loop outer, inner;
  for (Zy_Pt p : {Zy_Pt(5, 5), Zy_Pt(35, 5), Zy_Pt(35, 35), Zy_Pt(5, 35)}) outer.add(p);
  for (Zy_Pt p : {Zy_Pt(15, 15), Zy_Pt(25, 15), Zy_Pt(25, 25), Zy_Pt(15, 25)}) inner.add(p);
  HBRUSH brush = CreateSolidBrush(0x0000FF);
  HGDIOBJ old = SelectObject(dc, brush);
  SetPolyFillMode(dc, ALTERNATE);
  BeginPath(dc);
  outer.draw(dc, Zy_Tran());
  inner.draw(dc, Zy_Tran());
  EndPath(dc);
  FillPath(dc);
  SelectObject(dc, old);
  DeleteObject(brush);
  EXPECT_EQ(GetPixel(dc, 10, 10), 0x0000FFu);
  EXPECT_EQ(GetPixel(dc, 20, 20), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 2, 2), 0xFFFFFFu);
}

}  // namespace
