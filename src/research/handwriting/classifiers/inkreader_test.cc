/*
 * Checks the feature reader with two kinds of protos: large ones written by a Python script once
 * per process, and a three-label one built in memory whose numbers can be worked out by hand. The
 * tests cover vector lengths, writing back and reloading, the meaning of the class flags, feature
 * subsets, geometries and priors, refused protos, and shared use by threads. Log captures count
 * the error lines as well as match them, so an additional message also fails a test. Random inks
 * come from fixed seeds, which makes the vectors comparable within a run.
 */
#include "research/handwriting/classifiers/inkreader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "i18n/input/engine/storage/storage_testing.h"
#include "research/handwriting/features/preprocessing_test_util.h"
#include "research/handwriting/proto/hw_data_test_util.h"
#include "research/handwriting/util/ink_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::MakeInk;

// The reader's constant has internal linkage in its own source, so the test needs a copy.
const char kGarbage[] = "\xe2\x8a\xa5";

// The readers that reader_oracle.py writes with python3-protobuf.
const InkReaderProto& StoredReader(const std::string& name) {
  // Runs the script on the first call only; later calls read the parsed protos from memory. The
  // map is never freed, so returned references stay valid.
  static const auto* readers = [] {
    // A directory of this run's own: other test runs may write their readers at the same time.
    static const i18n_input::engine::storage_testing::ScopedTempDir temp_dir;
    const std::string& dir = temp_dir.path();
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and this lambda
    // returns a map.
    EXPECT_FALSE(dir.empty());
    const std::string command = std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                                "/src/research/handwriting/classifiers/reader_oracle.py readers " +
                                HMM_PROTOC + " " + dir;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    auto* map = new std::map<std::string, InkReaderProto>;
    for (const char* file : {"default_like", "builtin_shape"}) {
      EXPECT_TRUE(
          (*map)[file].ParseFromString(hw_data_testing::ReadFile(dir + "/" + file + ".pb")));
    }
    return map;
  }();
  // A name other than the two loaded above makes at() throw.
  return readers->at(name);
}

// Random inks of 1 to 4 strokes of 1 to 15 timed points, one stroke sometimes empty.
std::vector<Ink> RandomInks(int count, uint32_t seed) {
  // The same count and seed give the same inks again.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> coordinate(0.0f, 50.0f);
  std::vector<Ink> inks(count);
  for (Ink& ink : inks) {
    const int strokes = 1 + rng() % 4;
    for (int s = 0; s < strokes; ++s) {
      Stroke* stroke = ink.add_strokes();
      // About one stroke in seven gets no points at all, which exercises the empty case.
      const int points = rng() % 7 == 0 ? 0 : 1 + rng() % 15;
      for (int i = 0; i < points; ++i) {
        stroke->add_x(coordinate(rng));
        stroke->add_y(coordinate(rng));
        // Times rise across strokes as well as within them: a stroke has at most 15 points, so the
        // first ends at 140 at the latest and the second starts at 200.
        stroke->add_t(static_cast<float>(10 * (s * 20 + i)));
      }
    }
  }
  return inks;
}

// Neither produce flag is set, so the reader starts with characters alone and the garbage label is
// present but not counted. With these settings the feature vector has 5 values, on which the
// subset test relies.
InkReaderProto SmallReader() {
  InkReaderProto proto;
  for (const char* label : {"a", "b", kGarbage}) proto.mutable_alphabet()->add_labels(label);
  InkFeatureSettings* s = proto.mutable_feature_extractor()->mutable_settings();
  s->set_pointwise_features(false);
  s->set_context_features(false);
  s->set_bitmap_features(false);
  s->set_baseline_features(true);
  return proto;
}

TEST(HwInkReaderTest, StoredReadersGiveTheirDimensionality) {
  const struct {
    const char* name;
    int dimensionality;
  } kCases[] = {{"default_like", 1315}, {"builtin_shape", 1088}};
  for (const auto& c : kCases) {
    InkReader reader;
    ASSERT_TRUE(reader.InitFromProto(StoredReader(c.name))) << c.name;
    EXPECT_EQ(reader.FeatureDimensionality(), c.dimensionality) << c.name;
    EXPECT_EQ(reader.feature_extractor()->FeatureVectorDimensionality(), c.dimensionality);
    // The length must not depend on the ink, whether it has one point or empty strokes, and each
    // value must be finite.
    for (const Ink& ink : RandomInks(30, 7)) {
      std::vector<float> features;
      reader.feature_extractor()->ExtractFeatures(ink, &features);
      ASSERT_EQ(features.size(), static_cast<size_t>(c.dimensionality)) << c.name;
      for (float v : features) ASSERT_TRUE(std::isfinite(v)) << c.name;
    }
    // Written back, the reader holds what was loaded, and loads into the same reader again.
    InkReaderProto written;
    // The result is compared with the stored proto field by field.
    reader.ToProto(&written);
    const InkReaderProto& stored = StoredReader(c.name);
    EXPECT_TRUE(written.alphabet().SerializeAsString() == stored.alphabet().SerializeAsString());
    EXPECT_EQ(
        std::vector<int64_t>(written.alphabet_count().begin(), written.alphabet_count().end()),
        std::vector<int64_t>(stored.alphabet_count().begin(), stored.alphabet_count().end()));
    const FeatureExtractorProto& e = written.feature_extractor();
    const FeatureExtractorProto& f = stored.feature_extractor();
    EXPECT_EQ(std::vector<float>(e.features_range().begin(), e.features_range().end()),
              std::vector<float>(f.features_range().begin(), f.features_range().end()));
    EXPECT_EQ(e.pointwise_histogram_boundaries_size(), f.pointwise_histogram_boundaries_size());
    for (int i = 0; i < f.pointwise_histogram_boundaries_size(); ++i) {
      EXPECT_TRUE(e.pointwise_histogram_boundaries(i).SerializeAsString() ==
                  f.pointwise_histogram_boundaries(i).SerializeAsString());
    }
    EXPECT_EQ(written.produce_garbage(), stored.produce_garbage());
    // Loading the written proto and writing it again must reproduce the same bytes, so nothing
    // drifts with repeated saving.
    InkReader again;
    ASSERT_TRUE(again.InitFromProto(written));
    InkReaderProto rewritten;
    again.ToProto(&rewritten);
    EXPECT_TRUE(rewritten.SerializeAsString() == written.SerializeAsString()) << c.name;
  }
}

TEST(HwInkReaderTest, Flags) {
  InkReaderProto proto = SmallReader();
  InkReader characters;
  ASSERT_TRUE(characters.InitFromProto(proto));
  // Three labels less the garbage label, which is not a class of its own here.
  EXPECT_EQ(characters.NumClasses(), 2);
  EXPECT_EQ(characters.ClassIndex("b"), 1);
  EXPECT_EQ(characters.ClassIndex("zz"), -1);
  EXPECT_EQ(characters.ClassLabel(1), "b");
  // From here the reader separates garbage from everything else, and the alphabet no longer
  // decides labels or indices.
  proto.set_produce_garbage(true);
  proto.set_produce_characters(false);
  InkReader garbage;
  ASSERT_TRUE(garbage.InitFromProto(proto));
  EXPECT_EQ(garbage.NumClasses(), 2);
  EXPECT_EQ(garbage.ClassLabel(0), kGarbage);
  // Index 5 is past both classes and past the alphabet, yet it still names the non-garbage class,
  // as any index but 0 does.
  EXPECT_EQ(garbage.ClassLabel(5), "kNonGarbage");
  EXPECT_EQ(garbage.ClassIndex("a"), 1);
  EXPECT_EQ(garbage.ClassIndex(kGarbage), 0);
  // Changes the loaded reader without a reload: the count goes from 2 to 3, now with the garbage
  // label included.
  garbage.set_produce_characters(true);
  EXPECT_EQ(garbage.NumClasses(), 3);
  EXPECT_FALSE(garbage.bool_option());
  garbage.set_bool_option(true);
  EXPECT_TRUE(garbage.bool_option());
}

TEST(HwInkReaderDeathTest, FatalQueries) {
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(SmallReader()));
  // A death test runs its statement in a child process, so this reader survives and serves the
  // next checks. The expected text is a regular expression, hence the escaped bars and
  // parentheses.
  EXPECT_DEATH(reader.ClassIndex(kGarbage),
               "Check failed: FLAGS_inkreader_allow_garbage_char \\|\\| produce_garbage_ \\|\\| "
               "label != kGarbage");
  // The alphabet has three labels, so 3 is the first index past its end.
  EXPECT_DEATH(reader.ClassLabel(3), "Check failed: idx < index_to_name_.size\\(\\)");
  // Leaves both flags false. InitFromProto refuses that state, but the setters can still produce
  // it.
  reader.set_produce_characters(false);
  EXPECT_DEATH(reader.NumClasses(),
               "Invalid feature reader: produce_characters_ = 0 produce_garbage_ = 0");
}

TEST(HwInkReaderTest, FeatureSubsets) {
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(SmallReader()));
  EXPECT_EQ(reader.FeatureDimensionality(), 5);  // baselines and the stroke count
  {
    hmm_testing::ScopedLogCapture log;
    // The intervals are given out of order and with a blank inside; the selection below still
    // comes out ascending.
    EXPECT_TRUE(reader.SetFeatureSubset("[3,5),[0, 2)"));
    EXPECT_TRUE(log.Contains("Interval 3 - 5 added."));
  }
  EXPECT_EQ(reader.selected_features(), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(reader.FeatureDimensionality(), 4);
  // A new subset replaces the old one, and index 2, which both intervals cover, is selected once.
  EXPECT_TRUE(reader.SetFeatureSubset("[1,3) [2,4)"));
  EXPECT_EQ(reader.selected_features(), (std::vector<int>{1, 2, 3}));
  // Three kinds of refusal: trailing text after a good interval, an end of 6 on a vector of 5, and
  // bounds that are not numbers.
  for (const char* bad : {"[3,5),7", "[0,6)", "[a,b)"}) {
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(reader.SetFeatureSubset(bad)) << bad;
    // One entry also proves that the good interval in "[3,5),7" was not reported as added before
    // the rest failed.
    EXPECT_EQ(log.entries().size(), 1u) << bad;
    EXPECT_EQ(reader.feature_subset(), "[1,3) [2,4)");
    EXPECT_EQ(reader.selected_features(), (std::vector<int>{1, 2, 3}));
  }
  hmm_testing::ScopedLogCapture log;
  EXPECT_FALSE(reader.SetFeatureSubset("[3,5),7"));
  EXPECT_TRUE(log.Contains("Cannot parse IntervalSet from string '[3,5),7' failed on part '7'."));
  // The empty text is valid and removes the selection, which brings back the full length of 5.
  EXPECT_TRUE(reader.SetFeatureSubset(""));
  EXPECT_EQ(reader.FeatureDimensionality(), 5);
}

TEST(HwInkReaderTest, GeometriesAndPriors) {
  InkReaderProto proto = SmallReader();
  // Counts 1, 2 and 3 add up to 6, so "b" gets 2/6. The box widths differ as well, so a geometry
  // written at the wrong class would show.
  for (int i = 0; i < 3; ++i) {
    proto.add_alphabet_count(i + 1);
    proto.add_char_geometries()->mutable_bounding_box()->set_max_x(i + 1.0f);
  }
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(proto));
  std::map<std::string, double> priors;
  EXPECT_TRUE(reader.GetClassPriors(&priors));
  EXPECT_DOUBLE_EQ(priors["b"], 2.0 / 6.0);
  InkReaderProto written;
  reader.ToProto(&written);
  EXPECT_EQ(written.char_geometries_size(), 3);
  EXPECT_EQ(written.char_geometries(2).bounding_box().max_x(), 3.0f);
  // No backwards geometries were loaded, so none are written, not three empty ones.
  EXPECT_EQ(written.backwards_char_geometries_size(), 0);
  // Labels out of the garbage-last byte order still write back in class order.
  std::swap(*proto.mutable_alphabet()->mutable_labels(0),
            *proto.mutable_alphabet()->mutable_labels(1));
  // Loads into the same reader, so the old label order has to be replaced completely. The box with
  // maximum 1 now belongs to "b".
  ASSERT_TRUE(reader.InitFromProto(proto));
  // The output still holds the three geometries of the first write and must be cleared, or the
  // comparison below would meet the old ones.
  reader.ToProto(&written);
  EXPECT_EQ(written.alphabet().labels(0), "b");
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(written.char_geometries(i).SerializeAsString() ==
                proto.char_geometries(i).SerializeAsString());
  }
}

// Each case damages one aspect of a stored proto that loads as it stands, and names a piece of the
// expected error.
TEST(HwInkReaderTest, RefusedReadersKeepTheLoadedOne) {
  const struct {
    const char* name;
    std::function<void(InkReaderProto*)> mutate;
    const char* error;
  } kCases[] = {
      {"both flags false",
       [](InkReaderProto* r) {
         // Both flags are set explicitly, so the case does not depend on what the stored proto
         // holds.
         r->set_produce_characters(false);
         r->set_produce_garbage(false);
       },
       "Invalid feature reader: produce_characters_ = 0 produce_garbage_ = 0"},
      {"eight geometries for five labels",
       [](InkReaderProto* r) {
         for (int i = 0; i < 8; ++i) r->add_char_geometries();
       },
       "Check failed: n == class_alphabet.Size()"},
      {"a zero class count", [](InkReaderProto* r) { r->set_alphabet_count(2, 0); },
       "Check failed: alphabet_count_.Get(i) > 0"},
      {"counts for fewer labels",
       [](InkReaderProto* r) { r->mutable_alphabet_count()->RemoveLast(); },
       "InkReaderProto.alphabet_count has 4 counts for 5 labels"},
      {"ranges unlike averages",
       [](InkReaderProto* r) {
         // Removes one average, leaving 1314 against 1315 ranges.
         r->mutable_feature_extractor()->mutable_features_avg()->RemoveLast();
       },
       "FeatureExtractorProto.features_avg has 1314 values for 1315 features_range"},
      {"histograms unlike their boundaries",
       [](InkReaderProto* r) { r->mutable_feature_extractor()->set_num_context_histograms(8); },
       "FeatureExtractorProto.num_context_histograms 8 but 9 context_histogram_boundaries"},
      {"a subset past the vector", [](InkReaderProto* r) { r->set_feature_subset("[0,1316)"); },
       "feature subset interval [0,1316) outside [0,1315)"},
      {"a subset that does not parse", [](InkReaderProto* r) { r->set_feature_subset("[0,5),x"); },
       "failed on part 'x'."},
      {"per-point vectors above 2^16",
       [](InkReaderProto* r) {
         auto* s = r->mutable_feature_extractor()->mutable_settings();
         s->set_relative_height_features(true);
         // 70000 scales alone exceed the limit of 65536 values per point.
         s->set_relative_height_scales(70000);
       },
       "more than 65536 per-point values"},
      {"a vector above 2^24",
       [](InkReaderProto* r) {
         r->mutable_feature_extractor()->mutable_settings()->set_quadratic_feature_vector(true);
         // Even with each pair counted once, 6000 values make 6000 x 6001 / 2 = 18003000 pairs,
         // above 2^24 = 16777216.
         r->mutable_feature_extractor()->mutable_settings()->set_stroke_count_indicators(6000);
       },
       "above 2^24"},
      {"external features",
       [](InkReaderProto* r) {
         r->mutable_feature_extractor()->mutable_settings()->set_external_features("x");
       },
       "Not supported on Android: external_features"},
      {"a missing extractor", [](InkReaderProto* r) { r->clear_feature_extractor(); },
       "misses its alphabet or feature extractor"},
  };
  InkReader reader;
  // Loaded once, outside the loop, so a trace left by one refused proto would also show in the
  // cases after it.
  ASSERT_TRUE(reader.InitFromProto(StoredReader("default_like")));
  const std::vector<Ink> inks = RandomInks(3, 11);
  std::vector<float> before;
  reader.feature_extractor()->ExtractFeatures(inks[0], &before);
  for (const auto& c : kCases) {
    // A copy, because the stored proto is shared by all tests and must not be changed.
    InkReaderProto proto = StoredReader("default_like");
    c.mutate(&proto);
    // A new capture for each case, so that the count of one below refers to this load alone.
    hmm_testing::ScopedLogCapture log;
    EXPECT_FALSE(reader.InitFromProto(proto)) << c.name;
    ASSERT_EQ(log.entries().size(), 1u) << c.name << ": " << log.text();
    EXPECT_TRUE(log.Contains(c.error)) << c.name << ": " << log.text();
    EXPECT_EQ(reader.FeatureDimensionality(), 1315) << c.name;
    EXPECT_EQ(reader.NumClasses(), 5) << c.name;
  }
  std::vector<float> after;
  reader.feature_extractor()->ExtractFeatures(inks[0], &after);
  // Exact equality is right here: the same extractor on the same ink must repeat each float bit
  // for bit.
  EXPECT_EQ(after, before);
}

// One reader shared by eight threads gives every thread the same vectors.
TEST(HwInkReaderTest, ThreadsShareOneReader) {
  InkReader reader;
  ASSERT_TRUE(reader.InitFromProto(StoredReader("default_like")));
  const std::vector<Ink> inks = RandomInks(6, 3);
  // Computed on one thread before the others start, as the reference for all of them.
  std::vector<std::vector<float>> expected(inks.size());
  for (size_t i = 0; i < inks.size(); ++i) {
    reader.feature_extractor()->ExtractFeatures(inks[i], &expected[i]);
  }
  // Sized in full beforehand, so no thread makes these outer vectors grow. Each thread writes only
  // to its own row, which is why no lock is needed.
  std::vector<std::vector<std::vector<float>>> got(8, std::vector<std::vector<float>>(inks.size()));
  std::vector<std::thread> threads;
  threads.reserve(8);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value, since the loop changes it while threads run. The rest is captured by
    // reference and outlives the threads because they are joined below.
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < inks.size(); ++i) {
        // Thread t starts at ink t % 6, so different inks are extracted at the same time, while
        // threads 0 and 6 begin with the same one. Results are stored under the ink's index, so
        // each row lines up with the expected one.
        reader.feature_extractor()->ExtractFeatures(inks[(i + t) % inks.size()],
                                                    &got[t][(i + t) % inks.size()]);
      }
    });
  }
  // All threads must have finished before their rows are read.
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(got[t], expected) << t;
}

}  // namespace
}  // namespace research_handwriting
