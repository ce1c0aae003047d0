#include "zybase/zy_globals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The tolerances decide which points count as the same everywhere above (snapping, extents,
// loops), so their values are pinned, not only their order.
TEST(Globals, ValuesAtLoad) {
  EXPECT_DOUBLE_EQ(resabs, 1e-6);
  EXPECT_DOUBLE_EQ(resmch, 1e-11);
  EXPECT_LT(resmch, resabs);
  EXPECT_TRUE(g_y_dir);
  EXPECT_FALSE(g_is_rubbering);
  EXPECT_EQ(g_draw_time.load(), 0);
  EXPECT_TRUE(g_opening_drawing_list.is_empty());
}

// The window thread drags (rubber flag up) and paints (draw time) while a worker draws for an
// export or lays text out: the worker must never see the window's drag, and neither side may
// race on the values (the ThreadSanitizer build runs this too).
TEST(Globals, WindowDragAndPaintTimeSeenSafelyFromAWorker) {
  std::atomic<bool> stop{false};
  std::atomic<int> worker_saw_drag{0};
  std::atomic<int> last_time{0};
  std::thread worker([&] {
    while (!stop.load()) {
      if (g_is_rubbering) worker_saw_drag.fetch_add(1);
      last_time.store(g_draw_time.load());
    }
  });
  for (int i = 0; i < 20000; ++i) {
    g_is_rubbering = true;
    g_draw_time = i;
    g_is_rubbering = false;
  }
  g_is_rubbering = true;
  for (int i = 0; i < 2000; ++i) std::this_thread::yield();
  stop = true;
  worker.join();
  EXPECT_TRUE(g_is_rubbering);
  g_is_rubbering = false;
  EXPECT_EQ(worker_saw_drag.load(), 0);
  EXPECT_GE(last_time.load(), 0);
  g_draw_time = 0;
}
