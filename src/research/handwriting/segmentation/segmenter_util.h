// Feature vectors of candidate cuts for the cut classifiers. Coordinates are normalised by the
// ink's bounding box; an extent of exactly 0 counts as 1.0 (with a WARNING).

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_SEGMENTER_UTIL_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_SEGMENTER_UTIL_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// For each of the strokes stroke - before ... stroke + after - 1: its first point's x and y,
// then its last point's; zeros for strokes the ink lacks and empty ones. 4 (before + after)
// values (none for a negative sum).
std::unique_ptr<std::vector<double>> StrokeBoundaryFeatures(const Ink& ink, int stroke,
                                                            const BoundingBox& box, int before,
                                                            int after);
// The one-hot type of cut `cut` - before (T values, T = cut_types_used.size()), then for each
// substroke cut - before + 1 ... cut + after: its start point, its end point and the one-hot
// type of the cut after it. T + (T + 4) (before + after) values.
std::unique_ptr<std::vector<double>> CutWindowFeatures(const Ink& ink, const Cuts& cuts, int cut,
                                                       const BoundingBox& box, int before,
                                                       int after,
                                                       const std::vector<int32_t>& cut_types_used);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_SEGMENTER_UTIL_H_
