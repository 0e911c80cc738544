// Size normalisation of inks into a frame where the writing is about 1 high, by the ink's own
// box or by the writing guide; centring on the median height and horizontal mirroring. The
// writing guide and computed baselines move with the points.

#ifndef RESEARCH_HANDWRITING_FEATURES_SIZE_NORMALIZATION_H_
#define RESEARCH_HANDWRITING_FEATURES_SIZE_NORMALIZATION_H_

#include <cstdint>

#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {

// Every point becomes ((x - dx) s, (y - dy) s); computed baselines likewise. The writing guide
// (created when absent) has its origin shifted by (dx, dy) but not scaled, its size scaled, and
// its reference line moved when it lies above single-precision epsilon.
void ShiftAndScaleInk(float dx, float dy, float s, Ink* ink);

// By the ink's box: the larger of its height and 1 % of its width becomes 1 / (1 + 2 margin),
// with `margin` of it above and below. `keep_first_x` puts the first point, not the box's left
// edge, at x = 0.
void NormalizeSize(const Ink& input, float margin, bool keep_first_x, Ink* output);
void NormalizeSizeInPlace(float margin, bool keep_first_x, Ink* ink);

// By the writing guide's top and height; `NormalizeSize` with a WARNING when there is no guide.
void NormalizeSizeWithWritingGuide(const Ink& input, float margin, bool keep_first_x, Ink* output);

// By the guide, with its height blended (weight `weight`) with the height of the first
// `first_n_strokes` strokes (which must be > 0).
void NormalizeSizeWithGuideAndStrokes(const Ink& input, float margin, bool keep_first_x,
                                      float weight, int32_t first_n_strokes, Ink* output);
void NormalizeSizeWithGuideAndFirstStroke(const Ink& input, float margin, bool keep_first_x,
                                          float weight, Ink* output);

// By the guide when the ink's height lies between the guide's height / factor and the guide's
// height; by its own height when taller; otherwise centred, filling 1 / factor of the unit.
void NormalizeSizeBounded(float factor, bool keep_first_x, Ink* ink);

// `output` becomes `input` with the (upper) median of its y values subtracted from every y and
// computed baseline; returns the median. An ink without points logs an ERROR, is copied and
// gives 0.
float CenterYOnMedian(const Ink& input, Ink* output);

// Mirrors every x inside the ink's box.
void FlipHorizontally(Ink* ink);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_SIZE_NORMALIZATION_H_
