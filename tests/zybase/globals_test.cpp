#include "zybase/zy_globals.h"

#include <gtest/gtest.h>

// The tolerances decide which points count as the same everywhere above (snapping, extents,
// loops), so their values are pinned, not only their order.
TEST(Globals, ValuesAtLoad) {
  EXPECT_DOUBLE_EQ(resabs, 1e-6);
  EXPECT_DOUBLE_EQ(resmch, 1e-11);
  EXPECT_LT(resmch, resabs);
  EXPECT_TRUE(g_y_dir);
  EXPECT_FALSE(g_is_rubbering);
  EXPECT_EQ(g_draw_time, 0);
  EXPECT_TRUE(g_opening_drawing_list.is_empty());
}
