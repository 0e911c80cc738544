// Headline (matra) strokes: scores of how much each stroke of an ink looks like the long, flat,
// straight line along the top of a Devanagari or Bengali word, and their removal.

#ifndef RESEARCH_HANDWRITING_FEATURES_MATRA_H_
#define RESEARCH_HANDWRITING_FEATURES_MATRA_H_

#include <vector>

#include "google/protobuf/repeated_field.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// The mean distance of the inner points from the chord (divided by all n points), relative to
// the chord's length; 0 below 3 points, the largest float for a chord of no length.
float StrokeStraightness(const Stroke& stroke);

// Appends one score (0 to 5.5) per stroke: end strokes, flatness, width rank, straightness,
// width relative to the ink, lying in the ink's upper half. `boxes` holds one box per stroke.
void ComputeMatraScores(const Ink& ink, const std::vector<BoundingBox>& boxes,
                        google::protobuf::RepeatedField<float>* scores);

// Drops the strokes scoring above `threshold`, with their mapping lists, unless none would
// remain. Inks of fewer than 2 strokes stay. A mapping without one list per stroke leaves both
// unchanged, with an ERROR.
void RemoveMatraStrokes(Ink* ink, float threshold, PointMapping* mapping);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_MATRA_H_
