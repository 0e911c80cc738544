/*
 * Checks the per-point vectors against values worked out by hand, against precomputed lines from a
 * script, and against the announced dimensionality. PointValues runs the features on a freshly
 * shaped InkFeatures and flattens the result, so tests address points by one index across strokes,
 * and ExpectValues compares whole vectors. Further tests cover missing times, empty windows,
 * shortened displacement spans, pen-up bridges, pairwise products and removal. The last one
 * expects the process to end on broken input.
 */
#include "research/handwriting/features/pointwise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "research/handwriting/features/baselines.h"
#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;
using hw_testing::ShapedFeatures;

// Every point's values, stroke by stroke.
std::vector<std::vector<float>> PointValues(const Ink& ink, const InkFeatureSettings& settings) {
  // Each call starts from new features, because ComputePointwiseFeatures refuses points that
  // already hold values.
  InkFeatures features = ShapedFeatures(ink);
  ComputePointwiseFeatures(ink, settings, &features);
  std::vector<std::vector<float>> out;
  for (const auto& stroke : features.strokes()) {
    for (const auto& point : stroke.points()) {
      // A stroke without points adds nothing, so it does not shift the indices of the points after
      // it.
      out.emplace_back(point.values().begin(), point.values().end());
    }
  }
  return out;
}

void ExpectValues(const std::vector<float>& actual, const std::vector<float>& expected,
                  const std::string& name) {
  // A size mismatch leaves this helper before the loop could read past the shorter vector; the
  // calling test itself goes on.
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_FLOAT_EQ(actual[k], expected[k]) << name << " entry " << k;
  }
}

Ink TimedInk(const std::string& text) {
  Ink ink = MakeInk(text);
  for (Stroke& stroke : *ink.mutable_strokes()) {
    // Times equal the point index and restart at 0 in each stroke, so a step always takes 1 and a
    // speed equals the distance to the next point.
    for (int i = 0; i < stroke.x_size(); ++i) stroke.add_t(static_cast<float>(i));
  }
  return ink;
}

TEST(HwInkFeaturesPointwiseTest, VersionOneThreePoints) {
  InkFeatureSettings settings;
  settings.set_pointwise_features_version(InkFeatureSettings::POINTWISE_FEATURES_V1);
  const auto values = PointValues(TimedInk("0,0 3,4 6,8"), settings);
  ASSERT_EQ(values.size(), 3u);
  // Entries 10 to 15, the same for all three points because the window covers the whole stroke.
  // The box is 6 by 8, giving 2/14 and 6/10. Only the middle point has a neighbour difference, of
  // length 10, so entry 13 is 10 / 8 - 2 = -0.75. The points lie on one line, so entry 14 is 0.
  const float window[] = {6, 8, 2.0f / 14, -0.75f, 0, 0.6f};
  // Puts a row together in vector order: ten leading entries, the shared window, then speed and
  // acceleration.
  auto row = [&](std::vector<float> head, float speed, float acceleration) {
    head.insert(head.end(), window, window + 6);
    head.push_back(speed);
    head.push_back(acceleration);
    return head;
  };
  ExpectValues(values[0], row({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5, 0), "point 0");
  // The last point of a timed stroke has speed 0, so the acceleration here is (0 - 5) / 1 = -5.
  ExpectValues(values[1], row({3, 4, 1, -6, -8, 10, -0.6f, -0.8f, 0, 0}, 5, -5), "point 1");
  ExpectValues(values[2], row({6, 8, 2, 0, 0, 0, 0, 0, 0, 0}, 0, 0), "point 2");
}

TEST(HwInkFeaturesPointwiseTest, MatchesNumpyOnRandomInks) {
  InkFeatureSettings settings;
  settings.set_pointwise_features_version(InkFeatureSettings::POINTWISE_FEATURES_V4);
  settings.set_augmented_delta_features(true);
  auto* deltas = settings.mutable_augmented_delta_feature_settings();
  deltas->add_deltas(2);
  deltas->add_directions(AugmentedDeltaFeatureSettings::CENTERED);
  deltas->add_deltas(2);
  deltas->add_directions(AugmentedDeltaFeatureSettings::BACKWARD);
  // Spans cut short at stroke ends are then divided by their own length and not zeroed, and the
  // expected lines have to follow the same rule.
  deltas->set_zero_partial_deltas(false);
  const std::vector<std::string> lines = hw_testing::OracleLines("pointwise_oracle.py", "");
  ASSERT_EQ(lines.size(), 50u);
  for (const std::string& line : lines) {
    // A line holds the ink before the bar and the expected vectors after it, with points separated
    // by semicolons.
    const auto parts = hw_testing::SplitFields(line, '|');
    const auto values = PointValues(hw_testing::ParseOracleInk(parts[0]), settings);
    const auto points = hw_testing::SplitFields(parts[1], ';');
    ASSERT_EQ(values.size(), points.size()) << parts[0];
    for (size_t p = 0; p < points.size(); ++p) {
      const auto expected = hw_testing::ParseNumbers<double>(points[p]);
      ASSERT_EQ(values[p].size(), expected.size());
      for (size_t k = 0; k < expected.size(); ++k) {
        if (k == 18 || k == 19) continue;  // the baselines, tested on their own
        // The relative part of the tolerance allows for float rounding of large entries, the
        // absolute part for expected values at or near 0.
        EXPECT_NEAR(values[p][k], expected[k], 1e-5 * std::fabs(expected[k]) + 1e-6)
            << "point " << p << " entry " << k << " of " << parts[0];
      }
    }
  }
}

TEST(HwInkFeaturesPointwiseTest, StrokeEdgeCases) {
  InkFeatureSettings settings;
  settings.set_pointwise_features_version(InkFeatureSettings::POINTWISE_FEATURES_V1);
  // Without times: entry 2 is the index, speeds -1, accelerations 0.
  const auto untimed = PointValues(MakeInk("0,0 3,4 6,8 6,9"), settings);
  for (size_t i = 0; i < untimed.size(); ++i) {
    EXPECT_EQ(untimed[i][2], static_cast<float>(i));
    EXPECT_EQ(untimed[i][16], -1.0f);
    EXPECT_EQ(untimed[i][17], 0.0f);
  }
  // A time step of 0 gives -1 for speed and for the acceleration over it.
  Ink stalled = MakeInk("0,0 1,0 2,0");
  // Point 0 has a time step of 0, and point 1 covers a distance of 1 in a time of 1.
  for (float t : {0.0f, 0.0f, 1.0f}) stalled.mutable_strokes(0)->add_t(t);
  const auto stall = PointValues(stalled, settings);
  EXPECT_EQ(stall[0][16], -1.0f);
  EXPECT_EQ(stall[0][17], -1.0f);
  EXPECT_EQ(stall[1][16], 1.0f);
  // One timed point: no neighbours, an empty window shape, entry 13 at -2.
  const auto single = PointValues(TimedInk("4,5"), settings);
  ExpectValues(single[0], {4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -2, 0, 0, 0, 0}, "one point");
  // A negative window half-width holds no point.
  settings.set_pointwise_vicinity(-1);
  const auto none = PointValues(TimedInk("0,0 3,4 6,8"), settings);
  for (const auto& v : none) {
    // The slice covers entries 10 to 15, the ones that depend on the window. Entry 13 is -2 and
    // not 0 because the window has no extent.
    ExpectValues(std::vector<float>(v.begin() + 10, v.begin() + 16), {0, 0, 0, -2, 0, 0},
                 "no window");
  }
}

TEST(HwInkFeaturesPointwiseTest, VersionsAgreeOnSharedEntries) {
  const Ink ink = TimedInk("0,0 3,1 7,5 8,9|2,2 4,3|5,5");
  InkFeatureSettings settings;
  std::vector<std::vector<std::vector<float>>> by_version;
  // After this loop settings stays at version 5, and the baseline and feature calls further down
  // use it that way.
  for (int version = 0; version <= 5; ++version) {
    settings.set_pointwise_features_version(
        static_cast<InkFeatureSettings::PointwiseFeatureVersion>(version));
    by_version.push_back(PointValues(ink, settings));
  }
  EXPECT_EQ(by_version[5], by_version[4]);
  for (int version = 1; version <= 5; ++version) {
    for (size_t p = 0; p < by_version[0].size(); ++p) {
      // The whole version 0 vector is compared, so it must have exactly 16 entries, and later
      // versions may add entries only behind them.
      EXPECT_EQ(
          std::vector<float>(by_version[version][p].begin(), by_version[version][p].begin() + 16),
          by_version[0][p]);
    }
  }
  // Baselines of this ink and the ink's box for entries 18 to 20, smoothed steps 21 and 22.
  InkFeatures lines;
  ComputeBaselines(ink, settings, &lines);
  const auto& v4 = by_version[4];
  EXPECT_FLOAT_EQ(v4[2][18], 5 - lines.baselines_features().midline());
  EXPECT_FLOAT_EQ(v4[2][19], 5 - lines.baselines_features().baseline());
  // The y values of the ink run from 0 to 9, and point 2 lies at 5.
  EXPECT_FLOAT_EQ(v4[2][20], 5.0f / 9.0f);
  EXPECT_FLOAT_EQ(v4[1][21], 0.5f * 3);
  EXPECT_FLOAT_EQ(v4[2][21], 0.5f * (7 + 1.5f - 3));
  EXPECT_FLOAT_EQ(v4[2][22], 0.5f * (5 + 0.5f - 1));
  // Baselines already in the features are used as they are.
  InkFeatures features = ShapedFeatures(ink);
  BaselinesFeatures* given = features.mutable_baselines_features();
  // This flag makes the code use the lines given here. Point 2 has y 5, so midline 1 and baseline
  // 2 must give 4 and 3.
  given->set_is_computed(true);
  given->set_midline(1);
  given->set_baseline(2);
  given->set_ascender_line(0);
  given->set_descender_line(3);
  ComputePointwiseFeatures(ink, settings, &features);
  EXPECT_EQ(features.strokes(0).points(2).values(18), 4.0f);
  EXPECT_EQ(features.strokes(0).points(2).values(19), 3.0f);
  // Computed aside, they are not left in the features.
  InkFeatures fresh = ShapedFeatures(ink);
  ComputePointwiseFeatures(ink, settings, &fresh);
  EXPECT_FALSE(fresh.has_baselines_features());
}

TEST(HwInkFeaturesPointwiseTest, AugmentedDisplacements) {
  const Ink ink = MakeInk("0,0 1,0 3,0 6,0 10,0");
  InkFeatureSettings settings;
  settings.set_pointwise_features_version(InkFeatureSettings::POINTWISE_FEATURES_V1);
  settings.set_augmented_delta_features(true);
  auto* deltas = settings.mutable_augmented_delta_feature_settings();
  deltas->add_deltas(2);
  deltas->add_directions(AugmentedDeltaFeatureSettings::BACKWARD);
  deltas->add_deltas(2);
  deltas->add_directions(AugmentedDeltaFeatureSettings::CENTERED);
  deltas->add_deltas(1);
  deltas->add_directions(AugmentedDeltaFeatureSettings::FORWARD);
  auto tail = [](const std::vector<float>& v) {
    // Version 1 has 18 base entries, so the tail holds three values for each of the three pairs,
    // in the order the pairs were added.
    return std::vector<float>(v.begin() + 18, v.end());
  };
  // The x values are 0, 1, 3, 6 and 10. At point 2 the backward pair gives (0 - 3) / 2 = -1.5, the
  // centred one (0 - 10) / 4 = -2.5 and the forward one 3 - 6 = -3. At point 0 the centred window
  // reaches from 0 to 2 only: it is zeroed when partial spans are, and gives (0 - 3) / 2 = -1.5
  // otherwise.
  const struct {
    bool zero_partial;
    int point;
    std::vector<float> values;
  } kCases[] = {
      // Spans cut short by the stroke start give zeros; span 1 is not divided.
      {true, 0, {0, 0, 0, 0, 0, 0, -1, 0, 1}},
      {true, 2, {-1.5f, 0, 1.5f, -2.5f, 0, 2.5f, -3, 0, 3}},
      {true, 4, {-3.5f, 0, 3.5f, 0, 0, 0, 0, 0, 0}},
      // Without it the shortened window is divided by its own span.
      {false, 0, {0, 0, 0, -1.5f, 0, 1.5f, -1, 0, 1}},
      {false, 1, {-1, 0, 1, -2, 0, 2, -2, 0, 2}},
      {false, 4, {-3.5f, 0, 3.5f, -3.5f, 0, 3.5f, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    deltas->set_zero_partial_deltas(c.zero_partial);
    ExpectValues(tail(PointValues(ink, settings)[c.point]), c.values,
                 "point " + std::to_string(c.point) + (c.zero_partial ? " full" : " partial"));
  }
}

TEST(HwInkFeaturesPointwiseTest, PenUpBridges) {
  InkFeatureSettings settings;
  settings.set_bridge_pen_up_directions(true);
  const float d = std::sqrt(41.0f);
  // From (1,0), the end of the first stroke, to (5,5), the start of the next: previous minus next
  // is (-4, -5), with length sqrt(41).
  const std::vector<float> jump = {-4, -5, d, -4 / d, -5 / d};
  // Entries 3 to 7, the ones a bridge overwrites.
  auto entries = [](const std::vector<float>& v) {
    return std::vector<float>(v.begin() + 3, v.begin() + 8);
  };
  // The second ink has an empty stroke in between. The search for a neighbour skips it, so both
  // inks must give the same jump at both of its ends.
  for (const char* text : {"0,0 1,0|5,5 6,5", "0,0 1,0||5,5 6,5"}) {
    const auto values = PointValues(MakeInk(text), settings);
    ExpectValues(entries(values[1]), jump, std::string(text) + " out of stroke 0");
    ExpectValues(entries(values[2]), jump, std::string(text) + " into the next stroke");
    // Point 0 has no stroke before it, so there is no jump in and its zeros remain.
    ExpectValues(entries(values[0]), {0, 0, 0, 0, 0}, text);
  }
  // No stroke with points after the last: it keeps its in-stroke values.
  const auto alone = PointValues(MakeInk("0,0 1,0|"), settings);
  ExpectValues(entries(alone[1]), {0, 0, 0, 0, 0}, "no neighbour");
  // A one-point stroke takes both jumps, the one out last; entries 8, 9 and 13 see them.
  const auto dot = PointValues(MakeInk("0,0 1,0|3,0|3,4 3,5 3,6|3,10"), settings);
  // Point 2 is the lone point (3,0). The jump in from (1,0) would give a dx of -2; the expected
  // values are those of the jump out to (3,4).
  ExpectValues(entries(dot[2]), {0, -4, 4, 0, -1}, "dot");
  EXPECT_EQ(dot[2][13], -2.0f);
  // Point 1 of the third stroke: both neighbours point up the page after their jumps, so the
  // turn cosine is 1, and the window's path 4 + 2 + 4 over its height 2 gives 3.
  EXPECT_FLOAT_EQ(dot[4][8], 1.0f);
  EXPECT_FLOAT_EQ(dot[4][9], 0.0f);
  EXPECT_FLOAT_EQ(dot[4][13], 3.0f);
}

TEST(HwInkFeaturesPointwiseTest, ProductsAndRemoval) {
  InkFeatureSettings settings;
  settings.set_pointwise_quadratic_features(true);
  const auto values = PointValues(TimedInk("0,0 3,4 6,8 7,7"), settings);
  // 16 base entries and 16 * 17 / 2 = 136 products.
  ASSERT_EQ(values[1].size(), 152u);
  // The index walks the products in the order they were appended: j ascending and, for each j, k
  // from j to 15.
  int index = 16;
  for (int j = 0; j < 16; ++j) {
    for (int k = j; k < 16; ++k, ++index) {
      EXPECT_FLOAT_EQ(values[1][index], values[1][j] * values[1][k]) << j << " " << k;
    }
  }
  InkFeatures features;
  PointFeatures* point = features.add_strokes()->add_points();
  // Each value equals its own index, so the remaining list shows directly which entries were
  // removed.
  for (int k = 0; k < 16; ++k) point->add_values(k);
  google::protobuf::RepeatedField<int32_t> drop;
  drop.Add(0);
  drop.Add(5);
  RemovePointwiseFeatures(drop, &features);
  EXPECT_EQ(std::vector<float>(point->values().begin(), point->values().end()),
            (std::vector<float>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_DEATH(RemovePointwiseFeatures(drop, nullptr), "Check failed: ink_features != nullptr");
}

// Inks with empty, one-point and time-less strokes through every switch of the pointwise
// features: each point holds the dimensionality's count of values.
TEST(HwInkFeaturesPointwiseTest, DimensionalityMatchesTheValues) {
  // The text ends in an empty stroke, and another one follows the stroke without times, so empty
  // strokes occur both between others and at the end.
  Ink ink = TimedInk("0,0 3,1 7,5 8,9 9,9 12,4|2,2|");
  Stroke* untimed = ink.add_strokes();
  for (float v : {1.0f, 2.0f, 4.0f}) {
    untimed->add_x(v);
    untimed->add_y(v * v);
  }
  ink.add_strokes();
  for (int version = 0; version <= 5; ++version) {
    // Each of the four bits turns on one optional group, so every combination of groups is tried
    // with each version.
    for (int mask = 0; mask < 16; ++mask) {
      InkFeatureSettings settings;
      settings.set_pointwise_features_version(
          static_cast<InkFeatureSettings::PointwiseFeatureVersion>(version));
      // Bridges replace values and never add any, so they can alternate with the version without
      // changing the expected count.
      settings.set_bridge_pen_up_directions(version % 2 == 1);
      if (mask & 1) {
        settings.set_augmented_delta_features(true);
        auto* deltas = settings.mutable_augmented_delta_feature_settings();
        deltas->add_deltas(2);
        deltas->add_directions(AugmentedDeltaFeatureSettings::CENTERED);
        deltas->add_deltas(1);
        deltas->add_directions(AugmentedDeltaFeatureSettings::BACKWARD);
      }
      if (mask & 2) settings.set_relative_height_features(true);
      if (mask & 4) {
        settings.set_pointwise_eight_direction_features(true);
        settings.add_eight_direction_feature_settings()->set_direction_planes(8);
        settings.add_eight_direction_feature_settings()->set_direction_planes(4);
      }
      if (mask & 8) settings.set_pointwise_quadratic_features(true);
      const int expected_base = version == 0   ? 16
                                : version == 1 ? 18
                                : version == 2 ? 20
                                : version == 3 ? 21
                                               : 23;
      // Two displacement pairs add 2 * 3 values, the relative heights 3, and the direction planes
      // 8 + 4.
      int d = expected_base + (mask & 1 ? 6 : 0) + (mask & 2 ? 3 : 0) + (mask & 4 ? 12 : 0);
      // With all groups on at version 4, d is 23 + 21 = 44 and the products raise it to 44 + 990 =
      // 1034.
      if (mask & 8) d += d * (d + 1) / 2;
      EXPECT_EQ(PointwiseFeaturesDimensionality(settings), d) << version << " " << mask;
      InkFeatures features = ShapedFeatures(ink);
      ComputePointwiseFeatures(ink, settings, &features);
      google::protobuf::RepeatedField<int32_t> drop;
      drop.Add(0);
      // Dropping the first and the last entry tests both ends of the range that the removal
      // accepts.
      drop.Add(d - 1);
      RemovePointwiseFeatures(drop, &features);
      for (const auto& stroke : features.strokes()) {
        for (const auto& point : stroke.points()) {
          EXPECT_EQ(point.values_size(), d - 2) << version << " " << mask;
        }
      }
    }
  }
}

TEST(HwInkFeaturesPointwiseTest, BrokenInvariantsAreFatal) {
  Ink uneven = MakeInk("0,0 1,1");
  uneven.mutable_strokes(0)->add_x(2);
  InkFeatures features;
  // The stroke gets no points, which is enough here: the comparison of x and y counts comes before
  // the check of the number of points.
  features.add_strokes();
  EXPECT_DEATH(ComputePointwiseFeatures(uneven, InkFeatureSettings(), &features),
               "Check failed: stroke.x_size\\(\\) == stroke.y_size\\(\\) Stroke has to have the "
               "same number of x and y points");
  InkFeatureSettings zero_delta;
  zero_delta.set_augmented_delta_features(true);
  zero_delta.mutable_augmented_delta_feature_settings()->add_deltas(0);
  zero_delta.mutable_augmented_delta_feature_settings()->add_directions(
      AugmentedDeltaFeatureSettings::FORWARD);
  const Ink ink = MakeInk("0,0 1,1");
  // The shape is correct this time, so the run gets past the shape checks and stops at the delta
  // of 0.
  InkFeatures shaped = ShapedFeatures(ink);
  EXPECT_DEATH(ComputePointwiseFeatures(ink, zero_delta, &shaped),
               "Check failed: delta > 0 Specified delta length must be greater than 0.");
}

}  // namespace
}  // namespace research_handwriting
