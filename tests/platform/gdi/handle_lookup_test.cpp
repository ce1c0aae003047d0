// Handle lookups are remembered per thread for speed; a deleted handle must still read as
// dead at once, on the thread that deleted it and on any other, and a new object that takes
// the freed address must be found as itself.

#include "gdi_test_util.h"

#include <atomic>
#include <thread>

namespace {

COLORREF pen_colour(HGDIOBJ pen) {
  LOGPEN lp{};
  return GetObjectA(pen, sizeof lp, &lp) == int(sizeof lp) ? lp.lopnColor : CLR_INVALID;
}

TEST(GdiHandleLookup, DeletedHandlesReadDeadAndReusedAddressesReadNew) {
  MemDc dc(4, 4);
  for (int round = 0; round < 200; ++round) {
    const COLORREF c1 = RGB(BYTE(round % 256), 1, 2), c2 = RGB(3, BYTE(round % 256), 4);
    HPEN a = CreatePen(PS_SOLID, 0, c1);
    ASSERT_EQ(pen_colour(a), c1);
    HGDIOBJ old = SelectObject(dc, a);
    ASSERT_NE(old, nullptr);
    SelectObject(dc, old);
    ASSERT_TRUE(DeleteObject(a));
    EXPECT_EQ(GetObjectType(a), 0u);
    EXPECT_EQ(SelectObject(dc, a), nullptr);
    // The allocator often hands the same address out again.
    HPEN b = CreatePen(PS_SOLID, 0, c2);
    EXPECT_EQ(pen_colour(b), c2);
    ASSERT_TRUE(DeleteObject(b));
  }
}

TEST(GdiHandleLookup, AnotherThreadSeesADeletion) {
  HPEN pen = CreatePen(PS_SOLID, 0, RGB(9, 8, 7));
  std::thread([&] { EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN)); }).join();
  std::atomic<int> step{0};
  DWORD after = 1;
  std::thread t([&] {
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));  // remembered by this thread
    step = 1;
    while (step != 2) std::this_thread::yield();
    after = GetObjectType(pen);
  });
  while (step != 1) std::this_thread::yield();
  ASSERT_TRUE(DeleteObject(pen));
  step = 2;
  t.join();
  EXPECT_EQ(after, 0u);
}

}  // namespace
