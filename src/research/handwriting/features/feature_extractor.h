// The feature pipeline of a character classifier: character-level preprocessing, the per-ink
// feature dispatch, and the assembly of the fixed-length vector from histograms of per-point
// values, bitmap pixels and the other families, with pairwise products and normalisation by
// trained ranges and averages.

#ifndef RESEARCH_HANDWRITING_FEATURES_FEATURE_EXTRACTOR_H_
#define RESEARCH_HANDWRITING_FEATURES_FEATURE_EXTRACTOR_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/features/feature_histogrammer.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// `output` becomes the input prepared by InkFeatureSettings char_level_preprocessing_settings: time
// shifted to zero (and the time entry of ink-borne per-point values with it), the size
// normalisations, resampling and the eight-direction normalisation that are switched on.
void CharLevelPreprocess(const Ink& input, const InkFeatureSettings& settings, Ink* output);

// One StrokeFeatures per stroke and one empty PointFeatures per point.
void ResetInkFeaturesShape(const Ink& ink, InkFeatures* features);

// True when `features` has the ink's shape and every point holds exactly the per-point and
// context value counts that `settings` produce.
bool InkFeaturesFit(const Ink& ink, const InkFeatureSettings& settings,
                    const InkFeatures& features);

// The per-ink features the vector needs. Per-point values that fit are kept; the stroke count,
// indicators and char-global values are recomputed.
void ExtractInkFeatures(const Ink& ink, const InkFeatureSettings& settings, InkFeatures* features);

// Append one value or a block at the end of the vector. A description is not supported.
void AppendFeature(float value, int tag, std::vector<float>* vector,
                   FeatureVectorDescription* description);
void AppendFeatures(const std::vector<float>& values, int tag, std::vector<float>* vector,
                    FeatureVectorDescription* description);
// Appends v[i] v[j] for i <= j, i outer.
void AppendPairwiseProducts(std::vector<float>* values);
// One float per pixel byte; bytes the image lacks count as 0.
void ImagePixelsToFeatures(const Image& image, std::vector<float>* features);

class FeatureExtractor {
 public:
  FeatureExtractor() = default;
  FeatureExtractor(const FeatureExtractor&) = delete;
  FeatureExtractor& operator=(const FeatureExtractor&) = delete;

  // Loads stored data; false with one ERROR line, the extractor unchanged, for data the
  // checks of stored configurations refuse. A range of 0 divides by 1 (one WARNING).
  bool InitFromProto(const FeatureExtractorProto& proto);
  void ToProto(FeatureExtractorProto* proto) const;

  int32_t FeatureVectorDimensionality() const;
  int32_t PointwiseHistogramDimensionality() const;
  int32_t ContextHistogramDimensionality() const;

  // The character vector of `ink` (not changed): FeatureVectorDimensionality() values. Safe
  // to call from several threads at once.
  void ExtractFeatures(const Ink& ink, std::vector<float>* features) const;
  void CharLevelPreprocess(const Ink& ink, Ink* output) const;
  // Computes the ink's features into its ink_features and assembles the vector.
  void AssembleFeatureVector(Ink* ink, std::vector<float>* featurevector,
                             FeatureVectorDescription* description) const;
  // WordLevelPreprocess with InkFeatureSettings word_level_preprocessing_settings.
  void PreprocessWordLevel(const Ink& ink, Ink* output, PointMapping* mapping) const;
  // The per-point values of a whole word, with InkFeatureSettings word_level_features.
  void ExtractWordLevelInkFeatures(const Ink& ink, InkFeatures* features) const;

  const InkFeatureSettings& settings() const { return settings_; }

 private:
  std::vector<FeatureHistogrammer> pointwise_histogrammers_;
  std::vector<FeatureHistogrammer> context_histogrammers_;
  std::vector<float> storage_for_boundaries_;
  int32_t num_pointwise_histograms_ = 0;
  int32_t num_context_histograms_ = 0;
  int32_t bitmap_dimensionality_ = 0;
  std::vector<float> features_range_;
  std::vector<float> features_avg_;
  InkFeatureSettings settings_;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_FEATURE_EXTRACTOR_H_
