/*
 * Smooths stroke coordinates by replacing each value with a weighted mean of its neighbours in the
 * same stroke. The box and Gaussian entry points differ in the kernel they build and share
 * ApplyKernelToStrokes, which filters x and y separately through scratch buffers. Kernels need not
 * sum to 1, because the filter divides by the weights it used.
 */
#include "research/handwriting/features/smoothing.h"

#include <algorithm>

#include "base/port/logging.h"

namespace research_handwriting {
namespace {

// Half-kernels from the outermost weight to the one next to the centre, by half-width 1..7.
const std::vector<double>& GaussianHalfKernel(int n) {
  // Allocated once and not freed, so the table stays usable while other static objects are
  // destroyed at exit.
  static const std::vector<double>* const kRows = new std::vector<double>[7] {
    {0.135335}, {0.025607, 0.400027}, {0.010136, 0.129931, 0.600383},
        {0.006662, 0.059672, 0.285691, 0.731096}, {0.004992, 0.033645, 0.148386, 0.428282, 0.80897},
        {0.00571, 0.027677, 0.100684, 0.274894, 0.563301, 0.866333},
        {0.003076, 0.014269, 0.05228, 0.151263, 0.345621, 0.623639, 0.888655},
  };
  // Unchecked index: callers must keep n within 1 to 7.
  return kRows[n - 1];
}

// Takes the longer of the two arrays, since the result sizes the buffers for both.
int LongestStroke(const Ink& ink) {
  int longest = 0;
  for (const Stroke& stroke : ink.strokes()) {
    longest = std::max({longest, stroke.x_size(), stroke.y_size()});
  }
  return longest;
}

// Filters one coordinate array into `out` (as long as `values`).
void Filter(const google::protobuf::RepeatedField<float>& values, const std::vector<double>& kernel,
            std::vector<float>* out) {
  const int m = values.size();
  const int half = static_cast<int>(kernel.size() / 2);
  for (int i = 0; i < m; ++i) {
    float sum = 0.0f;
    double weights = 0.0;
    // The window is cut off at the stroke ends. With weights 1 1 1 the values 0 3 9 become 1.5, 4
    // and 6, the first being (0 + 3) / 2.
    const int begin = std::max(0, i - half);
    const int end = std::min(m - 1, i + half);
    for (int j = begin; j <= end; ++j) {
      // The index runs from 0 to 2 * half, which stays inside the kernel only if its length is
      // odd.
      const double w = kernel[half + j - i];
      sum = static_cast<float>(sum + values.Get(j) * w);
      weights += w;
    }
    (*out)[i] = static_cast<float>(sum / weights);
  }
}

}  // namespace

void ApplyKernelToStrokes(Ink* ink, const std::vector<double>& kernel) {
  if (kernel.empty()) return;
  // Shared by all strokes, so entries past the current stroke's length may be left over from an
  // earlier one; the copies below stop at its own size. Filtering in place would feed smoothed
  // values into later means.
  std::vector<float> x(LongestStroke(*ink)), y(x.size());
  for (Stroke& stroke : *ink->mutable_strokes()) {
    Filter(stroke.x(), kernel, &x);
    Filter(stroke.y(), kernel, &y);
    std::copy(x.begin(), x.begin() + stroke.x_size(), stroke.mutable_x()->begin());
    std::copy(y.begin(), y.begin() + stroke.y_size(), stroke.mutable_y()->begin());
  }
}

void BoxSmoothInk(Ink* ink, int32_t n) {
  if (n <= 0) return;
  // A half-width of the longest stroke already covers every stroke whole.
  n = std::min(n, LongestStroke(*ink));
  // The clamp above also bounds this allocation, and size_t keeps 2n + 1 from overflowing.
  ApplyKernelToStrokes(ink, std::vector<double>(2 * static_cast<size_t>(n) + 1, 1.0));
}

void SmoothInk(const Ink& input, int32_t n, Ink* output) {
  if (output != &input) *output = input;
  BoxSmoothInk(output, n);
}

std::vector<double> GaussianKernel(int32_t n) {
  if (n < 1 || n > 7) return {};
  const std::vector<double>& half = GaussianHalfKernel(n);
  // Mirrors the half-kernel around the centre: n = 2 gives 0.025607, 0.400027, 1, 0.400027,
  // 0.025607.
  std::vector<double> kernel(half.begin(), half.end());
  kernel.push_back(1.0);
  kernel.insert(kernel.end(), half.rbegin(), half.rend());
  return kernel;
}

void GaussianSmoothInk(const Ink& input, int32_t n, Ink* output) {
  if (n < 1 || n > 7) {
    LOG(ERROR) << "Invalid filter size";
    // For n below 1 this amounts to a plain copy; for n above 7 it is a real moving average.
    SmoothInk(input, n, output);
    return;
  }
  if (output != &input) *output = input;
  ApplyKernelToStrokes(output, GaussianKernel(n));
}

}  // namespace research_handwriting
