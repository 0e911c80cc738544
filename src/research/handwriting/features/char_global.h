// Character-global features: a fixed list of named values describing a whole character ink (box,
// scan-line cuts and moments of horizontal and vertical bands, stroke lengths and directions, start
// and end positions, extreme counts, pen-up distances, direction changes, point curvature and
// optionally dots and self-intersections), kept in InkFeatures char_global_features.

#ifndef RESEARCH_HANDWRITING_FEATURES_CHAR_GLOBAL_H_
#define RESEARCH_HANDWRITING_FEATURES_CHAR_GLOBAL_H_

#include <array>
#include <string>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// Appends the values (and with record_feature_names their names) to `ink_features`
// char_global_features. Reads InkFeatureSettings char_level_preprocessing_settings and
// char_global_features_settings. An ink without strokes gets the values of an ink
// of one empty stroke.
void ExtractCharGlobalFeatures(const Ink& ink, const InkFeatureSettings& settings,
                               InkFeatures* ink_features);

// 56 + direction bins - (dots and intersections ? 0 : 4) + 16 (T(h) + T(v)), T(L) = L(L+1)/2.
int CharGlobalFeaturesDimensionality(const InkFeatureSettings& settings);

// `values` becomes a copy of the stored values, which must be exactly the dimensionality.
void CharGlobalFeaturesToVector(const InkFeatures& ink_features, const InkFeatureSettings& settings,
                                std::vector<float>* values);

void AppendCharGlobalFeature(CharGlobalFeatures* features,
                             const CharGlobalFeaturesSettings& settings, double value,
                             const std::string& name);

// Sixteen values per band: six scan-line cut values and ten moments.
void AppendHorizontalCutFeatures(const Ink& ink, const CharGlobalFeaturesSettings& settings,
                                 CharGlobalFeatures* features);
void AppendVerticalCutFeatures(const Ink& ink, const CharGlobalFeaturesSettings& settings,
                               CharGlobalFeatures* features);

// Horizontal scan lines at start, start + step, ... below end (step (end - start) / lines):
// min, average and max crossing count, then min, average and max extent of the crossings.
// Without a line: -1, 0, 0, -1, 0, 0.
std::array<double, 6> ScanLineCuts(const Ink& ink, double start, double end, int lines);

// Means and spreads of dx, dy, dx dy, dx^2 dy and dx dy^2 (relative to the ink's box centre)
// of the points in [x0, x1) x [y0, y1), divided by the point count + 1.
std::array<double, 10> RegionMoments(const Ink& ink, double x0, double y0, double x1, double y1);

// The twelve pen-up values: sum, min, max and average of the pen-up lengths, of the distances
// of consecutive stroke starts and of consecutive stroke ends.
void ExtractPenupFeatures(const Ink& ink, const CharGlobalFeaturesSettings& settings,
                          CharGlobalFeatures* features);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_CHAR_GLOBAL_H_
