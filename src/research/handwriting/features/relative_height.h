// Relative heights: per point, its height within the vertical range of the nearby vertical
// extremes of the writing, at scales 1, 2, 4, ... extremes either side.

#ifndef RESEARCH_HANDWRITING_FEATURES_RELATIVE_HEIGHT_H_
#define RESEARCH_HANDWRITING_FEATURES_RELATIVE_HEIGHT_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// A largest-y (is_maximum) or smallest-y extreme of a stroke. An empty stroke holds one
// placeholder: the walk over neighbouring extremes counts it, the height range skips it.
struct Extremum {
  int32_t stroke_id = 0;
  int32_t point_index = 0;
  bool is_maximum = false;
  double y = 0.0;
  bool placeholder = false;
};

// Appends the extremes of every stroke, stroke by stroke, in point order; each stroke adds at
// least one entry.
void FindExtrema(const Ink& ink, std::vector<Extremum>* extrema_list);

// The place of `y` within [lo, hi] of the extremes from `scale` steps before
// `current_extrema_index` to `scale` steps after the following one (a step to another stroke
// counts two entries); hi is at least 0. 0 when the range is empty.
double RelativeHeight(const std::vector<Extremum>& extrema_list, size_t current_extrema_index,
                      int64_t scale, double y);

// Appends relative_height_scales values to every point's values, in ink order. Needs one
// StrokeFeatures per stroke and one PointFeatures per point; an ink without strokes gets
// nothing.
void ComputeRelativeHeightFeatures(const Ink& ink, const InkFeatureSettings& settings,
                                   InkFeatures* ink_features);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_RELATIVE_HEIGHT_H_
