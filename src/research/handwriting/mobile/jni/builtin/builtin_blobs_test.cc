// The built-in recognizer's blobs as the shared library exports them.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "research/handwriting/proto/hw_data_test_util.h"
#include "research/handwriting/proto/inkfeatures.pb.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"

namespace research_handwriting {
namespace {

// Blob and the export test both form symbol names from this prefix, the blob's name and an edge,
// as in the prefix followed by "spec_start".
constexpr char kPrefix[] = "_binary_zh20150406_wemoji_i18n_bundle_";

// Returns what the command prints to standard output and records a test failure if it cannot start
// or does not exit with 0. The checks are EXPECTs because ASSERT cannot be used in a function that
// returns a value.
std::string RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  // The null test is part of the loop condition, so a failed popen skips the reads and gives an
  // empty string.
  for (size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
    output.append(buffer, n);
  }
  if (pipe != nullptr) {
    EXPECT_EQ(pclose(pipe), 0) << command;
  }
  return output;
}

using hw_data_testing::ReadFile;

// Comparing bit patterns allows no rounding tolerance and tells 0.0 from -0.0, which == would
// treat as equal. memcpy reads the representation without breaking the aliasing rules.
uint64_t DoubleBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof(bits));
  return bits;
}

// The tests share one library handle, opened before the first of them runs. It is not closed here,
// so symbol addresses stay valid across tests. A failed open is reported by Blob, in the test that
// asks for data.
class HwBuiltinBlobsTest : public ::testing::Test {
 protected:
  // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here and
  // not at a later call. RTLD_LOCAL keeps its symbols out of the global scope, so lookups go
  // through the handle.
  static void SetUpTestSuite() { library_ = dlopen(HMM_ENGINE_LIBRARY, RTLD_NOW | RTLD_LOCAL); }

  // The bytes between the blob's start and end symbols.
  static std::string Blob(const std::string& name) {
    if (library_ == nullptr) {
      ADD_FAILURE() << dlerror();
      return "";
    }
    // The address of the symbol is itself the first byte of the data; there is no pointer stored
    // there to follow.
    const char* start =
        static_cast<const char*>(dlsym(library_, (kPrefix + name + "_start").c_str()));
    const char* end = static_cast<const char*>(dlsym(library_, (kPrefix + name + "_end").c_str()));
    EXPECT_NE(start, nullptr) << name;
    EXPECT_NE(end, nullptr) << name;
    // EXPECT does not stop the function, so this return does. It also rejects a reversed pair,
    // whose negative length would turn into a huge size.
    if (start == nullptr || end == nullptr || end < start) return "";
    // The length is passed explicitly, so zero bytes inside the blob are kept.
    return std::string(start, end - start);
  }

  static void* library_;
};

void* HwBuiltinBlobsTest::library_ = nullptr;

TEST_F(HwBuiltinBlobsTest, SixSymbolsAreExported) {
  const std::string symbols = RunCommand(std::string("nm -D --defined-only ") + HMM_ENGINE_LIBRARY);
  for (const char* blob : {"spec", "feature_reader", "char_classes"}) {
    for (const char* edge : {"_start", "_end"}) {
      const std::string name = kPrefix + std::string(blob) + edge;
      // In nm output R marks a global symbol in read-only data. The " R " before the name and the
      // newline after it force a match of the whole name, so a longer symbol that contains it does
      // not count.
      EXPECT_NE(symbols.find(" R " + name + "\n"), std::string::npos) << name;
    }
  }
}

TEST_F(HwBuiltinBlobsTest, RecognizerSpecHoldsTheBuiltInValues) {
  const std::string bytes = Blob("spec");
  EXPECT_EQ(bytes, ReadFile(HMM_BUILTIN_SPEC_PB));
  RecognizerSpec spec;
  ASSERT_TRUE(spec.ParseFromString(bytes));
  // Parsing accepts fields in any order, so this second comparison is the one that ties the stored
  // bytes to the order in which the library writes them.
  EXPECT_EQ(spec.SerializeAsString(), bytes) << "fields in number order, extensions last";

  EXPECT_EQ(spec.recognizer_type(), "overlapping");
  ASSERT_EQ(spec.languages_size(), 1);
  EXPECT_EQ(spec.languages(0), "zh");
  // The getter returns an empty string for an absent field too. The has_ test shows that the field
  // is present in the bytes with an empty value; the same pairing is used for false and zero
  // values further down.
  EXPECT_TRUE(spec.has_option_5() && spec.option_5().empty());
  EXPECT_TRUE(spec.has_wordlm_path() && spec.wordlm_path().empty());
  EXPECT_EQ(spec.beam_width(), 120);
  EXPECT_EQ(spec.feature_reader(), "BUNDLED");
  EXPECT_TRUE(spec.option_39());
  // These fields must be absent altogether, not merely empty.
  EXPECT_FALSE(spec.has_lm_path());
  EXPECT_FALSE(spec.has_wordlist_path());
  EXPECT_FALSE(spec.has_hmm_engine());

  // Weights are compared by position, so the rows must stand in the order of the blob, which here
  // is the byte order of the names, capitals first.
  const struct {
    const char* name;
    double weight;
  } kWeights[] = {
      {"Character0", 3.23520009536},
      {"Cut8", 1.783410942454},
      {"Garbage0", -0.656965243106},
      {"GarbageNotFound0", -1.883342382272},
      {"LengthBonus", 5.62695387318},
      {"PartialStrokeOther", 200000.0},
      {"WordlmDigitChange", 0.0},
      {"char_prior", -0.489340293376},
      {"lm1", 0.621496156826},
      {"lm1_end", -0.360344276994},
      {"lower_", 0.0},
      {"unwanted_", 200000.0},
      {"upper_", 0.0},
  };
  const varkel::DecoderWeights& weights = spec.decoder_weights();
  // ASSERT ends the test on a wrong count, so the loop cannot index past the weights.
  ASSERT_EQ(weights.weight_size(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(weights.weight(i).name(), kWeights[i].name);
    EXPECT_TRUE(weights.weight(i).has_weight()) << kWeights[i].name;
    EXPECT_EQ(DoubleBits(weights.weight(i).weight()), DoubleBits(kWeights[i].weight))
        << kWeights[i].name;
  }
  EXPECT_TRUE(weights.has_default_weight());
  EXPECT_EQ(DoubleBits(weights.default_weight()), DoubleBits(0.0));

  ASSERT_TRUE(spec.HasExtension(overlapping_spec));
  const OverlappingSpec& overlapping = spec.GetExtension(overlapping_spec);
  // Checked with ASSERT because base_recognizer(0) is read right after.
  ASSERT_EQ(overlapping.base_recognizer_size(), 1);
  const RecognizerSpec& base = overlapping.base_recognizer(0);
  EXPECT_EQ(base.recognizer_type(), "zeqo");
  EXPECT_EQ(base.feature_reader(), "BUNDLED");
  EXPECT_EQ(base.GetExtension(zeqo_spec).classifier_name(),
            "COMPILED:zh20150406_wemoji_i18n_bundle_char");
  EXPECT_TRUE(overlapping.has_enable_relative_size() && !overlapping.enable_relative_size());
  EXPECT_TRUE(overlapping.has_enable_whitespace() && !overlapping.enable_whitespace());
  EXPECT_TRUE(overlapping.has_enable_spatial_substroke_order() &&
              !overlapping.enable_spatial_substroke_order());
  EXPECT_EQ(overlapping.max_substrokes_per_edge(), 11);
  // 0.8 has no exact binary form, so the bits must match what the compiler makes of the same
  // literal; 100 is exact in a float and needs no such care.
  EXPECT_EQ(DoubleBits(overlapping.option_16()), DoubleBits(0.8));
  EXPECT_EQ(overlapping.option_19(), 100.0f);
  EXPECT_TRUE(overlapping.enable_cut_features());
  EXPECT_EQ(overlapping.option_22(), "BUNDLED");
  EXPECT_TRUE(overlapping.enable_whole_stroke_heuristics());
  EXPECT_TRUE(overlapping.enable_class_priors());
  EXPECT_FALSE(overlapping.has_decode_on_device());
  const SegmenterSpec& segmenter = overlapping.segmenter_spec();
  EXPECT_EQ(segmenter.segmenter(), SegmenterSpec::CLASSIFIER);
  EXPECT_EQ(segmenter.classifier_segmenter_classifier(),
            "COMPILED:zh20150406_wemoji_i18n_bundle_segmenter");
  EXPECT_EQ(segmenter.classifier_segmenter_num_strokes_before(), 3);
  EXPECT_EQ(segmenter.classifier_segmenter_num_strokes_after(), 3);
  // The bit comparison holds the threshold to the exact double, so a value rounded to fewer digits
  // on its way into the blob would fail.
  EXPECT_EQ(DoubleBits(segmenter.classifier_segmenter_cut_threshold()), DoubleBits(-4.41597270966));
  EXPECT_TRUE(segmenter.has_post_filtering_classifier() &&
              segmenter.post_filtering_classifier().empty());
  EXPECT_TRUE(segmenter.has_post_filtering_cut_threshold());
  EXPECT_EQ(DoubleBits(segmenter.post_filtering_cut_threshold()), DoubleBits(0.0));
}

TEST_F(HwBuiltinBlobsTest, FeatureReaderHasTheBuiltInShape) {
  const std::string bytes = Blob("feature_reader");
  EXPECT_EQ(bytes, ReadFile(HMM_BUILTIN_READER_PB));
  InkReaderProto reader;
  ASSERT_TRUE(reader.ParseFromString(bytes));
  EXPECT_EQ(reader.SerializeAsString(), bytes);

  // The class count comes from the build and includes the garbage label, which takes the last
  // index; the loops below therefore stop at classes - 1.
  const int classes = HMM_HW_BUILTIN_CLASSES;
  ASSERT_EQ(reader.alphabet().labels_size(), classes);
  EXPECT_EQ(reader.alphabet().labels(classes - 1), "\xe2\x8a\xa5");  // the garbage label
  for (int i = 0; i < classes - 1; ++i) {
    const std::string& label = reader.alphabet().labels(i);
    // One code point: a lead byte and only continuation bytes after it.
    ASSERT_FALSE(label.empty());
    // UTF-8 continuation bytes have 10 as their top two bits. In e2 8a a5 the first byte masks to
    // 0xc0 and the other two to 0x80, so it passes as one code point.
    EXPECT_NE(static_cast<unsigned char>(label[0]) & 0xc0, 0x80u);
    for (size_t j = 1; j < label.size(); ++j) {
      EXPECT_EQ(static_cast<unsigned char>(label[j]) & 0xc0, 0x80u) << i;
    }
    // The garbage label may not appear a second time among the ordinary classes.
    EXPECT_NE(label, "\xe2\x8a\xa5");
  }
  ASSERT_EQ(reader.alphabet_count_size(), classes);
  // Counts run parallel to the labels, so the last one belongs to garbage, and it must be strictly
  // larger than every other.
  const int64_t garbage = reader.alphabet_count(classes - 1);
  for (int i = 0; i < classes - 1; ++i) {
    EXPECT_GE(reader.alphabet_count(i), 88);
    EXPECT_LT(reader.alphabet_count(i), garbage);
  }
  EXPECT_TRUE(reader.produce_garbage());
  EXPECT_TRUE(reader.has_produce_characters() && reader.produce_characters());
  EXPECT_TRUE(reader.has_feature_subset() && reader.feature_subset().empty());
  EXPECT_EQ(reader.char_geometries_size(), 0);
  EXPECT_EQ(reader.backwards_char_geometries_size(), 0);

  const FeatureVectorDescription& description = reader.feature_vector_description();
  ASSERT_EQ(description.feature_type_size(), 3);
  ASSERT_EQ(description.index_interval_size(), 3);
  EXPECT_EQ(description.feature_type(0), BITMAP);
  EXPECT_EQ(description.feature_type(1), EIGHT_DIRECTION);
  EXPECT_EQ(description.feature_type(2), EIGHT_DIRECTION);
  // The half-open intervals join without gap or overlap: 64 + 512 + 512 = 1088, the length
  // required of the range and average arrays below. The first agrees with a bitmap of 8 by 8, the
  // other two with 8 by 8 cells times 8 direction planes.
  EXPECT_EQ(description.index_interval(0), "[0,64)");
  EXPECT_EQ(description.index_interval(1), "[64,576)");
  EXPECT_EQ(description.index_interval(2), "[576,1088)");

  const FeatureExtractorProto& extractor = reader.feature_extractor();
  EXPECT_EQ(extractor.num_pointwise_histograms(), 0);
  EXPECT_EQ(extractor.num_context_histograms(), 0);
  EXPECT_EQ(extractor.bitmap_dimensionality(), 64);
  ASSERT_EQ(extractor.features_range_size(), 1088);
  ASSERT_EQ(extractor.features_avg_size(), 1088);
  const auto range =
      std::minmax_element(extractor.features_range().begin(), extractor.features_range().end());
  // The smallest and largest entries stand in for the whole array. The size ASSERTs above
  // guarantee that it is not empty, so both iterators can be dereferenced. The f suffix makes the
  // literal the same float as the stored one.
  EXPECT_EQ(*range.first, 0.3988f);
  EXPECT_EQ(*range.second, 1.8283f);
  const auto avg =
      std::minmax_element(extractor.features_avg().begin(), extractor.features_avg().end());
  EXPECT_EQ(*avg.first, 0.0000294f);
  EXPECT_EQ(*avg.second, 0.5257f);

  const InkFeatureSettings& settings = extractor.settings();
  const WordLevelPreprocessingSettings& word = settings.word_level_preprocessing_settings();
  EXPECT_TRUE(word.has_normalize_size() && !word.normalize_size());
  EXPECT_TRUE(word.has_resample() && !word.resample());
  EXPECT_TRUE(word.has_multi_line_heuristic() && !word.multi_line_heuristic());
  EXPECT_TRUE(word.x_origin_at_first_point());
  EXPECT_TRUE(word.normalize_size_by_first_stroke());
  const CharLevelPreprocessingSettings& character = settings.char_level_preprocessing_settings();
  EXPECT_TRUE(character.has_normalize_size() && !character.normalize_size());
  EXPECT_TRUE(character.has_resample() && !character.resample());
  // With no has_ test, this passes whether the field is absent or stored as false, unlike the
  // paired checks around it.
  EXPECT_FALSE(settings.pointwise_features());
  EXPECT_FALSE(settings.stroke_count_feature());
  EXPECT_TRUE(settings.has_bitmap_features() && settings.bitmap_features());
  EXPECT_EQ(settings.bitmap_feature_size(), 8);
  EXPECT_TRUE(settings.has_stroke_direction_features() && !settings.stroke_direction_features());
  EXPECT_FALSE(settings.context_features());
  EXPECT_TRUE(settings.eight_direction_features());
  EXPECT_TRUE(settings.has_char_global_features() && !settings.char_global_features());
  EXPECT_TRUE(settings.has_sobel_features() && !settings.sobel_features());
  EXPECT_TRUE(settings.has_oriented_bitmap_features() && !settings.oriented_bitmap_features());
  ASSERT_EQ(settings.eight_direction_feature_settings_size(), 2);
  for (int i = 0; i < 2; ++i) {
    const EightDirectionFeatureSettings& block = settings.eight_direction_feature_settings(i);
    EXPECT_EQ(block.feature_type(), EIGHT_DIRECTION);
    // Of the settings checked in this loop, the pen-up weight is the one that differs between the
    // two blocks: 1 in the first, 0 in the second.
    EXPECT_EQ(block.pen_up_weight(), i == 0 ? 1.0f : 0.0f);
    EXPECT_TRUE(block.normalize_on_connected_ink());
    EXPECT_TRUE(block.nonlinear_normalization());
    EXPECT_FALSE(block.keep_aspect_ratio());
    EXPECT_EQ(block.image_size(), 32);
    EXPECT_EQ(block.grid_size(), 8);
    EXPECT_EQ(block.direction_sectors(), 8);
    EXPECT_EQ(block.direction_planes(), 8);
    EXPECT_TRUE(block.has_endpoint_planes() && !block.endpoint_planes());
    EXPECT_TRUE(block.has_thicken() && !block.thicken());
    EXPECT_EQ(block.sampling_reach(), 1);
  }
}

// Runs the generator with the class count of this build and compares its standard output with the
// text file, so a change to one without the other fails. RunCommand also requires the script to
// exit with 0.
TEST_F(HwBuiltinBlobsTest, FeatureReaderGeneratorReruns) {
  const std::string rerun = RunCommand(std::string(HMM_PYTHON3) + " " + HMM_SOURCE_DIR +
                                       "/tools/gen_builtin_feature_reader.py --classes " +
                                       std::to_string(HMM_HW_BUILTIN_CLASSES));
  EXPECT_EQ(rerun, ReadFile(HMM_BUILTIN_READER_TEXT));
}

TEST_F(HwBuiltinBlobsTest, CharClassesAreTheCommittedText) {
  const std::string text = Blob("char_classes");
  EXPECT_EQ(text, ReadFile(HMM_BUILTIN_CHAR_CLASSES));
  for (const char* line : {"\nlower_zh ", "\nupper_zh ", "\nunwanted_zh ", "\ndigits ", "\n# "}) {
    // The newline put in front lets an entry on the very first line match like the rest. The space
    // that ends each pattern closes the name, so "lower_zh" followed by more letters would not
    // match.
    EXPECT_NE(("\n" + text).find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace research_handwriting
