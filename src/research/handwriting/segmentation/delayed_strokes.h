// Stroke-grouped substroke order: whole strokes in the order in which a sequence first reaches
// them, each stroke's substrokes together in written order. A stroke added late over a letter
// (a dot, a bar) then follows that whole letter instead of splitting it.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_DELAYED_STROKES_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_DELAYED_STROKES_H_

#include <vector>

#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {

// `substrokes` becomes `input` regrouped by stroke: strokes ordered by the position at which
// their earliest-written substroke stands in `input`, each stroke's substrokes ascending.
// `input` holds substroke indices 0 ... cut count.
void ApplySubstrokeTimeOrder(const Cuts& cuts, const std::vector<int>& input,
                             std::vector<int>* substrokes);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_DELAYED_STROKES_H_
