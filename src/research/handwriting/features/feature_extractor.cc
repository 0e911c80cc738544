/*
 * Turns one ink into a single vector of floats whose length depends only on the configuration.
 * ExtractFeatures copies the ink through the character-level preprocessing, then
 * AssembleFeatureVector fills the ink's InkFeatures message and appends one block per enabled
 * feature in a fixed order, followed by optional products and normalisation. Per-point values may
 * already come with the ink, computed over a whole word by ExtractWordLevelInkFeatures, and are
 * reused when their shape fits. Sizes are checked against those derived from the settings, and a
 * mismatch ends the process. InitFromProto has to succeed first, as it sets the histogram
 * boundaries, ranges and settings used by the const methods.
 */
#include "research/handwriting/features/feature_extractor.h"

#include <string>
#include <utility>

#include "base/port/logging.h"
#include "research/handwriting/features/baselines.h"
#include "research/handwriting/features/bitmap.h"
#include "research/handwriting/features/char_global.h"
#include "research/handwriting/features/eight_direction.h"
#include "research/handwriting/features/pointwise.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/features/stroke_direction.h"
#include "research/handwriting/features/time_repair.h"
#include "research/handwriting/features/word_level_preprocessing.h"
#include "research/handwriting/proto/config_checks.h"

namespace research_handwriting {
namespace {

// Equals 1 / 255 in single precision, so a byte pixel of 255 becomes about 1.
constexpr float kByteScale = 0.003921569f;

// Number of pairs (i, j) with i <= j among n values, which is how many products
// AppendPairwiseProducts adds: 6 for n = 3.
int64_t Triangle(int64_t n) { return n * (n + 1) / 2; }

// The text is the condition as it should appear in the log, passed by hand because the comparison
// happens here and not at the caller.
void CheckSize(size_t actual, int64_t expected, const char* text) {
  if (static_cast<int64_t>(actual) != expected) LOG(FATAL) << "Check failed: " << text << " ";
}

void Scale(float factor, std::vector<float>* values) {
  for (float& v : *values) v *= factor;
}

}  // namespace

// Each enabled step works on the result of the one before, so the order matters: sizes are
// normalised before resampling, whose distance is measured in the normalised units, and the
// eight-direction normalisation comes last. With every step off the output is a plain copy.
void CharLevelPreprocess(const Ink& input, const InkFeatureSettings& settings, Ink* output) {
  const CharLevelPreprocessingSettings& s = settings.char_level_preprocessing_settings();
  *output = input;
  if (s.start_time_at_zero()) {
    ShiftTimeToZero(output);
    // The time entry of per-point values computed on the word follows the strokes' times.
    InkFeatures* features = output->mutable_ink_features();
    // Taking the mutable message above creates an empty one if the ink had none, so the shape is
    // tested before any entry is read. Only the first point is probed for a third value; the loop
    // tests the others one by one.
    if (output->strokes_size() > 0 && features->strokes_size() == output->strokes_size() &&
        features->strokes(0).points_size() > 0 &&
        features->strokes(0).points(0).values_size() > 2) {
      // The first point's time is the origin for the entire ink, not for each stroke: times 5, 6
      // and 9 become 0, 1 and 4, and the gaps between strokes survive.
      const float t0 = features->strokes(0).points(0).values(2);
      for (StrokeFeatures& stroke : *features->mutable_strokes()) {
        for (PointFeatures& point : *stroke.mutable_points()) {
          if (point.values_size() > 2) point.set_values(2, point.values(2) - t0);
        }
      }
    }
    // Removes the empty message created above, so an ink that came without features also leaves
    // without them.
    if (!input.has_ink_features()) output->clear_ink_features();
  }
  if (s.normalize_size_bounded_by_writing_guide()) {
    NormalizeSizeBounded(s.bounded_size_factor(), false, output);
  }
  if (s.normalize_size_by_writing_guide()) {
    // The normalisation reads one ink and writes another, so the current state is copied to serve
    // as its input; the same holds for the steps below.
    const Ink copy = *output;
    NormalizeSizeWithWritingGuide(copy, s.normalize_size_margin(), false, output);
  }
  if (s.normalize_size()) {
    const Ink copy = *output;
    NormalizeSize(copy, s.normalize_size_margin(), false, output);
  }
  if (s.resample()) {
    const Ink copy = *output;
    // Resampling can change the number of points in a stroke. Per-point values that came with the
    // ink then no longer match, and ExtractInkFeatures computes them afresh.
    Resample(copy, s.resample_distance(), s.resample_max_factor(), output);
  }
  if (s.eight_direction_normalize()) {
    const Ink copy = *output;
    EightDirectionNormalizeInk(copy, output);
  }
}

// Lays out one empty entry per ink point, so that stroke and point indices agree between the two
// messages; a stroke without points still gets its entry. Only the strokes are cleared, and other
// fields such as the baselines stay.
void ResetInkFeaturesShape(const Ink& ink, InkFeatures* features) {
  features->clear_strokes();
  for (const Stroke& stroke : ink.strokes()) {
    StrokeFeatures* stroke_features = features->add_strokes();
    for (int i = 0; i < stroke.x_size(); ++i) stroke_features->add_points();
  }
}

// Decides by counts alone whether existing per-point values can be reused; the values themselves
// are not examined. A kind that is switched off must have 0 values, so leftovers from other
// settings also count as a misfit. An ink without strokes fits a message without strokes.
bool InkFeaturesFit(const Ink& ink, const InkFeatureSettings& settings,
                    const InkFeatures& features) {
  if (features.strokes_size() != ink.strokes_size()) return false;
  const int64_t values = settings.pointwise_features() ? PerPointValueCount(settings) : 0;
  const int64_t context = settings.context_features() ? ContextValueCount(settings) : 0;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const StrokeFeatures& stroke = features.strokes(s);
    if (stroke.points_size() != ink.strokes(s).x_size()) return false;
    for (const PointFeatures& point : stroke.points()) {
      if (point.values_size() != values || point.context_values_size() != context) return false;
    }
  }
  return true;
}

// Takes one of two paths: values that fit are kept and only missing parts are added, otherwise
// everything is computed from scratch. The features may belong to the ink itself, as they do in
// AssembleFeatureVector, so the strokes are read while that message is being written.
void ExtractInkFeatures(const Ink& ink, const InkFeatureSettings& settings, InkFeatures* features) {
  if (InkFeaturesFit(ink, settings, *features)) {
    if (settings.baseline_features() && !features->baselines_features().is_computed()) {
      ComputeBaselines(ink, settings, features);
    }
    // The image is rendered even when the per-point values are reused, because the word-level
    // extraction clears its bitmap before returning.
    if (settings.bitmap_features()) RenderInkBitmap(ink, settings, features);
  } else {
    // A partial fit is not repaired: all fields go, including baselines that were already
    // computed, and the per-point layout is rebuilt before the steps that fill it.
    features->Clear();
    ResetInkFeaturesShape(ink, features);
    if (settings.baseline_features()) ComputeBaselines(ink, settings, features);
    if (settings.pointwise_features()) {
      ComputePointwiseFeatures(ink, settings, features);
      if (settings.dropped_pointwise_features_size() > 0) {
        RemovePointwiseFeatures(settings.dropped_pointwise_features(), features);
      }
    }
    // The context patches are cut from the rendered image, so it is needed even if the bitmap is
    // not itself a feature. In that case it is cleared again once the patches are taken.
    if (settings.bitmap_features() || settings.context_features()) {
      RenderInkBitmap(ink, settings, features);
    }
    if (settings.context_features()) ExtractBitmapPatchFeatures(ink, settings, features);
    if (settings.context_features() && !settings.bitmap_features()) features->clear_bitmap();
  }
  // These are appended to: whatever the ink brought is dropped first.
  features->clear_stroke_count();
  features->clear_stroke_count_indicators();
  features->clear_char_global_features();
  const int strokes = ink.strokes_size();
  if (settings.stroke_count_feature()) features->set_stroke_count(strokes);
  const int k = settings.stroke_count_indicators();
  // The first k - 1 indicators mean exactly n strokes and the last one means k or more. For k = 3,
  // two strokes give 0, 1, 0 and five strokes give 0, 0, 1; an ink without strokes gives all
  // zeros, and k = 0 adds nothing.
  for (int n = 1; n < k; ++n) features->add_stroke_count_indicators(strokes == n ? 1 : 0);
  if (k > 0) features->add_stroke_count_indicators(strokes >= k ? 1 : 0);
  if (settings.stroke_direction_features()) ComputeStrokeDirectionImage(ink, settings, features);
  if (settings.char_global_features()) ExtractCharGlobalFeatures(ink, settings, features);
}

// The description must be null, which is checked before the vector is touched. The tag naming the
// kind of feature is accepted but not used.
void AppendFeature(float value, int /*tag*/, std::vector<float>* vector,
                   FeatureVectorDescription* description) {
  if (description != nullptr) LOG(FATAL) << "Not supported on Android: FeatureVectorInfoProcessing";
  vector->push_back(value);
}

void AppendFeatures(const std::vector<float>& values, int /*tag*/, std::vector<float>* vector,
                    FeatureVectorDescription* description) {
  if (description != nullptr) LOG(FATAL) << "Not supported on Android: FeatureVectorInfoProcessing";
  vector->insert(vector->end(), values.begin(), values.end());
}

// Appends the products of all pairs i <= j, squares included, behind the original values: (a, b)
// becomes (a, b, aa, ab, bb). The count n is fixed before the vector grows, so products are never
// multiplied again, and the reservation covers the final size in one allocation.
void AppendPairwiseProducts(std::vector<float>* values) {
  const size_t n = values->size();
  values->reserve(n + n * (n + 1) / 2);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i; j < n; ++j) values->push_back((*values)[i] * (*values)[j]);
  }
}

// Yields exactly width * height values whatever the length of the pixel string: missing pixels
// read as 0 and surplus ones are ignored. The cast through uint8_t matters where char is signed,
// since a byte of 200 would otherwise become -56.
void ImagePixelsToFeatures(const Image& image, std::vector<float>* features) {
  features->clear();
  const size_t count = static_cast<size_t>(image.width()) * image.height();
  const std::string& pixels = image.pixels();
  features->reserve(count);
  for (size_t i = 0; i < count; ++i) {
    features->push_back(i < pixels.size() ? static_cast<float>(static_cast<uint8_t>(pixels[i]))
                                          : 0.0f);
  }
}

// Everything that can be refused is checked first and the new state is built in local variables,
// so a rejected proto returns false and leaves the extractor as it was.
bool FeatureExtractor::InitFromProto(const FeatureExtractorProto& proto) {
  std::string error;
  if (!CheckFeatureExtractorProto(proto, &error)) {
    LOG(ERROR) << "Feature extractor refused: " << error;
    return false;
  }
  // The total is counted beforehand so that the storage is allocated once at its final size. The
  // histogrammers are handed pointers into it, and a later reallocation would leave those
  // dangling.
  size_t total = 0;
  for (const auto& b : proto.pointwise_histogram_boundaries()) total += b.boundaries_size();
  for (const auto& b : proto.context_histogram_boundaries()) total += b.boundaries_size();
  std::vector<float> storage(total);
  std::vector<FeatureHistogrammer> pointwise(proto.pointwise_histogram_boundaries_size());
  std::vector<FeatureHistogrammer> context(proto.context_histogram_boundaries_size());
  // Slices follow each other without gaps, pointwise first and then context. With two pointwise
  // histograms of 3 and 2 boundaries the slices start at 0 and 3, and the first context slice
  // starts at 5.
  size_t offset = 0;
  for (int i = 0; i < proto.pointwise_histogram_boundaries_size(); ++i) {
    pointwise[i].Init(proto.pointwise_histogram_boundaries(i), storage.data() + offset);
    offset += proto.pointwise_histogram_boundaries(i).boundaries_size();
  }
  for (int i = 0; i < proto.context_histogram_boundaries_size(); ++i) {
    context[i].Init(proto.context_histogram_boundaries(i), storage.data() + offset);
    offset += proto.context_histogram_boundaries(i).boundaries_size();
  }
  CHECK(storage.size() == offset);
  // A range of 0 is accepted with a warning rather than refused, because AssembleFeatureVector
  // replaces it by 1 when it divides.
  int zero_ranges = 0;
  for (float r : proto.features_range()) zero_ranges += r == 0.0f;
  if (zero_ranges > 0) {
    LOG(WARNING) << "Feature extractor: " << zero_ranges << " ranges of 0 divide by 1.";
  }
  // The vectors' buffers move with them, so the histogrammers keep pointing into the storage.
  storage_for_boundaries_ = std::move(storage);
  pointwise_histogrammers_ = std::move(pointwise);
  context_histogrammers_ = std::move(context);
  num_pointwise_histograms_ = proto.num_pointwise_histograms();
  num_context_histograms_ = proto.num_context_histograms();
  bitmap_dimensionality_ = proto.bitmap_dimensionality();
  features_range_.assign(proto.features_range().begin(), proto.features_range().end());
  features_avg_.assign(proto.features_avg().begin(), proto.features_avg().end());
  // After this the eight-direction settings are in block form, which is the only form
  // AssembleFeatureVector loops over.
  UpgradeLegacyEightDirectionSettings(proto.settings(), &settings_);
  return true;
}

// Writes the settings as they were upgraded, so a proto loaded with legacy eight-direction fields
// comes out with blocks instead. Loading that result again leaves the blocks unchanged.
void FeatureExtractor::ToProto(FeatureExtractorProto* proto) const {
  proto->Clear();
  proto->set_num_pointwise_histograms(num_pointwise_histograms_);
  proto->set_num_context_histograms(num_context_histograms_);
  proto->set_bitmap_dimensionality(bitmap_dimensionality_);
  for (const auto& h : pointwise_histogrammers_)
    h.ToProto(proto->add_pointwise_histogram_boundaries());
  for (const auto& h : context_histogrammers_) h.ToProto(proto->add_context_histogram_boundaries());
  for (float v : features_range_) proto->add_features_range(v);
  for (float v : features_avg_) proto->add_features_avg(v);
  *proto->mutable_settings() = settings_;
}

int32_t FeatureExtractor::PointwiseHistogramDimensionality() const {
  // The product is formed in 64 bits because the quadratic term grows fast. Two histograms of 3
  // bins give 6 values, and with products 6 + 21 = 27.
  const int64_t a = int64_t{num_pointwise_histograms_} * settings_.pointwise_histogram_bins();
  return static_cast<int32_t>(settings_.pointwise_histogram_quadratic_features() ? a + Triangle(a)
                                                                                 : a);
}

int32_t FeatureExtractor::ContextHistogramDimensionality() const {
  // Follows the pointwise count and must likewise agree with what AssembleFeatureVector appends,
  // where it is checked.
  const int64_t b = int64_t{num_context_histograms_} * settings_.context_histogram_bins();
  return static_cast<int32_t>(settings_.context_histogram_quadratic_features() ? b + Triangle(b)
                                                                               : b);
}

int32_t FeatureExtractor::FeatureVectorDimensionality() const {
  return static_cast<int32_t>(FeatureVectorLength(settings_, num_pointwise_histograms_,
                                                  num_context_histograms_, bitmap_dimensionality_));
}

void FeatureExtractor::CharLevelPreprocess(const Ink& ink, Ink* output) const {
  // The qualified name is required: inside the class the plain name finds the member, which hides
  // the free function of the same name.
  research_handwriting::CharLevelPreprocess(ink, settings_, output);
}

// Works on its own prepared copy, because the assembly writes into the ink it is given. Clearing
// the vector is required as well, since the assembly insists on starting from an empty one.
void FeatureExtractor::ExtractFeatures(const Ink& ink, std::vector<float>* features) const {
  features->clear();
  features->reserve(FeatureVectorDimensionality());
  Ink prepared;
  CharLevelPreprocess(ink, &prepared);
  AssembleFeatureVector(&prepared, features, nullptr);
}

// The order of the blocks is part of the result's meaning: features_range_ and features_avg_ are
// matched to values by position, so moving or inserting a block would pair them with the wrong
// entries. The ink is changed, as its features message is filled on the way.
void FeatureExtractor::AssembleFeatureVector(Ink* ink, std::vector<float>* featurevector,
                                             FeatureVectorDescription* description) const {
  const InkFeatureSettings& s = settings_;
  InkFeatures* features = ink->mutable_ink_features();
  ExtractInkFeatures(*ink, s, features);
  // The size checks below compare against absolute lengths, so they hold only if nothing was in
  // the vector beforehand.
  CheckSize(featurevector->size(), 0, "featurevector->size() == 0");
  std::vector<float> block;
  HistogramCounts counts;
  if (s.pointwise_features()) {
    CountPointwiseHistograms(pointwise_histogrammers_, s, *features, &counts);
    counts.ToFeatures(s.normalize_histograms(), s.sqrt_histograms(), &block);
    // Products are formed from the histogram values after normalisation and square root, so
    // exchanging this with the line above would change them.
    if (s.pointwise_histogram_quadratic_features()) AppendPairwiseProducts(&block);
    AppendFeatures(block, POINTWISE_HISTOGRAM, featurevector, description);
    CheckSize(featurevector->size(), PointwiseHistogramDimensionality(),
              "featurevector->size() == PointwiseHistogramDimensionality()");
  }
  if (s.context_features()) {
    CountContextHistograms(context_histogrammers_, s, *features, &counts);
    counts.ToFeatures(s.normalize_histograms(), s.sqrt_histograms(), &block);
    if (s.context_histogram_quadratic_features()) AppendPairwiseProducts(&block);
    AppendFeatures(block, CONTEXT_HISTOGRAM, featurevector, description);
    // The pointwise part counts only when that block was appended; the expected size is the sum of
    // what has been written so far.
    CheckSize(featurevector->size(),
              (s.pointwise_features() ? PointwiseHistogramDimensionality() : 0) +
                  ContextHistogramDimensionality(),
              "featurevector->size() == PointwiseHistogramDimensionality() + "
              "ContextHistogramDimensionality()");
  }
  Image resized;
  const int32_t side = s.bitmap_feature_size();
  // The resized image is shared by the plain bitmap block and the Sobel block, so it is made when
  // either is on.
  if (s.bitmap_features() || s.sobel_features()) {
    ResizeImageKeepingAspect(features->bitmap(), side, side, &resized);
  }
  if (s.bitmap_features()) {
    ImagePixelsToFeatures(resized, &block);
    if (s.bitmap_quadratic_features()) AppendPairwiseProducts(&block);
    // Scaling after the products applies the factor to each product once: two pixels of 255 give
    // 255 rather than 1. Swapping the two steps would alter the quadratic part of the vector.
    Scale(kByteScale, &block);
    AppendFeatures(block, BITMAP, featurevector, description);
  }
  if (s.sobel_features()) {
    for (int k = 0; k < 2; ++k) {
      // The filter works on the image in place, so each of the two passes starts from a new copy
      // of the resized bitmap.
      FloatImage image(resized);
      image.SobelFilter(k);
      image.GetFeatures(&block);
      AppendFeatures(block, SOBEL_BITMAP, featurevector, description);
    }
  }
  if (s.oriented_bitmap_features()) {
    Image again;
    ResizeImageKeepingAspect(features->bitmap(), side, side, &again);
    for (int k = 0; k < 4; ++k) {
      // A new copy per turn makes each rotation start from the unrotated image; reusing one would
      // add the rotations up.
      FloatImage image(again);
      image.Rotate(k);
      image.FillProfile();
      image.GetFeatures(&block);
      AppendFeatures(block, ORIENTED_BITMAP, featurevector, description);
    }
  }
  if (s.char_global_features()) {
    CharGlobalFeaturesToVector(*features, s, &block);
    AppendFeatures(block, CHAR_GLOBAL, featurevector, description);
  }
  if (s.baseline_features()) {
    AppendBaselinesFeatures(*features, &block);
    AppendFeatures(block, BASELINES, featurevector, description);
  }
  if (s.stroke_count_feature()) {
    AppendFeature(static_cast<float>(features->stroke_count()), STROKE_COUNT, featurevector,
                  description);
  }
  // No switch is needed here: with stroke_count_indicators at 0 the list is empty and nothing is
  // appended.
  for (int32_t indicator : features->stroke_count_indicators()) {
    AppendFeature(static_cast<float>(indicator), STROKE_COUNT_INDICATORS, featurevector,
                  description);
  }
  if (s.stroke_direction_features()) {
    ImagePixelsToFeatures(features->stroke_direction_image(), &block);
    // As with the bitmap, products come before scaling, but here the scaling has a switch of its
    // own and raw byte values may remain.
    if (s.stroke_direction_quadratic_features()) AppendPairwiseProducts(&block);
    if (s.stroke_direction_scale_pixels()) Scale(kByteScale, &block);
    AppendFeatures(block, STROKE_DIRECTION, featurevector, description);
  }
  if (s.eight_direction_features()) {
    // Each configured block adds its own values in the order of the settings, computed from the
    // ink after character-level preprocessing. The blocks may differ in size and in feature type.
    for (const EightDirectionFeatureSettings& entry : s.eight_direction_feature_settings()) {
      ExtractEightDirectionFeatures(*ink, entry, &block);
      AppendFeatures(block, entry.feature_type(), featurevector, description);
    }
  }
  if (s.quadratic_feature_vector()) {
    if (description != nullptr) {
      LOG(FATAL) << "Not supported on Android: FeatureVectorInfoProcessing";
    }
    // Applies to the entire vector, so its length goes from n to n + n(n + 1) / 2: 100 values
    // become 5150. Blocks that already contain products are multiplied out again.
    AppendPairwiseProducts(featurevector);
  }
  // Without ranges the normalisation is skipped even if it is switched on. Otherwise both arrays
  // need one entry per value, counting the products appended just above.
  if (s.normalize_feature_vector() && !features_range_.empty()) {
    CheckSize(featurevector->size(), static_cast<int64_t>(features_range_.size()),
              "featurevector->size() == features_range_.size()");
    CheckSize(featurevector->size(), static_cast<int64_t>(features_avg_.size()),
              "featurevector->size() == features_avg_.size()");
    for (size_t i = 0; i < featurevector->size(); ++i) {
      // A feature with range 0 is only shifted by its average: dividing by 0 would produce
      // infinities, or NaN where the value equals the average.
      const float range = features_range_[i] == 0.0f ? 1.0f : features_range_[i];
      (*featurevector)[i] = ((*featurevector)[i] - features_avg_[i]) / range;
    }
  }
  // Covers the blocks that have no check of their own: a block whose length disagrees with the
  // settings is caught here at the latest.
  CheckSize(featurevector->size(), FeatureVectorDimensionality(),
            "featurevector->size() == FeatureVectorDimensionality()");
}

void FeatureExtractor::PreprocessWordLevel(const Ink& ink, Ink* output,
                                           PointMapping* mapping) const {
  WordLevelPreprocess(ink, settings_.word_level_preprocessing_settings(), output, mapping);
}

// Computes per-point values on the word as a whole, in the shape that InkFeaturesFit later tests
// for reuse. With word-level features off the message is left untouched.
void FeatureExtractor::ExtractWordLevelInkFeatures(const Ink& ink, InkFeatures* features) const {
  const InkFeatureSettings& s = settings_;
  if (!s.word_level_features()) return;
  // The layout is reset only if per-point values are about to be filled in; with baselines alone,
  // existing stroke entries stay as they are.
  if (s.pointwise_features() || s.context_features()) ResetInkFeaturesShape(ink, features);
  if (s.baseline_features()) ComputeBaselines(ink, s, features);
  if (s.pointwise_features()) {
    ComputePointwiseFeatures(ink, s, features);
    if (s.dropped_pointwise_features_size() > 0) {
      RemovePointwiseFeatures(s.dropped_pointwise_features(), features);
    }
    if (s.has_external_features()) LOG(FATAL) << "Not supported on Android: external_features";
  }
  if (s.context_features()) {
    RenderInkBitmap(ink, s, features);
    ExtractBitmapPatchFeatures(ink, s, features);
    // The image was only needed to cut the patches from. ExtractInkFeatures renders one again when
    // a bitmap is asked for.
    features->clear_bitmap();
  }
}

}  // namespace research_handwriting
