/*
 * Estimates four writing lines from the highest and lowest points of an ink. ComputeBaselines
 * first sets the lines to the ink's box, then finds the extremes of six vertical slices and
 * collects them as an upper and a lower list. SplitInTwo divides each sorted list into two
 * clusters whose means become a pair of lines, and implausible pairs collapse to the mean of their
 * list. AppendBaselinesFeatures later reads the stored lines back as a vector of fixed order.
 */
#include "research/handwriting/features/baselines.h"

#include <algorithm>
#include <cfloat>

#include "research/handwriting/features/saturating_cast.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

constexpr int kSlices = 6;

double Mean(const std::vector<double>& values, size_t begin, size_t end) {
  // The range must not be empty, since its length is the divisor; Variance and ComputeBaselines
  // check sizes before calling.
  double sum = 0.0;
  for (size_t i = begin; i < end; ++i) sum += values[i];
  return sum / static_cast<double>(end - begin);
}

// The means of the two halves of the sorted list whose summed squared deviation is smallest;
// the first split wins ties.
void SplitInTwo(const std::vector<double>& sorted, float* low, float* high) {
  // Count times variance is a part's summed squared deviation. For 10, 10, 30, 30 the split after
  // one value costs about 266.7, after two 0, after three 266.7 again, giving 10 and 30. With
  // fewer than two values the loop does not run and the outputs keep what the caller put there.
  double best = DBL_MAX;
  const size_t m = sorted.size();
  for (size_t p = 1; p < m; ++p) {
    const std::vector<double> left(sorted.begin(), sorted.begin() + p);
    const std::vector<double> right(sorted.begin() + p, sorted.end());
    const double cost =
        static_cast<double>(p) * Variance(left) + static_cast<double>(m - p) * Variance(right);
    if (cost < best) {
      best = cost;
      *low = static_cast<float>(Mean(sorted, 0, p));
      *high = static_cast<float>(Mean(sorted, p, m));
    }
  }
}

// A pair of lines closer than a fifth or farther than half of the ink's height collapses to
// the mean of its list.
bool OutsideBand(float upper_line, float lower_line, float height) {
  const float distance = lower_line - upper_line;
  return distance > 0.5 * height || distance < 0.2 * height;
}

}  // namespace

double Variance(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  const double mean = Mean(values, 0, values.size());
  double sum = 0.0;
  for (double v : values) sum += (v - mean) * (v - mean);
  return sum / static_cast<double>(values.size());
}

void ComputeBaselines(const Ink& ink, const InkFeatureSettings& /*settings*/,
                      InkFeatures* ink_features) {
  BaselinesFeatures* lines = ink_features->mutable_baselines_features();
  // Set before the early return below, so it is true even when the lines stay at the box.
  lines->set_is_computed(true);
  BoundingBox box;
  InkBoundingBox(ink, &box);
  lines->set_baseline(box.max_y());
  lines->set_descender_line(box.max_y());
  lines->set_midline(box.min_y());
  lines->set_ascender_line(box.min_y());

  // Six vertical slices; an ink of no width has every point in slice 0.
  const float slice_width = (box.max_x() - box.min_x()) * 0.16666667f;
  // Infinite for an ink without width, but slice_of returns before using it.
  const float inverse = 1.0f / slice_width;
  auto slice_of = [&](float x) {
    if (!(slice_width > 0.0f)) return 0;
    // The rightmost point would land in slice 6, hence the clamp. For x from 0 to 3 a slice is 0.5
    // wide, and x = 0, 1, 2, 3 fall in 0, 2, 4 and 5.
    return std::clamp(SaturatingFloatToInt((x - box.min_x()) * inverse), 0, kSlices - 1);
  };
  float slice_min[kSlices], slice_max[kSlices];
  std::fill(slice_min, slice_min + kSlices, FLT_MAX);
  std::fill(slice_max, slice_max + kSlices, -FLT_MAX);
  for (const Stroke& stroke : ink.strokes()) {
    const int n = std::min(stroke.x_size(), stroke.y_size());
    for (int j = 0; j < n; ++j) {
      const int slice = slice_of(stroke.x(j));
      slice_min[slice] = std::min(slice_min[slice], stroke.y(j));
      slice_max[slice] = std::max(slice_max[slice], stroke.y(j));
    }
  }

  // An extreme must equal the limit of its slice over all strokes, lie on the matching side of its
  // own stroke's mean, and not be passed by a neighbour in the stroke. End points have one
  // neighbour at most. A point exactly at the mean counts as lower, so a flat stroke yields no
  // upper extremes.
  std::vector<double> upper, lower;
  for (const Stroke& stroke : ink.strokes()) {
    const int n = std::min(stroke.x_size(), stroke.y_size());
    if (n == 0) continue;
    double mean = 0.0;
    for (int j = 0; j < n; ++j) mean += stroke.y(j);
    mean /= n;
    for (int j = 0; j < n; ++j) {
      const float y = stroke.y(j);
      const int slice = slice_of(stroke.x(j));
      if (y < mean) {
        if (y == slice_min[slice] && (j == 0 || y <= stroke.y(j - 1)) &&
            (j == n - 1 || y <= stroke.y(j + 1))) {
          upper.push_back(y);
        }
      } else if (y == slice_max[slice] && (j == 0 || y >= stroke.y(j - 1)) &&
                 (j == n - 1 || y >= stroke.y(j + 1))) {
        lower.push_back(y);
      }
    }
  }
  if (upper.size() < 2 || lower.size() < 2) return;
  std::sort(upper.begin(), upper.end());
  std::sort(lower.begin(), lower.end());
  const float height = box.max_y() - box.min_y();
  const float lower_mean = static_cast<float>(Mean(lower, 0, lower.size()));
  const float upper_mean = static_cast<float>(Mean(upper, 0, upper.size()));

  float base = lines->baseline(), descender = lines->descender_line();
  // The smaller cluster mean is the base line here, because y grows downward; in the upper list it
  // is the ascender line.
  SplitInTwo(lower, &base, &descender);
  if (OutsideBand(base, descender, height)) base = descender = lower_mean;
  float ascender = lines->ascender_line(), mean_line = lines->midline();
  SplitInTwo(upper, &ascender, &mean_line);
  if (OutsideBand(ascender, mean_line, height)) ascender = mean_line = upper_mean;
  // The gap is measured after either pair may have collapsed. A mean line at 30 and a base line at
  // 40 in an ink 80 high are 10 apart, less than 80 / 7 = 11.4, so both pairs fall back to their
  // list means.
  const float gap = base - mean_line;
  if (gap < height * 0.14285714285714285) {
    base = descender = lower_mean;
    ascender = mean_line = upper_mean;
  }
  lines->set_baseline(base);
  lines->set_descender_line(descender);
  lines->set_midline(mean_line);
  lines->set_ascender_line(ascender);
}

void AppendBaselinesFeatures(const InkFeatures& ink_features, std::vector<float>* values) {
  const BaselinesFeatures& lines = ink_features.baselines_features();
  values->clear();
  values->push_back(lines.ascender_line());
  values->push_back(lines.midline());
  values->push_back(lines.baseline());
  values->push_back(lines.descender_line());
}

// Must equal the number of values AppendBaselinesFeatures pushes.
int BaselinesFeaturesDimensionality() { return 4; }

}  // namespace research_handwriting
