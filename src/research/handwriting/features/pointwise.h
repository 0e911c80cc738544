// Per-point feature vectors: local geometry (neighbour differences, turning, window extent and
// straightness), speed and acceleration, position against the baselines and the ink's box, and
// the optional multi-scale displacements, relative heights, eight-direction values and pairwise
// products. The values go to every point's PointFeatures values.

#ifndef RESEARCH_HANDWRITING_FEATURES_POINTWISE_H_
#define RESEARCH_HANDWRITING_FEATURES_POINTWISE_H_

#include <google/protobuf/repeated_field.h>

#include <cstdint>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// Fills every point's values with PointwiseFeaturesDimensionality(settings) values.
// `ink_features` must hold one StrokeFeatures per stroke and one PointFeatures with no values
// per point. Uses the computed baselines of `ink_features` when present, else computes them
// aside (`ink_features` stays without them).
void ComputePointwiseFeatures(const Ink& ink, const InkFeatureSettings& settings,
                              InkFeatures* ink_features);

// Base entries of the version, the displacements, relative heights and eight-direction values,
// then with pointwise_quadratic_features the pairwise products. The dropped entries are not
// subtracted.
int PointwiseFeaturesDimensionality(const InkFeatureSettings& settings);

// Removes the entries at `indices` (distinct, ascending, inside every vector) from every
// point's values.
void RemovePointwiseFeatures(const google::protobuf::RepeatedField<int32_t>& indices,
                             InkFeatures* ink_features);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_POINTWISE_H_
