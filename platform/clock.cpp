/*
 * Supplies wall-clock and monotonic time to the Windows-style calls at the end, which ask
 * `clock()` afresh each time. `clock()` returns the clock that a `ClockOverride` put in `g_clock`,
 * or the system's when that pointer is null. `TestClock` keeps its time as milliseconds and
 * converts to calendar fields on reading.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace zy {

namespace {

using namespace std::chrono;

class SystemClock : public Clock {
 public:
  SYSTEMTIME system_time() const override { return from_tm(false); }
  SYSTEMTIME local_time() const override { return from_tm(true); }
  uint64_t monotonic_ms() const override {
    timespec ts;
    // This clock does not jump when the wall clock is set, so intervals stay right.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec / 1000000);
  }

 private:
  static SYSTEMTIME from_tm(bool local) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    if (local) localtime_r(&ts.tv_sec, &tm);
    else gmtime_r(&ts.tv_sec, &tm);
    SYSTEMTIME st;
    // `tm` counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    st.wYear = WORD(tm.tm_year + 1900);
    st.wMonth = WORD(tm.tm_mon + 1);
    st.wDayOfWeek = WORD(tm.tm_wday);
    st.wDay = WORD(tm.tm_mday);
    st.wHour = WORD(tm.tm_hour);
    st.wMinute = WORD(tm.tm_min);
    st.wSecond = WORD(tm.tm_sec);
    st.wMilliseconds = WORD(ts.tv_nsec / 1000000);
    return st;
  }
};

const SystemClock& system_clock() {
  static const SystemClock c;
  return c;
}

std::atomic<const Clock*> g_clock{nullptr};

}  // namespace

Clock::~Clock() = default;

const Clock& clock() {
  const Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : system_clock();
}

SYSTEMTIME systemtime_from_unix_ms(int64_t ms) {
  sys_time<milliseconds> tp{milliseconds(ms)};
  // `floor` rounds towards the past, so the time of day stays non-negative before 1970: -1 ms
  // gives 1969-12-31 23:59:59.999, where truncation would pick 1970-01-01.
  sys_days day = floor<days>(tp);
  year_month_day ymd(day);
  hh_mm_ss<milliseconds> hms(tp - day);
  SYSTEMTIME st;
  st.wYear = WORD(int(ymd.year()));
  st.wMonth = WORD(unsigned(ymd.month()));
  st.wDay = WORD(unsigned(ymd.day()));
  st.wDayOfWeek = WORD(weekday(day).c_encoding());
  st.wHour = WORD(hms.hours().count());
  st.wMinute = WORD(hms.minutes().count());
  st.wSecond = WORD(hms.seconds().count());
  st.wMilliseconds = WORD(hms.subseconds().count());
  return st;
}

int64_t unix_ms_from_systemtime(const SYSTEMTIME& st) {
  // `wDayOfWeek` is not read; the date alone fixes the day.
  sys_days day{year(st.wYear) / month(st.wMonth) / std::chrono::day(st.wDay)};
  milliseconds t = duration_cast<milliseconds>(day.time_since_epoch()) + hours(st.wHour) +
                   minutes(st.wMinute) + seconds(st.wSecond) + milliseconds(st.wMilliseconds);
  return t.count();
}

TestClock::TestClock(const SYSTEMTIME& utc) : utc_ms_(unix_ms_from_systemtime(utc)) {}

SYSTEMTIME TestClock::system_time() const { return systemtime_from_unix_ms(utc_ms_); }

SYSTEMTIME TestClock::local_time() const { return systemtime_from_unix_ms(utc_ms_ + offset_ms_); }

uint64_t TestClock::monotonic_ms() const { return mono_ms_; }

void TestClock::advance_ms(uint64_t ms) {
  utc_ms_ += int64_t(ms);
  mono_ms_ += ms;
}

// Shifts local time only: 480 minutes become 28800000 ms, while UTC and monotonic time stay put.
void TestClock::set_utc_offset_minutes(int minutes) { offset_ms_ = int64_t(minutes) * 60000; }

ClockOverride::ClockOverride(const Clock& c)
    : previous_(g_clock.exchange(&c, std::memory_order_acq_rel)) {}

// Guards must end in the reverse order of their creation, or an older pointer would replace a
// newer one.
ClockOverride::~ClockOverride() { g_clock.store(previous_, std::memory_order_release); }

}  // namespace zy

void GetLocalTime(SYSTEMTIME* st) {
  if (st) *st = zy::clock().local_time();
}

void GetSystemTime(SYSTEMTIME* st) {
  if (st) *st = zy::clock().system_time();
}

// The cast keeps the low 32 bits, so 4294967296 ms reads as 0.
DWORD GetTickCount() { return DWORD(zy::clock().monotonic_ms()); }

uint64_t GetTickCount64() { return zy::clock().monotonic_ms(); }
