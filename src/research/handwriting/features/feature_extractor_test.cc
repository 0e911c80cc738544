/*
 * Runs the extractor on small hand-written inks and compares whole vectors, or their sizes, with
 * values that can be worked out by hand. Proto switches the pointwise, context and bitmap blocks
 * off so that a case sees little beyond what it turns on, and Extract loads such a configuration
 * into a fresh extractor and returns the vector. The stroke count stays on unless a case clears
 * it, which is why many expected vectors start with it. The product and normalisation case takes
 * its expected numbers from a Python script instead, so it needs an interpreter and a writable
 * temporary directory.
 */
#include "research/handwriting/features/feature_extractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "i18n/input/engine/storage/storage_testing.h"
#include "research/handwriting/features/pointwise.h"
#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/util/ink_test_util.h"
#include "research/handwriting/util/ink_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

// The clock advances before each point is stamped and runs on across strokes: start 100 with "0,0
// 1,1|2,2" gives 110, 120 and 130, so the first time is never the start itself.
Ink TimedInk(const std::string& text, float start) {
  Ink ink = MakeInk(text);
  float t = start;
  for (Stroke& stroke : *ink.mutable_strokes()) {
    for (int i = 0; i < stroke.x_size(); ++i) stroke.add_t(t += 10);
  }
  return ink;
}

// The three blocks are cleared before `set` runs, so a case can still turn one of them back on.
FeatureExtractorProto Proto(const std::function<void(InkFeatureSettings*)>& set) {
  FeatureExtractorProto proto;
  InkFeatureSettings* s = proto.mutable_settings();
  s->set_pointwise_features(false);
  s->set_context_features(false);
  s->set_bitmap_features(false);
  set(s);
  return proto;
}

std::vector<float> Extract(const FeatureExtractorProto& proto, const Ink& ink) {
  FeatureExtractor extractor;
  EXPECT_TRUE(extractor.InitFromProto(proto));
  // The stale 42 shows that ExtractFeatures replaces the vector: if it appended, the size check
  // below would be one too high.
  std::vector<float> features = {42};
  extractor.ExtractFeatures(ink, &features);
  EXPECT_EQ(features.size(), static_cast<size_t>(extractor.FeatureVectorDimensionality()));
  return features;
}

TEST(HwFeatureExtractorTest, CharLevelTimeShift) {
  InkFeatureSettings settings;
  // Per-point values that fit the ink shift their time entry with the strokes.
  Ink ink = TimedInk("0,0 1,1|2,2", 100);
  InkFeatures* features = ink.mutable_ink_features();
  const float times[] = {110, 120, 130};
  int k = 0;
  for (int s = 0; s < 2; ++s) {
    StrokeFeatures* stroke = features->add_strokes();
    for (int i = 0; i < ink.strokes(s).x_size(); ++i) {
      PointFeatures* point = stroke->add_points();
      // Entry 2 of a point is its time, here equal to the stroke's own t; the 5 behind it must
      // come through unshifted.
      for (float v : {0.0f, 0.0f, times[k++], 5.0f}) point->add_values(v);
    }
  }
  // A point without a time entry is left alone.
  features->mutable_strokes(1)->mutable_points(0)->mutable_values()->Truncate(2);
  Ink out;
  CharLevelPreprocess(ink, settings, &out);
  EXPECT_EQ(out.strokes(0).t(0), 0.0f);
  // 130 - 110 = 20: one shift serves the whole ink, so the gap between strokes survives.
  EXPECT_EQ(out.strokes(1).t(0), 20.0f);
  EXPECT_EQ(out.ink_features().strokes(0).points(1).values(2), 10.0f);
  EXPECT_EQ(out.ink_features().strokes(0).points(1).values(3), 5.0f);
  EXPECT_EQ(out.ink_features().strokes(1).points(0).values_size(), 2);
  // Features of another shape: the strokes shift, the values stay.
  ink.mutable_ink_features()->add_strokes();
  CharLevelPreprocess(ink, settings, &out);
  EXPECT_EQ(out.strokes(0).t(0), 0.0f);
  // 120 is the value set up above, which also shows that the first call left its input ink alone.
  EXPECT_EQ(out.ink_features().strokes(0).points(1).values(2), 120.0f);
  // No features: none are created.
  CharLevelPreprocess(TimedInk("0,0", 5), settings, &out);
  EXPECT_FALSE(out.has_ink_features());
}

TEST(HwFeatureExtractorTest, CharLevelNormalisationsChain) {
  InkFeatureSettings settings;
  CharLevelPreprocessingSettings* s = settings.mutable_char_level_preprocessing_settings();
  s->set_normalize_size(true);
  s->set_resample(true);
  s->set_resample_distance(0.25f);
  Ink out;
  CharLevelPreprocess(MakeInk("0,0 0,20 10,20"), settings, &out);
  // Height 1, then points a quarter apart along the 1.5 long L.
  BoundingBox box;
  InkBoundingBox(out, &box);
  EXPECT_FLOAT_EQ(box.max_y() - box.min_y(), 1.0f);
  // Scaling the height of 20 to 1 makes the legs 1 and 0.5 long; 1.5 / 0.25 is six steps, and the
  // starting point makes seven.
  EXPECT_EQ(out.strokes(0).x_size(), 7);
}

// The count comes first, then the indicators. Slot i, from 0, stands for i + 1 strokes, and the
// last slot also takes larger counts: 5 strokes with 3 indicators set slot 2. An empty ink sets
// none.
TEST(HwFeatureExtractorTest, StrokeCountBlocks) {
  const struct {
    const char* ink;
    int indicators;
    std::vector<float> vector;
  } kCases[] = {
      {"0,0|1,1", 3, {2, 0, 1, 0}},
      {"0,0|1,1|2,2|3,3|4,4", 3, {5, 0, 0, 1}},
      {"0,0", 1, {1, 1}},
      {"", 3, {0, 0, 0, 0}},
  };
  for (const auto& c : kCases) {
    const FeatureExtractorProto proto =
        Proto([&](InkFeatureSettings* s) { s->set_stroke_count_indicators(c.indicators); });
    EXPECT_EQ(Extract(proto, MakeInk(c.ink)), c.vector) << c.ink;
  }
  // Values the ink brought in the appended fields are dropped.
  Ink ink = MakeInk("0,0|1,1");
  ink.mutable_ink_features()->add_stroke_count_indicators(9);
  ink.mutable_ink_features()->mutable_char_global_features()->add_values(9);
  const FeatureExtractorProto proto = Proto([](InkFeatureSettings* s) {
    s->set_stroke_count_indicators(2);
    s->set_char_global_features(true);
  });
  // One count, two indicators and 380 char-global values; a leftover 9 in either field would make
  // the vector longer.
  EXPECT_EQ(Extract(proto, ink).size(), 1u + 2 + 380);
}

TEST(HwFeatureExtractorTest, WordLevelValuesThatFitAreKept) {
  FeatureExtractorProto proto = Proto([](InkFeatureSettings* s) {
    s->set_pointwise_features(true);
    s->set_word_level_features(true);
    s->set_stroke_count_feature(false);
    s->set_pointwise_histogram_bins(2);
  });
  // Only value 0 of each point is histogrammed, although a point carries 16, so with the stroke
  // count off the vector is just the two bins.
  proto.set_num_pointwise_histograms(1);
  auto* boundaries = proto.add_pointwise_histogram_boundaries();
  for (float b : {0.5f, 1e30f}) boundaries->add_boundaries(b);
  FeatureExtractor extractor;
  ASSERT_TRUE(extractor.InitFromProto(proto));
  Ink ink = TimedInk("5,5 6,6 7,7 8,8", 0);
  // The values are written into the ink's own features, where the ExtractFeatures calls below look
  // for values to keep.
  extractor.ExtractWordLevelInkFeatures(ink, ink.mutable_ink_features());
  ASSERT_EQ(ink.ink_features().strokes(0).points_size(), 4);
  ASSERT_EQ(ink.ink_features().strokes(0).points(0).values_size(), 16);
  // The histogram of value 0 (x), normalised: every x lies above 0.5. With x rewritten to 0
  // in the word-level values, the kept values count in the first bin.
  std::vector<float> features;
  extractor.ExtractFeatures(ink, &features);
  EXPECT_EQ(features, (std::vector<float>{0, 1}));
  for (auto& point : *ink.mutable_ink_features()->mutable_strokes(0)->mutable_points()) {
    point.set_values(0, 0.0f);
  }
  extractor.ExtractFeatures(ink, &features);
  EXPECT_EQ(features, (std::vector<float>{1, 0}));
  // Values of another count do not fit and are recomputed.
  ink.mutable_ink_features()->mutable_strokes(0)->mutable_points(1)->add_values(1);
  extractor.ExtractFeatures(ink, &features);
  EXPECT_EQ(features, (std::vector<float>{0, 1}));
}

TEST(HwFeatureExtractorTest, ProductsAndNormalisationMatchNumpy) {
  auto settings = [](InkFeatureSettings* s) {
    s->set_baseline_features(true);
    s->set_stroke_count_indicators(2);
  };
  const Ink ink = MakeInk("0,0 3,9 5,2 8,8|1,1 2,7");
  const std::vector<float> raw = Extract(Proto(settings), ink);
  ASSERT_EQ(raw.size(), 7u);
  FeatureExtractorProto proto = Proto([&](InkFeatureSettings* s) {
    settings(s);
    s->set_quadratic_feature_vector(true);
  });
  std::string input;
  for (float v : raw) input += std::to_string(v) + " ";
  input += "\n";
  std::string ranges, averages;
  // Seven raw values give 7 * 8 / 2 = 28 products behind them, and each of the 35 entries needs
  // its own range and average. The ranges cycle from 0.5 to 1.0, so none is 0, and the averages
  // cycle through -0.25, 0 and 0.25; all of them are exact in the six decimals to_string writes.
  for (int i = 0; i < 7 + 28; ++i) {
    proto.add_features_range(0.5f + 0.125f * (i % 5));
    proto.add_features_avg(0.25f * (i % 3) - 0.25f);
    ranges += std::to_string(proto.features_range(i)) + " ";
    averages += std::to_string(proto.features_avg(i)) + " ";
  }
  const i18n_input::engine::storage_testing::ScopedTempDir temp_dir;
  ASSERT_FALSE(temp_dir.path().empty());
  const std::string path = temp_dir.File("hw_raw_vector.txt");
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs((input + ranges + "\n" + averages + "\n").c_str(), f);
  // Closing flushes the buffered text, which the script could otherwise miss.
  fclose(f);
  const std::string output = hw_testing::RunCommand(
      std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
      "/src/research/handwriting/classifiers/reader_oracle.py finish < " + path);
  const std::vector<double> expected = hw_testing::ParseNumbers<double>(output);
  const std::vector<float> got = Extract(proto, ink);
  ASSERT_EQ(expected.size(), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // The relative part allows for float arithmetic and for the raw values being rounded to six
    // decimals in the file; the absolute part covers expected values near 0.
    EXPECT_NEAR(got[i], expected[i], 1e-5 * std::fabs(expected[i]) + 1e-6) << i;
  }
}

TEST(HwFeatureExtractorTest, ZeroRangesDivideByOne) {
  FeatureExtractorProto proto = Proto([](InkFeatureSettings*) {});
  proto.add_features_range(0.0f);
  proto.add_features_avg(1.0f);
  hmm_testing::ScopedLogCapture log;
  FeatureExtractor extractor;
  ASSERT_TRUE(extractor.InitFromProto(proto));
  EXPECT_TRUE(log.Contains("1 ranges of 0 divide by 1."));
  std::vector<float> features;
  extractor.ExtractFeatures(MakeInk("0,0|1,1|2,2"), &features);
  // Three strokes, average 1, range 0 taken as 1: (3 - 1) / 1 = 2.
  EXPECT_EQ(features, std::vector<float>{2.0f});
  FeatureExtractorProto written;
  extractor.ToProto(&written);
  // The stored 0 is written back, not the 1 used for dividing, so saving a loaded extractor keeps
  // its data.
  EXPECT_EQ(written.features_range(0), 0.0f);
}

TEST(HwFeatureExtractorTest, Helpers) {
  std::vector<float> v = {1, 2, 3};
  AppendPairwiseProducts(&v);
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 1, 2, 3, 4, 6, 9}));
  Image image;
  image.set_width(2);
  image.set_height(2);
  // The explicit length is needed because the first pixel is a zero byte, which would end a plain
  // C string. Three bytes for a 2 x 2 image leave the fourth pixel to be filled with 0, and 0xff
  // must read as 255, not -1.
  image.set_pixels(std::string("\x00\xff\x80", 3));
  ImagePixelsToFeatures(image, &v);
  EXPECT_EQ(v, (std::vector<float>{0, 255, 128, 0}));
  FeatureVectorDescription description;
  EXPECT_DEATH(AppendFeature(1, 0, &v, &description),
               "Not supported on Android: FeatureVectorInfoProcessing");
}

}  // namespace
}  // namespace research_handwriting
