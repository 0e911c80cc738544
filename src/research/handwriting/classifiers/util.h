// Turning recognition requests and substroke sets into inks, and cleaning an ink before
// recognition.
//
// With c cuts an ink has c + 1 substrokes: substroke i starts at cut i - 1 (at (0, 0) for
// i = 0) and ends before cut i (at the end of the ink for i = c).

#ifndef RESEARCH_HANDWRITING_CLASSIFIERS_UTIL_H_
#define RESEARCH_HANDWRITING_CLASSIFIERS_UTIL_H_

#include <cstdint>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/service.pb.h"

namespace research_handwriting {

// Clears `output` and fills it with the strokes of the given substrokes: one output stroke per
// input stroke a run of consecutive ids touches, with x, y, the times the stroke holds and a
// present pen-down flag, and the point features when the ink carries one feature per point.
// `ids` are taken in order; ids outside 0 ... c are skipped with one ERROR line.
void ExtractSubInk(const Ink& ink, const Cuts& cuts, const std::vector<int>& ids, Ink* output);
// The same over the ids sorted ascending.
void ExtractSubInk(const Ink& ink, const Cuts& cuts,
                   const google::protobuf::RepeatedField<int32_t>& ids, Ink* output);
void SubInkToInk(const SubInk& sub_ink, Ink* output);

// Cuts present and at least one substroke id.
bool IsCharRequest(const RecognitionRequest& request);
// No cuts and no substroke ids.
bool IsWholeInkRequest(const RecognitionRequest& request);
// The sub-ink of a char request; fatal for any other request.
void CharRequestToInk(const RecognitionRequest& request, Ink* output);
// The sub-ink of a char request, else a copy of the request's ink.
void RequestToInk(const RecognitionRequest& request, Ink* output);

// Removes the strokes without points, keeping the order of the others.
void RemoveEmptyStrokes(Ink* ink);
// Removes the points outside the writing guide's box widened by five guide sizes on every side,
// then the strokes left empty. Runs only with a guide whose width and height are positive,
// the width not 3 and the height not 4. True when it removed a point.
bool FilterInkOutliers(Ink* ink);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_CLASSIFIERS_UTIL_H_
