#include "zybase/zy_globals.h"

#include <gtest/gtest.h>

TEST(Tolerances, AbsoluteIsCoarserThanRelative) {
  EXPECT_GT(resabs, 0.0);
  EXPECT_GT(resmch, 0.0);
  EXPECT_LT(resmch, resabs);
}
