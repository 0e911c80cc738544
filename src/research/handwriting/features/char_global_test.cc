#include "research/handwriting/features/char_global.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

// Index of the first value after the band blocks under the default settings.
constexpr int kStrokeCount = 3 + 2 * 160;
constexpr int kPenUp = kStrokeCount + 40;

std::vector<float> Values(const Ink& ink, const InkFeatureSettings& settings,
                          std::vector<std::string>* names = nullptr) {
  InkFeatures features;
  ExtractCharGlobalFeatures(ink, settings, &features);
  std::vector<float> values;
  CharGlobalFeaturesToVector(features, settings, &values);
  if (names != nullptr) {
    names->assign(features.char_global_features().names().begin(),
                  features.char_global_features().names().end());
  }
  return values;
}

TEST(HwInkFeaturesCharGlobalTest, DimensionalityAndNames) {
  InkFeatureSettings settings;
  const Ink ink = MakeInk("0,0 5,10 10,0|3,3");
  EXPECT_EQ(CharGlobalFeaturesDimensionality(settings), 380);
  EXPECT_EQ(Values(ink, settings).size(), 380u);
  auto* global = settings.mutable_char_global_features_settings();
  global->set_dot_and_intersection_features(true);
  EXPECT_EQ(CharGlobalFeaturesDimensionality(settings), 384);
  global->set_record_feature_names(true);
  global->set_horizontal_slice_levels(2);
  global->set_vertical_slice_levels(0);
  global->set_direction_bins(3);
  std::vector<std::string> names;
  const std::vector<float> values = Values(ink, settings, &names);
  ASSERT_EQ(values.size(), static_cast<size_t>(CharGlobalFeaturesDimensionality(settings)));
  ASSERT_EQ(names.size(), values.size());
  EXPECT_EQ(values.size(), 56u + 3 + 16 * 3);
  EXPECT_EQ(names[0], "box_width");
  EXPECT_EQ(names[3], "min_horizontal_cut");
  EXPECT_EQ(names[3 + 16 * 3 - 1], "var_xyy");
  EXPECT_EQ(names[3 + 16 * 3], "stroke_count");
  for (int b = 0; b < 3; ++b) EXPECT_EQ(names[3 + 48 + 2 + b], "sum_stroke_length_direction");
  EXPECT_EQ(names[names.size() - 5], "avg_point_curvature");
  EXPECT_EQ(names.back(), "dots_per_stroke");
  EXPECT_EQ(values[values.size() - 4], 1.0f);  // the one-point stroke is a dot
  EXPECT_EQ(values.back(), 0.5f);
}

TEST(HwInkFeaturesCharGlobalTest, MatchesNumpyOnRandomInks) {
  const std::vector<std::string> lines = hw_testing::OracleLines("char_global_oracle.py", "");
  ASSERT_EQ(lines.size(), 100u);
  for (const std::string& line : lines) {
    const auto parts = hw_testing::SplitFields(line, '|');
    const Ink ink = hw_testing::ParseOracleInk(parts[0]);
    const std::vector<float> values = Values(ink, InkFeatureSettings());
    ASSERT_EQ(values.size(), 380u);
    for (const std::string& pair : hw_testing::SplitFields(parts[1], ' ')) {
      const size_t eq = pair.find('=');
      const int index = std::stoi(pair.substr(0, eq));
      const double expected = std::stod(pair.substr(eq + 1));
      EXPECT_NEAR(values[index], expected, 1e-5 * std::fabs(expected) + 1e-6)
          << "value " << index << " of " << parts[0];
    }
  }
}

TEST(HwInkFeaturesCharGlobalTest, ScanLineCuts) {
  const struct {
    const char* name;
    const char* ink;
    double start, end;
    int lines;
    std::array<double, 6> cuts;
  } kCases[] = {
      // A band of no height has no line.
      {"flat band", "0,0 10,0", 0, 0, 20, {-1, 0, 0, -1, 0, 0}},
      // A horizontal segment on the line is one crossing covering the segment; the line at
      // y = 1 meets nothing.
      {"segment on the line", "0,0 10,0", 0, 2, 2, {0, 0.5, 1, 10, 5, 10}},
      // A V crossed at y = 0, 1: two crossings each; at y = 0 both segments meet the shared
      // vertex, counted twice, without extent.
      {"shared vertex", "-2,2 0,0 2,2", 0, 2, 2, {2, 2, 2, 2, 1, 2}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ScanLineCuts(MakeInk(c.ink), c.start, c.end, c.lines), c.cuts) << c.name;
  }
  // A step too small to move the line ends after lines + 1 rounds.
  const auto tiny = ScanLineCuts(MakeInk("0,0 1,1e8"), 1e8, std::nextafter(1e8, 2e8), 1000);
  EXPECT_EQ(tiny[2], 1.0);
}

TEST(HwInkFeaturesCharGlobalTest, FlatInkAndStrokeCases) {
  const InkFeatureSettings settings;
  // A flat ink: every horizontal band is empty of lines and of points.
  const std::vector<float> flat = Values(MakeInk("0,5 4,5 8,5"), settings);
  EXPECT_EQ(flat[2], -1.0f);
  for (int band = 0; band < 10; ++band) {
    const std::vector<float> block(flat.begin() + 3 + 16 * band, flat.begin() + 19 + 16 * band);
    std::vector<float> expected(16, 0.0f);
    expected[0] = expected[3] = -1.0f;
    EXPECT_EQ(block, expected) << band;
  }
  // Right to left along a line: angle pi, clamped into the last direction bin.
  const std::vector<float> leftward = Values(MakeInk("8,5 4,5 0,5"), settings);
  EXPECT_EQ(leftward[kStrokeCount + 2 + 7], 8.0f);
  // One stroke: pen-up sums 0, minimums -1, maximums and averages 0.
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(std::vector<float>(leftward.begin() + kPenUp + 4 * k,
                                 leftward.begin() + kPenUp + 4 * k + 4),
              (std::vector<float>{0, -1, 0, 0}));
  }
  // A one-point stroke: shortest length 0, nothing added to the total or straightness, but
  // the averages divide by both strokes.
  const std::vector<float> dot = Values(MakeInk("0,0 3,4|9,9"), settings);
  EXPECT_EQ(dot[kStrokeCount + 1], 5.0f);                // total length
  EXPECT_EQ(dot[kStrokeCount + 10], 0.0f);               // shortest
  EXPECT_EQ(dot[kStrokeCount + 11], 5.0f);               // longest
  EXPECT_EQ(dot[kStrokeCount + 12], 2.5f);               // average
  EXPECT_EQ(dot[kStrokeCount + 21], 0.5f);               // average straightness
  EXPECT_FLOAT_EQ(dot[kPenUp], std::hypot(6.0f, 5.0f));  // pen-up length
}

TEST(HwInkFeaturesCharGlobalTest, EmptyStrokesAndNoStrokes) {
  const InkFeatureSettings settings;
  {
    hmm_testing::ScopedLogCapture log;
    const std::vector<float> values = Values(MakeInk("0,0 1,1||2,2 3,3"), settings);
    EXPECT_EQ(values.size(), 380u);
    EXPECT_NE(log.text().find("Empty stroke encountered in ExtractPenupFeatures."),
              std::string::npos);
    EXPECT_EQ(values[kPenUp + 1], -1.0f);
  }
  hmm_testing::ScopedLogCapture log;
  Ink one_empty;
  one_empty.add_strokes();
  EXPECT_EQ(Values(Ink(), settings), Values(one_empty, settings));
  for (float v : Values(Ink(), settings)) EXPECT_TRUE(std::isfinite(v));
}

TEST(HwInkFeaturesCharGlobalTest, PreprocessedCopy) {
  InkFeatureSettings settings;
  settings.mutable_char_global_features_settings()->set_preprocess_char_level(true);
  settings.mutable_char_level_preprocessing_settings()->set_resample_distance(0.5f);
  // Normalised to height 1 and resampled: a 10 x 20 L becomes 0.5 wide and 1 high.
  const std::vector<float> values = Values(MakeInk("0,0 0,20 10,20"), settings);
  EXPECT_FLOAT_EQ(values[0], 0.5f);
  EXPECT_FLOAT_EQ(values[1], 1.0f);
}

TEST(HwInkFeaturesCharGlobalTest, VectorLengthIsChecked) {
  InkFeatures features;
  features.mutable_char_global_features()->add_values(1);
  std::vector<float> values;
  EXPECT_DEATH(CharGlobalFeaturesToVector(features, InkFeatureSettings(), &values),
               "Check failed: feature_vector->size\\(\\) == "
               "CharGlobalFeaturesDimensionality\\(settings\\)");
}

}  // namespace
}  // namespace research_handwriting
