#pragma once

// The time services behind GetLocalTime, GetSystemTime and GetTickCount, replaceable so that
// tests can fix the date and step time by hand.

#include <cstdint>

#include "platform/win_types.h"
#include "platform/zyplatform_export.h"

namespace zy {

// A source of wall-clock and monotonic time.
class ZYPLATFORM_API Clock {
 public:
  virtual ~Clock();
  // Wall-clock time in UTC and in the local time zone.
  virtual SYSTEMTIME system_time() const = 0;
  virtual SYSTEMTIME local_time() const = 0;
  // Milliseconds from an arbitrary start; never goes back.
  virtual uint64_t monotonic_ms() const = 0;
};

// The clock in use: the system's, unless a test installed another.
ZYPLATFORM_API const Clock& clock();

// A clock that stands still until told to move. Local time is UTC plus a fixed offset.
class ZYPLATFORM_API TestClock : public Clock {
 public:
  // Starts at `utc` (a valid date from 1601 on), local offset 0, monotonic 0.
  explicit TestClock(const SYSTEMTIME& utc);
  SYSTEMTIME system_time() const override;
  SYSTEMTIME local_time() const override;
  uint64_t monotonic_ms() const override;
  // Moves wall-clock and monotonic time forward together.
  void advance_ms(uint64_t ms);
  void set_utc_offset_minutes(int minutes);

 private:
  int64_t utc_ms_;  // since 1970-01-01 UTC
  int64_t offset_ms_ = 0;
  uint64_t mono_ms_ = 0;
};

// Installs `c` as the clock for its lifetime and puts the previous one back after. `c` is
// borrowed and must outlive the guard.
class ZYPLATFORM_API ClockOverride {
 public:
  explicit ClockOverride(const Clock& c);
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

 private:
  const Clock* previous_;
};

// A SYSTEMTIME for milliseconds since 1970-01-01 (negative: before) and back.
ZYPLATFORM_API SYSTEMTIME systemtime_from_unix_ms(int64_t ms);
ZYPLATFORM_API int64_t unix_ms_from_systemtime(const SYSTEMTIME& st);

}  // namespace zy

ZYPLATFORM_API void GetLocalTime(SYSTEMTIME* st);
ZYPLATFORM_API void GetSystemTime(SYSTEMTIME* st);
// Milliseconds of monotonic time; wraps after 49.7 days like its namesake.
ZYPLATFORM_API DWORD GetTickCount();
ZYPLATFORM_API uint64_t GetTickCount64();
