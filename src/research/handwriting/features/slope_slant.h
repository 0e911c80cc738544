// Slant correction and hook removal for lines of writing.

#ifndef RESEARCH_HANDWRITING_FEATURES_SLOPE_SLANT_H_
#define RESEARCH_HANDWRITING_FEATURES_SLOPE_SLANT_H_

#include <cstdint>

#include "research/handwriting/features/resampling.h"
#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {

// True when the ink is more than twice as wide as its tallest stroke is high.
bool IsHorizontallyElongated(const Ink& ink);

// Tries the rotations by -range ... range whole degrees of a copy fitted into a 400 x 100 frame,
// scoring each by the spread of its projection profile (less `penalty` per degree), and rotates
// the ink around its centroid by the best one. Returns the applied angle in radians (0 for inks
// that are not elongated or too small).
float CorrectSlope(int32_t range, float penalty, Ink* ink);

// Tries the rotations by s * step, s = trunc(-num_steps) ... num_steps, of a normalised, dehooked
// and resampled copy, fits a line through the lowest points of six vertical slices, and rotates
// `output` (a copy of the input) by the angle whose fit is flattest (weighted by
// exp(angle^2 * penalty)). Inks that are not elongated are copied.
void CorrectSlopeByBaselineFit(const Ink& input, float step, float num_steps, float penalty,
                               Ink* output);

// Tries the shear factors s * step for s = trunc(-num_steps) ... num_steps and applies the one
// that makes the most writing vertical (near-vertical segments' length, weighted by
// exp(factor^2 * penalty)). Inks that are not elongated are copied.
void CorrectSlant(const Ink& input, float step, float num_steps, float penalty, Ink* output);

// Removes a short hook at either end of the stroke: a first or last stretch between turning
// corners that is at most `length_fraction` of the stroke's diagonal long and turns back by at
// most `angle_limit`. Kept points keep their times and pressures; the pen flag is kept.
void DehookStroke(const Stroke& input, Stroke* output, float angle_limit, float length_fraction);
// Every stroke dehooked; with a mapping, the entries of removed points are dropped too.
void DehookInk(const Ink& input, float angle_limit, float length_fraction, Ink* output,
               PointMapping* mapping = nullptr);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_SLOPE_SLANT_H_
