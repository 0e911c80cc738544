/*
 * Tests the stored-configuration checks by taking one bundle that passes, the built-in data, and
 * changing a little of it at a time. One table holds changes that must be refused, each with the
 * exact error text; a second holds changes close to those that must still pass, and together they
 * pin where the limits lie. Both tables run through CheckRecognizerBundle, so they also fix which
 * fault is reported first. The remaining tests call the size functions, the small parsers and
 * SanitizeStoredSpec directly with worked values. Small accessors reach into the nested messages,
 * and a fresh bundle is built for each row, so no change leaks into the next.
 */
#include "research/handwriting/proto/config_checks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>

#include "research/handwriting/proto/hw_data_test_util.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_data_testing::ReadFile;

// Stands in for the table of compiled-in models: these two names are known and any other is
// refused, which is what the row with 'COMPILED:other' relies on.
bool IsCompiled(const std::string& name) {
  return name == "zh20150406_wemoji_i18n_bundle_char" ||
         name == "zh20150406_wemoji_i18n_bundle_segmenter";
}

// The built-in RecognizerSpec, feature reader and class text with two opaque models.
RecognizerBundle BuiltInBundle() {
  // The two model strings set below are mere placeholders: the checks look at whether model bytes
  // are present, not at what they hold. A failed read or parse is recorded by EXPECT_TRUE without
  // stopping, so the broken bundle then makes the calling test fail as well.
  RecognizerBundle bundle;
  EXPECT_TRUE(bundle.mutable_spec()->ParseFromString(ReadFile(HMM_BUILTIN_SPEC_PB)));
  EXPECT_TRUE(bundle.mutable_ink_reader()->ParseFromString(ReadFile(HMM_BUILTIN_READER_PB)));
  bundle.set_char_classifier("char-model");
  bundle.set_char_classes(ReadFile(HMM_BUILTIN_CHAR_CLASSES));
  bundle.set_segmenter_classifier("segmenter-model");
  return bundle;
}

// Like the other accessors here, returns a pointer into the bundle, valid as long as the bundle
// lives and the submessage is not cleared. MutableExtension creates the extension when it is
// absent, so the row that tests a missing one clears it on the spec directly.
OverlappingSpec* Overlapping(RecognizerBundle* b) {
  return b->mutable_spec()->MutableExtension(overlapping_spec);
}
// Index 0 must already exist: mutable_base_recognizer does not add an element, so this works only
// on a bundle whose OverlappingSpec holds a base recognizer, as the built-in one does.
ZeqoSpec* Zeqo(RecognizerBundle* b) {
  return Overlapping(b)->mutable_base_recognizer(0)->MutableExtension(zeqo_spec);
}
// The main segmenter of the OverlappingSpec; further ones are added through
// add_additional_segmenter_spec in the rows that need several.
SegmenterSpec* Segmenter(RecognizerBundle* b) { return Overlapping(b)->mutable_segmenter_spec(); }
// The settings decide how long the feature vector is, while the extractor around them stores the
// averages and ranges for that length. A row that changes the length must therefore clear or
// resize those two lists, or expect a refusal.
InkFeatureSettings* Settings(RecognizerBundle* b) {
  return b->mutable_ink_reader()->mutable_feature_extractor()->mutable_settings();
}
// Preprocessing settings do not enter the vector length, so rows that use this can leave the
// stored averages and ranges alone.
WordLevelPreprocessingSettings* WordLevel(RecognizerBundle* b) {
  return Settings(b)->mutable_word_level_preprocessing_settings();
}
// Gives access to the stored histogram counts, boundaries, averages and ranges, which have to
// agree with what Settings asks for.
FeatureExtractorProto* Extractor(RecognizerBundle* b) {
  return b->mutable_ink_reader()->mutable_feature_extractor();
}

// The label count of the built-in alphabet, supplied by the build. It must match the stored
// reader, since rows use it for the expected text (kClasses - 1 counts after one is removed) and
// for the index of the last label.
constexpr int kClasses = HMM_HW_BUILTIN_CLASSES;
// NaN compares false with every number, so a test written as value < 0 would let it pass; the rows
// using it make sure such values are refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One refusal case: `name` labels a failure in the output, `mutate` edits a fresh built-in bundle
// in place, and `error` is the text the check must report for it. The error is a std::string and
// not a literal because some rows build it from kClasses or from repeated characters.
struct Mutation {
  const char* name;
  std::function<void(RecognizerBundle*)> mutate;
  std::string error;  // a trailing "*" matches a prefix
};

// The check stops at its first fault, so a row that needs several fields sets the others to values
// that get past the earlier checks. Reordering checks can change the text a row gets even when the
// bundle is still refused. Texts ending in a blank come from conditions that carry no message of
// their own.
const Mutation kMutations[] = {
    // RecognizerSpec.
    {"no recognizer_type", [](RecognizerBundle* b) { b->mutable_spec()->clear_recognizer_type(); },
     "RecognizerSpec misses a required field (recognizer_type or in an extension)"},
    {"no languages", [](RecognizerBundle* b) { b->mutable_spec()->clear_languages(); },
     "RecognizerSpec.languages is empty"},
    {"word LM", [](RecognizerBundle* b) { b->mutable_spec()->set_wordlm_path("w"); },
     "WordLM not supported in HwrDecoder"},
    {"LM path", [](RecognizerBundle* b) { b->mutable_spec()->set_lm_path("/data/lm"); },
     "lm_path must be empty or BUNDLED, not '/data/lm'"},
    {"word-list path", [](RecognizerBundle* b) { b->mutable_spec()->set_wordlist_path("wl"); },
     "wordlist_path must be empty or BUNDLED, not 'wl'"},
    {"beam 0", [](RecognizerBundle* b) { b->mutable_spec()->set_beam_width(0); },
     "RecognizerSpec.beam_width 0 outside 1..10000"},
    {"beam 10001", [](RecognizerBundle* b) { b->mutable_spec()->set_beam_width(10001); },
     "RecognizerSpec.beam_width 10001 outside 1..10000"},
    {"promotion position",
     [](RecognizerBundle* b) { b->mutable_spec()->set_wordlist_promotion_position(-1); },
     "RecognizerSpec.wordlist_promotion_position is negative"},
    {"forced alignment", [](RecognizerBundle* b) { b->mutable_spec()->set_forced_alignment(true); },
     "Check failed: !spec_->forced_alignment() "},
    {"engine pointer with a setting",
     [](RecognizerBundle* b) {
       // An engine address and an engine setting exclude each other. The address alone is fine:
       // the accepted table sets 9 without a setting and passes.
       b->mutable_spec()->mutable_hmm_engine()->set_native_engine_pointer(5);
       b->mutable_spec()->mutable_hmm_engine()->mutable_engine_setting();
     },
     "Check failed: !spec.hmm_engine().has_engine_setting() "},
    {"engine without id", [](RecognizerBundle* b) { b->mutable_spec()->mutable_hmm_engine(); },
     "Check failed: !engine_id.empty() "},
    {"engine without data scheme",
     [](RecognizerBundle* b) {
       // The id is filled in to get past the check that the row above trips, which leaves the
       // empty data scheme as the first fault.
       b->mutable_spec()->mutable_hmm_engine()->mutable_engine_setting()->set_engine_id("e");
     },
     "Check failed: !data_scheme_str.empty() "},
    {"engine data by file path",
     [](RecognizerBundle* b) {
       // Id, location and scheme name are all given, so the refusal comes from the FILE_PATH
       // location type and not from a missing part.
       auto* setting = b->mutable_spec()->mutable_hmm_engine()->mutable_engine_setting();
       setting->set_engine_id("e");
       auto* item = setting->mutable_data_scheme()->add_data_info();
       item->set_location_type(i18n_input::engine::hmm::proto::FILE_PATH);
       item->set_location("/sdcard/x");
       setting->mutable_setting_scheme()->set_scheme_name("s");
     },
     "a stored engine_setting may not name a file path"},
    {"engine library with a path",
     [](RecognizerBundle* b) {
       auto* setting = b->mutable_spec()->mutable_hmm_engine()->mutable_engine_setting();
       setting->set_engine_id("e");
       // A library name counts as a data scheme, so the empty-scheme check is passed and the
       // directory part in front of the file name is what gets refused.
       setting->mutable_data_scheme()->set_bundle_library("../lib/evil.so");
       setting->mutable_setting_scheme()->set_scheme_name("s");
     },
     "a stored engine_setting library must be a bare file name"},
    {"no overlapping spec",
     [](RecognizerBundle* b) { b->mutable_spec()->ClearExtension(overlapping_spec); },
     "Check failed: spec_.HasExtension(overlapping_spec) "},
    {"unigram and bigram spaces",
     [](RecognizerBundle* b) {
       // One flag from each group is enough for the refusal. A bigram flag alone passes here, as
       // the accepted row with enable_whitespace shows.
       Overlapping(b)->set_enable_unigram_zwsp(true);
       Overlapping(b)->set_enable_zwsp(true);
     },
     "Check failed: !((overlapping_spec_->enable_unigram_whitespace() || "
     "overlapping_spec_->enable_unigram_zwsp()) && (overlapping_spec_->enable_whitespace() || "
     "overlapping_spec_->enable_zwsp() || overlapping_spec_->enable_relative_size())) Cannot "
     "have unigram spaces and bigram lattices."},
    {"two base recognizers",
     [](RecognizerBundle* b) {
       *Overlapping(b)->add_base_recognizer() = Overlapping(b)->base_recognizer(0);
     },
     "Check failed: num_base_recos == 1 "},
    {"negative prune ratio", [](RecognizerBundle* b) { Overlapping(b)->set_prune_ratio(-0.5); },
     "OverlappingSpec.prune_ratio must be finite and >= 0"},
    {"NaN prune fraction", [](RecognizerBundle* b) { Overlapping(b)->set_option_16(kNaN); },
     "OverlappingSpec.option_16 (prune fraction) must be finite and >= 0"},
    {"segmenter kind 9",
     [](RecognizerBundle* b) { Segmenter(b)->set_segmenter(SegmenterSpec::SEGMENTER_9); },
     "Failed to get segmenter"},
    {"classifier segmenter without strokes before",
     [](RecognizerBundle* b) { Segmenter(b)->clear_classifier_segmenter_num_strokes_before(); },
     "Check failed: segmenter_spec.has_classifier_segmenter_num_strokes_before() "},
    {"classifier segmenter without threshold",
     [](RecognizerBundle* b) { Segmenter(b)->clear_classifier_segmenter_cut_threshold(); },
     "Check failed: segmenter_spec.has_classifier_segmenter_cut_threshold() "},
    {"classifier segmenter with a negative stroke count",
     [](RecognizerBundle* b) { Segmenter(b)->set_classifier_segmenter_num_strokes_after(-1); },
     "SegmenterSpec holds a negative classifier_segmenter_num_strokes_before or "
     "classifier_segmenter_num_strokes_after"},
    {"spacing 0 for a kind that divides by it",
     [](RecognizerBundle* b) {
       // The built-in segmenter kind is replaced first because the lower limit of 1 is tied to
       // kinds that use the spacing as a divisor, where 0 would mean a division by zero.
       Segmenter(b)->set_segmenter(SegmenterSpec::MINIMA_AND_BETWEEN);
       Segmenter(b)->set_min_points_between_cuts(0);
     },
     "SegmenterSpec min_points_between_cuts must be at least 1"},
    {"even matra strategy with spacing 0",
     [](RecognizerBundle* b) {
       // MATRA falls under the same lower limit of 1, so a spacing of 0 is refused for it too.
       Segmenter(b)->set_segmenter(SegmenterSpec::MATRA);
       Segmenter(b)->set_min_points_between_cuts(0);
     },
     "SegmenterSpec min_points_between_cuts must be at least 1"},
    {"post-filtering without cut types",
     [](RecognizerBundle* b) {
       // Classifier, both substroke counts and a base segmenter are present, so the empty list of
       // cut types is the first thing missing.
       SegmenterSpec* s = Segmenter(b);
       s->set_segmenter(SegmenterSpec::POST_FILTERING_CLASSIFIER);
       s->set_post_filtering_classifier("BUNDLED");
       s->set_post_filtering_num_substrokes_before(1);
       s->set_post_filtering_num_substrokes_after(1);
       s->mutable_post_filtering_base_segmenter_spec();
     },
     "Check failed: segmenter_spec.post_filtering_cut_types_used_size() > 0 "},
    {"post-filtering over a kind without a segmenter",
     [](RecognizerBundle* b) {
       SegmenterSpec* s = Segmenter(b);
       s->set_segmenter(SegmenterSpec::POST_FILTERING_CLASSIFIER);
       s->set_post_filtering_num_substrokes_before(1);
       s->set_post_filtering_num_substrokes_after(1);
       // One cut type gets past the check of the row above; kind 2 then has no segmenter to build,
       // and its number ends up in the message.
       s->add_post_filtering_cut_types_used(Cut::MINIMUM);
       s->mutable_post_filtering_base_segmenter_spec()->set_segmenter(SegmenterSpec::SEGMENTER_2);
     },
     "Check failed: base_segmenter_.reset(base_segmenter_type) failed to get base segmenter 2"},
    {"several segmenters with time order",
     [](RecognizerBundle* b) {
       // Time order is refused here because the additional segmenter asks for a spatial substroke
       // order. With that flag false the same combination passes, as the accepted table shows.
       Overlapping(b)->add_additional_segmenter_spec()->set_enable_spatial_substroke_order(true);
       Overlapping(b)->set_enable_substroke_time_order(true);
     },
     "Check failed: !overlappingspec.enable_substroke_time_order() "
     "enable_substroke_time_order is not supported when using multiple segmenters."},
    {"several segmenters with swapping",
     [](RecognizerBundle* b) {
       // A plain additional segmenter is enough for this refusal: unlike the time-order case, no
       // spatial order has to be set.
       Overlapping(b)->add_additional_segmenter_spec();
       Overlapping(b)->set_pairwise_reordering_swapping(true);
     },
     "Check failed: !overlappingspec.pairwise_reordering_swapping() "
     "pairwise_reordering_swappig is not supported when using multiple segmenters."},
    {"restrict from a file",
     [](RecognizerBundle* b) {
       // Naming a file is itself the fault; whether the file exists plays no part, because the
       // restrict has to carry its characters inline.
       LanguageRestrict* restrict = Zeqo(b)->add_language_restrict();
       restrict->set_language("zh");
       restrict->set_filename("zh.txt");
     },
     "Reading restricts from files is not supported on Android."},
    {"restrict without characters",
     [](RecognizerBundle* b) { Zeqo(b)->add_language_restrict()->set_language("zh"); },
     "One of filename and charset_as_in_charclasses has to be set for language restricts"},
    {"restrict with an unterminated range",
     [](RecognizerBundle* b) {
       LanguageRestrict* restrict = Zeqo(b)->add_language_restrict();
       restrict->set_language("zh");
       // The range opens with two brackets and closes with one, so the character after the first
       // closing bracket is missing and the terminator test fails.
       restrict->set_charset_as_in_charclasses("[[0x30-0x31]");
     },
     "Check failed: chars[range_end + 1] == \"]\" Char range not properly terminated"},
    {"restrict past U+10FFFF",
     [](RecognizerBundle* b) {
       LanguageRestrict* restrict = Zeqo(b)->add_language_restrict();
       restrict->set_language("zh");
       // 0x110000 is one past the last code point, 0x10FFFF. The start is written without 0x and
       // still parses, so the message is about the end of the range.
       restrict->set_charset_as_in_charclasses("[[41-0x110000]]");
     },
     "Check failed: end_cp != -1 Invalid range end"},
    // Classifiers.
    {"char classifier bundled without bytes",
     [](RecognizerBundle* b) {
       // Setting the name alone would pass, since the helper bundle carries placeholder bytes;
       // clearing them makes the BUNDLED name point at nothing. An empty classifier field is not
       // needed for COMPILED names.
       Zeqo(b)->set_classifier_name("BUNDLED");
       b->clear_char_classifier();
     },
     "Check failed: small_loglin != nullptr (BUNDLED classifier without a model in the bundle)"},
    {"char classifier unknown",
     [](RecognizerBundle* b) { Zeqo(b)->set_classifier_name("COMPILED:other"); },
     "Check failed: small_loglin != nullptr (no compiled classifier named 'other')"},
    {"char classifier by factory",
     [](RecognizerBundle* b) { Zeqo(b)->set_classifier_name("create_x"); },
     "Check failed: small_loglin != nullptr (classifier name 'create_x' is neither BUNDLED nor "
     "COMPILED:<name>)"},
    {"segmenter classifier without a name",
     [](RecognizerBundle* b) { Segmenter(b)->set_classifier_segmenter_classifier("COMPILED:"); },
     "Check failed: small_loglin_segmenter != nullptr (COMPILED: without a classifier name)"},
    {"garbage reader under a non-garbage recognizer",
     [](RecognizerBundle* b) { Zeqo(b)->set_produce_garbage(false); },
     "a reader with a garbage class under ZeqoSpec.produce_garbage false"},
    {"class priors without counts",
     [](RecognizerBundle* b) { b->mutable_ink_reader()->clear_alphabet_count(); },
     "Check failed: num == Size() "},
    {"relative sizes without geometries",
     [](RecognizerBundle* b) { Overlapping(b)->set_enable_unigram_relative_size(true); },
     "Check failed: char_geometries_->size() > 0 || spec_.feature_reader().empty() The feature "
     "reader is set but it does not contain any character geometry information. At the same "
     "time enable_relative_size, enable_unigram_relative_position, or "
     "enable_unigram_relative_size is set to true."},
    {"class text with three pieces",
     [](RecognizerBundle* b) { b->set_char_classes("# ok\nlower_zh a b\n"); },
     "Check failed: parts.size() <= 2 Bad line format lower_zh a b"},
    {"class text with a doubled space",
     [](RecognizerBundle* b) { b->set_char_classes("digits  0123"); },
     "Check failed: parts.size() <= 2 Bad line format digits  0123"},
    {"class text with a bad range start",
     [](RecognizerBundle* b) { b->set_char_classes("x [[-41]]"); },
     "Check failed: start_cp != -1 Invalid range start"},
    {"class text with three bounds",
     [](RecognizerBundle* b) { b->set_char_classes("x [[41-42-43]]"); },
     "Check failed: start_end_range.size() <= 2 Not a valid range: 41-42-43"},
    {"class text with an open range", [](RecognizerBundle* b) { b->set_char_classes("x [[41"); },
     "Check failed: range_end <= chars.size() - 1 Char range exceeds line end."},
    {"long class line cut at 128 bytes",
     [](RecognizerBundle* b) { b->set_char_classes("a b " + std::string(300, 'c')); },
     "Check failed: parts.size() <= 2 Bad line format a b " + std::string(124, 'c')},
    // Feature reader.
    {"neither characters nor garbage",
     [](RecognizerBundle* b) {
       // With both outputs off the reader could never yield a class. Both flags are printed as 0
       // or 1 in the message.
       b->mutable_ink_reader()->set_produce_characters(false);
       b->mutable_ink_reader()->set_produce_garbage(false);
     },
     "Invalid feature reader: produce_characters_ = 0 produce_garbage_ = 0"},
    {"one class box", [](RecognizerBundle* b) { b->mutable_ink_reader()->add_char_geometries(); },
     "Check failed: n == class_alphabet.Size() "},
    {"one backwards class box",
     [](RecognizerBundle* b) { b->mutable_ink_reader()->add_backwards_char_geometries(); },
     "Check failed: n == class_alphabet.Size() "},
    {"a count short",
     [](RecognizerBundle* b) { b->mutable_ink_reader()->mutable_alphabet_count()->RemoveLast(); },
     "InkReaderProto.alphabet_count has " + std::to_string(kClasses - 1) + " counts for " +
         std::to_string(kClasses) + " labels"},
    {"a zero count", [](RecognizerBundle* b) { b->mutable_ink_reader()->set_alphabet_count(3, 0); },
     "Check failed: alphabet_count_.Get(i) > 0 "},
    {"garbage label not last without garbage",
     [](RecognizerBundle* b) {
       // The swap exchanges the first and last labels, which takes the garbage label away from
       // index kClasses - 1. Its place matters once garbage output is off, because it then has to
       // be the final label.
       InkReaderProto* reader = b->mutable_ink_reader();
       reader->set_produce_garbage(false);
       reader->mutable_alphabet()->mutable_labels()->SwapElements(0, kClasses - 1);
     },
     "the garbage label must be the last label of a reader without garbage"},
    {"subset with three numbers",
     [](RecognizerBundle* b) { b->mutable_ink_reader()->set_feature_subset("[0,64,128)"); },
     "Check failed: first_second.size() == 2 Cannot parse IntervalSet from string '[0,64,128)' "
     "failed on part '0,64,128'."},
    {"subset past the vector",
     [](RecognizerBundle* b) { b->mutable_ink_reader()->set_feature_subset("[0,1089)"); },
     "feature subset interval [0,1089) outside [0,1088)"},
    {"external features", [](RecognizerBundle* b) { Settings(b)->set_external_features(""); },
     "Not supported on Android: external_features"},
    {"tip dynamics", [](RecognizerBundle* b) { WordLevel(b)->set_tip_dynamics(true); },
     "TipDyamics needs sanitize_t = erase_duplicates = true"},
    {"tip dynamics with both",
     [](RecognizerBundle* b) {
       // Supplying both companion flags answers the complaint of the row above, and tip dynamics
       // is still refused, now as unsupported. The two rows together fix the order of these
       // checks.
       WordLevel(b)->set_tip_dynamics(true);
       WordLevel(b)->set_sanitize_t(true);
       WordLevel(b)->set_erase_duplicates(true);
     },
     "not supported in Android"},
    {"baseline slope steps",
     [](RecognizerBundle* b) {
       // The correction is switched on because the step count belongs to it; -1 is just below the
       // lowest count allowed, 0.
       WordLevel(b)->set_baseline_slope_correction(true);
       WordLevel(b)->set_baseline_slope_correction_num_steps(-1);
     },
     "Check failed: num_steps >= 0 "},
    {"image slope before projection",
     [](RecognizerBundle* b) {
       // Two faults are set on purpose: the unsupported image slope and a projection range of 0.
       // The expected text shows that the image slope is checked first.
       WordLevel(b)->set_image_based_slope_correction(true);
       WordLevel(b)->set_projection_slope_correction(true);
       WordLevel(b)->set_projection_slope_correction_range(0);
     },
     "Not supported on Android: image_based_slope_correction"},
    {"projection range",
     [](RecognizerBundle* b) {
       // Zero is refused here, while the upper end is covered by the row below with 181, so the
       // accepted range is above 0 and at most 180.
       WordLevel(b)->set_projection_slope_correction(true);
       WordLevel(b)->set_projection_slope_correction_range(0);
     },
     "Check failed: range > 0 "},
    {"projection range above 180",
     [](RecognizerBundle* b) {
       WordLevel(b)->set_projection_slope_correction(true);
       WordLevel(b)->set_projection_slope_correction_range(181);
     },
     "WordLevelPreprocessingSettings.projection_slope_correction_range above 180"},
    {"baseline fit steps above 1000",
     [](RecognizerBundle* b) {
       // 1001 is the first count above the limit, which bounds the work that stored data can ask
       // of the fit.
       WordLevel(b)->set_baseline_slope_correction(true);
       WordLevel(b)->set_baseline_slope_correction_num_steps(1001);
     },
     "WordLevelPreprocessingSettings.baseline_slope_correction_num_steps above 1000"},
    {"slant steps above 1000",
     [](RecognizerBundle* b) {
       // The count is passed as a float, so a huge value such as 1e9 is possible without any
       // integer overflow; the limit of 1000 has to catch it.
       WordLevel(b)->set_slant_correction(true);
       WordLevel(b)->set_slant_correction_num_steps(1e9f);
     },
     "WordLevelPreprocessingSettings.slant_correction_num_steps above 1000"},
    {"multi-line threshold below -1",
     [](RecognizerBundle* b) {
       // -1 itself is still allowed, since the text says below -1; -1.5 is past that end.
       WordLevel(b)->set_multi_line_heuristic(true);
       WordLevel(b)->set_multi_line_threshold(-1.5);
     },
     "WordLevelPreprocessingSettings.multi_line_threshold below -1"},
    {"multi-line threshold NaN",
     [](RecognizerBundle* b) {
       // A NaN threshold is neither below nor above -1, so a plain less-than test would accept it.
       // The expected text is the one for a value that is too low.
       WordLevel(b)->set_multi_line_heuristic(true);
       WordLevel(b)->set_multi_line_threshold(std::nan(""));
     },
     "WordLevelPreprocessingSettings.multi_line_threshold below -1"},
    {"Bezier", [](RecognizerBundle* b) { WordLevel(b)->set_smooth_ink_bezier_direct(true); },
     "Not supported on Android: smooth_ink_bezier_direct"},
    {"bitmap height", [](RecognizerBundle* b) { Settings(b)->set_bitmap_height(0); },
     "Check failed: settings.bitmap_height() > 0 Bitmap height should be positive."},
    {"pen height", [](RecognizerBundle* b) { Settings(b)->set_bitmap_pen_height(0); },
     "Check failed: pen_height > 0 Pen size is non positive."},
    {"pen as high as the bitmap",
     [](RecognizerBundle* b) { Settings(b)->set_bitmap_pen_height(32); },
     "Check failed: pen_height < settings.bitmap_height() Pen height must be smaller than "
     "bitmap height"},
    {"an average short",
     [](RecognizerBundle* b) { Extractor(b)->mutable_features_avg()->RemoveLast(); },
     "FeatureExtractorProto.features_avg has 1087 values for 1088 features_range"},
    {"a NaN range", [](RecognizerBundle* b) { Extractor(b)->set_features_range(5, std::nanf("")); },
     "features_range holds a value that is not finite"},
    {"ranges for another vector",
     [](RecognizerBundle* b) {
       // Both lists shrink to 1087 entries and so agree with each other, which gets past the
       // comparison of the two. The fault is that the settings still produce a vector of 1088
       // values.
       Extractor(b)->mutable_features_avg()->RemoveLast();
       Extractor(b)->mutable_features_range()->RemoveLast();
     },
     "Check failed: featurevector->size() == features_range_.size() "},
    {"bitmap side", [](RecognizerBundle* b) { Settings(b)->set_bitmap_feature_size(9); },
     "FeatureExtractorProto.bitmap_dimensionality 64 is not 9 squared"},
    {"histograms without boundaries",
     [](RecognizerBundle* b) { Extractor(b)->set_num_pointwise_histograms(1); },
     "FeatureExtractorProto.num_pointwise_histograms 1 but 0 pointwise_histogram_boundaries"},
    {"more boundaries than bins",
     [](RecognizerBundle* b) {
       // Eleven boundaries, 0 to 10, ascending and finite, are one more than the ten bins can
       // take, so the count is the fault and not the order.
       Settings(b)->set_pointwise_features(true);
       Extractor(b)->set_num_pointwise_histograms(1);
       auto* boundaries = Extractor(b)->add_pointwise_histogram_boundaries();
       for (int i = 0; i < 11; ++i) boundaries->add_boundaries(i);
     },
     "pointwise_histogram_boundaries hold more boundaries than bins"},
    {"more histograms than per-point values",
     [](RecognizerBundle* b) {
       // Version 0 settings give 16 values per point, and each histogram describes one of them, so
       // a seventeenth has nothing to describe. Every histogram gets a boundary to keep the checks
       // on missing and empty boundaries out of the way.
       Settings(b)->set_pointwise_features(true);
       Extractor(b)->set_num_pointwise_histograms(17);
       for (int i = 0; i < 17; ++i)
         Extractor(b)->add_pointwise_histogram_boundaries()->add_boundaries(1);
     },
     "FeatureExtractorProto.num_pointwise_histograms above the 16 per-point values"},
    {"a histogram without boundaries",
     [](RecognizerBundle* b) {
       // The stored count and the number of boundary messages are both 1, so they agree; the
       // message itself is empty, which is the fault.
       Extractor(b)->set_num_context_histograms(1);
       Extractor(b)->add_context_histogram_boundaries();
     },
     "context_histogram_boundaries holds a histogram without boundaries"},
    {"boundaries not ascending",
     [](RecognizerBundle* b) {
       // 2 followed by 1 breaks the order. Equal neighbours are allowed, as the accepted row with
       // 0.5 twice shows, so ascending here means never falling.
       Extractor(b)->set_num_context_histograms(1);
       auto* boundaries = Extractor(b)->add_context_histogram_boundaries();
       boundaries->add_boundaries(2);
       boundaries->add_boundaries(1);
     },
     "context_histogram_boundaries are not ascending"},
    {"a NaN boundary",
     [](RecognizerBundle* b) {
       // A single NaN cannot break the order with a neighbour, so it needs a test of its own.
       // Infinity is accepted as a closing boundary, which is why the message names NaN and not
       // all non-finite values.
       Extractor(b)->set_num_context_histograms(1);
       Extractor(b)->add_context_histogram_boundaries()->add_boundaries(std::nanf(""));
     },
     "context_histogram_boundaries holds NaN"},
    {"Sobel without the pixel block",
     [](RecognizerBundle* b) {
       // Sobel values are derived from the bitmap block, so turning that block off while keeping
       // them on leaves them without input.
       Settings(b)->set_bitmap_features(false);
       Settings(b)->set_sobel_features(true);
     },
     "InkFeatureSettings.sobel_features and oriented_bitmap_features need bitmap_features"},
    {"basin fill without the pixel block",
     [](RecognizerBundle* b) {
       // The oriented bitmap depends on the pixel block in the same way and shares the message
       // with the Sobel case.
       Settings(b)->set_bitmap_features(false);
       Settings(b)->set_oriented_bitmap_features(true);
     },
     "InkFeatureSettings.sobel_features and oriented_bitmap_features need bitmap_features"},
    {"empty resized bitmap", [](RecognizerBundle* b) { Settings(b)->set_bitmap_feature_size(0); },
     "InkFeatureSettings.bitmap_feature_size must be at least 1"},
    {"context radius above the bitmap",
     [](RecognizerBundle* b) {
       // The upper limit is the bitmap height, 32 in the built-in settings: 32 passes in the
       // accepted table and 33 is the first radius refused.
       Settings(b)->set_context_features(true);
       Settings(b)->add_context_radii(33);
     },
     "InkFeatureSettings.context_radii entry 33 outside 0..32"},
    {"negative context radius",
     [](RecognizerBundle* b) {
       Settings(b)->set_context_features(true);
       Settings(b)->add_context_radii(-1);
     },
     "InkFeatureSettings.context_radii entry -1 outside 0..32"},
    {"empty context patch",
     [](RecognizerBundle* b) {
       // A patch must have at least one pixel per side, so its range starts at 1, unlike the
       // context radii, where 0 is allowed.
       Settings(b)->set_context_features(true);
       Settings(b)->set_context_patch_size(0);
     },
     "InkFeatureSettings.context_patch_size 0 outside 1..32"},
    {"dropped entry twice",
     [](RecognizerBundle* b) {
       // Entry 15 is the last valid index of 16 values, so only the repetition is at fault. A
       // value counted twice as dropped would make the per-point count one too small.
       Settings(b)->set_pointwise_features(true);
       Settings(b)->add_dropped_pointwise_features(15);
       Settings(b)->add_dropped_pointwise_features(15);
     },
     "InkFeatureSettings.dropped_pointwise_features are not distinct and ascending"},
    {"dropped entries descending",
     [](RecognizerBundle* b) {
       // Both entries are in range and distinct; the fault is the order, since 3 comes after 5.
       Settings(b)->set_pointwise_features(true);
       Settings(b)->add_dropped_pointwise_features(5);
       Settings(b)->add_dropped_pointwise_features(3);
     },
     "InkFeatureSettings.dropped_pointwise_features are not distinct and ascending"},
    {"dropped entry past the vector",
     [](RecognizerBundle* b) {
       // Indices run from 0 to 15 for 16 values, so 16 is the first one outside. Compare the row
       // with 15 twice, which fails for another reason.
       Settings(b)->set_pointwise_features(true);
       Settings(b)->add_dropped_pointwise_features(16);
     },
     "InkFeatureSettings.dropped_pointwise_features entry 16 outside the 16 per-point values"},
    {"stroke direction image without rows",
     [](RecognizerBundle* b) {
       // With no rows the image would hold no values at all; rows and bins are tested together, so
       // this row and the next expect the same text.
       Settings(b)->set_stroke_direction_features(true);
       Settings(b)->set_stroke_direction_rows(0);
     },
     "InkFeatureSettings.stroke_direction_rows and stroke_direction_bins must be at least 1"},
    {"stroke direction image without bins",
     [](RecognizerBundle* b) {
       Settings(b)->set_stroke_direction_features(true);
       Settings(b)->set_stroke_direction_bins(0);
     },
     "InkFeatureSettings.stroke_direction_rows and stroke_direction_bins must be at least 1"},
    {"char-global levels above 64",
     [](RecognizerBundle* b) {
       // The number of values grows with the square of the levels, 16 v(v + 1)/2, so the limit
       // matters for size: 64 levels already give 33280 values in one direction.
       Settings(b)->set_char_global_features(true);
       Settings(b)->mutable_char_global_features_settings()->set_vertical_slice_levels(65);
     },
     "CharGlobalFeaturesSettings.vertical_slice_levels 65 outside 0..64"},
    {"char-global scan lines of 0",
     [](RecognizerBundle* b) {
       // The scan line count starts at 1, not 0, unlike the slice levels, where 0 is inside the
       // range.
       Settings(b)->set_char_global_features(true);
       Settings(b)->mutable_char_global_features_settings()->set_horizontal_scan_lines(0);
     },
     "CharGlobalFeaturesSettings.horizontal_scan_lines 0 outside 1..1000"},
    {"char-global direction bins above 360",
     [](RecognizerBundle* b) {
       Settings(b)->set_char_global_features(true);
       Settings(b)->mutable_char_global_features_settings()->set_direction_bins(361);
     },
     "CharGlobalFeaturesSettings.direction_bins 361 outside 1..360"},
    {"deltas without directions",
     [](RecognizerBundle* b) {
       // One delta and no direction: the two lists are read in pairs, so their lengths must match
       // before any entry is looked at.
       Settings(b)->set_pointwise_features(true);
       Settings(b)->set_augmented_delta_features(true);
       Settings(b)->mutable_augmented_delta_feature_settings()->add_deltas(2);
     },
     "Check failed: settings.deltas_size() == settings.directions_size() "},
    {"zero delta",
     [](RecognizerBundle* b) {
       // The pair is complete here, which gets past the length comparison and leaves the delta of
       // 0 as the fault.
       Settings(b)->set_pointwise_features(true);
       Settings(b)->set_augmented_delta_features(true);
       auto* deltas = Settings(b)->mutable_augmented_delta_feature_settings();
       deltas->add_deltas(0);
       deltas->add_directions(AugmentedDeltaFeatureSettings::FORWARD);
     },
     "Check failed: delta > 0 Specified delta length must be greater than 0."},
    {"negative bins", [](RecognizerBundle* b) { Settings(b)->set_context_histogram_bins(-1); },
     "InkFeatureSettings.context_histogram_bins is negative"},
    {"empty eight-direction grid",
     [](RecognizerBundle* b) {
       // The second block is changed instead of the first, so the row also shows that the check
       // goes past block 0.
       Settings(b)->mutable_eight_direction_feature_settings(1)->set_grid_size(0);
     },
     "EightDirectionFeatureSettings needs positive sizes"},
    {"a vector above 2^24",
     [](RecognizerBundle* b) {
       // 512 * 512 cells with 64 planes make 16777216 values, exactly 2^24, which alone would
       // still fit. The other block adds 512 and the bitmap 64, giving the 16777792 in the
       // message. Image size, grid and planes each stay at the edge of their own limits, so only
       // the total is refused.
       auto* block = Settings(b)->mutable_eight_direction_feature_settings(0);
       block->set_image_size(512);
       block->set_grid_size(512);
       block->set_direction_planes(64);
     },
     "feature vector of 16777792 values, above 2^24"},
    {"eight-direction grid finer than the image",
     [](RecognizerBundle* b) {
       // A grid of 65 cells on a smaller image would leave cells narrower than one pixel; grid and
       // image of equal size are allowed.
       Settings(b)->mutable_eight_direction_feature_settings(0)->set_grid_size(65);
     },
     "EightDirectionFeatureSettings.image_size below grid_size"},
    {"eight-direction end counts outside the planes",
     [](RecognizerBundle* b) {
       // Eight direction planes plus two for stroke ends make ten, so eleven sectors exceed the
       // upper bound by one. Ten is accepted in the other table.
       auto* block = Settings(b)->mutable_eight_direction_feature_settings(0);
       block->set_endpoint_planes(true);
       block->set_direction_sectors(11);
     },
     "EightDirectionFeatureSettings with endpoint_planes needs 2 <= direction_sectors <= "
     "direction_planes + 2"},
    {"eight-direction end counts with one sector",
     [](RecognizerBundle* b) {
       // The lower bound of the same condition: one sector is too few once two planes are given to
       // stroke ends, so both rows expect one text.
       auto* block = Settings(b)->mutable_eight_direction_feature_settings(0);
       block->set_endpoint_planes(true);
       block->set_direction_sectors(1);
     },
     "EightDirectionFeatureSettings with endpoint_planes needs 2 <= direction_sectors <= "
     "direction_planes + 2"},
    {"negative eight-direction reach",
     [](RecognizerBundle* b) {
       // A reach of 0 passes in the accepted table, so -1 is the first value refused.
       Settings(b)->mutable_eight_direction_feature_settings(1)->set_sampling_reach(-1);
     },
     "EightDirectionFeatureSettings.sampling_reach is negative"},
    {"eight-direction image above 512",
     [](RecognizerBundle* b) {
       Settings(b)->mutable_eight_direction_feature_settings(0)->set_image_size(513);
     },
     "EightDirectionFeatureSettings.image_size above 512"},
    {"more than 64 eight-direction planes",
     [](RecognizerBundle* b) {
       // 63 direction planes would pass alone; the two endpoint planes bring the sum to 65, one
       // above the limit.
       auto* block = Settings(b)->mutable_eight_direction_feature_settings(0);
       block->set_direction_planes(63);
       block->set_endpoint_planes(true);
     },
     "EightDirectionFeatureSettings has more than 64 planes"},
};

TEST(HwConfigCheckTest, BuiltInDataPasses) {
  // The baseline for the two tables: if the unchanged bundle did not pass, a refusal in the other
  // tests would prove nothing about the change. The separate calls show which part failed when the
  // bundle check does.
  const RecognizerBundle bundle = BuiltInBundle();
  std::string error;
  EXPECT_TRUE(CheckRecognizerSpec(bundle.spec(), &error)) << error;
  EXPECT_TRUE(CheckInkReaderProto(bundle.ink_reader(), &error)) << error;
  EXPECT_TRUE(CheckRecognizerBundle(bundle, IsCompiled, &error)) << error;
  EXPECT_TRUE(CheckCharClassText(bundle.char_classes(), &error)) << error;
}

TEST(HwConfigCheckTest, MutationsAreRefusedWithTheirTexts) {
  for (const Mutation& m : kMutations) {
    // Installed before the bundle is built and checked, and renewed for each row, so text logged
    // by one row cannot count against another.
    hmm_testing::ScopedLogCapture log;
    RecognizerBundle bundle = BuiltInBundle();
    m.mutate(&bundle);
    std::string error;
    EXPECT_FALSE(CheckRecognizerBundle(bundle, IsCompiled, &error)) << m.name;
    // Compares the whole text, because callers log it as it stands. It also tells a refusal for
    // the intended reason from one caused by some other fault in the same row.
    EXPECT_EQ(error, m.error) << m.name;
    EXPECT_EQ(log.text(), "") << m.name << ": checks log nothing";
  }
}

TEST(HwConfigCheckTest, AcceptedVariants) {
  // Values on the permitted side of the limits tested above. A check that became too strict would
  // still pass the refusal test, and this table is what would catch it.
  const struct {
    const char* name;
    std::function<void(RecognizerBundle*)> mutate;
  } kAccepted[] = {
      {"an empty subset",
       [](RecognizerBundle* b) { b->mutable_ink_reader()->set_feature_subset(""); }},
      {"a subset",
       [](RecognizerBundle* b) {
         // Picks 64 + 512 = 576 of the 1088 values. A subset leaves the full vector as it is, so
         // the stored averages and ranges still match and need no change.
         b->mutable_ink_reader()->set_feature_subset("[0,64),[576,1088)");
       }},
      {"a zero range", [](RecognizerBundle* b) { Extractor(b)->set_features_range(7, 0.0f); }},
      {"eight-direction end counts in planes 8 and 9 of 10, a reach of 0",
       [](RecognizerBundle* b) {
         // Ten planes on an 8 by 8 grid make this block 640 values instead of 512, and the whole
         // vector 1216 instead of 1088. The stored ranges and averages no longer fit and are
         // cleared, since absent lists mean no normalisation.
         auto* block = Settings(b)->mutable_eight_direction_feature_settings(0);
         block->set_direction_planes(8);
         block->set_direction_sectors(10);
         block->set_endpoint_planes(true);
         block->set_sampling_reach(0);
         Extractor(b)->clear_features_range();
         Extractor(b)->clear_features_avg();
       }},
      {"context histogram bins with ties, closed by infinity; radii 0 and the bitmap height",
       [](RecognizerBundle* b) {
         // The added histogram lengthens the vector, so ranges and averages are cleared here too.
         // The radii 0 and 32 are the two ends of the allowed range.
         Settings(b)->set_context_features(true);
         Settings(b)->add_context_radii(0);
         Settings(b)->add_context_radii(32);
         Extractor(b)->set_num_context_histograms(1);
         auto* boundaries = Extractor(b)->add_context_histogram_boundaries();
         for (float v : {0.5f, 0.5f, HUGE_VALF}) boundaries->add_boundaries(v);
         Extractor(b)->clear_features_range();
         Extractor(b)->clear_features_avg();
       }},
      {"no normalisation",
       [](RecognizerBundle* b) {
         // Both lists go together: clearing just one would leave their lengths different, which is
         // refused.
         Extractor(b)->clear_features_range();
         Extractor(b)->clear_features_avg();
       }},
      {"forced alignment with an engine",
       [](RecognizerBundle* b) {
         // Forced alignment is refused without an engine; an engine address is enough to allow it,
         // and the value 9 is not followed by the checks.
         b->mutable_spec()->set_forced_alignment(true);
         b->mutable_spec()->mutable_hmm_engine()->set_native_engine_pointer(9);
       }},
      {"bundled classifiers with bytes",
       [](RecognizerBundle* b) {
         Zeqo(b)->set_classifier_name("BUNDLED");
         Segmenter(b)->set_classifier_segmenter_classifier("BUNDLED");
       }},
      {"several segmenters, time order without a spatial order",
       [](RecognizerBundle* b) {
         // The flag is set to false explicitly, so the row also shows that its value counts and
         // not its presence.
         Overlapping(b)->add_additional_segmenter_spec()->set_enable_spatial_substroke_order(false);
         Overlapping(b)->set_enable_substroke_time_order(true);
       }},
      {"bigram options (refused at request time)",
       [](RecognizerBundle* b) { Overlapping(b)->set_enable_whitespace(true); }},
      {"lm and word list BUNDLED",
       [](RecognizerBundle* b) {
         b->mutable_spec()->set_lm_path("BUNDLED");
         b->mutable_spec()->set_wordlist_path("BUNDLED");
       }},
      {"a restrict",
       [](RecognizerBundle* b) {
         auto* restrict = Zeqo(b)->add_language_restrict();
         restrict->set_language("EN");
         // Three forms in one list: an ordinary range, a range whose start is above its end, and a
         // single opening bracket, which is taken as a literal character because only a doubled
         // one opens a range.
         restrict->set_charset_as_in_charclasses("a[[0x30-0x32]]b[[0x32-0x30]]a[b");
       }},
      {"a name-only and a suffixed class line",
       [](RecognizerBundle* b) { b->set_char_classes("punct\nlatin_en_gb [[41]]\n\n#  x y z\n"); }},
  };
  for (const auto& a : kAccepted) {
    RecognizerBundle bundle = BuiltInBundle();
    a.mutate(&bundle);
    std::string error;
    EXPECT_TRUE(CheckRecognizerBundle(bundle, IsCompiled, &error)) << a.name << ": " << error;
  }
}

TEST(HwConfigCheckTest, Sizes) {
  // Default settings add no deltas, heights or planes and drop nothing, so the per-point count is
  // the bare base count of the version.
  for (int version = 0; version <= 5; ++version) {
    InkFeatureSettings settings;
    settings.set_pointwise_features_version(
        static_cast<InkFeatureSettings::PointwiseFeatureVersion>(version));
    static const int64_t kBase[] = {16, 18, 20, 21, 23, 23};
    EXPECT_EQ(PerPointValueCount(settings), kBase[version]);
  }
  // Version 6 is just past the last known one; the -1 lets a caller tell an unknown version from a
  // real count.
  EXPECT_EQ(PointwiseBaseCount(6), -1);
  // The total fits 29 histograms of ten bins, 290 values, plus the 1024 bitmap values and one for
  // the stroke count.
  EXPECT_EQ(FeatureVectorLength(InkFeatureSettings(), 20, 9, 1024), 1315);

  const RecognizerBundle bundle = BuiltInBundle();
  const FeatureExtractorProto& extractor = bundle.ink_reader().feature_extractor();
  // The built-in vector is two eight-direction blocks of 512 values and a bitmap of 64, which
  // gives the 1088 that the rows on averages, ranges and subsets rely on.
  EXPECT_EQ(FeatureVectorLength(extractor.settings(), 0, 0, 64), 1088);

  // With the default 8 bins and 4 levels each way: 52 + 8 + 16 * 10 + 16 * 10 = 380. Dots and
  // intersections add 4.
  CharGlobalFeaturesSettings global;
  EXPECT_EQ(CharGlobalDimensionality(global), 380);
  global.set_dot_and_intersection_features(true);
  EXPECT_EQ(CharGlobalDimensionality(global), 384);
  // One level each way leaves 52 + 8 + 16 + 16 = 92, which checks the growth by levels apart from
  // the constant part.
  CharGlobalFeaturesSettings small;
  small.set_horizontal_slice_levels(1);
  small.set_vertical_slice_levels(1);
  EXPECT_EQ(CharGlobalDimensionality(small), 92);

  // The defaults are an 8 by 8 grid with 8 planes, 64 * 8 = 512 values; two endpoint planes make
  // it 64 * 10 = 640.
  EightDirectionFeatureSettings block;
  EXPECT_EQ(EightDirectionBlockSize(block), 512);
  block.set_endpoint_planes(true);
  EXPECT_EQ(EightDirectionBlockSize(block), 640);

  // Other features are switched off so that the length comes from the old fields alone. No blocks
  // are listed, which is the condition for the conversion: the variant yields two blocks of 512
  // values, and the second ignores pen-up movement through a weight of 0.
  InkFeatureSettings legacy;
  legacy.set_pointwise_features(false);
  legacy.set_context_features(false);
  legacy.set_bitmap_features(false);
  legacy.set_stroke_count_feature(false);
  legacy.set_eight_direction_features(true);
  legacy.set_eight_direction_variant(InkFeatureSettings::WITH_AND_WITHOUT_PEN_UP);
  EXPECT_EQ(FeatureVectorLength(legacy, 0, 0, 0), 1024);
  ASSERT_EQ(EffectiveEightDirectionBlocks(legacy).size(), 2u);
  EXPECT_EQ(EffectiveEightDirectionBlocks(legacy)[1].pen_up_weight(), 0.0f);

  // Rows times bins is 4 * 10^18, which still fits in 64 bits, but multiplying it by 3 would
  // overflow. The result must stop at kTooManyValues, so that a later comparison with a limit sees
  // a large number and not a negative one.
  InkFeatureSettings huge;
  huge.set_quadratic_feature_vector(true);
  huge.set_stroke_direction_features(true);
  huge.set_stroke_direction_rows(2000000000);
  huge.set_stroke_direction_bins(2000000000);
  EXPECT_EQ(FeatureVectorLength(huge, 0, 0, 0), kTooManyValues) << "saturates, never wraps";
}

TEST(HwConfigCheckTest, FeatureSubsets) {
  // Four spellings of the same selection, 64 + 512 = 576 values: without a comma, with one, with a
  // blank and a trailing comma, and with an interval inside another. The last shows that
  // overlapping indices are counted once.
  for (const char* text :
       {"[0,64)[576,1088)", "[0,64),[576,1088)", "[0,64), [576,1088),", "[0,64)[0,32)[576,1088)"}) {
    std::vector<std::pair<int64_t, int64_t>> intervals;
    int64_t selected = 0;
    std::string error;
    ASSERT_TRUE(ParseFeatureSubset(text, 1088, &intervals, &selected, &error)) << text << error;
    EXPECT_EQ(selected, 576) << text;
  }
  std::vector<std::pair<int64_t, int64_t>> intervals;
  // Starts at 7 so that the test can tell a count written as 0 from one left untouched.
  int64_t selected = 7;
  std::string error;
  EXPECT_TRUE(ParseFeatureSubset("", 1088, &intervals, &selected, &error));
  EXPECT_EQ(selected, 0);
  // In turn: three numbers, a bound that is no number, a single bound, a start below 0, and an end
  // before its start.
  for (const char* bad : {"[0,64,128)", "[a,4)", "[1)", "[-1,4)", "[5,4)"}) {
    EXPECT_FALSE(ParseFeatureSubset(bad, 1088, &intervals, &selected, &error)) << bad;
  }
  EXPECT_FALSE(ParseFeatureSubset("[0,64,128)", 1088, &intervals, &selected, &error));
  EXPECT_EQ(error,
            "Check failed: first_second.size() == 2 Cannot parse IntervalSet from string "
            "'[0,64,128)' failed on part '0,64,128'.");
}

TEST(HwConfigCheckTest, ClassifierNames) {
  ClassifierSource source;
  std::string compiled, error;
  EXPECT_TRUE(ParseClassifierName("BUNDLED", true, IsCompiled, &source, &compiled, &error));
  EXPECT_EQ(source, ClassifierSource::kBundled);
  EXPECT_TRUE(ParseClassifierName("COMPILED:zh20150406_wemoji_i18n_bundle_char", false, IsCompiled,
                                  &source, &compiled, &error));
  EXPECT_EQ(source, ClassifierSource::kCompiled);
  EXPECT_EQ(compiled, "zh20150406_wemoji_i18n_bundle_char");
  // The function is empty here, and calling an empty std::function throws std::bad_function_call;
  // the name has to be refused without a call.
  EXPECT_FALSE(ParseClassifierName("COMPILED:x", true, nullptr, &source, &compiled, &error));
  // The colon is part of the prefix, so a name that merely begins with COMPILED is treated as an
  // unknown form.
  EXPECT_FALSE(ParseClassifierName("COMPILEDx", true, IsCompiled, &source, &compiled, &error));
  EXPECT_FALSE(
      ParseClassifierName(std::string(500, 'q'), true, IsCompiled, &source, &compiled, &error));
  // Of the 500 characters, 128 appear in the message, so stored text cannot make a log entry
  // arbitrarily long. The cut applies to the quoted name, not to the message as a whole.
  EXPECT_EQ(error, "classifier name '" + std::string(128, 'q') +
                       "' is neither BUNDLED nor COMPILED:<name>");
}

TEST(HwConfigCheckTest, FileRanges) {
  // A range may end exactly at the end of the file, as 5 + 5 = 10 does, but must not be empty. In
  // the last two cases offset plus length exceeds INT64_MAX, so the sum cannot be formed directly;
  // comparing the length with size - offset avoids that.
  const struct {
    int64_t offset, length, size;
    bool ok;
  } kCases[] = {
      {0, 10, 10, true},
      {5, 5, 10, true},
      {0, 0, 10, false},
      {-1, 5, 10, false},
      {6, 5, 10, false},
      {11, 1, 10, false},
      {0, -1, 10, false},
      {INT64_MAX, INT64_MAX, INT64_MAX, false},
      {1, INT64_MAX, INT64_MAX, false},
  };
  for (const auto& c : kCases) {
    std::string error;
    EXPECT_EQ(CheckFileRange(c.offset, c.length, c.size, &error), c.ok)
        << c.offset << " " << c.length << " " << c.size;
  }
  std::string error;
  // The result was covered by the table; this call is made for its message, which names length,
  // offset and file size in that order.
  CheckFileRange(6, 5, 10, &error);
  EXPECT_EQ(error, "range of 5 bytes at 6 does not lie in a file of 10 bytes");
}

TEST(HwConfigCheckTest, CharListsMustBeUtf8) {
  const struct {
    const char* list;
    bool ok;
  } kCases[] = {
      {"abc", true},
      {"\xe4\xb8\xad\xf0\x9f\x98\x80[[0x30-0x31]]", true},  // a CJK character, an emoji
      {"\xef\xbf\xbd", true},                               // U+FFFD itself
      {"a\x80", false},                                     // stray continuation byte
      {"\xe4\xb8", false},                                  // cut inside a character
      {"\xe4\x41\x42", false},                              // lead byte without continuation
      {"\xc0\xaf", false},                                  // overlong '/'
      {"\xf4\x90\x80\x80", false},                          // above U+10FFFF
  };
  for (const auto& c : kCases) {
    std::string error;
    // PrintToString shows the bytes as escapes, which keeps a failure readable for lists that are
    // not valid text.
    EXPECT_EQ(CheckCharList(c.list, &error), c.ok) << ::testing::PrintToString(c.list);
    if (!c.ok) {
      EXPECT_EQ(error, "character list is not UTF-8");
    }
  }
}

TEST(HwConfigCheckTest, SanitizeStoredSpec) {
  RecognizerSpec spec;
  // The address and the thread count are both out of bounds, so one call has to change and report
  // the two independently.
  spec.mutable_hmm_engine()->set_native_engine_pointer(0x12345678);
  spec.set_num_threads(500);
  {
    hmm_testing::ScopedLogCapture log;
    SanitizeStoredSpec(&spec);
    EXPECT_TRUE(log.Contains("native_engine_pointer ignored"));
    EXPECT_TRUE(log.Contains("num_threads 500 capped at 32"));
  }
  EXPECT_EQ(spec.hmm_engine().native_engine_pointer(), 0);
  // Only the address is cleared and the engine message stays, so a later test for the presence of
  // an engine gives the same answer as before.
  EXPECT_TRUE(spec.has_hmm_engine());
  EXPECT_EQ(spec.num_threads(), 32);
  // A second pass on the same spec, with a new capture, shows that the cleaned values do not
  // trigger the warnings again.
  hmm_testing::ScopedLogCapture log;
  SanitizeStoredSpec(&spec);
  EXPECT_EQ(log.text(), "") << "nothing to change, nothing logged";
}

}  // namespace
}  // namespace research_handwriting
