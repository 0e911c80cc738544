// Multi-line inks: finds where the writing starts new lines and moves every later line so that
// the lines follow each other, left to right, on one line. Strokes and points keep their order.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_MULTI_LINE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_MULTI_LINE_H_

#include <google/protobuf/repeated_field.h>

#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {

using StrokeList = google::protobuf::RepeatedPtrField<Stroke>;

// Returns the number of lines (0 without strokes) and joins them in place. `threshold` >= -1.
// An ink that IsValidInk refuses (a non-finite coordinate, say) is left as it is: 0, with
// IsValidInk's ERROR line.
int ApplyMultiLineHeuristic(double threshold, Ink* ink);
// How strongly the strokes `b` look like the start of a new line below the line `a`; -1 when
// `b` does not start left of `a`'s right edge, either box is flat or narrow to nothing, or `b`
// lies above `a`.
double LineBreakScore(const StrokeList& a, const StrokeList& b);
// Moves strokes last + 1 ... end so that they continue the line of strokes first ... last.
void AppendFollowingStrokesToLine(Ink* ink, int first, int last);
void CopyStrokeRange(const StrokeList& strokes, int first, int last, StrokeList* out);
void RemoveFirstStrokes(StrokeList* strokes, int n);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_MULTI_LINE_H_
