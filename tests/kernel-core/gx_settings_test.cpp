/*
 * Pins down the default settings, the colour packing, the progress counter and the initial kernel
 * globals. The settings tests read a fresh object through its indexed getters, then write through
 * the setters to find where each table ends. The progress test runs on a hand-moved clock and a
 * counting callback, both kept in file-level variables, so its steps depend on the order in which
 * time is advanced and calls are made.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "kernel/core/gx_kernel_globals.h"
#include "kernel/core/gx_message.h"
#include "kernel/core/gx_rgb.h"
#include "kernel/core/gx_saveload_progress.h"
#include "kernel/core/gx_system_setting.h"

namespace {

TEST(GX_System_Setting, Defaults) {
  GX_System_Setting s;
  struct {
    int i;
    int32_t v;
  } longs[] = {{0, 0}, {1, 0xFFFFFF}, {3, 0x0000FF}, {8, 0xFF00FF}, {14, 30}, {15, 60},
               {18, 100}, {19, 10}, {23, 2}, {26, -1}, {28, -1}, {30, 2}, {35, 3}, {39, 1},
               {42, 0}, {43, 250}, {48, 4}, {10, 0}, {59, 0}};
  for (auto c : longs) EXPECT_EQ(s.get_long_val(c.i), c.v) << "long " << c.i;
  struct {
    int i;
    double v;
  } reals[] = {{0, 0.0}, {1, 1.0}, {2, 0.3}, {7, -1.0}, {8, 1.3}, {10, 25.4}, {12, 0.09},
               {16, 0.0625}, {25, 3.0}, {28, 297.0}, {29, 0.0}};
  for (auto c : reals) EXPECT_DOUBLE_EQ(s.get_real_val(c.i), c.v) << "real " << c.i;
  EXPECT_EQ(s.get_short_val(11), 1);
  EXPECT_EQ(s.get_short_val(2), 2);
  // The number of set flags is compared first and then each listed index, which together prove
  // that these 17 are on and the rest are off.
  const int on[] = {9, 16, 17, 19, 24, 26, 27, 28, 30, 33, 34, 35, 36, 37, 39, 41, 47};
  int count = 0;
  for (int i = 0; i < GX_System_Setting::kFlags; ++i) count += s.get_bool_val(i) ? 1 : 0;
  EXPECT_EQ(count, int(std::size(on)));
  for (int i : on) EXPECT_EQ(s.get_bool_val(i), 1) << "flag " << i;
  EXPECT_FALSE(s.explode_text());
}

TEST(GX_System_Setting, SnapTable) {
  GX_System_Setting s;
  EXPECT_EQ(s.snap_entry(0).kind, 1010);
  EXPECT_EQ(s.snap_entry(30).kind, 1040);
  EXPECT_EQ(s.snap_entry(31).kind, 2050);
  EXPECT_EQ(s.snap_entry(45).kind, 1050);
  EXPECT_EQ(s.snap_entry(46).kind, 3080);
  EXPECT_EQ(s.snap_entry(48).kind, 3082);
  EXPECT_EQ(s.snap_entry(57).kind, 4106);
  EXPECT_EQ(s.snap_entry(58).kind, 0);
  EXPECT_FALSE(s.get_snap_val(3081));
  // The same call is ignored for 3081 but takes effect for 3084, so a caller cannot assume that a
  // kind can be switched on.
  s.set_snap_val(3081, true);
  EXPECT_FALSE(s.get_snap_val(3081));
  s.set_snap_val(3084, true);
  EXPECT_TRUE(s.get_snap_val(3084));
}

TEST(GX_System_Setting, IndexesOutsideTheTablesAreRefused) {
  GX_System_Setting s;
  const int bad[] = {-1, 60, 1000, -100000};
  // A refused write is silent and a refused read gives zero. Writing a nonzero 5 first tells a
  // refusal from a value that was stored.
  for (int i : bad) {
    s.set_long_val(i, 5);
    EXPECT_EQ(s.get_long_val(i), 0);
    s.set_real_val(i, 5.0);
    EXPECT_EQ(s.get_real_val(i), 0.0);
    s.set_short_val(i, 5);
    EXPECT_EQ(s.get_short_val(i), 0);
    s.set_bool_val(i, 5);
    EXPECT_EQ(s.get_bool_val(i), 0);
  }
  // Position 10 is refused and 9 is kept, so 9 is the last usable slot.
  s.set_def_pos(10, Zy_Pt(1, 1, 1));
  EXPECT_EQ(s.get_def_pos(10), Zy_Pt());
  s.set_def_pos(9, Zy_Pt(1, 2, 3));
  GX_System_Setting copy = s;
  EXPECT_EQ(copy.get_def_pos(9), Zy_Pt(1, 2, 3));
}

TEST(GX_RGB, ConstructionAndPacking) {
  // 0.5 * 255 is 127.5, and the fraction is cut off rather than rounded up to 128.
  EXPECT_TRUE(GX_RGB(1.0f, 0.5f, 0.0f) == GX_RGB(255, 127, 0));
  EXPECT_TRUE(GX_RGB(256 + 3, 0, 0) == GX_RGB(3, 0, 0));  // low byte
  GX_RGBA32 c(1, 2, 3, 4);
  EXPECT_EQ(c.value, 0x01020304u);
  // A colour without alpha becomes opaque: the low byte is filled with 0xFF.
  c = GX_RGB(9, 8, 7);
  EXPECT_EQ(c.value, 0x090807FFu);
  EXPECT_EQ(GX_RGBA32(2.0f, -1.0f, 0.0f, 1.0f).value, 0xFF0000FFu);  // saturates
}

// Milliseconds returned by fake_clock; moving them by hand gives exact elapsed times without
// waiting.
int64_t g_now_ms = 0;
int64_t fake_clock() { return g_now_ms; }
int g_calls = 0;
void on_step(void*) { ++g_calls; }

TEST(GX_SaveLoad_Progress, StepsAndTimes) {
  GX_SaveLoad_Progress::set_clock(&fake_clock);
  GX_SaveLoad_Progress p;
  EXPECT_STREQ(p.msg(), " ");
  // With no steps to do the fraction is 1.0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(p.get_progress_val(), 1.0);  // total 0
  // The start is 10:59:50. Subtracting hours, minutes and seconds separately from 11:00:05 would
  // give 1, -59 and -45, where the true difference is 15 seconds.
  g_now_ms = (10 * 3600 + 59 * 60 + 50) * 1000LL;
  p.start("saving", 4);
  p.run_callback_fun(nullptr);  // no callback: nothing counts
  EXPECT_EQ(p.current(), 0);
  int data = 0;
  p.callback(&on_step);
  p.user_data(&data);
  g_now_ms += 15000;  // 11:00:05
  for (int i = 0; i < 3; ++i) p.run_callback_fun(nullptr);
  EXPECT_EQ(g_calls, 3);
  EXPECT_DOUBLE_EQ(p.get_progress_val(), 0.75);
  EXPECT_EQ(p.hours(), 0);
  EXPECT_EQ(p.minutes(), 0);
  EXPECT_EQ(p.seconds(), 15);
  p.end();
  p.run_callback_fun(nullptr);
  EXPECT_EQ(g_calls, 3);
  EXPECT_TRUE(p.is_end());
  // Across midnight the elapsed time keeps counting forward.
  g_now_ms = 23LL * 3600 * 1000 + 59 * 60 * 1000;
  // The clock goes from 23:59 to 00:01 on the next day, which must count as 2 minutes.
  p.restart(nullptr, 2);
  p.start("loading", 2);
  g_now_ms += 2 * 60 * 1000;
  p.cal_times();
  EXPECT_EQ(p.minutes(), 2);
  EXPECT_STREQ(p.msg(), "loading");
  p.msg(std::string(400, 'm').c_str());
  EXPECT_EQ(std::string(p.msg()).size(), GX_SaveLoad_Progress::kMaxMessage);
  // The clock is static and shared by all progress objects, so fake_clock must not stay installed
  // after this test.
  GX_SaveLoad_Progress::set_clock(nullptr);
}

TEST(KernelGlobals, InitialValues) {
  EXPECT_TRUE(g_limit_read && g_limit_display && g_limit_modify && g_limit_add && g_limit_save &&
              g_limit_print);
  EXPECT_DOUBLE_EQ(g_print_x_scale, 1.0);
  EXPECT_DOUBLE_EQ(g_print_y_scale, 1.0);
  EXPECT_TRUE(is_to_read_proxy_entity);
  EXPECT_FALSE(g_enter_key_flag);
  GX_Message m;
  m.set_text(std::string(600, 'x').c_str());
  // The closing zero takes one of the kTextSize places.
  EXPECT_EQ(std::strlen(m.text), GX_Message::kTextSize - 1);
}

}  // namespace
