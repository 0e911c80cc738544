// Moving-average and Gaussian smoothing of stroke coordinates. Both filters renormalise the
// kernel at the stroke ends, so a stroke keeps its point count and its ends stay close.

#ifndef RESEARCH_HANDWRITING_FEATURES_SMOOTHING_H_
#define RESEARCH_HANDWRITING_FEATURES_SMOOTHING_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/proto/ink.pb.h"

namespace research_handwriting {

// Filters x and y of every stroke in place with a symmetric kernel of odd length; the weight at
// index size / 2 is the centre. Sums of coordinates run in single precision, of weights in
// double. Time, pressure and the pen flag are left alone.
void ApplyKernelToStrokes(Ink* ink, const std::vector<double>& kernel);

// `ApplyKernelToStrokes` with 2n + 1 weights of 1. n <= 0 changes nothing; an n beyond the
// longest stroke filters as that stroke's length would (the result is the same).
void BoxSmoothInk(Ink* ink, int32_t n);

// `output` becomes `input` smoothed by the moving average of half-width n.
void SmoothInk(const Ink& input, int32_t n, Ink* output);

// The tabled Gaussian kernel of half-width n = 1..7 (centre 1.0); empty for any other n.
std::vector<double> GaussianKernel(int32_t n);

// `output` becomes `input` smoothed by the tabled Gaussian of half-width n = 1..7; any other n
// logs "Invalid filter size" and uses the moving average of that half-width.
void GaussianSmoothInk(const Ink& input, int32_t n, Ink* output);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_FEATURES_SMOOTHING_H_
