// Free functions over ink messages: bounding boxes, cut positions, segment comparison, point
// equality, crossing and dot counts, geometric transforms and copies.
//
// A position in an ink is a (stroke, point) pair held in a Cut, ordered by stroke, then point.
// A Cuts list of n cuts divides an ink into n + 1 segments: segment 0 starts at (0, 0), segment
// i > 0 at cut i - 1; segment i < n ends just before cut i, segment n at the last point of the
// last stroke. The point count of a stroke is its number of x values; inks that passed
// IsValidInk have as many y values.

#ifndef RESEARCH_HANDWRITING_UTIL_INK_UTIL_H_
#define RESEARCH_HANDWRITING_UTIL_INK_UTIL_H_

#include <cstdint>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// True when every stroke has as many y values as x values, t and pressure are empty or hold
// one value per point, and every x, y and t is finite. Otherwise logs one ERROR line naming the
// first bad stroke and its counts.
bool IsValidInk(const Ink& ink);

// --- Bounding boxes. All four fields of the box are present afterwards.

// The smallest box holding every point of the ink; (0, 0, 0, 0) and the WARNING "Ink is empty.
// Returning an empty bounding box." when it has no point.
void InkBoundingBox(const Ink& ink, BoundingBox* box);
void BoundingBoxOfStrokes(const google::protobuf::RepeatedPtrField<Stroke>& strokes,
                          BoundingBox* box);
void StrokeBoundingBox(const Stroke& stroke, BoundingBox* box);
// One box per stroke; the vector is resized to the stroke count.
void StrokeBoundingBoxes(const Ink& ink, std::vector<BoundingBox>* boxes);
// Multiplies the four values by `scale` in single precision.
void ScaleBoundingBox(float scale, BoundingBox* box);
// Edges count as inside; NaN is outside.
bool BoundingBoxContains(float x, float y, const BoundingBox& box);
// The larger of height and width, computed in single precision.
double BoundingBoxMaxSide(const BoundingBox& box);

// --- Cut positions.

// 0 for segment 0, else the stroke of cut segment - 1. `segment` must be 0 ... cut count.
int SegmentStartStroke(const Cuts& cuts, int segment);
bool CutLess(const Cut& a, const Cut& b);
// Compares stroke and point only.
bool CutEquals(const Cut& a, const Cut& b);
bool CutHasSegmenter(const Cut& cut, int32_t segmenter_id);
// `next` becomes a copy of `cut` at the following position: the next point of its stroke, or
// point 0 of the following stroke. A stroke the ink lacks counts as empty, so the last point of
// the ink is followed by (stroke count, 0).
void NextCut(const Cut& cut, const Ink& ink, Cut* next);
// Point i of `a` equals point j of `b`: both in range and equal in x, y, in t when either
// stroke has times and in pressure when either has pressures. NaN compares equal to anything.
bool PointsEqual(const Stroke& a, int i, const Stroke& b, int j);
// The number of leading segments the two cut inks share: equal segment ends and equal points
// from the start of each segment up to its end. Stops at the first segment whose starts differ
// (strokes of different lengths) or whose cut names a point the ink lacks.
int CountMatchingLeadingSegments(const Ink& first_ink, const Cuts& first_cuts,
                                 const Ink& second_ink, const Cuts& second_cuts);

// --- Counts.

// Pairs of segments between consecutive points that cross properly (touching, shared ends and
// collinear overlaps count nothing). Single-precision arithmetic.
int CountIntersections(const Ink& ink);
// Strokes of one point, or of several points all equal to the first.
int CountDots(const Ink& ink);

// --- Transforms.

// Means of all x and all y values, summed in double; NaN for an ink without points.
void InkCentroid(const Ink& ink, double* mean_x, double* mean_y);
// `output` becomes a copy of `input` with x and y swapped.
void TransposeInk(const Ink& input, Ink* output);
// `output` becomes a copy of `input` with every x replaced by x + factor * y.
void ShearInk(const Ink& input, double factor, Ink* output);
// Writes the points of `input_ink` rotated by `angle` radians around the centre into the x and
// y arrays of `output_ink`, which must be shaped like a copy of the input (it may be the input).
void RotateInk(const Ink& input_ink, double angle, double center_x, double center_y,
               Ink* output_ink);
// Rotates in place around the centroid; nothing for an angle of 0 or NaN.
void RotateInkAroundCentroid(double angle, Ink* ink);

// --- Copies.

// Replaces the strokes of `output_ink` by copies of the strokes of `ink`.
void CopyStrokes(const Ink& ink, Ink* output_ink);
// Appends one stroke per stroke of `ink` holding copies of its x and y only.
void CopyStrokeCoordinates(const Ink& ink, Ink* output_ink);
// Sets every optional field of `target_ink` but strokes, ink features and option_12 to the
// source's value (its default when absent), marking each present.
void CopyInkProperties(const Ink& source, Ink* target_ink);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_UTIL_INK_UTIL_H_
