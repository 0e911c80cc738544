#include "research/handwriting/features/baselines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "research/handwriting/util/ink_test_util.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

// Ascender, mean, base and descender line of the ink.
std::vector<float> Lines(const Ink& ink) {
  InkFeatures features;
  ComputeBaselines(ink, InkFeatureSettings(), &features);
  EXPECT_TRUE(features.baselines_features().is_computed());
  std::vector<float> values;
  AppendBaselinesFeatures(features, &values);
  return values;
}

TEST(HwInkFeaturesBaselinesTest, Cases) {
  // Vertical bars at x = 0, 1, 2, 3 fall in slices 0, 2, 4 and 5, so each bottom is a lower
  // extreme and each top an upper one; the first bar's top sets the ink's height.
  const struct {
    const char* name;
    std::string ink;
    std::vector<float> lines;
  } kCases[] = {
      // Lower 10, 10, 30, 30 with H = 40: split after the second (cost 0), 20 apart stays
      // within [8, 20]; upper -10, 0, 0, 0: 10 apart within [8, 20] stays too.
      {"H = 40", "0,-10 0,10|1,0 1,10|2,0 2,30|3,0 3,30", {-10, 0, 10, 30}},
      // H = 100: 20 is exactly 0.2 H, not below it, so the lower pair stays; the upper pair
      // (70 apart, above 0.5 H) collapses to its mean -17.5.
      {"H = 100", "0,-70 0,10|1,0 1,10|2,0 2,30|3,0 3,30", {-17.5f, -17.5f, 10, 30}},
      // H = 101: 20 < 20.2 collapses the lower pair to 20.
      {"H = 101", "0,-71 0,10|1,0 1,10|2,0 2,30|3,0 3,30", {-17.75f, -17.75f, 20, 20}},
      // Upper 0, 0, 30, 30 and lower 40, 40, 80, 80 split apart (H = 80), but the mean line
      // 30 lies 10 above the base line 40, closer than H/7 = 11.4: both pairs collapse.
      {"mean line close above the base line",
       "0,0 0,40|1,0 1,40|2,30 2,80|3,30 3,80",
       {15, 15, 60, 60}},
      // y increases at every point: one upper and one lower extreme, the lines stay at the box.
      {"monotone stroke", "0,0 1,1 2,3 3,7", {0, 0, 7, 7}},
      // All y equal: every point is a lower extreme, none upper.
      {"flat stroke", "0,5 1,5 2,5 3,5", {5, 5, 5, 5}},
      // No width: every point in slice 0, whose top and bottom alone qualify.
      {"zero width", "0,0 0,10|0,2 0,8|0,1 0,9", {0, 0, 10, 10}},
      {"no points", "", {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Lines(MakeInk(c.ink)), c.lines) << c.name;
  }
}

TEST(HwInkFeaturesBaselinesTest, VectorOrderAndAbsentLines) {
  InkFeatures features;
  std::vector<float> values = {7};
  AppendBaselinesFeatures(features, &values);
  EXPECT_EQ(values, std::vector<float>(4, 0.0f));
  BaselinesFeatures* lines = features.mutable_baselines_features();
  lines->set_baseline(1);
  lines->set_midline(2);
  lines->set_descender_line(3);
  lines->set_ascender_line(4);
  AppendBaselinesFeatures(features, &values);
  EXPECT_EQ(values, (std::vector<float>{4, 2, 1, 3}));
  EXPECT_EQ(BaselinesFeaturesDimensionality(), 4);
}

TEST(HwInkFeaturesBaselinesTest, Variance) {
  EXPECT_DOUBLE_EQ(Variance({1, 2, 3, 4}), 1.25);
  EXPECT_DOUBLE_EQ(Variance({5}), 0.0);
  EXPECT_DOUBLE_EQ(Variance({}), 0.0);
}

}  // namespace
}  // namespace research_handwriting
