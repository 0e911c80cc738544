// Partial-stroke features: an edge whose sub-ink starts or ends inside a stroke gets one indicator,
// chosen by the script and written form of its label's first character, so that a decoder can
// weigh fragments of strokes per script. Cased letters get none.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_WHOLE_STROKE_HEURISTICS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_WHOLE_STROKE_HEURISTICS_H_

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/segmentation/lattice.h"

namespace research_handwriting {

// Recomputes every sub-ink's stroke coverage from `cuts`, registers "PartialStrokeOther",
// "PartialStrokeDevanagari", "PartialStrokeIsolatedArabic", "PartialStrokeConnectedArabic" and
// "PartialStrokeUnknownArabic" in that order, and appends (feature, 1.0) to every edge that is
// not kept, has a sub-ink that is not made of whole strokes and a label whose first character is
// not lower, upper or title case. Edges with an empty label or without sub-ink get nothing.
void InsertWholeStrokeHeuristics(SegmentationLattice* lattice, const Cuts& cuts);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_WHOLE_STROKE_HEURISTICS_H_
