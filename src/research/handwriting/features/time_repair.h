// Repair of stroke time stamps (one per point, non-decreasing along the writing), as the
// dynamic features need them.

#ifndef RESEARCH_HANDWRITING_FEATURES_TIME_REPAIR_H_
#define RESEARCH_HANDWRITING_FEATURES_TIME_REPAIR_H_

#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/proto/inkfeatures.pb.h"

namespace research_handwriting {

// Subtracts the ink's first time stamp from every time stamp; nothing when stroke 0 has none.
void ShiftTimeToZero(Ink* ink);

// Replaces every stroke's times by 0, step, 2 step, ... counted over all points of the ink; a
// stroke that had times logs an ERROR as they are cleared.
void HallucinateTime(float step, Ink* ink);

// `output` becomes `input` with times shifted to zero, then either invented (when a stroke's time
// count differs from its point count) or clamped to be non-decreasing across the ink. With
// `erase_duplicates`, a point equal to its predecessor whose time does not increase is dropped.
// When fewer than `fraction` of the times increase, each stroke's times are respaced linearly
// between its first and last.
void SanitizeTime(const Ink& input, float fraction, float step, bool erase_duplicates, Ink* output);

// Not available in this build: fatal "not supported in Android".
void ApplyTipDynamics(const Ink& input, const TipDynamicsSettings& settings, Ink* output);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_TIME_REPAIR_H_
