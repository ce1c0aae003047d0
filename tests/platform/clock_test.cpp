/*
 * Checks conversion between Unix milliseconds and SYSTEMTIME, the Windows time calls under a
 * substituted clock, and the packing of message parameters. Expected times are built field by
 * field and compared as tuples, so a wrong weekday fails as surely as a wrong hour. The override
 * lives in an inner scope, and the calls after that scope read the system clock.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <tuple>

#include "platform/win_messages.h"

namespace {

auto fields(const SYSTEMTIME& s) {
  return std::make_tuple(s.wYear, s.wMonth, s.wDay, s.wDayOfWeek, s.wHour, s.wMinute, s.wSecond,
                         s.wMilliseconds);
}

SYSTEMTIME make(WORD y, WORD mo, WORD d, WORD dow, WORD h, WORD mi, WORD s, WORD ms) {
  SYSTEMTIME t;
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wDayOfWeek = dow;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}

TEST(Clock, CalendarConversions) {
  struct Case {
    int64_t ms;
    SYSTEMTIME st;
  };
  // The -1 row needs rounding toward the past: one millisecond before the epoch is 23:59:59.999 on
  // the previous day, a Wednesday (3).
  const Case cases[] = {
      {0, make(1970, 1, 1, 4, 0, 0, 0, 0)},
      {951782400000, make(2000, 2, 29, 2, 0, 0, 0, 0)},
      {1700000000123, make(2023, 11, 14, 2, 22, 13, 20, 123)},
      {-1, make(1969, 12, 31, 3, 23, 59, 59, 999)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fields(zy::systemtime_from_unix_ms(c.ms)), fields(c.st)) << c.ms;
    EXPECT_EQ(zy::unix_ms_from_systemtime(c.st), c.ms);
  }
}

TEST(Clock, TestClockDrivesTheWindowsCalls) {
  // The weekday goes in as 0 although the date is a Tuesday; the reads below expect 2, so it has
  // to come from the date.
  zy::TestClock tc(make(2023, 11, 14, 0, 22, 13, 20, 123));
  tc.set_utc_offset_minutes(8 * 60);
  {
    zy::ClockOverride guard(tc);
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(fields(st), fields(make(2023, 11, 14, 2, 22, 13, 20, 123)));
    GetLocalTime(&st);  // eight hours ahead: past midnight
    EXPECT_EQ(fields(st), fields(make(2023, 11, 15, 3, 6, 13, 20, 123)));
    EXPECT_EQ(GetTickCount(), 0u);
    tc.advance_ms(1500);
    EXPECT_EQ(GetTickCount(), 1500u);
    GetSystemTime(&st);
    EXPECT_EQ(st.wSecond, 21);
    EXPECT_EQ(st.wMilliseconds, 623);
    tc.advance_ms(uint64_t(1) << 32);  // the 32-bit count wraps, the 64-bit one does not
    EXPECT_EQ(GetTickCount(), 1500u);
    EXPECT_EQ(GetTickCount64(), (uint64_t(1) << 32) + 1500u);
  }
  // The system clock is back.
  SYSTEMTIME now;
  GetSystemTime(&now);
  EXPECT_GE(now.wYear, 2024);
  uint64_t a = GetTickCount64(), b = GetTickCount64();
  EXPECT_LE(a, b);
}

TEST(WinMessages, ParametersUnpackSigned) {
  LPARAM lp = POINT_TO_LPARAM(-5, 300);
  EXPECT_EQ(GET_X_LPARAM(lp), -5);
  EXPECT_EQ(GET_Y_LPARAM(lp), 300);
  EXPECT_EQ(lp, LPARAM(0x012CFFFB));  // zero-extended, as a 32-bit pair
  // -120 sits in the high word as 0xFF88, so the delta has to be read back as a signed 16-bit
  // value.
  WPARAM wp = MAKEWPARAM(WORD(MK_LBUTTON | MK_CONTROL), WORD(-WHEEL_DELTA));
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wp), -120);
  EXPECT_EQ(GET_KEYSTATE_WPARAM(wp), MK_LBUTTON | MK_CONTROL);
}

}  // namespace
