/*
 * Checks a stored recognizer description before use: each check stops at its first failure, writes
 * one message to *error and returns false. CheckRecognizerBundle leads the way: it checks the spec
 * with its segmenters, then the ink reader with its feature extractor, and after these the
 * conditions that tie the two together and the classifier names. The sizing functions compute how
 * many values the feature settings yield, in arithmetic that saturates instead of overflowing, and
 * the extractor and reader checks compare stored tables and limits with those sizes.
 * SanitizeStoredSpec stands apart: it edits a spec in place and reports nothing to its caller but
 * log warnings.
 */
#include "research/handwriting/proto/config_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/proto/data.pb.h"
#include "research/handwriting/proto/recognizer_spec_fields.h"
#include "research/handwriting/util/util.h"

namespace research_handwriting {
namespace {

// Counted in bytes, so a cut can fall inside a multi-byte UTF-8 character.
constexpr size_t kMaxDataText = 128;
constexpr int kMaxThreads = 32;
constexpr int kMaxBeam = 10000;
// CheckInkReaderProto compares this byte for byte with the labels of the alphabet.
constexpr char kGarbageLabel[] = "\xe2\x8a\xa5";

// Text taken from stored data, cut for an error message.
std::string DataText(const std::string& text) {
  return text.size() <= kMaxDataText ? text : text.substr(0, kMaxDataText);
}

// Returns false in every case, so a check can end with "return Fail(...)". It writes through error
// without a test, so the pointer must be valid wherever a check can fail.
bool Fail(const std::string& message, std::string* error) {
  *error = message;
  return false;
}

// Saturating arithmetic over non-negative counts.
int64_t Clamp(int64_t v) { return v < 0 ? 0 : std::min(v, kTooManyValues); }
// Both operands are clamped to 0..kTooManyValues before the sum, so a huge or negative field taken
// from a proto cannot wrap the total; a negative one counts as 0. That also hides negative fields,
// which is why the checks below refuse them separately.
int64_t Add(int64_t a, int64_t b) { return std::min(Clamp(a) + Clamp(b), kTooManyValues); }
int64_t Mul(int64_t a, int64_t b) {
  a = Clamp(a);
  b = Clamp(b);
  // The division decides whether a * b would pass the cap without forming the product, which could
  // itself overflow. Testing a against 0 first keeps the division valid.
  if (a != 0 && b > kTooManyValues / a) return kTooManyValues;
  return a * b;
}
// m, or m + m(m + 1)/2 with the pairwise expansion.
int64_t Expanded(int64_t m, bool expand) {
  m = Clamp(m);
  if (!expand) return m;
  // The second term counts the unordered pairs, squares included: m = 3 gives 3 + 3 * 4 / 2 = 9.
  // When the product saturates it is still halved, so the result is then at least half of
  // kTooManyValues but not necessarily the cap itself; limits compared with it have to lie below
  // that half.
  return Add(m, Mul(m, Add(m, 1)) / 2);
}

// Takes a double so that float and integer fields can both be passed.
bool Finite(double v) { return std::isfinite(v); }

// 1 to `bins` boundaries, ascending (ties allowed), no NaN; infinities may close the last bin.
bool CheckHistogramBoundaries(const HistogramBoundaries& histogram, int32_t bins, const char* name,
                              std::string* error) {
  const auto& b = histogram.boundaries();
  if (b.empty()) return Fail(std::string(name) + " holds a histogram without boundaries", error);
  // With bins at 0 this refuses every histogram, because an empty one has already failed above.
  if (b.size() > bins) return Fail(std::string(name) + " hold more boundaries than bins", error);
  for (int i = 0; i < b.size(); ++i) {
    // NaN has to be caught before the order test: a comparison with NaN is false, so the test
    // below would let it through.
    if (std::isnan(b.Get(i))) return Fail(std::string(name) + " holds NaN", error);
    if (i > 0 && b.Get(i) < b.Get(i - 1)) {
      return Fail(std::string(name) + " are not ascending", error);
    }
  }
  return true;
}

bool AllFinite(const google::protobuf::RepeatedField<float>& values, const char* name,
               std::string* error) {
  for (float v : values) {
    if (!Finite(v)) return Fail(std::string(name) + " holds a value that is not finite", error);
  }
  return true;
}

// Named int fields that size a family must not be negative.
bool NotNegative(std::initializer_list<std::pair<const char*, int64_t>> fields,
                 std::string* error) {
  for (const auto& field : fields) {
    if (field.second < 0) {
      return Fail(std::string("InkFeatureSettings.") + field.first + " is negative", error);
    }
  }
  return true;
}

// Options of the word-level preprocessing not in this build, and its step checks, in the order
// the preprocessing reaches them.
bool CheckWordLevel(const WordLevelPreprocessingSettings& s, std::string* error) {
  // No path with tip_dynamics set succeeds; the two flags merely choose which message is reported.
  if (s.tip_dynamics()) {
    if (!s.sanitize_t() || !s.erase_duplicates()) {
      return Fail("TipDyamics needs sanitize_t = erase_duplicates = true", error);
    }
    return Fail("not supported in Android", error);
  }
  // Stated as the negation of what is required, so that NaN fails too; "num_steps < 0" would be
  // false for NaN and let it pass. The other negated comparisons in these checks work the same
  // way.
  if (s.baseline_slope_correction() && !(s.baseline_slope_correction_num_steps() >= 0 &&
                                         Finite(s.baseline_slope_correction_num_steps()))) {
    return Fail("Check failed: num_steps >= 0 ", error);
  }
  if (s.image_based_slope_correction()) {
    return Fail("Not supported on Android: image_based_slope_correction", error);
  }
  // An infinite range passes here and is stopped by the upper bound of 180 further down.
  if (s.projection_slope_correction() && !(s.projection_slope_correction_range() > 0)) {
    return Fail("Check failed: range > 0 ", error);
  }
  if (s.image_based_slant_correction()) {
    return Fail("Not supported on Android: image_based_slant_correction", error);
  }
  if (s.resample_ramner()) return Fail("Not supported on Android: resample_ramner", error);
  if (s.smooth_ink_bezier()) return Fail("Not supported on Android: smooth_ink_bezier", error);
  if (s.smooth_ink_bezier_direct()) {
    return Fail("Not supported on Android: smooth_ink_bezier_direct", error);
  }
  if (s.slant_correction() &&
      !(s.slant_correction_num_steps() >= 0 && Finite(s.slant_correction_num_steps()))) {
    return Fail("Check failed: num_steps >= 0 ", error);
  }
  // Beyond these the slope and slant searches take unbounded time and memory.
  if (s.projection_slope_correction() && s.projection_slope_correction_range() > 180) {
    return Fail("WordLevelPreprocessingSettings.projection_slope_correction_range above 180",
                error);
  }
  if (s.baseline_slope_correction() && s.baseline_slope_correction_num_steps() > 1000) {
    return Fail("WordLevelPreprocessingSettings.baseline_slope_correction_num_steps above 1000",
                error);
  }
  if (s.slant_correction() && s.slant_correction_num_steps() > 1000) {
    return Fail("WordLevelPreprocessingSettings.slant_correction_num_steps above 1000", error);
  }
  // A lower threshold can join a line whose points share one x, which the line join refuses.
  if (s.multi_line_heuristic() && !(s.multi_line_threshold() >= -1.0)) {
    return Fail("WordLevelPreprocessingSettings.multi_line_threshold below -1", error);
  }
  return true;
}

bool CheckRestricts(const google::protobuf::RepeatedPtrField<LanguageRestrict>& restricts,
                    std::string* error) {
  // No output is passed, since just the verdict and the error text are wanted here.
  return LoadLanguageRestricts(restricts, nullptr, error);
}

bool CheckOverlappingSpec(const RecognizerSpec& spec, std::string* error) {
  // Must come before GetExtension, which returns the default instance for an extension that is not
  // set, so its absence would go unnoticed.
  if (!spec.HasExtension(overlapping_spec)) {
    return Fail("Check failed: spec_.HasExtension(overlapping_spec) ", error);
  }
  const OverlappingSpec& o = spec.GetExtension(overlapping_spec);
  if ((o.enable_unigram_whitespace() || o.enable_unigram_zwsp()) &&
      (o.enable_whitespace() || o.enable_zwsp() || o.enable_relative_size())) {
    return Fail(
        "Check failed: !((overlapping_spec_->enable_unigram_whitespace() || "
        "overlapping_spec_->enable_unigram_zwsp()) && (overlapping_spec_->enable_whitespace() || "
        "overlapping_spec_->enable_zwsp() || overlapping_spec_->enable_relative_size())) Cannot "
        "have unigram spaces and bigram lattices.",
        error);
  }
  // Callers rely on this: base_recognizer(0) is read without a further test at the end of this
  // function and again in CheckRecognizerBundle.
  if (o.base_recognizer_size() != 1) return Fail("Check failed: num_base_recos == 1 ", error);
  if (!Finite(o.unigram_space_gap_factor()) || !Finite(o.spatial_order_left_weight()) ||
      !Finite(o.spatial_order_top_weight()) || !Finite(o.spatial_order_bottom_weight())) {
    return Fail("OverlappingSpec holds a weight that is not finite", error);
  }
  // The first half refuses negative values and NaN, the second refuses infinity.
  if (!(PruneFraction(o) >= 0) || !Finite(PruneFraction(o))) {
    return Fail("OverlappingSpec.option_16 (prune fraction) must be finite and >= 0", error);
  }
  if (!(o.prune_ratio() >= 0) || !Finite(o.prune_ratio())) {
    return Fail("OverlappingSpec.prune_ratio must be finite and >= 0", error);
  }
  if (!CheckSegmenterSpec(o.segmenter_spec(), error)) return false;
  for (const SegmenterSpec& segmenter : o.additional_segmenter_spec()) {
    if (!CheckSegmenterSpec(segmenter, error)) return false;
  }
  if (o.additional_segmenter_spec_size() > 0) {
    // Time order is refused as soon as a spatial sequence is added.
    bool spatial = o.segmenter_spec().has_enable_spatial_substroke_order()
                       ? o.segmenter_spec().enable_spatial_substroke_order()
                       : o.enable_spatial_substroke_order();
    // A segmenter's own value wins over the spec-wide one, and a single spatial segmenter is
    // enough. With the spec-wide flag true, a main segmenter that sets false and an additional one
    // that sets nothing, the result is true through the additional one.
    for (const SegmenterSpec& segmenter : o.additional_segmenter_spec()) {
      spatial |= segmenter.has_enable_spatial_substroke_order()
                     ? segmenter.enable_spatial_substroke_order()
                     : o.enable_spatial_substroke_order();
    }
    if (spatial && o.enable_substroke_time_order()) {
      return Fail(
          "Check failed: !overlappingspec.enable_substroke_time_order() "
          "enable_substroke_time_order is not supported when using multiple segmenters.",
          error);
    }
    // Independent of the spatial flag: swapping is refused as soon as there is one additional
    // segmenter.
    if (o.pairwise_reordering_swapping()) {
      return Fail(
          "Check failed: !overlappingspec.pairwise_reordering_swapping() "
          "pairwise_reordering_swappig is not supported when using multiple segmenters.",
          error);
    }
  }
  // Reading index 0 is valid because exactly one base recognizer was required above.
  return CheckRestricts(o.base_recognizer(0).GetExtension(zeqo_spec).language_restrict(), error);
}

// The classifier of a name with the recognizer's failure text in front.
bool CheckClassifier(const std::string& name, const std::string& bytes, const char* failure,
                     const std::function<bool(const std::string&)>& is_compiled,
                     std::string* error) {
  ClassifierSource source;
  std::string compiled, why;
  // Only the verdict is kept; source and compiled receive results that are dropped. The model's
  // bytes are tested for presence, not parsed, so an unreadable model still passes here.
  if (!ParseClassifierName(name, !bytes.empty(), is_compiled, &source, &compiled, &why)) {
    return Fail(std::string(failure) + "(" + why + ")", error);
  }
  return true;
}

}  // namespace

// Number of base values per point for a feature version, for example 21 for version 3; versions 4
// and 5 have the same count. An unknown version gives -1, which PointwiseValueCount turns into 0.
int64_t PointwiseBaseCount(int version) {
  static const int64_t kCounts[] = {16, 18, 20, 21, 23, 23};
  return version >= 0 && version <= 5 ? kCounts[version] : -1;
}

// Gives the eight-direction blocks in one form, whether they are stored as a list or in the older
// single fields, so that the check and the length computation see the same blocks.
std::vector<EightDirectionFeatureSettings> EffectiveEightDirectionBlocks(
    const InkFeatureSettings& settings) {
  std::vector<EightDirectionFeatureSettings> blocks(
      settings.eight_direction_feature_settings().begin(),
      settings.eight_direction_feature_settings().end());
  // A stored list wins and is returned even with eight_direction_features off. The older fields
  // count only when the feature is on and the list is empty, so a setting with neither yields no
  // block.
  if (!settings.eight_direction_features() || !blocks.empty()) return blocks;
  EightDirectionFeatureSettings legacy;
  legacy.set_feature_type(EIGHT_DIRECTION);
  legacy.set_pen_up_weight(settings.eight_direction_pen_up_weight());
  legacy.set_normalize_on_connected_ink(settings.eight_direction_normalize_on_connected_ink());
  legacy.set_nonlinear_normalization(settings.eight_direction_nonlinear_normalization());
  legacy.set_keep_aspect_ratio(settings.eight_direction_keep_aspect_ratio());
  legacy.set_image_size(settings.eight_direction_image_size());
  legacy.set_grid_size(settings.eight_direction_grid_size());
  legacy.set_direction_sectors(settings.eight_direction_sectors());
  legacy.set_direction_planes(settings.eight_direction_planes());
  legacy.set_endpoint_planes(false);
  const auto variant = settings.eight_direction_variant();
  // WITH_PEN_UP gives one block with the stored weight, WITHOUT_PEN_UP one block with weight 0,
  // and any other variant gives both, the weighted one first. The two tests are phrased as
  // exclusions so that the combined case falls through both.
  if (variant != InkFeatureSettings::WITHOUT_PEN_UP) blocks.push_back(legacy);
  if (variant != InkFeatureSettings::WITH_PEN_UP) {
    // The first block was pushed as a copy, so changing the weight here does not affect it.
    legacy.set_pen_up_weight(0.0f);
    blocks.push_back(legacy);
  }
  return blocks;
}

int64_t PointwiseValueCount(const InkFeatureSettings& settings) {
  // An unknown version counts as 0 values, so the result means something only for a valid version;
  // CheckFeatureExtractorProto tests that before it uses the count.
  int64_t count = std::max<int64_t>(0, PointwiseBaseCount(settings.pointwise_features_version()));
  if (settings.augmented_delta_features()) {
    // Each delta contributes three values.
    count = Add(count, Mul(3, settings.augmented_delta_feature_settings().deltas_size()));
  }
  if (settings.relative_height_features()) count = Add(count, settings.relative_height_scales());
  // Reads the stored list directly, not EffectiveEightDirectionBlocks, so the older single fields
  // add nothing per point. The two endpoint planes of a block are not counted here either.
  if (settings.pointwise_eight_direction_features()) {
    for (const auto& block : settings.eight_direction_feature_settings()) {
      count = Add(count, block.direction_planes());
    }
  }
  // The expansion covers all values gathered so far. Version 2 with two deltas has 20 + 3 * 2 = 26
  // values, which become 26 + 26 * 27 / 2 = 377 with the quadratic form.
  return Expanded(count, settings.pointwise_quadratic_features());
}

int64_t PerPointValueCount(const InkFeatureSettings& settings) {
  // The subtraction comes after the quadratic expansion because dropped entries are indices into
  // the expanded vector. More drops than values give 0, not a negative count.
  return Clamp(PointwiseValueCount(settings) - settings.dropped_pointwise_features_size());
}

int64_t ContextValueCount(const InkFeatureSettings& settings) {
  const int64_t patch = Mul(settings.context_patch_size(), settings.context_patch_size());
  // Each radius yields one patch, and the expansion is done within a patch, not across radii. A
  // patch size of 3 with two radii gives 2 * 9 = 18 values, or 2 * (9 + 9 * 10 / 2) = 108 with the
  // quadratic form.
  return Mul(settings.context_radii_size(), Expanded(patch, settings.context_quadratic_features()));
}

int64_t CharGlobalDimensionality(const CharGlobalFeaturesSettings& settings) {
  const int64_t h = Clamp(settings.horizontal_slice_levels());
  const int64_t v = Clamp(settings.vertical_slice_levels());
  int64_t count = Add(52, settings.direction_bins());
  // The slice term grows as 1 + 2 + ... + h. For h = 2, v = 3 and 8 direction bins the total is 52
  // + 8 + 16 * 3 + 16 * 6 = 204, and 208 with the dot and intersection values.
  count = Add(count, Mul(16, Mul(h, Add(h, 1)) / 2));
  count = Add(count, Mul(16, Mul(v, Add(v, 1)) / 2));
  return settings.dot_and_intersection_features() ? Add(count, 4) : count;
}

int64_t EightDirectionBlockSize(const EightDirectionFeatureSettings& settings) {
  // The endpoint planes come on top of direction_planes: a grid of 8 with 8 direction planes has 8
  // * 8 * 8 = 512 values without them and 8 * 8 * 10 = 640 with them.
  const int64_t planes = settings.endpoint_planes() ? Add(settings.direction_planes(), 2)
                                                    : Clamp(settings.direction_planes());
  return Mul(Mul(settings.grid_size(), settings.grid_size()), planes);
}

// Adds up the lengths of the enabled blocks. The histogram counts and the bitmap dimension are
// passed in from the extractor, not derived from the settings, because an extractor may hold fewer
// histograms than there are values to put into them. Quadratic forms apply twice: within a block
// where that block's flag is set, and at the end over the whole vector.
int64_t FeatureVectorLength(const InkFeatureSettings& s, int64_t pointwise_histograms,
                            int64_t context_histograms, int64_t bitmap_dimensionality) {
  int64_t length = 0;
  if (s.pointwise_features()) {
    length = Add(length, Expanded(Mul(pointwise_histograms, s.pointwise_histogram_bins()),
                                  s.pointwise_histogram_quadratic_features()));
  }
  if (s.context_features()) {
    length = Add(length, Expanded(Mul(context_histograms, s.context_histogram_bins()),
                                  s.context_histogram_quadratic_features()));
  }
  if (s.bitmap_features()) {
    length = Add(length, Expanded(bitmap_dimensionality, s.bitmap_quadratic_features()));
  }
  // Two values per bitmap pixel, whereas the oriented block below grows with the side length and
  // not with its square.
  if (s.sobel_features()) length = Add(length, Mul(2, bitmap_dimensionality));
  if (s.oriented_bitmap_features()) length = Add(length, Mul(8, s.bitmap_feature_size()));
  if (s.char_global_features()) {
    length = Add(length, CharGlobalDimensionality(s.char_global_features_settings()));
  }
  if (s.baseline_features()) length = Add(length, 4);
  if (s.stroke_count_feature()) length = Add(length, 1);
  // The field is a count and also the switch: zero or a negative number adds nothing.
  if (s.stroke_count_indicators() > 0) length = Add(length, s.stroke_count_indicators());
  if (s.stroke_direction_features()) {
    length = Add(length, Expanded(Mul(s.stroke_direction_rows(), s.stroke_direction_bins()),
                                  s.stroke_direction_quadratic_features()));
  }
  if (s.eight_direction_features()) {
    for (const auto& block : EffectiveEightDirectionBlocks(s)) {
      length = Add(length, EightDirectionBlockSize(block));
    }
  }
  // Expanding everything grows with the square of the length. Against the limit of 2^24 named in
  // CheckFeatureExtractorProto, 5791 values still fit (16776527) and 5792 do not (16782320).
  return Expanded(length, s.quadratic_feature_vector());
}

// Reads half-open intervals such as "[0,10),[5,20)". On success *intervals keeps them in the order
// of the text, overlaps included, and *selected is the number of distinct indices. Empty text
// succeeds with no interval and 0 selected, so a caller has to decide what an empty subset means.
// On failure neither output is touched.
bool ParseFeatureSubset(const std::string& text, int64_t dimensionality,
                        std::vector<std::pair<int64_t, int64_t>>* intervals, int64_t* selected,
                        std::string* error) {
  std::vector<std::pair<int64_t, int64_t>> parsed;
  size_t from = 0;
  while (from < text.size()) {
    // The text is cut at each closing parenthesis, so the example gives the pieces "[0,10" and
    // ",[5,20". A missing last parenthesis is tolerated: the piece then runs to the end, and from
    // moves past the size, which ends the loop.
    size_t close = text.find(')', from);
    if (close == std::string::npos) close = text.size();
    std::string part = text.substr(from, close - from);
    from = close + 1;
    // Removes the separator left over from the previous interval, here the comma in front of
    // "[5,20".
    size_t begin = part.find_first_not_of(", ");
    if (begin == std::string::npos) continue;  // an empty piece
    part = part.substr(begin);
    if (part[0] == '[') part = part.substr(1);
    const size_t comma = part.find(',');
    // True for exactly one comma, so "[7)" and "[1,2,3)" are both refused.
    const bool two = comma != std::string::npos && part.find(',', comma + 1) == std::string::npos;
    char* end_a = nullptr;
    char* end_b = nullptr;
    const std::string a = two ? part.substr(0, comma) : "";
    const std::string b = two ? part.substr(comma + 1) : "";
    const long long first = two ? std::strtoll(a.c_str(), &end_a, 10) : 0;
    const long long last = two ? std::strtoll(b.c_str(), &end_b, 10) : 0;
    // The order matters: without two numbers end_a and end_b are still null, and the short-circuit
    // on !two keeps them from being read. The empty tests are needed because strtoll stops at the
    // terminator of an empty string and returns 0, which would pass as a number. Trailing
    // characters, spaces included, also fail.
    if (!two || a.empty() || b.empty() || *end_a != '\0' || *end_b != '\0') {
      return Fail("Check failed: first_second.size() == 2 Cannot parse IntervalSet from string '" +
                      DataText(text) + "' failed on part '" + DataText(part) + "'.",
                  error);
    }
    // last may equal dimensionality because it is exclusive, and first may equal last, which
    // selects nothing. Numbers too large for strtoll come back as its extreme values and fail here
    // as well.
    if (first < 0 || last > dimensionality || first > last) {
      return Fail("feature subset interval [" + a + "," + b + ") outside [0," +
                      std::to_string(dimensionality) + ")",
                  error);
    }
    parsed.emplace_back(first, last);
  }
  // Distinct indices of the union.
  std::vector<std::pair<int64_t, int64_t>> sorted = parsed;
  // Only a copy is sorted, so the caller gets the original order. Sorting by start lets a single
  // pass count the union.
  std::sort(sorted.begin(), sorted.end());
  int64_t count = 0, covered = 0;
  for (const auto& interval : sorted) {
    // Counts just the part beyond what earlier intervals covered. For [0,10) and [5,20) the first
    // adds 10 and the second starts at 10 and adds 10, so 20 indices are selected and not 25.
    const int64_t start = std::max(interval.first, covered);
    if (interval.second > start) count += interval.second - start;
    covered = std::max(covered, interval.second);
  }
  *intervals = std::move(parsed);
  *selected = count;
  return true;
}

// Splits a classifier name into where the model comes from and, for a compiled one, its name.
// *source is set on success, *compiled_name on success with the COMPILED: form alone; a BUNDLED
// name leaves it as it was.
bool ParseClassifierName(const std::string& name, bool bundled_bytes_present,
                         const std::function<bool(const std::string&)>& is_compiled,
                         ClassifierSource* source, std::string* compiled_name, std::string* error) {
  static const char kCompiled[] = "COMPILED:";
  if (name == "BUNDLED") {
    if (!bundled_bytes_present)
      return Fail("BUNDLED classifier without a model in the bundle", error);
    *source = ClassifierSource::kBundled;
    return true;
  }
  // sizeof counts the terminating zero, hence the - 1. A name shorter than the prefix compares as
  // different, so it needs no length test of its own.
  if (name.compare(0, sizeof(kCompiled) - 1, kCompiled) != 0) {
    return Fail("classifier name '" + DataText(name) + "' is neither BUNDLED nor COMPILED:<name>",
                error);
  }
  const std::string compiled = name.substr(sizeof(kCompiled) - 1);
  if (compiled.empty()) return Fail("COMPILED: without a classifier name", error);
  // An empty std::function throws when called, so it is tested first and treated as if no
  // classifier were compiled in.
  if (!is_compiled || !is_compiled(compiled)) {
    return Fail("no compiled classifier named '" + DataText(compiled) + "'", error);
  }
  *source = ClassifierSource::kCompiled;
  *compiled_name = compiled;
  return true;
}

bool CheckCharList(const std::string& list, std::string* error) {
  // The parser itself gives the verdict, so the rules for the list stay in one place; no output is
  // wanted here.
  return ParseCharList(list, nullptr, error);
}

bool CheckCharClassText(const std::string& text, std::string* error) {
  return ParseCharClasses(text, "", nullptr, error);
}

bool CheckFileRange(int64_t offset, int64_t length, int64_t size, std::string* error) {
  // The last test subtracts instead of adding, because offset + length could overflow; it relies
  // on offset <= size having been established just before it. In a file of 100 bytes at offset 60,
  // a length of 40 passes and 41 fails. An empty range is refused, so offset == size cannot pass.
  if (offset < 0 || length <= 0 || size < 0 || offset > size || length > size - offset) {
    return Fail("range of " + std::to_string(length) + " bytes at " + std::to_string(offset) +
                    " does not lie in a file of " + std::to_string(size) + " bytes",
                error);
  }
  return true;
}

// Goes from the settings on their own, to the stored tables against the settings, to the computed
// sizes. The early range checks are needed for the later ones: the sizing functions count a
// negative field as 0 and would hide it.
bool CheckFeatureExtractorProto(const FeatureExtractorProto& extractor, std::string* error) {
  const InkFeatureSettings& s = extractor.settings();
  if (s.has_external_features()) return Fail("Not supported on Android: external_features", error);
  if (!CheckWordLevel(s.word_level_preprocessing_settings(), error)) return false;
  // The context and oriented features need the drawn bitmap as well, so its height and pen are
  // checked even when the pixel features are off.
  const bool draws_bitmap = s.bitmap_features() || s.context_features() || s.sobel_features() ||
                            s.oriented_bitmap_features();
  if (draws_bitmap) {
    if (!(s.bitmap_height() > 0)) {
      return Fail("Check failed: settings.bitmap_height() > 0 Bitmap height should be positive.",
                  error);
    }
    if (!(s.bitmap_pen_height() > 0)) {
      return Fail("Check failed: pen_height > 0 Pen size is non positive.", error);
    }
    if (!(s.bitmap_pen_height() < s.bitmap_height())) {
      return Fail(
          "Check failed: pen_height < settings.bitmap_height() Pen height must be smaller "
          "than bitmap height",
          error);
    }
  }
  // The resized bitmap feeds the pixel, Sobel and basin-fill blocks; the latter two come only
  // with the pixel block.
  if ((s.sobel_features() || s.oriented_bitmap_features()) && !s.bitmap_features()) {
    return Fail(
        "InkFeatureSettings.sobel_features and oriented_bitmap_features need "
        "bitmap_features",
        error);
  }
  if (s.bitmap_features() && s.bitmap_feature_size() < 1) {
    return Fail("InkFeatureSettings.bitmap_feature_size must be at least 1", error);
  }
  if (s.context_features()) {
    for (const int32_t radius : s.context_radii()) {
      if (radius < 0 || radius > s.bitmap_height()) {
        return Fail("InkFeatureSettings.context_radii entry " + std::to_string(radius) +
                        " outside 0.." + std::to_string(s.bitmap_height()),
                    error);
      }
    }
    // Together with the radius check this keeps the context sizes within the height of the bitmap,
    // both ends of the range included.
    if (s.context_patch_size() < 1 || s.context_patch_size() > s.bitmap_height()) {
      return Fail("InkFeatureSettings.context_patch_size " +
                      std::to_string(s.context_patch_size()) + " outside 1.." +
                      std::to_string(s.bitmap_height()),
                  error);
    }
  }
  // Applies whether or not the matching feature is switched on. Zero is accepted here; features
  // that need at least 1 say so in their own checks.
  if (!NotNegative({{"pointwise_vicinity", s.pointwise_vicinity()},
                    {"bitmap_feature_size", s.bitmap_feature_size()},
                    {"stroke_direction_rows", s.stroke_direction_rows()},
                    {"stroke_direction_bins", s.stroke_direction_bins()},
                    {"context_patch_size", s.context_patch_size()},
                    {"pointwise_histogram_bins", s.pointwise_histogram_bins()},
                    {"context_histogram_bins", s.context_histogram_bins()},
                    {"relative_height_scales", s.relative_height_scales()}},
                   error)) {
    return false;
  }
  if (s.stroke_direction_features() &&
      (s.stroke_direction_rows() < 1 || s.stroke_direction_bins() < 1)) {
    return Fail(
        "InkFeatureSettings.stroke_direction_rows and stroke_direction_bins must be at "
        "least 1",
        error);
  }
  if (s.char_global_features()) {
    const CharGlobalFeaturesSettings& g = s.char_global_features_settings();
    const struct {
      const char* name;
      int32_t value, low, high;
    } ranges[] = {{"horizontal_slice_levels", g.horizontal_slice_levels(), 0, 64},
                  {"horizontal_scan_lines", g.horizontal_scan_lines(), 1, 1000},
                  {"vertical_slice_levels", g.vertical_slice_levels(), 0, 64},
                  {"vertical_scan_lines", g.vertical_scan_lines(), 1, 1000},
                  {"direction_bins", g.direction_bins(), 1, 360}};
    // Both ends of each range are allowed, and the first field outside its range is reported. At
    // the upper limits CharGlobalDimensionality stays at 52 + 360 + 2 * 16 * 64 * 65 / 2 + 4 =
    // 66976 values.
    for (const auto& range : ranges) {
      if (range.value < range.low || range.value > range.high) {
        return Fail(std::string("CharGlobalFeaturesSettings.") + range.name + " " +
                        std::to_string(range.value) + " outside " + std::to_string(range.low) +
                        ".." + std::to_string(range.high),
                    error);
      }
    }
  }
  // Uses the effective blocks so that the older single fields meet the same rules. A stored list
  // is checked even with eight_direction_features off, and the per-point features can still read
  // it then.
  for (const auto& block : EffectiveEightDirectionBlocks(s)) {
    // Widened before the addition, as direction_planes near the int32 maximum would overflow with
    // + 2. A block with no direction planes is valid if it has the two endpoint planes.
    const int64_t planes =
        static_cast<int64_t>(block.direction_planes()) + (block.endpoint_planes() ? 2 : 0);
    if (block.grid_size() <= 0 || block.direction_planes() < 0 || planes < 1 ||
        block.direction_sectors() <= 0 || block.image_size() <= 0) {
      return Fail("EightDirectionFeatureSettings needs positive sizes", error);
    }
    if (block.image_size() < block.grid_size()) {
      return Fail("EightDirectionFeatureSettings.image_size below grid_size", error);
    }
    // The end counts go to planes direction_sectors - 1 and - 2.
    if (block.endpoint_planes() &&
        (block.direction_sectors() < 2 || block.direction_sectors() > planes)) {
      // With direction_planes 8 there are 10 planes, 0 to 9. Ten sectors put the end counts into
      // planes 9 and 8; eleven would reach plane 10, past the last one, and one sector would reach
      // plane -1.
      return Fail(
          "EightDirectionFeatureSettings with endpoint_planes needs 2 <= "
          "direction_sectors <= direction_planes + 2",
          error);
    }
    if (block.sampling_reach() < 0) {
      return Fail("EightDirectionFeatureSettings.sampling_reach is negative", error);
    }
    // Planes are image_size^2 (up to 100 times wider in the variable-width form) floats each.
    if (block.image_size() > 512) {
      return Fail("EightDirectionFeatureSettings.image_size above 512", error);
    }
    // The two endpoint planes count toward the 64, which leaves at most 62 direction planes next
    // to them.
    if (planes > 64) return Fail("EightDirectionFeatureSettings has more than 64 planes", error);
  }
  if (extractor.num_pointwise_histograms() < 0 || extractor.num_context_histograms() < 0 ||
      extractor.bitmap_dimensionality() < 0) {
    return Fail("FeatureExtractorProto holds a negative dimension", error);
  }
  // The stored count and the list must agree because the count enters the vector length while the
  // boundaries do the binning.
  if (extractor.num_pointwise_histograms() != extractor.pointwise_histogram_boundaries_size()) {
    return Fail("FeatureExtractorProto.num_pointwise_histograms " +
                    std::to_string(extractor.num_pointwise_histograms()) + " but " +
                    std::to_string(extractor.pointwise_histogram_boundaries_size()) +
                    " pointwise_histogram_boundaries",
                error);
  }
  if (extractor.num_context_histograms() != extractor.context_histogram_boundaries_size()) {
    return Fail("FeatureExtractorProto.num_context_histograms " +
                    std::to_string(extractor.num_context_histograms()) + " but " +
                    std::to_string(extractor.context_histogram_boundaries_size()) +
                    " context_histogram_boundaries",
                error);
  }
  for (const auto& boundaries : extractor.pointwise_histogram_boundaries()) {
    if (!CheckHistogramBoundaries(boundaries, s.pointwise_histogram_bins(),
                                  "pointwise_histogram_boundaries", error)) {
      return false;
    }
  }
  for (const auto& boundaries : extractor.context_histogram_boundaries()) {
    if (!CheckHistogramBoundaries(boundaries, s.context_histogram_bins(),
                                  "context_histogram_boundaries", error)) {
      return false;
    }
  }
  // The two tables belong together entry by entry; both may be empty. Equal sizes here mean that
  // the later comparison of features_range with the vector length covers features_avg too.
  if (extractor.features_avg_size() != extractor.features_range_size()) {
    return Fail("FeatureExtractorProto.features_avg has " +
                    std::to_string(extractor.features_avg_size()) + " values for " +
                    std::to_string(extractor.features_range_size()) + " features_range",
                error);
  }
  if (!AllFinite(extractor.features_range(), "features_range", error) ||
      !AllFinite(extractor.features_avg(), "features_avg", error)) {
    return false;
  }

  if (s.pointwise_features()) {
    const InkFeatureSettings::PointwiseFeatureVersion version = s.pointwise_features_version();
    // Has to precede the count below, which would take an unknown version for 0 base values.
    if (!InkFeatureSettings_PointwiseFeatureVersion_IsValid(version)) {
      return Fail(
          "Check failed: InkFeatureSettings_PointwiseFeatureVersion_IsValid( "
          "settings.pointwise_features_version())",
          error);
    }
    if (s.augmented_delta_features()) {
      const auto& deltas = s.augmented_delta_feature_settings();
      // Each delta is paired with the direction at the same index.
      if (deltas.deltas_size() != deltas.directions_size()) {
        return Fail("Check failed: settings.deltas_size() == settings.directions_size() ", error);
      }
      for (int32_t delta : deltas.deltas()) {
        if (delta <= 0) {
          return Fail("Check failed: delta > 0 Specified delta length must be greater than 0.",
                      error);
        }
      }
    }
    int64_t count = PointwiseValueCount(s);
    // Tested before the dropped entries are subtracted, so the limit holds for the full expanded
    // vector. With the quadratic form, 360 plain values still fit into 65536 (65340) and 361 do
    // not (65702).
    if (count > kMaxPerPointValues) {
      return Fail("more than 65536 per-point values (" + std::to_string(count) + ")", error);
    }
    // Dropped entries: distinct, ascending indices of the full vector.
    const auto& dropped = s.dropped_pointwise_features();
    for (int i = 0; i < dropped.size(); ++i) {
      if (dropped.Get(i) < 0 || dropped.Get(i) >= count) {
        return Fail("InkFeatureSettings.dropped_pointwise_features entry " +
                        std::to_string(dropped.Get(i)) + " outside the " + std::to_string(count) +
                        " per-point values",
                    error);
      }
      // Strict order rules out duplicates in one comparison with the previous entry.
      if (i > 0 && dropped.Get(i) <= dropped.Get(i - 1)) {
        return Fail("InkFeatureSettings.dropped_pointwise_features are not distinct and ascending",
                    error);
      }
    }
    // Exact and not below 0, because the loop has shown the dropped entries to be distinct and
    // inside the full vector.
    count -= dropped.size();
    // Fewer histograms than values are accepted; more would have no value to count.
    if (extractor.num_pointwise_histograms() > count) {
      return Fail("FeatureExtractorProto.num_pointwise_histograms above the " +
                      std::to_string(count) + " per-point values",
                  error);
    }
  }
  if (s.context_features() && extractor.num_context_histograms() > ContextValueCount(s)) {
    return Fail("FeatureExtractorProto.num_context_histograms above the " +
                    std::to_string(ContextValueCount(s)) + " context values",
                error);
  }
  // The product is formed in 64 bits and saturates, so a large side length cannot wrap round to a
  // matching number. A side of 16 requires a stored dimension of 256.
  if ((s.bitmap_features() || s.sobel_features()) &&
      Mul(s.bitmap_feature_size(), s.bitmap_feature_size()) != extractor.bitmap_dimensionality()) {
    return Fail("FeatureExtractorProto.bitmap_dimensionality " +
                    std::to_string(extractor.bitmap_dimensionality()) + " is not " +
                    std::to_string(s.bitmap_feature_size()) + " squared",
                error);
  }
  const int64_t length =
      FeatureVectorLength(s, extractor.num_pointwise_histograms(),
                          extractor.num_context_histograms(), extractor.bitmap_dimensionality());
  if (length > kMaxFeatureVectorLength) {
    return Fail("feature vector of " + std::to_string(length) + " values, above 2^24", error);
  }
  // The normalization tables are indexed like the finished vector, so their size must equal its
  // full length, quadratic expansion included. Empty tables are accepted even with normalization
  // on.
  if (s.normalize_feature_vector() && extractor.features_range_size() > 0 &&
      extractor.features_range_size() != length) {
    return Fail("Check failed: featurevector->size() == features_range_.size() ", error);
  }
  return true;
}

bool CheckInkReaderProto(const InkReaderProto& reader, std::string* error) {
  if (!reader.IsInitialized()) {
    return Fail("InkReaderProto misses its alphabet or feature extractor", error);
  }
  const int labels = reader.alphabet().labels_size();
  // Geometries are stored per label: a table is either empty or has one entry for each label of
  // the alphabet.
  if ((reader.char_geometries_size() != 0 && reader.char_geometries_size() != labels) ||
      (reader.backwards_char_geometries_size() != 0 &&
       reader.backwards_char_geometries_size() != labels)) {
    return Fail("Check failed: n == class_alphabet.Size() ", error);
  }
  if (!CheckFeatureExtractorProto(reader.feature_extractor(), error)) return false;
  if (!reader.produce_characters() && !reader.produce_garbage()) {
    return Fail("Invalid feature reader: produce_characters_ = 0 produce_garbage_ = 0", error);
  }
  if (reader.alphabet_count_size() != 0) {
    if (reader.alphabet_count_size() != labels) {
      return Fail("InkReaderProto.alphabet_count has " +
                      std::to_string(reader.alphabet_count_size()) + " counts for " +
                      std::to_string(labels) + " labels",
                  error);
    }
    for (int64_t count : reader.alphabet_count()) {
      // A count of zero is refused as well as a negative one, so a stored table has a positive
      // count for every label.
      if (count <= 0) return Fail("Check failed: alphabet_count_.Get(i) > 0 ", error);
    }
  }
  if (reader.produce_characters() && !reader.produce_garbage()) {
    // Stops before the last label, where the garbage label is allowed: with three labels, indices
    // 0 and 1 are tested. Writing i + 1 < labels also makes an empty or single-label alphabet skip
    // the loop.
    for (int i = 0; i + 1 < labels; ++i) {
      if (reader.alphabet().labels(i) == kGarbageLabel) {
        return Fail("the garbage label must be the last label of a reader without garbage", error);
      }
    }
  }
  const FeatureExtractorProto& extractor = reader.feature_extractor();
  // Computed again because the extractor check returns only a verdict. That check has passed by
  // now, so the length is within its limit and can bound the subset's intervals.
  const int64_t length =
      FeatureVectorLength(extractor.settings(), extractor.num_pointwise_histograms(),
                          extractor.num_context_histograms(), extractor.bitmap_dimensionality());
  std::vector<std::pair<int64_t, int64_t>> intervals;
  int64_t selected = 0;
  // The intervals and the number of selected indices are discarded; what counts is that the text
  // parses and stays inside the vector.
  return ParseFeatureSubset(reader.feature_subset(), length, &intervals, &selected, error);
}

// Calls itself for the base segmenter of a post-filtering one, so every level of nesting meets the
// same rules.
bool CheckSegmenterSpec(const SegmenterSpec& spec, std::string* error) {
  const SegmenterSpec::Segmenter kind = spec.segmenter();
  if (kind == SegmenterSpec::SEGMENTER_2 || kind == SegmenterSpec::SEGMENTER_9) {
    return Fail("Failed to get segmenter", error);
  }
  // Checked for every kind of segmenter, also where the kind does not use the threshold.
  if (!Finite(spec.classifier_segmenter_cut_threshold()) ||
      !Finite(spec.post_filtering_cut_threshold()) || !Finite(spec.matra_threshold())) {
    return Fail("SegmenterSpec holds a threshold that is not finite", error);
  }
  if (kind == SegmenterSpec::CLASSIFIER) {
    // Presence is tested apart from the value, since reading an unset field silently yields its
    // default.
    if (!spec.has_classifier_segmenter_num_strokes_before()) {
      return Fail("Check failed: segmenter_spec.has_classifier_segmenter_num_strokes_before() ",
                  error);
    }
    if (!spec.has_classifier_segmenter_num_strokes_after()) {
      return Fail("Check failed: segmenter_spec.has_classifier_segmenter_num_strokes_after() ",
                  error);
    }
    if (!spec.has_classifier_segmenter_cut_threshold()) {
      return Fail("Check failed: segmenter_spec.has_classifier_segmenter_cut_threshold() ", error);
    }
    if (spec.classifier_segmenter_num_strokes_before() < 0 ||
        spec.classifier_segmenter_num_strokes_after() < 0) {
      return Fail(
          "SegmenterSpec holds a negative classifier_segmenter_num_strokes_before or "
          "classifier_segmenter_num_strokes_after",
          error);
    }
  }
  // Kinds that space cuts by min_points_between_cuts divide by it.
  const bool spaced = kind == SegmenterSpec::MINIMA || kind == SegmenterSpec::MINIMA_AND_MAXIMA ||
                      kind == SegmenterSpec::MINIMA_AND_BETWEEN ||
                      kind == SegmenterSpec::VELOCITY_MINIMA ||
                      kind == SegmenterSpec::MINIMA_AND_MAXIMA_AND_BETWEEN ||
                      kind == SegmenterSpec::STROKES_AND_BETWEEN ||
                      (kind == SegmenterSpec::MATRA && !spec.matra_alternative_strategy());
  // The field is left unchecked for the other kinds, among them MATRA with its alternative
  // strategy, so a stored 0 is accepted there.
  if (spaced && spec.min_points_between_cuts() < 1) {
    return Fail("SegmenterSpec min_points_between_cuts must be at least 1", error);
  }
  if (kind == SegmenterSpec::POST_FILTERING_CLASSIFIER) {
    if (!spec.has_post_filtering_num_substrokes_before()) {
      return Fail("Check failed: segmenter_spec.has_post_filtering_num_substrokes_before() ",
                  error);
    }
    if (!spec.has_post_filtering_num_substrokes_after()) {
      return Fail("Check failed: segmenter_spec.has_post_filtering_num_substrokes_after() ", error);
    }
    if (!spec.has_post_filtering_cut_threshold()) {
      return Fail("Check failed: segmenter_spec.has_post_filtering_cut_threshold() ", error);
    }
    if (!spec.has_post_filtering_base_segmenter_spec()) {
      return Fail("Check failed: segmenter_spec.has_post_filtering_base_segmenter_spec() ", error);
    }
    if (spec.post_filtering_cut_types_used_size() == 0) {
      return Fail("Check failed: segmenter_spec.post_filtering_cut_types_used_size() > 0 ", error);
    }
    if (spec.post_filtering_num_substrokes_before() < 0 ||
        spec.post_filtering_num_substrokes_after() < 0) {
      return Fail(
          "SegmenterSpec holds a negative post_filtering_num_substrokes_before or "
          "post_filtering_num_substrokes_after",
          error);
    }
    // The recursion below would refuse these two kinds too; testing them here gives a message that
    // names the base segmenter.
    const SegmenterSpec::Segmenter base = spec.post_filtering_base_segmenter_spec().segmenter();
    if (base == SegmenterSpec::SEGMENTER_2 || base == SegmenterSpec::SEGMENTER_9) {
      return Fail(
          "Check failed: base_segmenter_.reset(base_segmenter_type) failed to get base "
          "segmenter " +
              std::to_string(base),
          error);
    }
    // Comes after the presence test above, as an absent base would otherwise be checked as a
    // default instance.
    return CheckSegmenterSpec(spec.post_filtering_base_segmenter_spec(), error);
  }
  return true;
}

bool CheckRecognizerSpec(const RecognizerSpec& spec, std::string* error) {
  // Covers required fields in nested messages and extensions too, so the checks below can read
  // them without testing for presence.
  if (!spec.IsInitialized()) {
    return Fail("RecognizerSpec misses a required field (recognizer_type or in an extension)",
                error);
  }
  if (spec.languages_size() == 0) return Fail("RecognizerSpec.languages is empty", error);
  if (!spec.wordlm_path().empty()) return Fail("WordLM not supported in HwrDecoder", error);
  for (const std::string* path : {&spec.lm_path(), &spec.wordlist_path()}) {
    if (!path->empty() && *path != "BUNDLED") {
      // The loop variable points at one of the two fields of spec, so comparing addresses tells
      // which one is being reported, even when both hold the same text.
      return Fail(std::string(path == &spec.lm_path() ? "lm_path" : "wordlist_path") +
                      " must be empty or BUNDLED, not '" + DataText(*path) + "'",
                  error);
    }
  }
  // An unset width passes; the limits apply to a stored one.
  if (spec.has_beam_width() && (spec.beam_width() < 1 || spec.beam_width() > kMaxBeam)) {
    return Fail(
        "RecognizerSpec.beam_width " + std::to_string(spec.beam_width()) + " outside 1..10000",
        error);
  }
  if (spec.wordlist_promotion_position() < 0) {
    return Fail("RecognizerSpec.wordlist_promotion_position is negative", error);
  }
  if (spec.has_hmm_engine()) {
    const VantrelHmmEngine& engine = spec.hmm_engine();
    // The engine comes either from a pointer or from a setting, and not from both.
    // SanitizeStoredSpec clears the pointer, so a spec that holds just a pointer passes here
    // before that call and fails after it, for want of an engine_id.
    if (engine.native_engine_pointer() != 0) {
      if (engine.has_engine_setting()) {
        return Fail("Check failed: !spec.hmm_engine().has_engine_setting() ", error);
      }
    } else {
      // If no setting is stored this is the default instance, whose empty engine_id fails in the
      // next test.
      const VantrelHmmEngineSetting& setting = engine.engine_setting();
      if (setting.engine_id().empty()) return Fail("Check failed: !engine_id.empty() ", error);
      // A serialized size of 0 means that no field of the scheme is set.
      if (setting.data_scheme().ByteSizeLong() == 0) {
        return Fail("Check failed: !data_scheme_str.empty() ", error);
      }
      if (setting.setting_scheme().ByteSizeLong() == 0) {
        return Fail("Check failed: !setting_scheme_str.empty() ", error);
      }
      for (const auto& item : setting.data_scheme().data_info()) {
        if (item.location_type() == i18n_input::engine::hmm::proto::FILE_PATH) {
          return Fail("a stored engine_setting may not name a file path", error);
        }
      }
      if (setting.data_scheme().bundle_library().find('/') != std::string::npos) {
        return Fail("a stored engine_setting library must be a bare file name", error);
      }
    }
  } else if (spec.forced_alignment()) {
    return Fail("Check failed: !spec_->forced_alignment() ", error);
  }
  return CheckOverlappingSpec(spec, error);
}

// Each part is checked on its own before the parts are compared. The spec must come first: its
// check guarantees the extension and the single base recognizer that are read right after, and the
// reader check guarantees table sizes that the later comparisons build on.
bool CheckRecognizerBundle(const RecognizerBundle& bundle,
                           const std::function<bool(const std::string&)>& is_compiled,
                           std::string* error) {
  const RecognizerSpec& spec = bundle.spec();
  if (!CheckRecognizerSpec(spec, error)) return false;
  if (!CheckInkReaderProto(bundle.ink_reader(), error)) return false;
  const OverlappingSpec& overlapping = spec.GetExtension(overlapping_spec);
  const ZeqoSpec& zeqo = overlapping.base_recognizer(0).GetExtension(zeqo_spec);
  if (!CheckClassifier(zeqo.classifier_name(), bundle.char_classifier(),
                       "Check failed: small_loglin != nullptr ", is_compiled, error)) {
    return false;
  }
  const SegmenterSpec& segmenter = overlapping.segmenter_spec();
  if (segmenter.segmenter() == SegmenterSpec::CLASSIFIER ||
      segmenter.segmenter() == SegmenterSpec::POST_FILTERING_CLASSIFIER) {
    // The two kinds keep the classifier's name in different fields but share the same bundled
    // model bytes.
    const std::string& name = segmenter.segmenter() == SegmenterSpec::CLASSIFIER
                                  ? segmenter.classifier_segmenter_classifier()
                                  : segmenter.post_filtering_classifier();
    if (!CheckClassifier(name, bundle.segmenter_classifier(),
                         "Check failed: small_loglin_segmenter != nullptr ", is_compiled, error)) {
      return false;
    }
  }
  const InkReaderProto& reader = bundle.ink_reader();
  // One direction only: a ZeqoSpec that produces garbage may go with a reader that does not.
  if (reader.produce_garbage() && !zeqo.produce_garbage()) {
    return Fail("a reader with a garbage class under ZeqoSpec.produce_garbage false", error);
  }
  // The reader check accepts an empty alphabet_count; class priors need one count per label, so
  // here an empty table fails unless the alphabet is empty too.
  if (overlapping.enable_class_priors() &&
      reader.alphabet_count_size() != reader.alphabet().labels_size()) {
    return Fail("Check failed: num == Size() ", error);
  }
  // Geometries are demanded when a feature_reader is named in the spec; with an empty name their
  // absence is let through.
  if ((overlapping.enable_relative_size() || overlapping.enable_unigram_relative_position() ||
       overlapping.enable_unigram_relative_size()) &&
      reader.char_geometries_size() == 0 && !spec.feature_reader().empty()) {
    return Fail(
        "Check failed: char_geometries_->size() > 0 || spec_.feature_reader().empty() "
        "The feature reader is set but it does not contain any character geometry "
        "information. At the same time enable_relative_size, "
        "enable_unigram_relative_position, or enable_unigram_relative_size is set to true.",
        error);
  }
  return CheckCharClassText(bundle.char_classes(), error);
}

// Changes the spec in place and logs each change. A native pointer has meaning only inside the
// process that made it, so one read from storage is dropped.
void SanitizeStoredSpec(RecognizerSpec* spec) {
  // has_hmm_engine is tested first because mutable_hmm_engine would create the message in a spec
  // without one, and CheckRecognizerSpec would then demand an engine setting.
  if (spec->has_hmm_engine() && spec->hmm_engine().native_engine_pointer() != 0) {
    LOG(WARNING) << "Stored RecognizerSpec: native_engine_pointer ignored";
    spec->mutable_hmm_engine()->clear_native_engine_pointer();
  }
  // Limits upward only: 100 becomes 32, while zero and negative values stay as stored.
  if (spec->num_threads() > kMaxThreads) {
    LOG(WARNING) << "Stored RecognizerSpec: num_threads " << spec->num_threads() << " capped at "
                 << kMaxThreads;
    spec->set_num_threads(kMaxThreads);
  }
}

}  // namespace research_handwriting
