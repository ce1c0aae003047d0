#include "kernel/display/gx_band_pool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "zybase/zy_globals.h"

namespace {

constexpr int kMaxThreads = 64;

// Set on the pool's workers and on a caller while its jobs run: a nested run() does its jobs
// itself rather than wait for threads that are busy with the outer one.
thread_local bool t_in_jobs = false;

int wanted_threads() {
  if (const char* v = std::getenv("ZY_FRAME_THREADS")) {
    const int n = std::atoi(v);
    if (n >= 1) return std::min(n, kMaxThreads);
  }
  // The cores this process may run on: a run pinned to one core paints on one thread.
  cpu_set_t cores;
  if (sched_getaffinity(0, sizeof cores, &cores) == 0)
    return std::clamp(CPU_COUNT(&cores), 1, kMaxThreads);
  const unsigned hw = std::thread::hardware_concurrency();
  return std::clamp(int(hw), 1, kMaxThreads);
}

}  // namespace

struct GX_Band_Pool::State {
  std::mutex turn;  // one run() at a time
  std::mutex mu;
  std::condition_variable wake, done;
  const std::function<void(int)>* job = nullptr;
  int count = 0;
  uint64_t round = 0;
  std::atomic<int> next{0};
  int busy = 0;  // workers still in the current round

  void take_jobs() {
    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1)) (*job)(i);
  }

  void work() {
    t_in_jobs = true;
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mu);
        wake.wait(lock, [&] { return round != seen; });
        seen = round;
      }
      take_jobs();
      std::lock_guard<std::mutex> lock(mu);
      if (--busy == 0) done.notify_one();
    }
  }
};

GX_Band_Pool::GX_Band_Pool(int workers) : state_(new State), workers_(workers) {
  for (int i = 0; i < workers_; ++i) std::thread([s = state_] { s->work(); }).detach();
}

GX_Band_Pool& GX_Band_Pool::shared() {
  static std::mutex made;
  static GX_Band_Pool* pool = nullptr;
  static pid_t owner = 0;
  std::lock_guard<std::mutex> lock(made);
  // A forked child has none of its parent's threads: it makes its own pool.
  if (!pool || owner != getpid()) {
    pool = new GX_Band_Pool(wanted_threads() - 1);
    owner = getpid();
  }
  return *pool;
}

void GX_Band_Pool::run(int n, const std::function<void(int)>& caller_job) {
  if (n <= 0) return;
  if (workers_ == 0 || n == 1 || t_in_jobs) {
    for (int i = 0; i < n; ++i) caller_job(i);
    return;
  }
  // The drag flag is one per thread: the workers draw in the caller's form.
  const bool rubbering = g_is_rubbering;
  const std::function<void(int)> job = [&](int i) {
    const bool saved = g_is_rubbering;
    g_is_rubbering = rubbering;
    caller_job(i);
    g_is_rubbering = saved;
  };
  std::lock_guard<std::mutex> turn(state_->turn);
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->job = &job;
    state_->count = n;
    state_->next.store(0);
    state_->busy = workers_;
    ++state_->round;
  }
  state_->wake.notify_all();
  t_in_jobs = true;
  state_->take_jobs();
  t_in_jobs = false;
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->done.wait(lock, [&] { return state_->busy == 0; });
  state_->job = nullptr;
}
