#include "research/handwriting/features/stroke_direction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "research/handwriting/util/ink_test_util.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

std::vector<int> Pixels(const std::string& ink_text, int rows, int bins = 9) {
  InkFeatureSettings settings;
  settings.set_stroke_direction_features(true);
  settings.set_stroke_direction_rows(rows);
  settings.set_stroke_direction_bins(bins);
  InkFeatures features;
  features.mutable_stroke_direction_image()->set_width(77);
  ComputeStrokeDirectionImage(MakeInk(ink_text), settings, &features);
  const Image& image = features.stroke_direction_image();
  EXPECT_EQ(image.width(), static_cast<uint32_t>(bins));
  EXPECT_EQ(image.height(), static_cast<uint32_t>(rows));
  EXPECT_EQ(image.pixels().size(), static_cast<size_t>(rows * bins));
  const auto* bytes = reinterpret_cast<const uint8_t*>(image.pixels().data());
  return std::vector<int>(bytes, bytes + image.pixels().size());
}

std::vector<int> Row(std::initializer_list<std::pair<int, int>> set, int width = 9) {
  std::vector<int> row(width, 0);
  for (const auto& p : set) row[p.first] = p.second;
  return row;
}

TEST(HwInkFeaturesStrokeDirectionTest, Bins) {
  const struct {
    const char* name;
    const char* ink;
    std::vector<int> row;
  } kCases[] = {
      // Angle 0 maps to 4.5: 255 - 127.5 and 127.5, truncated.
      {"rightward", "0,0 1,0", Row({{4, 127}, {5, 127}})},
      // Straight up the page is -pi/2: v = 2.25.
      {"upward", "0,0 0,-1", Row({{2, 191}, {3, 63}})},
      // Downward, pi/2: v = 6.75.
      {"downward", "0,0 0,1", Row({{6, 63}, {7, 191}})},
      // Leftward, pi: v = 9 wraps to column 0 with all of the weight.
      {"leftward", "0,0 -1,0", Row({{0, 255}, {1, 0}})},
      {"up and right", "0,0 1,-1", Row({{3, 159}, {4, 95}})},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Pixels(c.ink, 1), c.row) << c.name;
    // Resampled to 20 rows, every row repeats the single one.
    const std::vector<int> tall = Pixels(c.ink, 20);
    for (int r = 0; r < 20; ++r) {
      EXPECT_EQ(std::vector<int>(tall.begin() + 9 * r, tall.begin() + 9 * (r + 1)), c.row)
          << c.name << " row " << r;
    }
  }
  // Two segments on two rows, halved into one row by area averaging.
  EXPECT_EQ(Pixels("0,0 1,0 1,-1", 2), [] {
    std::vector<int> both = Row({{4, 127}, {5, 127}});
    const std::vector<int> up = Row({{2, 191}, {3, 63}});
    both.insert(both.end(), up.begin(), up.end());
    return both;
  }());
  // One bin: both halves land in column 0, the second write last.
  EXPECT_EQ(Pixels("0,0 1,0", 1, 1), std::vector<int>{127});
}

TEST(HwInkFeaturesStrokeDirectionTest, NoSegments) {
  for (const char* ink : {"", "1,1|2,2|", "|"}) {
    EXPECT_EQ(Pixels(ink, 20), std::vector<int>(180, 0)) << ink;
  }
}

TEST(HwInkFeaturesStrokeDirectionTest, NeedsTheSetting) {
  InkFeatures features;
  EXPECT_DEATH(ComputeStrokeDirectionImage(MakeInk("0,0 1,1"), InkFeatureSettings(), &features),
               "Check failed: settings.stroke_direction_features\\(\\)");
}

}  // namespace
}  // namespace research_handwriting
