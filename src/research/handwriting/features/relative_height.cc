/*
 * Rates how high each point sits among the turning points around it. ComputeRelativeHeightFeatures
 * has FindExtrema flatten the whole ink into one list, then walks the points with a cursor into
 * that list. RelativeHeight widens a window around the cursor for each scale and places the
 * point's y within the heights found there. The cursor stays in step only while both walks count a
 * stroke's points alike and an empty stroke keeps its entry.
 */
#include "research/handwriting/features/relative_height.h"

#include <algorithm>
#include <cfloat>

#include "base/port/logging.h"

namespace research_handwriting {

void FindExtrema(const Ink& ink, std::vector<Extremum>* extrema_list) {
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& stroke = ink.strokes(s);
    const int n = std::min(stroke.x_size(), stroke.y_size());
    auto add = [&](int point, bool is_maximum) {
      Extremum e;
      e.stroke_id = s;
      e.point_index = point;
      e.is_maximum = is_maximum;
      e.y = stroke.y(point);
      extrema_list->push_back(e);
    };
    if (n == 0) {
      Extremum e;
      e.stroke_id = s;
      e.point_index = -1;
      e.placeholder = true;
      extrema_list->push_back(e);
      continue;
    }
    if (n == 1) {
      add(0, true);
      continue;
    }
    add(0, stroke.y(0) > stroke.y(1));
    for (int j = 1; j + 1 < n; ++j) {
      const float prev = stroke.y(j - 1), y = stroke.y(j), next = stroke.y(j + 1);
      // Strict on the left and loose on the right, so a plateau enters once: heights 0 5 5 0 give
      // one maximum, at index 1.
      if (prev < y && y >= next) add(j, true);
      if (prev > y && y <= next) add(j, false);
    }
    add(n - 1, stroke.y(n - 1) >= stroke.y(n - 2));
  }
}

double RelativeHeight(const std::vector<Extremum>& extrema_list, size_t current_extrema_index,
                      int64_t scale, double y) {
  CHECK(current_extrema_index < extrema_list.size());
  const std::vector<Extremum>& list = extrema_list;
  const int64_t n = static_cast<int64_t>(list.size());
  const int64_t c = static_cast<int64_t>(current_extrema_index);
  int64_t i = c;
  if (c > 0) {
    for (int64_t step = 0; step < scale && i > 0; ++step) {
      // Reaches -1 when i is 1 and entry 0 belongs to another stroke, hence the clamp below.
      i -= list[i - 1].stroke_id == list[i].stroke_id ? 1 : 2;
    }
  }
  const int64_t lower = std::max<int64_t>(i, 0);
  int64_t u = c + 1;
  // Once u + 1 reaches the end no further step moves it.
  for (int64_t step = 0; step < scale && u + 1 < n; ++step) {
    u += list[u + 1].stroke_id == list[u].stroke_id ? 1 : 2;
  }
  const int64_t upper = u < n ? u : n - 1;
  if (upper < lower) return 0.0;
  double hi = 0.0, lo = DBL_MAX;
  for (int64_t k = lower; k <= upper; ++k) {
    if (list[k].placeholder) continue;
    // Argument order matters: against a NaN second argument std::max and std::min return the
    // first, so NaN heights drop out. With placeholders alone, lo stays DBL_MAX and the result is
    // 0.
    hi = std::max(hi, list[k].y);
    lo = std::min(lo, list[k].y);
  }
  if (lo >= hi) return 0.0;
  double range = hi - lo;
  if (range < 2.220446049250313e-16) range = 1.0;
  return (y - lo) / range;
}

void ComputeRelativeHeightFeatures(const Ink& ink, const InkFeatureSettings& settings,
                                   InkFeatures* ink_features) {
  if (ink.strokes_size() == 0) return;
  std::vector<Extremum> extrema_list;
  FindExtrema(ink, &extrema_list);
  CHECK(extrema_list.size() > 0);
  CHECK(extrema_list[0].stroke_id == 0) << "Wrong Stroke index.";
  CHECK(ink_features->strokes_size() == ink.strokes_size());
  const int scales = settings.relative_height_scales();
  size_t current = 0;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& stroke = ink.strokes(s);
    const int n = std::min(stroke.x_size(), stroke.y_size());
    if (n == 0) {
      ++current;
      continue;
    }
    StrokeFeatures* stroke_features = ink_features->mutable_strokes(s);
    CHECK(stroke_features->points_size() >= n);
    for (int p = 0; p < n; ++p) {
      PointFeatures* point = stroke_features->mutable_points(p);
      for (int i = 0; i < scales; ++i) {
        // Shifting by 63 or more would not fit in int64_t; the walks stop at the list ends, so a
        // huge scale costs no extra steps.
        const int64_t scale = i < 62 ? int64_t{1} << i : INT64_MAX;
        point->add_values(
            static_cast<float>(RelativeHeight(extrema_list, current, scale, stroke.y(p))));
      }
      // Advances after the values are written, so an inner extreme is measured from the one before
      // it. A stroke's first entry has index 0 or -1, so p > 0 keeps the cursor out of the next
      // stroke.
      if (p > 0 && current + 1 < extrema_list.size() &&
          extrema_list[current + 1].point_index == p) {
        ++current;
      }
    }
    ++current;
  }
}

}  // namespace research_handwriting
