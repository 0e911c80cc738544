/*
 * Exercises the eight-direction features from the smallest step up: the quadratic fit and both
 * normalisations, the direction planes, the cell weights, and finally whole blocks. Expected
 * numbers are either worked out by hand or taken from the lines of eight_direction_oracle.py,
 * which are split at '|' into inputs and results and compared within a tolerance. The block tests
 * rebuild a feature vector by calling the public steps in order and demand the same floats from
 * the one-call extraction. The rest pins the settings upgrade, the behaviour on empty ink and the
 * result under concurrent calls.
 */
#include "research/handwriting/features/eight_direction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/features/smoothing.h"
#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/ink_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;
using hw_testing::OracleLines;
using hw_testing::ParseNumbers;
using hw_testing::SplitFields;

// Sum of each plane of H x W planes.
std::vector<float> PlaneSums(const std::vector<float>& planes, int width, int height) {
  // Planes lie one after another, so dividing a value's index by the plane size gives its plane
  // number. The input must hold whole planes: a partial last one would index one past the end of
  // the sums.
  std::vector<float> sums(planes.size() / (width * height), 0.0f);
  for (size_t i = 0; i < planes.size(); ++i) sums[i / (width * height)] += planes[i];
  return sums;
}

// ---------------------------------------------------------------------------------------------
// Normalisation.

TEST(HwEightDirectionNormalizeTest, FitsAndSolve) {
  float a, b, c;
  // The three points are (0, 0), (1, 1) and (2, 2), as the middle goes to the mean of the two
  // targets. They lie on a line, so the fit is the identity and the quadratic term vanishes.
  FitMonotoneQuadratic(0, 1, 2, 0, 2, &a, &b, &c);
  EXPECT_NEAR(a, 0, 1e-6);
  EXPECT_NEAR(b, 1, 1e-6);
  EXPECT_NEAR(c, 0, 1e-6);
  // Through (0.1, 5) the right end falls; refitted with the middle at 2.929.
  SolveQuadraticThroughPoints(0, 0.1f, 10, 0, 10, &a, &b, &c);
  // The exact solve gives b = 50.49 and c = -4.95, so the slope at 10 is about -48.5: the curve
  // overshoots and comes back down, which would fold the ink over itself.
  EXPECT_LT(b + 2 * c * 10, 0);
  EXPECT_GT(b, 0);
  FitMonotoneQuadratic(0, 0.1f, 10, 0, 10, &a, &b, &c);
  // The refit puts the slope at the right end to zero: b = 2 and c = -0.1 give 2 - 0.2 * 10 = 0
  // there, while the curve still ends at 20 - 10 = 10. It reaches the middle target 5 at x = 10 -
  // 5 * sqrt(2) = 2.929 instead of 0.1.
  EXPECT_NEAR(b, 2.0, 1e-4);
  EXPECT_NEAR(b + 2 * c * 10, 0.0, 1e-4);
  EXPECT_NEAR(a + b * 2.928932f + c * 2.928932f * 2.928932f, 5.0, 1e-4);

  // Counts the oracle's lines, because a loop over no lines at all would pass without having
  // compared anything.
  int cases = 0;
  for (const std::string& line : OracleLines("eight_direction_oracle.py", "solve")) {
    const auto parts = SplitFields(line, '|');
    const auto in = ParseNumbers<double>(parts[0]);
    const auto expected = ParseNumbers<double>(parts[1]);
    SolveQuadraticThroughPoints(in[0], in[1], in[2], in[3], in[4], &a, &b, &c);
    const double got[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      // The relative part allows for single-precision elimination on large coefficients, and the
      // absolute part is what remains when the expected coefficient is 0.
      EXPECT_NEAR(got[k], expected[k], 1e-4 * std::fabs(expected[k]) + 1e-6) << line << " c" << k;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 50);
}

TEST(HwEightDirectionNormalizeTest, LinearBox) {
  // The tighter side sets the scale: min(64 / 10, 64 / 20) = 3.2. The ink becomes 32 wide and 64
  // high, leaving 16 free on each side in x and nothing in y.
  Ink ink = MakeInk("0,0 10,20");
  LinearNormalizeToBox(EightDirectionFeatureSettings(), 64, &ink);
  EXPECT_FLOAT_EQ(ink.strokes(0).x(0), 16.0f);  // scaled by 3.2, centred horizontally
  EXPECT_FLOAT_EQ(ink.strokes(0).x(1), 48.0f);
  EXPECT_FLOAT_EQ(ink.strokes(0).y(0), 0.0f);
  EXPECT_FLOAT_EQ(ink.strokes(0).y(1), 64.0f);
  // A single point has no extent to divide by, so this covers the degenerate scale; centring alone
  // decides where the point lands.
  Ink point = MakeInk("3,5");
  LinearNormalizeToBox(EightDirectionFeatureSettings(), 64, &point);  // scale 64, centred
  EXPECT_FLOAT_EQ(point.strokes(0).x(0), 32.0f);
  EXPECT_FLOAT_EQ(point.strokes(0).y(0), 32.0f);
}

TEST(HwEightDirectionNormalizeTest, WarpRanges) {
  const EightDirectionFeatureSettings s;
  const float a = 64.0f;
  // Equal spreads: both axes take (-0.25a, 1.25a).
  Ink target = MakeInk("-4,-4 4,4");
  // The statistics have mean 0 and spread 1 on both sides of each axis, so the target's -4 and 4
  // sit exactly four spreads out and must land on the ends of the range: 32 - 48 = -16 and 32 + 48
  // = 80.
  NonlinearNormalize(MakeInk("-1,-1 1,1 -1,1 1,-1"), &target, s);
  EXPECT_NEAR(target.strokes(0).x(0), -0.25 * a, 1e-3);
  EXPECT_NEAR(target.strokes(0).x(1), 1.25 * a, 1e-3);
  EXPECT_NEAR(target.strokes(0).y(0), -0.25 * a, 1e-3);
  // Twice the vertical spread: x narrows to 0.5a +- 0.631a.
  target = MakeInk("-4,-8 4,8");
  NonlinearNormalize(MakeInk("-1,-2 1,2 -1,2 1,-2"), &target, s);
  // The half width for spreads in the ratio 1 : 2 is sqrt(sin(pi / 4)) * 48, about 40.4. So x runs
  // from about -8.4 to 72.4, while the axis with the larger spread keeps the full -16 to 80.
  const double c = std::sqrt(std::sin(M_PI / 4)) * 0.75 * a;
  EXPECT_NEAR(target.strokes(0).x(0), 0.5 * a - c, 1e-3);
  EXPECT_NEAR(target.strokes(0).x(1), 0.5 * a + c, 1e-3);
  EXPECT_NEAR(c / a, 0.631, 1e-3);
  EXPECT_NEAR(target.strokes(0).y(0), -0.25 * a, 1e-3);
  EXPECT_NEAR(target.strokes(0).y(1), 1.25 * a, 1e-3);
  // No statistics points, the warp off, or NaN statistics: the target stays.
  const Ink original = MakeInk("1,2 3,4");
  target = original;
  NonlinearNormalize(MakeInk("|"), &target, s);
  // Comparing the serialised bytes also catches a coordinate that moved by no more than a rounding
  // step, or a field that was added.
  EXPECT_EQ(target.SerializeAsString(), original.SerializeAsString());
  EightDirectionFeatureSettings off;
  off.set_nonlinear_normalization(false);
  NonlinearNormalize(MakeInk("0,0 5,9"), &target, off);
  EXPECT_EQ(target.SerializeAsString(), original.SerializeAsString());
  NonlinearNormalize(MakeInk("0,0 nan,9 inf,1"), &target, s);
  EXPECT_EQ(target.SerializeAsString(), original.SerializeAsString());
}

TEST(HwEightDirectionNormalizeDeathTest, DerivativeChecks) {
  float a, b, c;
  // A comparison with NaN is false, so the check written as slope >= limit fails and ends the
  // process. The same condition turned round, as an early exit on slope < limit, would let NaN
  // coefficients through.
  EXPECT_DEATH(FitMonotoneQuadratic(std::nanf(""), 1, 10, 0, 10, &a, &b, &c),
               "Check failed: \\(\\*b\\) \\+ 2.0 \\* \\(\\*c\\) \\* left >= -0.0001");
}

// ---------------------------------------------------------------------------------------------
// Direction planes.

TEST(HwEightDirectionPlanesTest, Cases) {
  // One row of the table: an ink, two switches and the expected total of each plane. The length of
  // `sums` doubles as the expected number of planes, 8 without and 10 with endpoint planes.
  struct Case {
    const char* name;
    std::string ink;
    bool pen_up_zero_weight;
    bool endpoints;
    std::vector<float> sums;  // per plane, over the whole stroke
  };
  // Each point adds the length of a step next to it, so totals grow with the points and not with
  // the path: three points spaced 1 apart give 3 although the path is 2 long, and on the diagonal
  // they give 3 * sqrt(2). A lone point has no step and adds no direction.
  const float r = std::sqrt(2.0f);
  const Case cases[] = {
      {"left to right", "10,10 11,10 12,10", false, false, {3, 0, 0, 0, 0, 0, 0, 0}},
      {"right to left", "12,10 11,10 10,10", false, false, {0, 0, 0, 0, 3, 0, 0, 0}},
      {"down right", "10,10 11,11 12,12", false, false, {0, 3 * r, 0, 0, 0, 0, 0, 0}},
      {"one point", "5,5", false, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"pen-up weight 0", "10,10 11,10 12,10", true, false, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"end counts", "10,10 11,10 12,10", false, true, {3, 0, 0, 0, 0, 0, 0, 2, 0, 0}},
      {"end counts of a dot", "5,5", false, true, {0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    EightDirectionFeatureSettings s;
    s.set_endpoint_planes(c.endpoints);
    Ink ink = MakeInk(c.ink);
    // The weight applies only to pen-up strokes, so the stroke has to be marked as one as well;
    // setting the weight alone would leave the row's total at 3.
    if (c.pen_up_zero_weight) {
      s.set_pen_up_weight(0);
      ink.mutable_strokes(0)->set_pen_down(false);
    }
    std::vector<float> planes;
    ComputeDirectionPlanes(ink, &planes, s, 64);
    // This must stop the test on a mismatch, since the loop below indexes the expected sums by the
    // number of planes found.
    ASSERT_EQ(planes.size(), c.sums.size() * 64 * 64) << c.name;
    const auto sums = PlaneSums(planes, 64, 64);
    for (size_t p = 0; p < sums.size(); ++p)
      EXPECT_NEAR(sums[p], c.sums[p], 1e-5) << c.name << " " << p;
  }
  // A small negative angle (slightly up-right): plane 0 alone, a little above the length.
  std::vector<float> planes;
  // The angle is about -0.01 rad, just below the point where directions wrap round, and must not
  // spill into plane 7. Both points add the length of 10.0005, which is why the total is held
  // between 2 and 2.04 lengths.
  ComputeDirectionPlanes(MakeInk("10,10 20,9.9"), &planes, EightDirectionFeatureSettings(), 64);
  const auto sums = PlaneSums(planes, 64, 64);
  const float length = std::hypot(10.0f, 0.1f);
  EXPECT_GT(sums[0], 2 * length);
  EXPECT_LT(sums[0], 2 * length * 1.02f);
  for (int p = 1; p < 8; ++p) EXPECT_EQ(sums[p], 0.0f) << p;
}

// ---------------------------------------------------------------------------------------------
// Cell weights.

TEST(HwEightDirectionCellsTest, WeightsAndMappingMatchNumpy) {
  int cases = 0;
  for (const std::string& line : OracleLines("eight_direction_oracle.py", "cells")) {
    // Each line holds four fields: the geometry (columns, rows, width, height, radius), the plane
    // values, the normaliser of each cell and the mapped features.
    const auto parts = SplitFields(line, '|');
    const auto g = ParseNumbers<double>(parts[0]);
    const int C = g[0], R = g[1], W = g[2], H = g[3], r = g[4];
    const auto planes_d = ParseNumbers<double>(parts[1]);
    const auto normalizer = ParseNumbers<double>(parts[2]);
    const auto expected = ParseNumbers<double>(parts[3]);
    CellWeights weights;
    weights.Build(C, R, W, H, r);
    ASSERT_EQ(weights.normalizer.size(), normalizer.size());
    for (size_t k = 0; k < normalizer.size(); ++k) {
      EXPECT_NEAR(weights.normalizer[k], normalizer[k], 1e-5 * normalizer[k])
          << line.substr(0, 12) << k;
    }
    // The mapping reads height, rows, reach and plane count from the settings but takes width and
    // columns as arguments. Both have to describe the geometry given to Build above, or the two
    // halves of the test would check different grids.
    EightDirectionFeatureSettings s;
    s.set_image_size(H);
    s.set_grid_size(R);
    s.set_direction_planes(2);
    s.set_sampling_reach(r);
    const std::vector<float> planes(planes_d.begin(), planes_d.end());
    std::vector<float> features;
    MapPlanesToCells(planes, &features, s, W, C);
    ASSERT_EQ(features.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      // The small absolute term keeps cells with an expected value of 0 from demanding an exact
      // match.
      EXPECT_NEAR(features[k], expected[k], 1e-5 * std::fabs(expected[k]) + 1e-7)
          << line.substr(0, 12) << " " << k;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 4);
}

// ---------------------------------------------------------------------------------------------
// Blocks.

const char kCharacter[] = "10,10 20,12 30,18 34,30 30,44 20,50 10,48|14,30 28,30";

TEST(HwEightDirectionFeaturesTest, BlockSizes) {
  const Ink ink = MakeInk(kCharacter);
  std::vector<float> features;
  ExtractEightDirectionFeatures(ink, EightDirectionFeatureSettings(), &features);
  // 8 planes of 8 x 8 cells make 512 values; the two kinds of endpoint planes below bring it to 10
  // * 64 = 640.
  ASSERT_EQ(features.size(), 512u);
  float total = 0;
  for (float v : features) {
    EXPECT_GE(v, 0.0f);
    total += v;
  }
  EXPECT_GT(total, 0.0f);
  EightDirectionFeatureSettings ends;
  ends.set_endpoint_planes(true);
  // The vector still holds the 512 values of the previous call, so a size of 640 also shows that
  // the extraction replaces its output and does not append to it.
  ExtractEightDirectionFeatures(ink, ends, &features);
  EXPECT_EQ(features.size(), 640u);
  // Planes 8 and 9 stay zero.
  for (size_t k = 512; k < 640; ++k) EXPECT_EQ(features[k], 0.0f) << k;

  InkFeatureSettings two;
  two.add_eight_direction_feature_settings();
  two.add_eight_direction_feature_settings();
  // The length follows from the settings alone, two default blocks of 512 each, so callers can
  // size a vector before they see any ink.
  EXPECT_EQ(EightDirectionFeaturesDimensionality(two), 1024);

  hmm_testing::ScopedLogCapture log;
  // Ink without strokes still yields a block of full length, all zeros. A shorter result would
  // shift whatever is appended after it in a feature vector.
  ExtractEightDirectionFeatures(Ink(), EightDirectionFeatureSettings(), &features);
  EXPECT_EQ(features, std::vector<float>(512, 0.0f));
}

// The block equals its steps run one by one (the extraction thickens row by row instead of
// storing thickened planes).
TEST(HwEightDirectionFeaturesTest, BlockIsItsSteps) {
  for (bool thicken : {true, false}) {
    EightDirectionFeatureSettings s;
    s.set_thicken(thicken);
    Ink unjoined;
    CopyStrokeCoordinates(MakeInk(kCharacter), &unjoined);
    LinearNormalizeToBox(s, 64, &unjoined);
    Ink joined;
    AddPenUpStrokes(unjoined, &joined);
    // The warp's statistics come from an evenly resampled copy, so that mean and spread follow the
    // length of the path rather than the density of the input points. The warp itself is applied
    // to the joined ink before resampling.
    Ink statistics;
    Resample(joined, 1.0, 0, &statistics);
    NonlinearNormalize(statistics, &joined, s);
    Ink resampled;
    // The warp stretches distances unevenly, hence a second resampling to bring the spacing back
    // to 1 before the smoothing and the planes.
    Resample(joined, 1.0, 0, &resampled);
    BoxSmoothInk(&resampled, 2);
    std::vector<float> planes, thick, expected, features;
    ComputeDirectionPlanes(resampled, &planes, s, 64);
    if (thicken) {
      ThickenPlanes(planes, &thick, s, 64);
      planes.swap(thick);
    }
    MapPlanesToCells(planes, &expected, s, 64, 8);
    // The square root comes last, on the finished cell sums; taking it on the pixels would give
    // other values.
    SqrtInPlace(&expected);
    ExtractEightDirectionFeatures(MakeInk(kCharacter), s, &features);
    // Equality is exact, without a tolerance, so the extraction has to perform its float additions
    // in the same order as the separate steps.
    EXPECT_EQ(features, expected) << thicken;
  }
  // Thickening: each positive pixel raises its 3 x 3 neighbourhood (inside the image).
  EightDirectionFeatureSettings small;
  small.set_image_size(3);
  small.set_direction_planes(1);
  // The 1 in the top middle raises the two upper rows, the 2 in the bottom right corner raises the
  // lower right 2 x 2. Where they overlap the larger value wins, 2 and not 3, and the bottom left
  // pixel is out of reach of both and stays 0.
  std::vector<float> in = {0, 0, 0, 0, 0, 0, 0, 0, 2}, out;
  in[1] = 1;
  ThickenPlanes(in, &out, small, 3);
  EXPECT_EQ(out, (std::vector<float>{1, 1, 1, 1, 2, 2, 0, 2, 2}));
}

TEST(HwEightDirectionFeaturesTest, PointwiseValuesAreTheirCellsEntries) {
  const Ink ink = MakeInk(kCharacter);
  InkFeatureSettings settings;
  EightDirectionFeatureSettings* block = settings.add_eight_direction_feature_settings();
  block->set_direction_planes(4);
  InkFeatures features;
  for (const Stroke& stroke : ink.strokes()) {
    StrokeFeatures* sf = features.add_strokes();
    // The value -1 stands in for features computed earlier: the new values must be appended after
    // it, which is why they are read from index 1 on.
    for (int i = 0; i < stroke.x_size(); ++i) sf->add_points()->add_values(-1);
  }
  AppendPointwiseEightDirectionFeatures(ink, settings, &features);
  std::vector<float> grid;
  ExtractVariableWidthEightDirectionFeatures(ink, *block, &grid);
  for (int s = 0; s < ink.strokes_size(); ++s) {
    for (int i = 0; i < ink.strokes(s).x_size(); ++i) {
      const PointFeatures& p = features.strokes(s).points(i);
      ASSERT_EQ(p.values_size(), 1 + 4);
      int32_t base, stride;
      // The cell is looked up with the ink's original coordinates. The stride is the number of
      // cells in one plane, so adding e strides moves to the same cell of plane e.
      PointCell(ink.strokes(s).x(i), ink.strokes(s).y(i), ink, *block, &base, &stride);
      for (int e = 0; e < 4; ++e)
        EXPECT_EQ(p.values(1 + e), grid[base + e * stride]) << s << i << e;
    }
  }
  // The first point lies in the top-left cell, the second stroke's first point in a middle row.
  int32_t base, stride;
  PointCell(10, 10, ink, *block, &base, &stride);
  EXPECT_EQ(base, 0);
  PointCell(14, 30, ink, *block, &base, &stride);
  // With 8 rows, stride / 8 is the number of columns and dividing base by it gives the row. The
  // ink spans y from 10 to 50, so y = 30 is halfway down: 0.5 * 8 = 4.
  EXPECT_EQ(base / (stride / 8), 4);
  // A very flat ink: the aspect is bounded, so the grid stays bounded.
  const Ink flat = MakeInk("0,0 100000,0");
  ExtractVariableWidthEightDirectionFeatures(flat, *block, &grid);
  // The bound is 4 planes of 8 rows by at most 801 columns. Without a limit on the aspect, an ink
  // with no height would ask for an unbounded width.
  EXPECT_LE(grid.size(), 4u * 8 * 801);
}

TEST(HwEightDirectionFeaturesTest, LegacyUpgrade) {
  InkFeatureSettings legacy;
  legacy.set_eight_direction_features(true);
  legacy.set_eight_direction_variant(InkFeatureSettings::WITH_AND_WITHOUT_PEN_UP);
  legacy.set_eight_direction_pen_up_weight(0.5f);
  legacy.set_eight_direction_grid_size(6);
  legacy.set_eight_direction_image_size(48);
  InkFeatureSettings out;
  UpgradeLegacyEightDirectionSettings(legacy, &out);
  // The variant with both kinds becomes two blocks in a fixed order: first the one with the
  // configured pen-up weight, then the one with weight 0.
  ASSERT_EQ(out.eight_direction_feature_settings_size(), 2);
  EXPECT_EQ(out.eight_direction_feature_settings(0).pen_up_weight(), 0.5f);
  EXPECT_EQ(out.eight_direction_feature_settings(1).pen_up_weight(), 0.0f);
  for (const auto& block : out.eight_direction_feature_settings()) {
    EXPECT_EQ(block.grid_size(), 6);
    EXPECT_EQ(block.image_size(), 48);
    // Presence is tested, not just the value: these fields are written explicitly into the block,
    // whereas thicken stays unset and takes its default.
    EXPECT_TRUE(block.has_feature_type());
    EXPECT_TRUE(block.has_endpoint_planes());
    EXPECT_TRUE(block.has_direction_planes());
    EXPECT_FALSE(block.has_thicken());
  }
  EXPECT_FALSE(out.has_eight_direction_variant());
  EXPECT_FALSE(out.has_eight_direction_grid_size());
  EXPECT_FALSE(out.has_eight_direction_pen_up_weight());
  EXPECT_TRUE(out.eight_direction_features());

  legacy.set_eight_direction_variant(InkFeatureSettings::WITHOUT_PEN_UP);
  // `out` still holds the two blocks of the first upgrade; finding one afterwards shows that the
  // output is replaced.
  UpgradeLegacyEightDirectionSettings(legacy, &out);
  ASSERT_EQ(out.eight_direction_feature_settings_size(), 1);
  EXPECT_EQ(out.eight_direction_feature_settings(0).pen_up_weight(), 0.0f);

  // Blocks present, or the legacy flag off: a copy.
  UpgradeLegacyEightDirectionSettings(out, &legacy);
  // An upgraded message passes through unchanged, so applying the upgrade twice is the same as
  // applying it once.
  EXPECT_EQ(legacy.SerializeAsString(), out.SerializeAsString());
  InkFeatureSettings off;
  off.set_eight_direction_grid_size(3);
  UpgradeLegacyEightDirectionSettings(off, &out);
  EXPECT_EQ(out.SerializeAsString(), off.SerializeAsString());
}

TEST(HwEightDirectionFeaturesTest, NormalizeStep) {
  Ink out;
  EightDirectionNormalizeInk(MakeInk(kCharacter), &out);
  ASSERT_EQ(out.strokes_size(), 2);  // no pen-up strokes
  // The 7 input points of the first stroke become more than 40, because the result is resampled at
  // spacing 1 inside the 64 x 64 frame.
  EXPECT_GT(out.strokes(0).x_size(), 40);
  hmm_testing::ScopedLogCapture log;
  EightDirectionNormalizeInk(Ink(), &out);
  EXPECT_EQ(out.strokes_size(), 0);
}

// Workers extract at once on a geometry nobody used before: the cache builds it once.
TEST(HwEightDirectionFeaturesTest, ThreadsShareTheCache) {
  EightDirectionFeatureSettings s;
  s.set_image_size(40);
  s.set_grid_size(5);
  const Ink ink = MakeInk(kCharacter);
  // The outer vector is sized before any thread starts and each thread fills only its own element,
  // so the results need no lock. The index is captured by value because the loop variable changes
  // while threads run.
  std::vector<std::vector<float>> results(8);
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] { ExtractEightDirectionFeatures(ink, s, &results[t]); });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(results[0].size(), 8u * 25);
  for (int t = 1; t < 8; ++t) EXPECT_EQ(results[t], results[0]) << t;
}

}  // namespace
}  // namespace research_handwriting
