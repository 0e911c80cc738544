/*
 * Tests the grid of score levels and the search for the nearest one, mostly with the default
 * maximum of 20.0 and 8 bits. Levels are compared with the same float formula, and the search with
 * hand-picked values, exact midpoints and a plain scan over all 256 codes. The range multiplier
 * lengthens the grid but not the codes the search may return, so several tests check both.
 */
#include "i18n/input/engine/storage/score_quantizer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// Comparing bit patterns is stricter than comparing floats, which treats 0.0 and -0.0 as equal.
uint32_t Bits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  return bits;
}

TEST(ScoreQuantizerTest, DefaultRangeIsTwentyInTwoHundredFiftyFiveSteps) {
  const ScoreQuantizer quantizer;
  EXPECT_EQ(quantizer.range_multiplier(), 1);
  EXPECT_EQ(quantizer.bits(), 8);
  EXPECT_EQ(quantizer.num_codes(), 256u);
  EXPECT_EQ(quantizer.max_level_index(), 255u);
  ASSERT_EQ(quantizer.levels().size(), 256u);
  // The division comes first, as in the table itself; multiplying by 20 before dividing could
  // round differently and break the exact comparison.
  const float step = 20.0f / 255.0f;
  for (uint32_t i = 0; i < 256; ++i) {
    EXPECT_EQ(Bits(quantizer.GetLevel(i)), Bits(static_cast<float>(i) * step)) << i;
  }
  EXPECT_EQ(quantizer.GetLevel(255), 20.0f);
  EXPECT_EQ(quantizer.GetLevel(256), 0.0f);
}

TEST(ScoreQuantizerTest, DoubleRangeReachesFortyAtCode510) {
  const ScoreQuantizer quantizer(2);
  EXPECT_EQ(quantizer.max_level_index(), 510u);
  ASSERT_EQ(quantizer.levels().size(), 511u);
  EXPECT_EQ(quantizer.GetLevel(510), 40.0f);
  EXPECT_EQ(Bits(quantizer.GetLevel(300)), Bits(300.0f * (20.0f / 255.0f)));
  EXPECT_EQ(quantizer.GetLevel(511), 0.0f);
  // Quantising stays within the 8-bit codes.
  EXPECT_EQ(quantizer.FindNearestLevel(30.0f), 255);
}

TEST(ScoreQuantizerTest, FindNearestLevel) {
  const ScoreQuantizer quantizer;
  const float step = 20.0f / 255.0f;
  struct Case {
    float x;
    int code;
  };
  const Case cases[] = {
      {10.1f, 129},  // level 129 (10.118) is nearer than level 128 (10.039)
      {0.0f, 0},
      {-1.0f, 0},
      {-std::numeric_limits<float>::infinity(), 0},
      {20.0f, 255},
      {25.0f, 255},
      {std::numeric_limits<float>::infinity(), 255},
      {std::nanf(""), 255},
      {-std::nanf(""), 255},
      {3.0f * step, 3},
      {3.0f * step + step * 0.4f, 3},
      {3.0f * step + step * 0.6f, 4},
      {19.99f, 255},
  };
  // For 10.1, x / step is about 128.8, which rounds up to 129.
  for (const Case& c : cases) EXPECT_EQ(quantizer.FindNearestLevel(c.x), c.code) << c.x;
}

TEST(ScoreQuantizerTest, AHalfwayValueGoesToTheLowerCode) {
  const ScoreQuantizer quantizer;
  int ties = 0;
  for (uint32_t i = 1; i < 256; ++i) {
    const float low = quantizer.GetLevel(i - 1);
    const float high = quantizer.GetLevel(i);
    const float middle = (low + high) / 2.0f;
    // Where the sum or half was rounded, one side is really nearer, so there is no tie to test.
    if (high - middle != middle - low) continue;  // not exactly halfway in float
    ++ties;
    EXPECT_EQ(quantizer.FindNearestLevel(middle), static_cast<int>(i - 1)) << i;
  }
  // Guards against the loop skipping nearly every pair and so proving nothing.
  EXPECT_GT(ties, 50);
  // Every level quantises to its own code.
  for (uint32_t i = 0; i < 256; ++i) {
    // Dividing a level by the step may land just below its index; the search must still correct
    // that to the exact code.
    EXPECT_EQ(quantizer.FindNearestLevel(quantizer.GetLevel(i)), static_cast<int>(i));
  }
}

TEST(ScoreQuantizerTest, NearestLevelMatchesAnExhaustiveSearch) {
  for (int multiplier : {1, 2}) {
    const ScoreQuantizer quantizer(multiplier);
    // The code of the smallest distance, the lower code on a tie.
    auto nearest = [&quantizer](float x) {
      // The strict comparison below keeps the first of two equal distances, giving the same tie
      // rule as the search.
      int best = 0;
      for (int i = 1; i < 256; ++i) {
        if (std::fabs(quantizer.GetLevel(i) - x) < std::fabs(quantizer.GetLevel(best) - x))
          best = i;
      }
      return best;
    };
    for (uint32_t i = 0; i < 256; ++i) {
      const float level = quantizer.GetLevel(i);
      // The neighbouring floats probe rounding right at a level, while 0.3 and 0.7 of a step fall
      // on either side of the midpoint.
      for (float x : {std::nextafter(level, -1.0f), level, std::nextafter(level, 100.0f),
                      level + 0.3f * 20.0f / 255.0f, level + 0.7f * 20.0f / 255.0f}) {
        EXPECT_EQ(quantizer.FindNearestLevel(x), nearest(x)) << x;
      }
    }
  }
}

TEST(ScoreQuantizerTest, SetRangeRebuildsTheLevels) {
  ScoreQuantizer quantizer(3);
  // The multiplier 3 outlives the new range: 16 codes give a top of 15, so the grid runs to 45 in
  // steps of 0.1. That puts the first midpoint at 0.05, between the last two inputs.
  quantizer.SetRange(1.5f, 4);
  EXPECT_EQ(quantizer.num_codes(), 16u);
  EXPECT_EQ(quantizer.max_level_index(), 45u);
  EXPECT_EQ(quantizer.max_score(), 1.5f);
  EXPECT_EQ(quantizer.levels().size(), 46u);
  EXPECT_EQ(quantizer.GetLevel(15), 1.5f);
  EXPECT_EQ(quantizer.FindNearestLevel(1.49f), 15);
  EXPECT_EQ(quantizer.FindNearestLevel(0.04f), 0);
  EXPECT_EQ(quantizer.FindNearestLevel(0.06f), 1);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
