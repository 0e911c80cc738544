// Extractor settings of the two reader shapes that tests and benchmarks use: pointwise and
// context histograms with the bitmap, and the bitmap with two eight-direction blocks.

#ifndef RESEARCH_HANDWRITING_FEATURES_FEATURE_EXTRACTOR_TESTING_H_
#define RESEARCH_HANDWRITING_FEATURES_FEATURE_EXTRACTOR_TESTING_H_

#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {
namespace hw_testing {

// Version-2 pointwise values (20 per point), one context radius (9 values per point) and the
// 32 x 32 bitmap; histograms to be added.
inline FeatureExtractorProto HistogramShapeExtractor() {
  FeatureExtractorProto proto;
  InkFeatureSettings* s = proto.mutable_settings();
  s->set_pointwise_features_version(InkFeatureSettings::POINTWISE_FEATURES_V2);
  s->add_context_radii(4);
  proto.set_bitmap_dimensionality(1024);
  return proto;
}

// The 8 x 8 bitmap and two eight-direction blocks, the second without pen-up strokes: 1,088.
inline FeatureExtractorProto EightDirectionShapeExtractor() {
  FeatureExtractorProto proto;
  InkFeatureSettings* s = proto.mutable_settings();
  s->set_pointwise_features(false);
  s->set_stroke_count_feature(false);
  s->set_context_features(false);
  s->set_bitmap_feature_size(8);
  s->set_eight_direction_features(true);
  s->add_eight_direction_feature_settings();
  s->add_eight_direction_feature_settings()->set_pen_up_weight(0.0f);
  proto.set_bitmap_dimensionality(64);
  return proto;
}

}  // namespace hw_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_FEATURE_EXTRACTOR_TESTING_H_
