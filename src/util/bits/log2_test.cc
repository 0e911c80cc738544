/*
 * Checks Log2Ceiling against a table of edge values and against its defining property for every
 * count below 2^20.
 */
#include "util/bits/log2.h"

#include <gtest/gtest.h>

namespace {

TEST(Log2CeilingTest, Table) {
  const int32_t cases[][2] = {{0, -1},    {-5, -1},        {1, 0},        {2, 1},
                              {3, 2},     {4, 2},          {5, 3},        {1024, 10},
                              {1025, 11}, {INT32_MAX, 31}, {1 << 30, 30}, {(1 << 30) + 1, 31}};
  for (const auto& c : cases) EXPECT_EQ(Log2Ceiling(c[0]), c[1]) << c[0];
}

TEST(Log2CeilingTest, SmallestPowerOfTwoThatHoldsTheCount) {
  for (int32_t n = 1; n < (1 << 20); ++n) {
    const int32_t k = Log2Ceiling(n);
    ASSERT_GE(int64_t{1} << k, n) << n;
    // k is 0 for n = 1, and a shift by -1 would be undefined.
    if (k > 0) {
      ASSERT_LT(int64_t{1} << (k - 1), n) << n;
    }
  }
}

}  // namespace
