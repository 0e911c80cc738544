// Cuts at stroke starts only. MonotonicSegmenter cuts where the writing advances to the right or
// drops to a new line, judged forward and backward (a cut must pass both sweeps). Its overwrite
// kind also restarts the sweeps at strokes that jump back to the upper left of the ink's box (a
// character written over the previous one) and cuts there too.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_MONOTONIC_SEGMENTERS_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_MONOTONIC_SEGMENTERS_H_

#include <cstdint>
#include <vector>

#include "research/handwriting/segmentation/segmenter.h"

namespace research_handwriting {

// Kind 7: cuts (type 6) at the strokes both sweeps find.
class MonotonicSegmenter : public Segmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Kind 10: monotonic cuts (type 6) found by both passes, overwrite cuts (type 7) found by either.
class MonotonicAndOverwriteSegmenter : public MonotonicSegmenter {
 public:
  void Segment(const Ink& ink, Cuts* cuts) override;
};

// Ascending stroke starts after `starting_stroke` (>= 0) that begin a new line below everything
// since the start, or whose first quarter lies right of the three-quarter points since the last
// new line.
std::vector<int32_t> ForwardMonotonicCuts(const Ink& input_ink, int starting_stroke);
// Ascending stroke starts before `ending_stroke` (<= stroke count), sweeping from its end: a
// stroke above everything after it, or whose centre lies right of the later strokes' first
// quarters, is followed by a cut.
std::vector<int32_t> BackwardMonotonicCuts(const Ink& input_ink, int ending_stroke);
// Whether `b`, following `a`, starts over the ink: `a` ends outside the upper-left region of the
// sixths grid (gx, gy: k = 1 ... 5 at index k) and `b` starts in it, in the top sixth or the left
// sixth. False when either stroke has no point.
bool IsOverwrite(const Stroke& a, const Stroke& b, const std::vector<float>& gx,
                 const std::vector<float>& gy);

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_MONOTONIC_SEGMENTERS_H_
