/*
 * Scores each stroke for how much it resembles a long flat line over a word, and drops the high
 * scorers. RemoveMatraStrokes takes one bounding box per stroke, lets ComputeMatraScores add up
 * six terms from the boxes, the whole ink's box and StrokeStraightness, and builds the kept
 * strokes and mapping lists aside. Both are swapped in together at the end, so strokes and mapping
 * stay aligned.
 */
#include "research/handwriting/features/matra.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/port/logging.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {

float StrokeStraightness(const Stroke& stroke) {
  const int n = std::min(stroke.x_size(), stroke.y_size());
  if (n < 3) return 0.0f;
  const float x0 = stroke.x(0), y0 = stroke.y(0);
  const float vx = stroke.x(n - 1) - x0, vy = stroke.y(n - 1) - y0;
  const float squared = vx * vx + vy * vy;
  // The squared length is compared, so chords below about 0.00035 count as having no length. The
  // huge result makes the straightness term of the score 0.
  if (squared < 1.1920929e-7f) return FLT_MAX;
  const float length = std::sqrt(squared);
  const float ux = vx / length, uy = vy / length;
  float sum = 0.0f;
  for (int i = 1; i + 1 < n; ++i) {
    sum += std::fabs((stroke.y(i) - y0) * ux - (stroke.x(i) - x0) * uy);
  }
  return sum / static_cast<float>(n) / length;
}

void ComputeMatraScores(const Ink& ink, const std::vector<BoundingBox>& boxes,
                        google::protobuf::RepeatedField<float>* scores) {
  const int n = std::min<int>(ink.strokes_size(), static_cast<int>(boxes.size()));
  if (n == 0) return;
  BoundingBox box;
  InkBoundingBox(ink, &box);
  const float ink_width = box.max_x() - box.min_x();
  const float middle = (box.min_y() + box.max_y()) * 0.5f;
  std::vector<float> widths(n);
  for (int i = 0; i < n; ++i) widths[i] = boxes[i].max_x() - boxes[i].min_x();
  std::vector<float> sorted = widths;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < n; ++i) {
    const float w = widths[i];
    const float h = boxes[i].max_y() - boxes[i].min_y();
    // Equal widths share the lowest rank. With 3 distinct widths the ranks 1, 2 and 3 add 0, 1/3
    // and 1.
    const float rank = 1.0f + static_cast<float>(std::lower_bound(sorted.begin(), sorted.end(), w) -
                                                 sorted.begin());
    float score = (i == 0 || i == n - 1) ? 0.5f : 0.0f;
    // The term falls from 1 for a flat box to 0 at a diagonal angle of a quarter radian.
    score += std::max(0.0f, 1.0f - 4.0f * std::atan2(h, w));
    score += std::max(0.0f, rank * (2.0f / n) - 1.0f);
    score += std::max(0.0f, 1.0f - 4.0f * StrokeStraightness(ink.strokes(i)));
    if (ink_width > 0.0f) score += std::max(0.0f, w * (2.0f / ink_width) - 1.0f);
    if (middle > boxes[i].max_y()) score += 1.0f;
    scores->Add(score);
  }
}

void RemoveMatraStrokes(Ink* ink, float threshold, PointMapping* mapping) {
  if (ink->strokes_size() < 2) return;
  if (mapping->size() != static_cast<size_t>(ink->strokes_size())) {
    LOG(ERROR) << "Headline removal: " << mapping->size() << " mapping lists for "
               << ink->strokes_size() << " strokes; nothing removed.";
    return;
  }
  std::vector<BoundingBox> boxes;
  StrokeBoundingBoxes(*ink, &boxes);
  google::protobuf::RepeatedField<float> scores;
  ComputeMatraScores(*ink, boxes, &scores);
  google::protobuf::RepeatedPtrField<Stroke> kept;
  PointMapping kept_mapping;
  for (int i = 0; i < ink->strokes_size(); ++i) {
    if (scores.Get(i) <= threshold) {
      *kept.Add() = ink->strokes(i);
      kept_mapping.push_back((*mapping)[i]);
    }
  }
  // Returning before the swaps leaves ink and mapping untouched.
  if (kept.empty()) return;
  ink->mutable_strokes()->Swap(&kept);
  mapping->swap(kept_mapping);
}

}  // namespace research_handwriting
