#pragma once

// GX_SaveLoad_Progress: progress of a long operation on a drawing (save, load, rebuild). A
// host sets a callback and its data; every step calls it. Elapsed time comes from a monotonic
// clock (injectable for tests), so it never goes negative across midnight or a clock change.
// Borrows the object handled last; owns nothing.

#include <cstdint>
#include <string>

#include "kernel/zykern_export.h"
#include "platform/win_types.h"

class GX_Object;

class ZYKERN_API GX_SaveLoad_Progress {
 public:
  using Callback = void (*)(void* user_data);
  // Milliseconds of a monotonic clock.
  using Clock = int64_t (*)();
  static constexpr size_t kMaxMessage = 255;

  GX_SaveLoad_Progress();
  virtual ~GX_SaveLoad_Progress();
  GX_SaveLoad_Progress(const GX_SaveLoad_Progress&) = default;
  GX_SaveLoad_Progress& operator=(const GX_SaveLoad_Progress&) = default;

  // Counting from 0 to `total`; the start time is now.
  void start(const char* message, int32_t total);
  // As start, keeping the start time.
  void restart(const char* message, int32_t total);
  void end() { current_ = -1; }
  bool is_end() const { return current_ < 0; }
  // 1.0 when total <= 0 or current > total, else current / total.
  double get_progress_val() const;
  const char* msg() const { return message_.c_str(); }
  // Copies at most kMaxMessage bytes (null gives " ").
  void msg(const char* message);
  // Elapsed time since the start into hours, minutes and seconds.
  void cal_times();
  // One step: with current >= 0, a callback, user data and a total other than 0, counts the
  // object and calls the callback; otherwise nothing changes.
  void run_callback_fun(GX_Object* object);

  int32_t current() const { return current_; }
  int32_t total() const { return total_; }
  GX_Object* object() const { return object_; }
  void* user_data() const { return user_data_; }
  void user_data(void* d) { user_data_ = d; }
  Callback callback() const { return callback_; }
  void callback(Callback c) { callback_ = c; }
  const SYSTEMTIME& start_time() const { return start_time_; }
  int32_t hours() const { return hours_; }
  int32_t minutes() const { return minutes_; }
  int32_t seconds() const { return seconds_; }

  // Replaces the clock of every progress (null restores the steady clock); for tests.
  static void set_clock(Clock clock);

 private:
  int32_t current_ = 0;
  int32_t total_ = 0;
  GX_Object* object_ = nullptr;
  std::string message_ = " ";
  void* user_data_ = nullptr;
  Callback callback_ = nullptr;
  SYSTEMTIME start_time_{};
  int64_t start_ms_ = 0;
  int32_t hours_ = 0;
  int32_t minutes_ = 0;
  int32_t seconds_ = 0;
};
