/*
 * Checks that colours and message parameters pack their first argument into the lowest bits.
 */
#include "platform/win_types.h"

#include <gtest/gtest.h>

TEST(WinTypes, ColourPacksAsBgr) {
  constexpr COLORREF c = RGB(0x12, 0x34, 0x56);
  // Red stays low, green shifts by 8, blue by 16: 0x12 + 0x3400 + 0x560000.
  EXPECT_EQ(c, 0x00563412u);
  EXPECT_EQ(GetRValue(c), 0x12);
  EXPECT_EQ(GetGValue(c), 0x34);
  EXPECT_EQ(GetBValue(c), 0x56);
}

TEST(WinTypes, WordHalvesOfAMessageParameter) {
  const LPARAM lp = MAKELONG(0xFFF0, 0x0010);
  EXPECT_EQ(LOWORD(lp), 0xFFF0);
  EXPECT_EQ(HIWORD(lp), 0x0010);
}
