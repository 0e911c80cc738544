// End to end: synthetic glyphs (tools/hw_synthetic/draw_glyphs.py) through the feature reader,
// histogram boundaries, ranges, averages and a softmax fitted by numpy
// (tools/hw_synthetic/fit_classifier.py), quantized by tools/small_loglin_model.py, classified
// by SmallLogLinClassifier.

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/storage_testing.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/classifiers/inkreader.h"
#include "research/handwriting/classifiers/synthetic_glyphs_testing.h"
#include "research/handwriting/features/feature_extractor_testing.h"
#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/proto/hw_data_test_util.h"

namespace research_handwriting {
namespace {

using hw_testing::DrawGlyphs;
using hw_testing::FitClassifier;
using hw_testing::GlyphSample;

// Per-point and context values of the training inks as the extractor sees them.
void WritePointValues(const InkFeatureSettings& settings, const std::vector<GlyphSample>& samples,
                      const std::string& path) {
  std::ofstream out(path);
  // Nine significant digits are enough for a float to survive the trip through text unchanged.
  out.precision(9);
  for (const GlyphSample& s : samples) {
    Ink prepared;
    // The extraction below runs on the preprocessed ink, not the raw one, so the boundaries are
    // fitted to values of the prepared strokes.
    CharLevelPreprocess(s.ink, settings, &prepared);
    InkFeatures features;
    ExtractInkFeatures(prepared, settings, &features);
    for (const auto& stroke : features.strokes()) {
      for (const auto& point : stroke.points()) {
        // Each point takes two lines, "p v v ..." for its own values and "c v v ..." for its
        // context values.
        out << "p";
        for (float v : point.values()) out << " " << v;
        out << "\nc";
        for (float v : point.context_values()) out << " " << v;
        out << "\n";
      }
    }
  }
}

// Takes the proto by value because it is completed in stages: histogram boundaries first, if asked
// for, then the normalisation that comes out of training. Each stage needs the output of the one
// before, so the order is fixed.
void ExpectAccuracy(FeatureExtractorProto proto, bool histograms, const std::string& name) {
  // A directory of this run's own: other test runs may train at the same time.
  const i18n_input::engine::storage_testing::ScopedTempDir temp_dir;
  ASSERT_FALSE(temp_dir.path().empty());
  const std::string& dir = temp_dir.path();
  const std::vector<GlyphSample> train = DrawGlyphs(1, 60), test = DrawGlyphs(2, 30);
  // Both calls yield 20 inks per requested unit: 60 x 20 = 1200 and 30 x 20 = 600. The limits at
  // the end rely on the 600.
  ASSERT_EQ(train.size(), 1200u);
  ASSERT_EQ(test.size(), 600u);
  if (histograms) {
    WritePointValues(proto.settings(), train, dir + "/points");
    std::stringstream lines(FitClassifier("boundaries " + dir + "/points 10"));
    for (std::string line; std::getline(lines, line);) {
      // The first character tells the histogram kind, and the numbers start after the blank at
      // position 1.
      const auto values = hw_testing::ParseNumbers<float>(line.substr(2));
      HistogramBoundaries* b = line[0] == 'p' ? proto.add_pointwise_histogram_boundaries()
                                              : proto.add_context_histogram_boundaries();
      for (float v : values) b->add_boundaries(v);
    }
    // Counts are taken from what was actually added, since a reader whose histogram counts differ
    // from its boundaries is refused.
    proto.set_num_pointwise_histograms(proto.pointwise_histogram_boundaries_size());
    proto.set_num_context_histograms(proto.context_histogram_boundaries_size());
  }
  // This reader has no fitted normalisation yet; its vectors are the training input from which
  // that normalisation is made.
  InkReader raw;
  ASSERT_TRUE(raw.InitFromProto(hw_testing::GlyphReader(proto))) << name;
  hw_testing::WriteFeatureVectors(*raw.feature_extractor(), train, dir + "/train");
  hw_testing::WriteFeatureVectors(*raw.feature_extractor(), test, dir + "/test");
  FitClassifier("train " + dir + "/train " + dir + "/test " + dir + "/model");
  // Has to follow the training run, which writes the model files, and precede the second reader,
  // which loads the completed proto.
  hw_testing::AddNormalisation(dir + "/model", &proto);
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(hw_testing::GlyphReader(proto))) << name;
  zeqo::SmallLogLinClassifier classifier;
  ASSERT_TRUE(classifier.LoadModel(hw_data_testing::ReadFile(dir + "/model"))) << name;
  std::ifstream argmax_file(dir + "/model.argmax");
  int correct = 0, agree = 0;
  std::vector<float> features, scores;
  for (const GlyphSample& s : test) {
    // Reset for each ink, so if the file ran out, -1 would remain and not the previous ink's
    // answer.
    int numpy_best = -1;
    // Read in step with the loop, so the file must list its answers in the order in which the test
    // vectors were written.
    argmax_file >> numpy_best;
    reader.feature_extractor()->ExtractFeatures(s.ink, &features);
    const int best = classifier.Classify(features, &scores);
    correct += best == s.label;
    agree += best == numpy_best;
  }
  std::cout << name << ": top-1 " << correct << "/600, agreement with numpy " << agree << "/600\n";
  // The two limits watch different things: this one allows 30 wrong labels over the whole chain,
  // the next one 6 inks on which the loaded classifier and numpy differ, whether or not either is
  // right.
  EXPECT_GE(correct, 570) << name;  // 95 %
  EXPECT_GE(agree, 594) << name;    // 99 %
}

// Passes true, so the boundaries are fitted from the training inks before the first reader is
// loaded.
TEST(HwInkReaderAccuracyTest, HistogramShapedReader) {
  ExpectAccuracy(hw_testing::HistogramShapeExtractor(), true, "histograms");
}

// Passes false, so the extractor settings go straight to the first reader without a boundary step.
TEST(HwInkReaderAccuracyTest, BuiltInShapedReader) {
  ExpectAccuracy(hw_testing::EightDirectionShapeExtractor(), false, "eight_direction");
}

}  // namespace
}  // namespace research_handwriting
