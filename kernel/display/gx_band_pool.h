#pragma once

// GX_Band_Pool: the worker threads that paint the bands of a view's frame beside the thread
// that draws it. One pool serves the process; its threads are made on first use and wait
// between frames.
//
// Ownership: the pool owns its threads; it is never freed (threads may still wait in it while
// the process ends). Threads: run() may be called from any thread; callers take turns, and a
// call from inside a job runs its jobs at once on that thread.

#include <functional>

class GX_Band_Pool {
 public:
  // The process's pool: a thread for each core the process may run on (ZY_FRAME_THREADS, when
  // set, gives the count; 1 keeps every frame on the drawing thread).
  static GX_Band_Pool& shared();

  // The threads that run jobs, the caller's included.
  int threads() const { return workers_ + 1; }
  // Runs job(i) for every i in [0, n), each once, on the workers and the calling thread;
  // returns when all have returned. Jobs must not throw.
  void run(int n, const std::function<void(int)>& job);

 private:
  explicit GX_Band_Pool(int workers);
  struct State;
  State* state_;
  int workers_;
};
