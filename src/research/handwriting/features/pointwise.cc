/*
 * Builds the value vector of each point in two passes over the ink. The first pass writes the
 * entries that depend on coordinates and times alone, appends the multi-scale displacements and
 * then overwrites the differences at stroke ends with pen-up jumps. Relative heights and
 * eight-direction values are requested next. The second pass derives turning, path length and
 * acceleration from entries the first pass left in neighbouring points, and adds the pairwise
 * products last so that they cover everything before them. A final check compares each vector with
 * the announced dimensionality.
 */
#include "research/handwriting/features/pointwise.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/port/logging.h"
#include "research/handwriting/features/baselines.h"
#include "research/handwriting/features/eight_direction.h"
#include "research/handwriting/features/relative_height.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

// Time steps below this, zero and negative ones included, give -1 for speed and acceleration
// instead of a division.
constexpr float kMinTimeStep = 1.1920929e-7f;

// Entries 3 to 7: the difference of the previous and the next point and its direction.
void SetNeighbourDifference(float prev_x, float prev_y, float next_x, float next_y, float* values) {
  // The difference is previous minus next, so a stroke moving right has a negative dx. From (0,0)
  // to (6,8) the five entries are -6, -8, 10, -0.6 and -0.8.
  const float dx = prev_x - next_x;
  const float dy = prev_y - next_y;
  // Squaring in double keeps large float differences from overflowing.
  const double d = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  values[3] = dx;
  values[4] = dy;
  values[5] = static_cast<float>(d);
  values[6] = d == 0.0 ? 0.0f : static_cast<float>(dx / d);
  values[7] = d == 0.0 ? 0.0f : static_cast<float>(dy / d);
}

// Entries 10, 11, 12, 14 and 15 over points lower..upper of the stroke.
void SetWindowShape(const Stroke& stroke, int lower, int upper, float* values) {
  // A negative pointwise_vicinity makes the window empty. With entries 10 and 11 at 0, the second
  // pass then sets entry 13 to -2.
  if (lower > upper) {
    values[10] = values[11] = values[12] = values[14] = values[15] = 0.0f;
    return;
  }
  double min_x = stroke.x(lower), max_x = min_x, min_y = stroke.y(lower), max_y = min_y;
  for (int j = lower + 1; j <= upper; ++j) {
    min_x = std::min<double>(min_x, stroke.x(j));
    max_x = std::max<double>(max_x, stroke.x(j));
    min_y = std::min<double>(min_y, stroke.y(j));
    max_y = std::max<double>(max_y, stroke.y(j));
  }
  const double w = max_x - min_x, h = max_y - min_y;
  values[10] = static_cast<float>(w);
  values[11] = static_cast<float>(h);
  // Runs from -1 for a flat window to 1 for an upright one; a window 6 wide and 8 high gives 2/14.
  values[12] = (w == 0.0 && h == 0.0) ? 0.0f : static_cast<float>((h - w) / (h + w));
  values[15] = (w == 0.0 && h == 0.0) ? 0.0f : static_cast<float>(w / std::sqrt(w * w + h * h));
  // Mean squared distance from the chord of the window's first and last point.
  const double x0 = stroke.x(lower), y0 = stroke.y(lower);
  const double cx = stroke.x(upper) - x0, cy = stroke.y(upper) - y0;
  const double chord = cx * cx + cy * cy;
  // When the first and last point coincide, cx and cy are 0 and so is the projection m, which
  // turns the measure into the mean squared distance from the first point.
  const double g = chord == 0.0 ? 1.0 : 1.0 / chord;
  double sum = 0.0;
  for (int j = lower; j <= upper; ++j) {
    const double vx = stroke.x(j) - x0, vy = stroke.y(j) - y0;
    const double m = (vx * cx + vy * cy) * g;
    const double rx = vx - m * cx, ry = vy - m * cy;
    sum += rx * rx + ry * ry;
  }
  values[14] = static_cast<float>(sum / (upper - lower + 1));
}

// Three values per (delta, direction) pair: the displacement over the span and its length.
void AppendAugmentedDeltas(const Stroke& stroke, int i,
                           const AugmentedDeltaFeatureSettings& settings, PointFeatures* point) {
  // Deltas and directions are parallel lists, so entry k of one belongs to entry k of the other.
  CHECK(settings.deltas_size() == settings.directions_size());
  const int64_t n = stroke.x_size();
  for (int k = 0; k < settings.deltas_size(); ++k) {
    const int64_t delta = settings.deltas(k);
    CHECK(delta > 0) << "Specified delta length must be greater than 0.";
    const int direction = settings.directions(k);
    int64_t lower = i, upper = i, full_span = delta;
    // A direction of 0 or less reaches back by delta and one of 0 or more reaches forward, so 0
    // does both. Both ends are clamped to the stroke, which is why the real span can be shorter
    // than full_span.
    if (direction <= 0) lower = std::max<int64_t>(i - delta, 0);
    if (direction >= 0) upper = i < n - delta ? i + delta : n - 1;
    if (direction == 0) full_span = 2 * delta;
    CHECK(lower <= upper);
    const int64_t span = upper - lower;
    // zero_partial_deltas: only windows of the full span count; shorter ones give zeros.
    if (settings.zero_partial_deltas() && span != full_span) {
      point->add_values(0.0f);
      point->add_values(0.0f);
      point->add_values(0.0f);
      continue;
    }
    // Start minus end, then divided by the number of steps. For x values 0, 1, 3, 6, 10 at index 2
    // with direction 0 and delta 2 this is (0 - 10) / 4 = -2.5. A span of 0 gives zeros and needs
    // no division.
    float ax = stroke.x(lower) - stroke.x(upper);
    float ay = stroke.y(lower) - stroke.y(upper);
    if (span > 1) {
      ax /= static_cast<float>(span);
      ay /= static_cast<float>(span);
    }
    point->add_values(ax);
    point->add_values(ay);
    point->add_values(std::sqrt(ax * ax + ay * ay));
  }
}

// The nearest stroke before (step -1) or after (step 1) stroke s that has points; -1 if none.
int NonEmptyNeighbour(const Ink& ink, int s, int step) {
  for (int k = s + step; k >= 0 && k < ink.strokes_size(); k += step) {
    if (ink.strokes(k).x_size() > 0) return k;
  }
  return -1;
}

}  // namespace

// A version outside the enum is fatal, since no layout of base entries belongs to it.
int PointwiseFeaturesDimensionality(const InkFeatureSettings& settings) {
  if (!InkFeatureSettings_PointwiseFeatureVersion_IsValid(settings.pointwise_features_version())) {
    LOG(FATAL) << "Check failed: InkFeatureSettings_PointwiseFeatureVersion_IsValid( "
                  "settings.pointwise_features_version()) ";
  }
  const int64_t count = PointwiseValueCount(settings);
  // The count is checked as a 64-bit number before it is narrowed to int, because the pairwise
  // products make it grow with the square of the other entries.
  CHECK(count <= kMaxPerPointValues) << "Too many per-point values.";
  return static_cast<int>(count);
}

void ComputePointwiseFeatures(const Ink& ink, const InkFeatureSettings& settings,
                              InkFeatures* ink_features) {
  const int version = settings.pointwise_features_version();
  const int dimensionality = PointwiseFeaturesDimensionality(settings);
  const int base = static_cast<int>(PointwiseBaseCount(version));
  const int w = settings.pointwise_vicinity();
  CHECK(ink_features->strokes_size() == ink.strokes_size());

  BaselinesFeatures baselines_features;
  if (version >= 2) {
    // Baselines already computed are taken as they are. Otherwise they go into a temporary, so
    // that the caller's features do not gain a baselines field as a side effect.
    if (ink_features->baselines_features().is_computed()) {
      baselines_features = ink_features->baselines_features();
    } else {
      InkFeatures aside;
      ComputeBaselines(ink, settings, &aside);
      baselines_features = aside.baselines_features();
    }
  }
  BoundingBox box;
  if (version >= 3) InkBoundingBox(ink, &box);
  double box_height = static_cast<double>(box.max_y()) - box.min_y();
  // An ink without height, such as one horizontal line, is divided by 1, and entry 20 becomes 0.
  if (box_height < 2.220446049250313e-16) box_height = 1.0;

  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& stroke = ink.strokes(s);
    CHECK(stroke.x_size() == stroke.y_size())
        << "Stroke has to have the same number of x and y points";
    const int n = stroke.x_size();
    StrokeFeatures* stroke_features = ink_features->mutable_strokes(s);
    CHECK(stroke_features->points_size() == n);
    // Speed needs a time for each point. With fewer times, entry 2 falls back to the point index
    // where a time is missing, while entry 16 is -1 for the whole stroke.
    const bool timed = stroke.t_size() == n;
    float smooth_x = 0.0f, smooth_y = 0.0f;
    for (int i = 0; i < n; ++i) {
      PointFeatures* point = stroke_features->mutable_points(i);
      CHECK(point->values_size() == 0);
      point->mutable_values()->Reserve(dimensionality);
      // Entries that no later step sets keep this 0, for example 3 to 9 in a one-point stroke
      // without bridges.
      point->mutable_values()->Resize(base, 0.0f);
      float* v = point->mutable_values()->mutable_data();
      v[0] = stroke.x(i);
      v[1] = stroke.y(i);
      v[2] = i < stroke.t_size() ? stroke.t(i) : static_cast<float>(i);
      if (version > 3) {
        if (i > 0) {
          // Each smoothed step is the mean of the current step and the previous smoothed one. For
          // x values 0, 3, 7 it runs 0, 1.5, 0.5 * (4 + 1.5) = 2.75. The first point of a stroke
          // starts again from 0.
          smooth_x = 0.5f * (stroke.x(i) + smooth_x - stroke.x(i - 1));
          smooth_y = 0.5f * (stroke.y(i) + smooth_y - stroke.y(i - 1));
        }
        v[21] = smooth_x;
        v[22] = smooth_y;
      }
      if (version > 2) {
        v[20] = static_cast<float>((static_cast<double>(stroke.y(i)) - box.min_y()) / box_height);
      }
      if (version >= 2) {
        CHECK(baselines_features.is_computed());
        v[18] = stroke.y(i) - baselines_features.midline();
        v[19] = stroke.y(i) - baselines_features.baseline();
      }
      if (version > 0) {
        if (!timed) {
          v[16] = -1.0f;
        } else if (i == n - 1) {
          v[16] = 0.0f;
        } else {
          const float dt = stroke.t(i + 1) - stroke.t(i);
          const float dx = stroke.x(i + 1) - stroke.x(i);
          const float dy = stroke.y(i + 1) - stroke.y(i);
          v[16] = dt < kMinTimeStep ? -1.0f : std::sqrt(dx * dx + dy * dy) / dt;
        }
      }
      // End points lack a neighbour on one side and stay at 0 here; the bridge step below may fill
      // them.
      if (i > 0 && i < n - 1) {
        SetNeighbourDifference(stroke.x(i - 1), stroke.y(i - 1), stroke.x(i + 1), stroke.y(i + 1),
                               v);
      }
      const int64_t lower = std::max<int64_t>(int64_t{i} - w, 0);
      const int64_t upper = std::min<int64_t>(int64_t{i} + w, n - 1);
      // The window is cut off at the stroke's ends, so points near an end are described by fewer
      // neighbours.
      SetWindowShape(stroke, static_cast<int>(lower), static_cast<int>(upper), v);
      if (settings.augmented_delta_features()) {
        AppendAugmentedDeltas(stroke, i, settings.augmented_delta_feature_settings(), point);
      }
    }
    // The pen-up jumps into and out of the stroke, from and to the nearest stroke with points.
    if (settings.bridge_pen_up_directions() && n > 0) {
      const int prev = NonEmptyNeighbour(ink, s, -1);
      if (prev >= 0) {
        const Stroke& prev_stroke = ink.strokes(prev);
        const int last = prev_stroke.x_size() - 1;
        SetNeighbourDifference(
            prev_stroke.x(last), prev_stroke.y(last), stroke.x(0), stroke.y(0),
            stroke_features->mutable_points(0)->mutable_values()->mutable_data());
      }
      // In a one-point stroke both jumps are written to the same point, so the jump out replaces
      // the jump in. Both must be in place before the second pass, which reads entries 5 to 7.
      const int next = NonEmptyNeighbour(ink, s, 1);
      if (next >= 0) {
        const Stroke& next_stroke = ink.strokes(next);
        SetNeighbourDifference(
            stroke.x(n - 1), stroke.y(n - 1), next_stroke.x(0), next_stroke.y(0),
            stroke_features->mutable_points(n - 1)->mutable_values()->mutable_data());
      }
    }
  }

  if (settings.relative_height_features())
    ComputeRelativeHeightFeatures(ink, settings, ink_features);
  if (settings.pointwise_eight_direction_features()) {
    AppendPointwiseEightDirectionFeatures(ink, settings, ink_features);
  }

  // This has to be a separate pass: it reads entries 2, 5, 6, 7 and 16 of other points, and these
  // are complete once the loop above and its bridges are done.
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const int n = ink.strokes(s).x_size();
    StrokeFeatures* stroke_features = ink_features->mutable_strokes(s);
    for (int i = 0; i < n; ++i) {
      float* v = stroke_features->mutable_points(i)->mutable_values()->mutable_data();
      const float* prev = i > 0 ? stroke_features->points(i - 1).values().data() : nullptr;
      const float* next = i + 1 < n ? stroke_features->points(i + 1).values().data() : nullptr;
      if (version > 0) {
        if (next == nullptr) {
          v[17] = 0.0f;
        } else {
          // Entry 2 is the point index in a stroke without times, so dt is 1 there and the two
          // speeds of -1 cancel to an acceleration of 0.
          const float dt = next[2] - v[2];
          v[17] = dt < kMinTimeStep ? -1.0f : (next[16] - v[16]) / dt;
        }
      }
      if (prev != nullptr && next != nullptr) {
        // Cosine and sine of the turn between the unit directions stored at the previous and the
        // next point. A neighbour without a direction holds zeros and makes both 0.
        v[8] = prev[6] * next[6] + prev[7] * next[7];
        v[9] = next[7] * prev[6] - next[6] * prev[7];
      }
      // Entry 13: path length over the window's larger side.
      const int64_t lower = std::max<int64_t>(int64_t{i} - w, 0);
      const int64_t upper = std::min<int64_t>(int64_t{i} + w, n - 1);
      if (static_cast<double>(v[10]) + v[11] == 0.0) {
        v[13] = -2.0f;
      } else {
        double path = 0.0;
        // Entry 5 spans the two steps around a point, so the sum is about twice the path.
        // Subtracting 2 brings a long, straight, axis-parallel window close to 0.
        for (int64_t j = lower; j <= upper; ++j) path += stroke_features->points(j).values(5);
        v[13] = static_cast<float>(path / std::max(v[10], v[11]) - 2.0);
      }
    }
    if (!settings.pointwise_quadratic_features()) continue;
    for (int i = 0; i < n; ++i) {
      google::protobuf::RepeatedField<float>* values =
          stroke_features->mutable_points(i)->mutable_values();
      // The size is fixed before the loops because the products are appended to the same list.
      // Taking k from j on adds m * (m + 1) / 2 values: 16 entries gain 136.
      const int m = values->size();
      for (int j = 0; j < m; ++j) {
        for (int k = j; k < m; ++k) {
          values->Add(static_cast<float>(static_cast<double>(values->Get(j)) * values->Get(k)));
        }
      }
    }
  }
  for (int s = 0; s < ink.strokes_size(); ++s) {
    for (const PointFeatures& point : ink_features->strokes(s).points()) {
      CHECK(point.values_size() == dimensionality);
    }
  }
}

void RemovePointwiseFeatures(const google::protobuf::RepeatedField<int32_t>& indices,
                             InkFeatures* ink_features) {
  CHECK(ink_features != nullptr);
  for (StrokeFeatures& stroke : *ink_features->mutable_strokes()) {
    for (PointFeatures& point : *stroke.mutable_points()) {
      google::protobuf::RepeatedField<float>* values = point.mutable_values();
      const int size = values->size();
      // Going from the highest index down keeps the lower ones valid while the vector shrinks. For
      // 16 values and indices 0 and 5, entry 5 goes first with bound 16, then entry 0 with bound
      // 15.
      for (int k = indices.size() - 1; k >= 0; --k) {
        const int index = indices.Get(k);
        CHECK(index >= 0 && index < size - (indices.size() - 1 - k))
            << "Removed per-point entry outside the vector.";
        float* data = values->mutable_data();
        std::copy(data + index + 1, data + values->size(), data + index);
        values->Truncate(values->size() - 1);
      }
    }
  }
}

}  // namespace research_handwriting
