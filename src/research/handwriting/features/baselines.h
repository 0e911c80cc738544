// Four horizontal writing lines of an ink (ascender, mean, base and descender line), estimated
// from the vertical extremes of its strokes by splitting each list of extremes into two
// clusters.
//
// y grows downward: the ascender line has the smallest y, the descender line the largest.

#ifndef RESEARCH_HANDWRITING_FEATURES_BASELINES_H_
#define RESEARCH_HANDWRITING_FEATURES_BASELINES_H_

#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// Sets `ink_features` baselines_features (created when absent): the lines start at the box (base
// and descender at its bottom, mean and ascender at its top) and move to the cluster means when
// both lists of extremes hold two values or more. The settings are not read.
void ComputeBaselines(const Ink& ink, const InkFeatureSettings& settings,
                      InkFeatures* ink_features);

// `values` becomes ascender, mean, base and descender line (zeros without baselines_features).
void AppendBaselinesFeatures(const InkFeatures& ink_features, std::vector<float>* values);
int BaselinesFeaturesDimensionality();

// Population variance: squared deviations from the mean over the count (0 for no value).
double Variance(const std::vector<double>& values);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_BASELINES_H_
