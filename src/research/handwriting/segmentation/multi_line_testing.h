// A direct transcription of the line search over stroke copies, O(n^3): for every stroke h and
// every split i, the copies of the line before i and of the strokes i..h are scored. Tests and
// the benchmark compare ApplyMultiLineHeuristic with it.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_MULTI_LINE_TESTING_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_MULTI_LINE_TESTING_H_

#include <cfloat>
#include <vector>

#include "research/handwriting/segmentation/multi_line.h"

namespace research_handwriting {
namespace hw_testing {

inline int CopyingMultiLineHeuristic(double threshold, Ink* ink) {
  const int n = ink->strokes_size();
  if (n == 0) return 0;
  std::vector<int> start(n, 0);
  for (int h = 1; h < n; ++h) {
    double best = -DBL_MAX;
    int best_i = 0;
    for (int i = 1; i <= h; ++i) {
      StrokeList a, b;
      CopyStrokeRange(ink->strokes(), start[i - 1], i - 1, &a);
      CopyStrokeRange(ink->strokes(), i, h, &b);
      const double score = LineBreakScore(a, b);
      if (score > best) {
        best = score;
        best_i = i;
      }
    }
    start[h] = best > threshold ? best_i : 0;
  }
  int count = 0;
  for (int d = n - 1; d >= 0; d = start[d] - 1, ++count) {
    AppendFollowingStrokesToLine(ink, start[d], d);
  }
  return count;
}

}  // namespace hw_testing
}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_MULTI_LINE_TESTING_H_
