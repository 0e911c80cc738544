/*
 * Checks binning against a Python oracle and counting, normalising and saturation against small
 * tables worked out by hand. Boundaries and Points build the protos; each case supplies the
 * storage for the boundaries, which the histogrammers point into and do not own, so it is declared
 * before them. Warnings are counted through a log capture, because how often they appear is part
 * of the behaviour under test.
 */
#include "research/handwriting/features/feature_histogrammer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "research/handwriting/features/preprocessing_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

HistogramBoundaries Boundaries(const std::vector<float>& values) {
  HistogramBoundaries proto;
  for (float v : values) proto.add_boundaries(v);
  return proto;
}

// Ink features of one stroke whose points carry the given pointwise (and context) values.
InkFeatures Points(const std::vector<std::vector<float>>& values, bool context = false) {
  InkFeatures features;
  StrokeFeatures* stroke = features.add_strokes();
  for (const auto& point_values : values) {
    PointFeatures* point = stroke->add_points();
    for (float v : point_values) {
      if (context) {
        point->add_context_values(v);
      } else {
        point->add_values(v);
      }
    }
  }
  return features;
}

TEST(HwHistogramTest, BinsMatchNumpySearchsorted) {
  int cases = 0;
  // Each line holds boundaries, values and expected bins, separated by '|' and, within a part, by
  // spaces.
  for (const std::string& line : hw_testing::OracleLines("bitmap_oracle.py", "bins")) {
    std::stringstream parts(line);
    std::string b, v, e;
    std::getline(parts, b, '|');
    std::getline(parts, v, '|');
    std::getline(parts, e, '|');
    std::vector<float> boundaries, values;
    std::vector<int> expected;
    std::stringstream bs(b), vs(v), es(e);
    for (std::string x; bs >> x;) boundaries.push_back(std::stof(x));
    for (std::string x; vs >> x;) values.push_back(std::stof(x));
    for (int x; es >> x;) expected.push_back(x);
    std::vector<float> storage(boundaries.size());
    // A new histogrammer for every line, since Init may run only once on each.
    FeatureHistogrammer histogrammer;
    histogrammer.Init(Boundaries(boundaries), storage.data());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(histogrammer.Bin(values[i]), expected[i]) << line << " value " << values[i];
    }
    ++cases;
  }
  // Without this check an oracle that printed nothing would let the test pass with no comparison
  // made.
  EXPECT_EQ(cases, 40);
}

TEST(HwHistogramTest, CountsAndFeatures) {
  std::vector<float> storage(3);
  std::vector<FeatureHistogrammer> histogrammers(1);
  // The infinite last boundary gives every value except NaN a bin, so 3.0 needs no fallback.
  histogrammers[0].Init(Boundaries({0.5f, 1.0f, kInf}), storage.data());
  const InkFeatures features = Points({{0.2f}, {0.5f}, {0.7f}, {3.0f}});
  HistogramCounts counts;
  InkFeatureSettings settings;
  settings.set_pointwise_histogram_bins(3);
  CountPointwiseHistograms(histogrammers, settings, features, &counts);
  ASSERT_EQ(counts.rows(), 1);
  ASSERT_EQ(counts.columns(), 3);
  // 0.2 and 0.5 share bin 0, because a value equal to a boundary belongs to that boundary's bin.
  EXPECT_EQ(counts.count(0, 0), 2);
  EXPECT_EQ(counts.count(0, 1), 1);
  EXPECT_EQ(counts.count(0, 2), 1);
  std::vector<float> out;
  counts.ToFeatures(false, false, &out);
  EXPECT_EQ(out, (std::vector<float>{2, 1, 1}));
  counts.ToFeatures(true, false, &out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.25f, 0.25f}));
  counts.ToFeatures(true, true, &out);
  EXPECT_EQ(out, (std::vector<float>{std::sqrt(0.5f), 0.5f, 0.5f}));

  // Context values through the same counting, with more bins than boundaries.
  settings.set_context_histogram_bins(5);
  CountContextHistograms(histogrammers, settings, Points({{0.7f}}, true), &counts);
  EXPECT_EQ(counts.columns(), 5);
  // 0.7 still falls in bin 1; with three boundaries, columns 3 and 4 can never be filled.
  EXPECT_EQ(counts.count(0, 1), 1);
}

TEST(HwHistogramTest, ValuesWithoutABinAndEmptyRows) {
  std::vector<float> storage(4);
  std::vector<FeatureHistogrammer> histogrammers(2);
  histogrammers[0].Init(Boundaries({0.0f, 1.0f}), storage.data());
  // Both histogrammers share one array, the second starting behind the two boundaries of the
  // first.
  histogrammers[1].Init(Boundaries({5.0f, 6.0f}), storage.data() + 2);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Point 2 lacks its second value; values above the last boundary and NaN go to the last bin.
  const InkFeatures features = Points({{2.0f, 5.5f}, {nan, 100.0f}, {0.5f}});
  HistogramCounts counts;
  hmm_testing::ScopedLogCapture log;
  CountHistograms(histogrammers, 2, features, PointValues::kPointwise, &counts);
  EXPECT_EQ(counts.count(0, 0), 0);
  // 2.0 and NaN by the fallback and 0.5 by its own bin make three.
  EXPECT_EQ(counts.count(0, 1), 3);
  EXPECT_EQ(counts.count(1, 0), 0);
  // 5.5 lies in bin 1 and 100 falls back to it; the third point adds nothing here.
  EXPECT_EQ(counts.count(1, 1), 2);
  int warnings = 0;
  for (const auto& entry : log.entries())
    warnings += entry.text.find("No bin for value") != std::string::npos;
  // Three values had no bin, yet the call warns once.
  EXPECT_EQ(warnings, 1);

  // Drops the warning above so that the count of two below covers only the empty rows.
  log.Clear();
  // Without points the counts still take the 2 x 2 shape, which gives four zeros and one warning
  // for each row.
  CountHistograms(histogrammers, 2, InkFeatures(), PointValues::kContext, &counts);
  std::vector<float> out;
  counts.ToFeatures(true, true, &out);
  EXPECT_EQ(out, std::vector<float>(4, 0.0f));
  EXPECT_EQ(log.entries().size(), 2u);
  EXPECT_TRUE(log.Contains("Normalizing an empty histogram. All entries 0."));
}

TEST(HwHistogramTest, CountsSaturate) {
  HistogramCounts counts;
  counts.Reset(1, 2);
  // More than 16 bits can hold: a wrapping count would end at 70000 - 65536 = 4464.
  for (int i = 0; i < 70000; ++i) counts.Increment(0, 1);
  EXPECT_EQ(counts.count(0, 1), 65535);
  EXPECT_EQ(counts.count(0, 0), 0);
  counts.Reset(2, 2);
  // Reset must clear the saturated count as well as change the shape.
  EXPECT_EQ(counts.count(0, 1), 0);
}

TEST(HwHistogramTest, ToProtoReproducesTheBoundaries) {
  // The repeated 0 must survive, as merging equal boundaries would renumber the bins after them.
  const HistogramBoundaries proto = Boundaries({-1.5f, 0.0f, 0.0f, 2.25f});
  std::vector<float> storage(4);
  FeatureHistogrammer histogrammer;
  histogrammer.Init(proto, storage.data());
  HistogramBoundaries back;
  // A leftover entry that ToProto has to clear before it writes.
  back.add_boundaries(9);
  histogrammer.ToProto(&back);
  EXPECT_EQ(back.SerializeAsString(), proto.SerializeAsString());
}

TEST(HwHistogramDeathTest, InitOnce) {
  std::vector<float> storage(2);
  FeatureHistogrammer histogrammer;
  histogrammer.Init(Boundaries({1.0f}), storage.data());
  // Fresh storage does not make a second Init acceptable.
  EXPECT_DEATH(histogrammer.Init(Boundaries({1.0f}), storage.data() + 1),
               "Check failed: boundaries_ == nullptr Can only initalize FeatureHistogrammer once.");
}

}  // namespace
}  // namespace research_handwriting
