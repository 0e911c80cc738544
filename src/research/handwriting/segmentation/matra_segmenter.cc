#include "research/handwriting/segmentation/matra_segmenter.h"

#include <algorithm>
#include <vector>

#include "research/handwriting/features/matra.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {

REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, MatraSegmenter,
                           SegmenterSpec::MATRA);

bool MatraSegmenter::Init(const SegmenterSpec& spec) {
  if (!Segmenter::Init(spec)) return false;
  matra_threshold_ = spec.matra_threshold();
  matra_alternative_strategy_ = spec.matra_alternative_strategy();
  return true;
}

void MatraSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  cuts->Clear();
  std::vector<BoundingBox> boxes;
  StrokeBoundingBoxes(ink, &boxes);
  google::protobuf::RepeatedField<float> scores;
  ComputeMatraScores(ink, boxes, &scores);
  const int n_strokes = std::min(ink.strokes_size(), scores.size());
  const int n = spec_.min_points_between_cuts();

  // Edge strategy: the left edges of the strokes below the threshold.
  std::vector<float> boundaries;
  if (matra_alternative_strategy_) {
    for (int i = 0; i < n_strokes; ++i) {
      if (!(scores[i] < matra_threshold_)) continue;
      if (boundaries.empty() || boundaries.back() != boxes[i].min_x()) {
        boundaries.push_back(boxes[i].min_x());
      }
    }
    std::sort(boundaries.begin(), boundaries.end());
  }

  for (int i = 0; i < ink.strokes_size(); ++i) {
    const Stroke& stroke = ink.strokes(i);
    const int c = stroke.x_size();
    if (i < n_strokes && scores[i] > matra_threshold_) {
      if (matra_alternative_strategy_) {
        int last = 0;
        for (float x : boundaries) {
          if (!(boxes[i].min_x() < x && x < boxes[i].max_x())) continue;
          // The point just right of x: the smallest x above it, the first of equals.
          float best = boxes[i].max_x();
          int a = c;
          for (int j = 0; j < c; ++j) {
            if (stroke.x(j) > x && stroke.x(j) < best) {
              best = stroke.x(j);
              a = j;
            }
          }
          // a < c: a negative N never cuts past the stroke's last point.
          if (a < c && a - last > n && c - a > n) {
            AddCut(i, a, 1.0, Cut::BETWEEN, cuts);
            last = a;
          }
        }
      } else if (n >= 1) {
        // N < 1 is refused by Init; a segmenter used anyway makes no inner cut.
        int k = c / n;
        if (k > 5) k = 6;
        if (k >= 2) {
          for (int j = 1; j < k; ++j) {
            AddCut(i, static_cast<int>(int64_t{c} * j / k), 1.0, Cut::BETWEEN, cuts);
          }
        }
      }
    }
    if (i + 1 < ink.strokes_size()) AddCut(i + 1, 0, 1.0, Cut::STROKE_BOUNDARY, cuts);
  }
}

}  // namespace research_handwriting
