/*
 * Moves and scales inks into a common frame, each variant choosing an origin and a height and
 * handing them to one shared shift-and-scale step. The height comes from the ink's bounding box,
 * the writing guide or a mix of the two, and variants that need a guide fall back to the box when
 * there is none. Measurements are taken before the points change, since the output may be the
 * input. Median centring and mirroring apply their own shifts directly.
 */
#include "research/handwriting/features/size_normalization.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/port/logging.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

constexpr float kEpsilon = 1.1920929e-7f;

// Comparisons with NaN are false, so a NaN size counts as no guide. Callers divide by the height
// after this test.
bool HasGuide(const Ink& ink) {
  return ink.writing_guide().writing_area_width() >= kEpsilon &&
         ink.writing_guide().writing_area_height() >= kEpsilon;
}

bool HasComputedBaselines(const Ink& ink) {
  return ink.has_ink_features() && ink.ink_features().has_baselines_features() &&
         ink.ink_features().baselines_features().is_computed();
}

// The x of the ink's first point, or `fallback` when stroke 0 has none.
float FirstX(const Ink& ink, float fallback) {
  if (ink.strokes_size() > 0 && ink.strokes(0).x_size() > 0) return ink.strokes(0).x(0);
  return fallback;
}

// The larger of the box's height and 1 % of its width; 1 when below epsilon.
float BoxSize(const BoundingBox& box) {
  // The width share keeps a flat line from being blown up: a box 100 wide and 0.5 high has size 1.
  // A single point has size 0 and gets 1, which avoids dividing by zero.
  float h = std::max(box.max_y() - box.min_y(), 0.01f * (box.max_x() - box.min_x()));
  if (h < kEpsilon) h = 1.0f;
  return h;
}

void WarnNoGuide() { LOG(WARNING) << "Ink doesn't have writing guide. Use NormalizeSize."; }

}  // namespace

void ShiftAndScaleInk(float dx, float dy, float s, Ink* ink) {
  for (Stroke& stroke : *ink->mutable_strokes()) {
    for (float& x : *stroke.mutable_x()) x = (x - dx) * s;
    for (float& y : *stroke.mutable_y()) y = (y - dy) * s;
  }
  if (HasComputedBaselines(*ink)) {
    BaselinesFeatures* b = ink->mutable_ink_features()->mutable_baselines_features();
    // Works in double and rounds once at the end, unlike the float arithmetic on the points.
    auto move = [dy, s](float v) { return static_cast<float>((static_cast<double>(v) - dy) * s); };
    b->set_baseline(move(b->baseline()));
    b->set_midline(move(b->midline()));
    b->set_descender_line(move(b->descender_line()));
    b->set_ascender_line(move(b->ascender_line()));
  }
  WritingGuide* guide = ink->mutable_writing_guide();
  guide->set_writing_area_left(guide->writing_area_left() - dx);
  guide->set_writing_area_top(guide->writing_area_top() - dy);
  guide->set_writing_area_width(guide->writing_area_width() * s);
  guide->set_writing_area_height(guide->writing_area_height() * s);
  if (guide->reference_line_y() > kEpsilon) {
    guide->set_reference_line_y((guide->reference_line_y() - dy) * s);
  }
}

void NormalizeSize(const Ink& input, float margin, bool keep_first_x, Ink* output) {
  if (output != &input) *output = input;
  NormalizeSizeInPlace(margin, keep_first_x, output);
}

void NormalizeSizeInPlace(float margin, bool keep_first_x, Ink* ink) {
  BoundingBox box;
  InkBoundingBox(*ink, &box);
  const float h = BoxSize(box);
  const float x0 = keep_first_x ? FirstX(*ink, box.min_x()) : box.min_x();
  // With margin 0.5 and y from 10 to 30, h is 20, the origin is 0 and the scale 1/40, so y runs
  // from 0.25 to 0.75.
  ShiftAndScaleInk(x0, box.min_y() - margin * h, 1.0f / (h + 2.0f * margin * h), ink);
}

void NormalizeSizeWithWritingGuide(const Ink& input, float margin, bool keep_first_x, Ink* output) {
  if (!HasGuide(input)) {
    WarnNoGuide();
    NormalizeSize(input, margin, keep_first_x, output);
    return;
  }
  if (output != &input) *output = input;
  BoundingBox box;
  InkBoundingBox(*output, &box);
  const float x0 = keep_first_x ? FirstX(*output, box.min_x()) : box.min_x();
  const WritingGuide& guide = output->writing_guide();
  // The arguments are passed by value, so they are fixed before the call alters the guide that
  // `guide` refers to. Top 100 and height 50 take y = 125 to 0.5; `margin` matters only in the
  // fallback.
  ShiftAndScaleInk(x0, guide.writing_area_top(), 1.0f / guide.writing_area_height(), output);
}

void NormalizeSizeWithGuideAndStrokes(const Ink& input, float margin, bool keep_first_x,
                                      float weight, int32_t first_n_strokes, Ink* output) {
  if (!HasGuide(input)) {
    WarnNoGuide();
    NormalizeSize(input, margin, keep_first_x, output);
    return;
  }
  const float guide_height = input.writing_guide().writing_area_height();
  float height = guide_height;
  // Reached only with a guide; the fallback above ignores the stroke count.
  CHECK(first_n_strokes > 0);
  google::protobuf::RepeatedPtrField<Stroke> leading;
  const int n = std::min(first_n_strokes, input.strokes_size());
  for (int s = 0; s < n; ++s) {
    // Strokes without points add nothing to the box but still count towards the first n.
    if (input.strokes(s).x_size() > 0) *leading.Add() = input.strokes(s);
  }
  float dx = 0.0f;
  if (!leading.empty()) {
    BoundingBox box;
    BoundingBoxOfStrokes(leading, &box);
    dx = keep_first_x ? FirstX(input, box.min_x()) : box.min_x();
    const float d = box.max_y() - box.min_y();
    // Guide height 100, stroke height 60 and weight 0.25 give 0.25 * 60 + 0.75 * 100 = 90. Strokes
    // with no height leave the guide's height as it is.
    if (d > kEpsilon && height > kEpsilon) height = weight * d + (1.0f - weight) * guide_height;
  }
  const float top = input.writing_guide().writing_area_top();
  if (output != &input) *output = input;
  ShiftAndScaleInk(dx, top, 1.0f / height, output);
}

void NormalizeSizeWithGuideAndFirstStroke(const Ink& input, float margin, bool keep_first_x,
                                          float weight, Ink* output) {
  NormalizeSizeWithGuideAndStrokes(input, margin, keep_first_x, weight, 1, output);
}

void NormalizeSizeBounded(float factor, bool keep_first_x, Ink* ink) {
  const float guide_height = ink->writing_guide().writing_area_height();
  const bool valid = HasGuide(*ink);
  BoundingBox box;
  InkBoundingBox(*ink, &box);
  const float h = BoxSize(box);
  // A factor below 1 is raised to 1, so in the last case the ink never overfills the unit.
  const float f = std::max(factor, 1.0f);
  float scale, dx, dy;
  // With guide height 100 and factor 2, h = 150 scales by itself and h = 60 by the guide, since
  // 100 <= 120. For h = 30 the scale is 60 and the origin 15 before the box, so y fills 0.25 to
  // 0.75. An ink without a guide takes the last case.
  if (valid && h > guide_height) {
    scale = h;
    dx = box.min_x();
    dy = box.min_y();
  } else if (valid && guide_height <= h * f) {
    scale = guide_height;
    dx = box.min_x();
    dy = ink->writing_guide().writing_area_top();
  } else {
    scale = h * f;
    dx = box.min_x() + h * (1.0f - f) / 2.0f;
    dy = box.min_y() + h * (1.0f - f) / 2.0f;
  }
  if (keep_first_x) dx = FirstX(*ink, dx);
  ShiftAndScaleInk(dx, dy, 1.0f / scale, ink);
}

float CenterYOnMedian(const Ink& input, Ink* output) {
  std::vector<float> ys;
  for (const Stroke& stroke : input.strokes()) {
    // Only y values that have an x enter the median, though every y is shifted later.
    const int n = std::min(stroke.x_size(), stroke.y_size());
    ys.insert(ys.end(), stroke.y().begin(), stroke.y().begin() + n);
  }
  if (output != &input) *output = input;
  if (ys.empty()) {
    LOG(ERROR) << "Ink empty, cannot compute median.";
    return 0.0f;
  }
  // NaN would break the ordering nth_element needs; it sorts as the largest value.
  auto less = [](float a, float b) { return a < b || (!std::isnan(a) && std::isnan(b)); };
  std::nth_element(ys.begin(), ys.begin() + ys.size() / 2, ys.end(), less);
  // Index size / 2 picks the upper middle value: 1, 2, 3, 4 gives 3.
  const float median = ys[ys.size() / 2];
  for (Stroke& stroke : *output->mutable_strokes()) {
    for (float& y : *stroke.mutable_y()) y -= median;
  }
  if (HasComputedBaselines(*output)) {
    BaselinesFeatures* b = output->mutable_ink_features()->mutable_baselines_features();
    b->set_baseline(b->baseline() - median);
    b->set_midline(b->midline() - median);
    b->set_descender_line(b->descender_line() - median);
    b->set_ascender_line(b->ascender_line() - median);
  }
  return median;
}

void FlipHorizontally(Ink* ink) {
  BoundingBox box;
  InkBoundingBox(*ink, &box);
  // sum - x swaps the box's edges and keeps the box in place: for 2 to 10, x = 3 becomes 9. The
  // double sum cannot overflow for finite floats.
  const double sum = static_cast<double>(box.max_x()) + box.min_x();
  for (Stroke& stroke : *ink->mutable_strokes()) {
    for (float& x : *stroke.mutable_x()) x = static_cast<float>(sum - x);
  }
}

}  // namespace research_handwriting
