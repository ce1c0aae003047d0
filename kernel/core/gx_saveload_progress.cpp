/*
 * Counts the steps of a long operation and tells the host's callback about each. start records the
 * local time and the clock reading, then lets restart reset the count and the message.
 * run_callback_fun updates the object, count and elapsed time before calling back, so the callback
 * can read current figures. All instances share the clock in g_clock.
 */
#include "kernel/core/gx_saveload_progress.h"

#include <chrono>
#include <ctime>
#include <string_view>

#include "platform/codec.h"

namespace {

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

GX_SaveLoad_Progress::Clock g_clock = &steady_ms;

SYSTEMTIME local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  SYSTEMTIME s;
  s.wYear = WORD(tm.tm_year + 1900);
  s.wMonth = WORD(tm.tm_mon + 1);
  s.wDayOfWeek = WORD(tm.tm_wday);
  s.wDay = WORD(tm.tm_mday);
  s.wHour = WORD(tm.tm_hour);
  s.wMinute = WORD(tm.tm_min);
  s.wSecond = WORD(tm.tm_sec);
  return s;
}

}  // namespace

void GX_SaveLoad_Progress::set_clock(Clock clock) { g_clock = clock ? clock : &steady_ms; }

GX_SaveLoad_Progress::GX_SaveLoad_Progress() = default;
GX_SaveLoad_Progress::~GX_SaveLoad_Progress() = default;

void GX_SaveLoad_Progress::start(const char* message, int32_t total) {
  start_time_ = local_now();
  start_ms_ = g_clock();
  restart(message, total);
}

void GX_SaveLoad_Progress::restart(const char* message, int32_t total) {
  current_ = 0;
  total_ = total;
  object_ = nullptr;
  msg(message);
  hours_ = minutes_ = seconds_ = 0;
}

double GX_SaveLoad_Progress::get_progress_val() const {
  // The count may run past total_; progress then stays at 1.0.
  if (total_ <= 0 || current_ > total_) return 1.0;
  return double(current_) / double(total_);
}

void GX_SaveLoad_Progress::msg(const char* message) {
  if (!message) {
    message_ = " ";
    return;
  }
  std::string_view v(message);
  size_t n = 0;
  while (n < v.size()) {
    size_t next = zy::mbcs_next_offset(v, n);
    if (next > kMaxMessage) break;
    n = next;
  }
  message_.assign(message, n);
}

void GX_SaveLoad_Progress::cal_times() {
  int64_t elapsed = (g_clock() - start_ms_) / 1000;
  // The difference can be negative when set_clock swaps the clock after start_ms_ was taken.
  if (elapsed < 0) elapsed = 0;
  hours_ = int32_t(elapsed / 3600);
  // For 3725 s this gives 62 % 60 = 2 minutes, beside 1 hour and 5 seconds.
  minutes_ = int32_t(elapsed / 60 % 60);
  seconds_ = int32_t(elapsed % 60);
}

void GX_SaveLoad_Progress::run_callback_fun(GX_Object* object) {
  // After end() the count is -1, so steps are ignored until start or restart sets it to 0.
  if (current_ < 0 || !callback_ || !user_data_ || total_ == 0) return;
  object_ = object;
  ++current_;
  cal_times();
  callback_(user_data_);
}
