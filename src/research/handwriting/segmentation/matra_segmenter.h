// Cuts for scripts written with a headline: every stroke start, and inside each stroke whose
// headline score is above SegmenterSpec matra_threshold, either evenly
// (matra_alternative_strategy false: at most 6 pieces of at least N = min_points_between_cuts
// points) or where other strokes' left edges fall (matra_alternative_strategy true, at least N
// points from the previous cut and from the stroke's end).

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_MATRA_SEGMENTER_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_MATRA_SEGMENTER_H_

#include "research/handwriting/segmentation/segmenter.h"

namespace research_handwriting {

// Kind 8.
class MatraSegmenter : public Segmenter {
 public:
  bool Init(const SegmenterSpec& spec) override;
  void Segment(const Ink& ink, Cuts* cuts) override;

 private:
  float matra_threshold_ = 3.5f;
  bool matra_alternative_strategy_ = false;
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_MATRA_SEGMENTER_H_
