// Resampling of strokes at equal arc-length spacing and insertion of pen-up strokes, both
// carrying a PointMapping along.

#ifndef RESEARCH_HANDWRITING_FEATURES_RESAMPLING_H_
#define RESEARCH_HANDWRITING_FEATURES_RESAMPLING_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {

// Per stroke of a preprocessed ink, per point: the (stroke, point) of the ink point it stands
// for, in the ink the mapping was started on.
using PointMapping = std::vector<std::vector<std::pair<int32_t, int32_t>>>;

// The identity mapping of `ink`: (s, 0) ... (s, m - 1) for stroke s of m points.
void InitPointMapping(const Ink& ink, PointMapping* mapping);

// Replaces every stroke by points `spacing` apart along its length, ending on its last point.
// With `factor` >= 1 a stroke of m points gets fewer than m * factor points; no stroke gets more
// than 2^20 + 1 (with an ERROR). Times and
// pressures are interpolated when the stroke has one per point. With `output_mapping`, the
// input mapping must have one entry per point of every stroke; each new point maps to the entry
// of the input point that ends its segment. A spacing that is not positive and finite copies
// the ink (and mapping) with an ERROR.
void ResampleWithMapping(const Ink& ink, const PointMapping& input_mapping, double spacing,
                         int32_t factor, Ink* output, PointMapping* output_mapping);
void Resample(const Ink& ink, double spacing, int32_t factor, Ink* output);

// Inserts a two-point pen-up stroke (pen flag false) before every non-empty stroke after the
// first, from the last point of the last non-empty stroke before it. The mapping, when given,
// must have one list per stroke; pen-up points map to the two points they join.
void AddPenUpStrokes(const Ink& input, Ink* output, PointMapping* mapping);
void AddPenUpStrokes(const Ink& input, Ink* output);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_RESAMPLING_H_
