// Extracts the character features of an ink that IsValidInk accepts, as ink-borne per-point
// values come, with two extractors that between them switch every feature family on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "research/handwriting/features/feature_extractor.h"
#include "research/handwriting/util/ink_util.h"

namespace {

using namespace research_handwriting;

// With pointwise true, the result turns on per-point, context, delta, direction, baseline and
// bitmap features; with false it turns the per-point and context values off and has
// eight-direction features with size normalization and resampling instead.
FeatureExtractorProto ExtractorProto(bool pointwise) {
  FeatureExtractorProto proto;
  InkFeatureSettings* s = proto.mutable_settings();
  s->set_word_level_features(true);
  if (pointwise) {
    s->set_pointwise_features_version(InkFeatureSettings::POINTWISE_FEATURES_V4);
    s->set_relative_height_features(true);
    s->set_augmented_delta_features(true);
    s->mutable_augmented_delta_feature_settings()->add_deltas(2);
    s->mutable_augmented_delta_feature_settings()->add_directions(
        AugmentedDeltaFeatureSettings::BACKWARD);
    s->add_dropped_pointwise_features(1);
    s->add_context_radii(3);
    s->set_stroke_direction_features(true);
    s->set_char_global_features(true);
    s->set_baseline_features(true);
    s->set_stroke_count_indicators(3);
    s->set_sobel_features(true);
    s->set_oriented_bitmap_features(true);
    s->set_bitmap_feature_size(8);
    proto.set_bitmap_dimensionality(64);
    proto.set_num_pointwise_histograms(2);
    proto.set_num_context_histograms(1);
    // Passes 0 and 1 fill the two per-point histograms and pass 2 the context one, in step with
    // the counts 2 and 1 set above. A change to either count has to be made here too.
    for (int h = 0; h < 3; ++h) {
      HistogramBoundaries* b = h < 2 ? proto.add_pointwise_histogram_boundaries()
                                     : proto.add_context_histogram_boundaries();
      // The boundaries ascend, and the last one, though close to the largest float, is still
      // finite.
      for (float v : {-1.0f, 0.0f, 0.5f, 1.0f, 3.0e38f}) b->add_boundaries(v);
    }
  } else {
    s->set_pointwise_features(false);
    s->set_context_features(false);
    s->set_bitmap_feature_size(8);
    proto.set_bitmap_dimensionality(64);
    s->set_eight_direction_features(true);
    s->mutable_char_level_preprocessing_settings()->set_normalize_size(true);
    s->mutable_char_level_preprocessing_settings()->set_resample(true);
  }
  return proto;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Built on the first input and kept for the whole process, so later inputs pay only for
  // extraction.
  static FeatureExtractor* extractors = [] {
    auto* e = new FeatureExtractor[2];
    e[0].InitFromProto(ExtractorProto(true));
    e[1].InitFromProto(ExtractorProto(false));
    return e;
  }();
  Ink ink;
  if (!ink.ParsePartialFromArray(data, static_cast<int>(size))) return 0;
  if (!IsValidInk(ink)) return 0;
  std::vector<float> features;
  for (int k = 0; k < 2; ++k) {
    extractors[k].ExtractFeatures(ink, &features);
    // The copy receives its own word-level features and is then extracted again. The ink itself
    // stays as parsed, so the second extractor starts from the same input as the first.
    Ink word = ink;
    extractors[k].ExtractWordLevelInkFeatures(word, word.mutable_ink_features());
    extractors[k].ExtractFeatures(word, &features);
  }
  return 0;
}
