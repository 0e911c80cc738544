/*
 * Straightens a line of writing by scoring a grid of candidate angles or shear factors and
 * applying the best one, and cuts short hooks off stroke ends. The three corrections act on ink
 * that IsHorizontallyElongated accepts. CorrectSlope scores a rescaled copy by its projection
 * profile, the baseline fit scores a normalised, dehooked and resampled copy, and CorrectSlant
 * scores sheared versions of the input itself. The winner is applied to the original points, so
 * the working copy's scale and sampling do not reach the caller. Dehooking finds an index range to
 * keep, then cuts the points and their mapping to that same range.
 */
#include "research/handwriting/features/slope_slant.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "base/port/logging.h"
#include "research/handwriting/features/saturating_cast.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDoubleEpsilon = 2.220446049250313e-16;

// Coordinates sit in two separate arrays; the shorter one bounds the indices that are valid in
// both.
int PointCount(const Stroke& stroke) { return std::min(stroke.x_size(), stroke.y_size()); }

// The points [first, last] of the stroke that dehooking keeps.
void DehookRange(const Stroke& in, float limit, float fraction, int* first, int* last) {
  const int n = PointCount(in);
  *first = 0;
  *last = n - 1;
  // Too short to have an inner corner. An empty stroke leaves with last = -1, so loops over the
  // range do nothing.
  if (n <= 2) return;
  std::vector<double> angle(n - 1);
  for (int k = 0; k + 1 < n; ++k) {
    double dx = static_cast<double>(in.x(k + 1)) - in.x(k);
    double dy = static_cast<double>(in.y(k + 1)) - in.y(k);
    // Folds the direction into the upper half plane, so a sloping segment and its reverse get the
    // same angle: (1, -1) is treated as (-1, 1).
    if (dy < 0) {
      dx = -dx;
      dy = -dy;
    }
    angle[k] = std::atan2(dy, dx);
  }
  std::vector<double> turn(n - 2);
  for (int k = 0; k + 2 < n; ++k) turn[k] = angle[k] - angle[k + 1];
  std::vector<int> corners = {0};
  // turn[i - 1] is the turn at point i and turn[i - 2] the one at the point before. Point i is a
  // corner when the two have opposite signs, that is, where the bending changes sides; straight
  // runs do not count.
  for (int i = 2; i <= n - 2; ++i) {
    if (std::fabs(turn[i - 1]) > kDoubleEpsilon && std::fabs(turn[i - 2]) > kDoubleEpsilon &&
        turn[i - 1] * turn[i - 2] <= 0) {
      corners.push_back(i);
    }
  }
  corners.push_back(n - 1);
  if (corners.size() <= 2) return;
  BoundingBox box;
  StrokeBoundingBox(in, &box);
  const double diagonal = std::hypot(static_cast<double>(box.max_x()) - box.min_x(),
                                     static_cast<double>(box.max_y()) - box.min_y());
  auto x = [&in](int i) { return static_cast<double>(in.x(i)); };
  auto y = [&in](int i) { return static_cast<double>(in.y(i)); };
  // The difference of two atan2 results lies within two full half-turns of zero, so one correction
  // by 2 * kPi is enough.
  auto wrap = [](double a) {
    if (a > kPi) a -= 2 * kPi;
    if (a < -kPi) a += 2 * kPi;
    return a;
  };
  const int a = corners[0], b = corners[1], c = corners[2];
  // Compares the way back along the first stretch with the way onward from its corner; a small
  // angle means the pen doubled back. For corners at 1,1 then 0,0 then 20,10 this is 0.785 - 0.464
  // = 0.32 radians.
  const double start_angle =
      wrap(std::atan2(-(y(b) - y(a)), -(x(b) - x(a))) - std::atan2(y(c) - y(b), x(c) - x(b)));
  const bool start = std::fabs(start_angle) <= limit &&
                     std::hypot(x(b) - x(a), y(b) - y(a)) <= fraction * diagonal;
  const size_t m = corners.size();
  const int z = corners[m - 1], yp = corners[m - 2], w = corners[m - 3];
  const double end_angle =
      wrap(std::atan2(-(y(z) - y(yp)), -(x(z) - x(yp))) - std::atan2(0.0, x(yp) - x(w)));
  const bool end = std::fabs(end_angle) <= limit &&
                   std::hypot(x(z) - x(yp), y(z) - y(yp)) <= fraction * diagonal;
  // The corner itself is removed along with the hook, at either end.
  if (start) *first = corners[1] + 1;
  if (end) *last = corners[m - 2] - 1;
}

}  // namespace

bool IsHorizontallyElongated(const Ink& ink) {
  BoundingBox box;
  InkBoundingBox(ink, &box);
  float tallest = 0.0f;
  for (const Stroke& stroke : ink.strokes()) {
    BoundingBox stroke_box;
    StrokeBoundingBox(stroke, &stroke_box);
    // Measured per stroke and not over the whole ink, so a sloping line of small letters still
    // counts as elongated.
    tallest = std::max(tallest, stroke_box.max_y() - stroke_box.min_y());
  }
  return 2 * tallest < box.max_x() - box.min_x();
}

float CorrectSlope(int32_t range, float penalty, Ink* ink) {
  if (!IsHorizontallyElongated(*ink)) return 0.0f;
  Ink work;
  CopyStrokeCoordinates(*ink, &work);
  BoundingBox box;
  InkBoundingBox(work, &box);
  const float w = box.max_x() - box.min_x(), h = box.max_y() - box.min_y();
  // A side near zero would make 100 / h or 400 / w blow up.
  if (!(std::min(w, h) > 1.1920929e-7f)) return 0.0f;
  // One factor for both axes keeps the angles intact. A 200 x 20 ink gets min(5, 2) = 2 and
  // becomes 400 x 40.
  ShiftAndScaleInk(box.min_x(), box.min_y(), std::min(100.0f / h, 400.0f / w), &work);
  CHECK(range > 0);
  // Index `range` is the unrotated candidate; with range = 15 the indices 0 to 30 stand for -15 to
  // 15 degrees.
  const int32_t angles = 2 * range + 1;
  std::vector<float> sines(angles), cosines(angles);
  for (int32_t a = 0; a < angles; ++a) {
    const float theta = static_cast<float>((a - range) * 0.017453292519943295);
    sines[a] = std::sin(theta);
    cosines[a] = std::cos(theta);
  }
  constexpr int kBins = 300;
  // One row of kBins per angle in a single array. The cast comes first so that the product is not
  // computed in int.
  std::vector<int64_t> counts(static_cast<size_t>(angles) * kBins, 0);
  for (const Stroke& stroke : work.strokes()) {
    const int m = stroke.x_size();
    if (m == 0 || stroke.y_size() != m) continue;
    float px = stroke.x(0), py = stroke.y(0);
    for (int j = 0; j < m; ++j) {
      const float qx = stroke.x(j), qy = stroke.y(j);
      const float dx = qx - px, dy = qy - py;
      // Horizontal distance counts half in the square, so level strokes are sampled more thinly: a
      // level segment of 10 gets floor(7.07 + 1) = 8 samples, an upright one 11.
      const float root =
          std::sqrt(static_cast<float>(0.5 * dx * dx + static_cast<double>(dy) * dy));
      // Inside the 400 x 100 frame a segment has at most a few hundred samples; a non-finite
      // length (NaN ink) gets one.
      const float o = std::isfinite(root) ? std::floor(root + 1.0f) : 1.0f;
      // A segment leaves its end point to the next segment's k = 0. The last one has no successor
      // and takes an extra sample at u = 1.
      const int32_t samples = SaturatingFloatToInt(o) + (j == m - 1 ? 1 : 0);
      for (int32_t k = 0; k < samples; ++k) {
        const float u = static_cast<float>(k) / o;
        const float x = (px - 200.0f) + dx * u;
        const float y = (50.0f - py) - dy * u;
        for (int32_t a = 0; a < angles; ++a) {
          // Widened before adding the offset, because a saturated int plus 150 would overflow.
          const int64_t b =
              static_cast<int64_t>(SaturatingFloatToInt(x * sines[a] + y * cosines[a])) + 150;
          // At 15 degrees a corner of the frame projects to about 200 * 0.259 + 50 * 0.966 = 100,
          // well inside the bins. Steeper angles can project beyond them, and those samples are
          // dropped.
          if (b >= 0 && b < kBins) ++counts[static_cast<size_t>(a) * kBins + b];
        }
      }
      px = qx;
      py = qy;
    }
  }
  // Starts at no rotation, and a candidate must score strictly higher to win, so a NaN or
  // non-positive score changes nothing.
  int32_t best = range;
  float best_score = 0.0f;
  for (int32_t a = 0; a < angles; ++a) {
    double sum = 0, squares = 0;
    for (int b = 0; b < kBins; ++b) {
      const double c = static_cast<double>(counts[static_cast<size_t>(a) * kBins + b]);
      sum += c;
      squares += c * c;
    }
    const float mean = static_cast<float>(sum) / kBins;
    const float variance = static_cast<float>(squares) / kBins - mean * mean;
    // Level writing piles its samples into few bins, which raises the deviation. A penalty of 0.02
    // multiplies the score at 15 degrees by 0.7.
    const float score = std::sqrt(variance) * (1.0f - std::abs(a - range) * penalty);
    if (score > best_score) {
      best_score = score;
      best = a;
    }
  }
  // The profile was taken with y pointing up, and the correction has the opposite sign: best = 19
  // with range = 15 gives -4 degrees, or -0.0698 radians.
  const float angle = static_cast<float>(-(best - range) * 0.017453292519943295);
  if (angle != 0.0f) {
    LOG(INFO) << "Applying slope correction with angle: " << angle;
    RotateInkAroundCentroid(angle, ink);
  }
  return angle;
}

void CorrectSlopeByBaselineFit(const Ink& input, float step, float num_steps, float penalty,
                               Ink* output) {
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): input may be *output
  const Ink copy = input;
  *output = copy;
  if (!IsHorizontallyElongated(copy)) return;
  CHECK(num_steps >= 0);
  Ink work = copy;
  NormalizeSizeInPlace(0.0f, false, &work);
  Ink dehooked;
  // Hooks go first so that they cannot pose as the lowest points of a slice.
  DehookInk(work, 2.3561945f, 0.2f, &dehooked);
  Resample(dehooked, 0.05, -1, &work);
  double cx, cy;
  InkCentroid(work, &cx, &cy);
  double best = DBL_MAX;
  double best_angle = 0.0;
  Ink rotated;
  std::vector<double> xs, ys;
  // The cast truncates towards zero, so num_steps = 2.5 tries -2 to 2. Each candidate is rotated
  // afresh from `work`, which keeps rounding errors from adding up.
  for (int64_t s = static_cast<int64_t>(-num_steps); s <= num_steps; ++s) {
    const float angle = static_cast<float>(s) * step;
    rotated = work;
    RotateInk(work, angle, cx, cy, &rotated);
    BoundingBox box;
    InkBoundingBox(rotated, &box);
    const float width = (box.max_x() - box.min_x()) * 0.16666667f;
    auto bin = [&box, width](float x) {
      if (!(width > 0.0f)) return 0;  // no width: one bin
      // The rightmost point divides to 6 and is clamped into the last slice.
      return std::max(0, std::min(5, SaturatingFloatToInt((x - box.min_x()) / width)));
    };
    double top[6];
    std::fill(top, top + 6, -DBL_MAX);
    for (const Stroke& stroke : rotated.strokes()) {
      for (int i = 0; i < PointCount(stroke); ++i) {
        // y grows downwards here, so the largest value is the lowest point of the slice.
        top[bin(stroke.x(i))] = std::max(top[bin(stroke.x(i))], static_cast<double>(stroke.y(i)));
      }
    }
    xs.clear();
    ys.clear();
    for (const Stroke& stroke : rotated.strokes()) {
      const int n = PointCount(stroke);
      for (int i = 0; i < n; ++i) {
        const float y = stroke.y(i);
        // The slice's lowest point must also be no higher than its neighbours in the stroke.
        // Otherwise the stroke merely crosses the slice border on its way further down, and the
        // point says nothing about the baseline.
        if ((i == 0 || y >= stroke.y(i - 1)) && (i == n - 1 || y >= stroke.y(i + 1)) &&
            y == top[bin(stroke.x(i))]) {
          xs.push_back(stroke.x(i));
          ys.push_back(y);
        }
      }
    }
    // Without two points there is no line; with a penalty of zero or more this value cannot beat
    // `best`.
    double slope = DBL_MAX;
    if (xs.size() >= 2) {
      CHECK(xs.size() == ys.size());
      const double n = static_cast<double>(xs.size());
      double sx = 0, sy = 0, sxy = 0, sxx = 0;
      for (size_t k = 0; k < xs.size(); ++k) {
        sx += xs[k];
        sy += ys[k];
        sxy += xs[k] * ys[k];
        sxx += xs[k] * xs[k];
      }
      // Least-squares slope: the points (0, 1) and (2, 2) give (2 * 4 - 2 * 3) / (2 * 4 - 2 * 2) =
      // 0.5.
      slope = std::fabs((n * sxy - sx * sy) / (n * sxx - sx * sx));
    }
    const double score = std::exp(static_cast<double>(angle) * angle * penalty) * slope;
    if (score < best) {
      best = score;
      best_angle = angle;
    }
  }
  RotateInkAroundCentroid(best_angle, output);
}

void CorrectSlant(const Ink& input, float step, float num_steps, float penalty, Ink* output) {
  if (!IsHorizontallyElongated(input)) {
    if (output != &input) *output = input;
    return;
  }
  CHECK(num_steps >= 0);
  double best = DBL_MAX;
  double best_factor = 0.0;
  Ink sheared;
  for (int64_t s = static_cast<int64_t>(-num_steps); s <= num_steps; ++s) {
    const double factor = static_cast<float>(s * step);
    ShearInk(input, factor, &sheared);
    // Starts above zero so that the reciprocal below stays finite.
    double vertical = kDoubleEpsilon;
    for (const Stroke& stroke : sheared.strokes()) {
      const int n = PointCount(stroke);
      for (int k = 0; k + 1 < n; ++k) {
        const double dy = static_cast<double>(stroke.y(k)) - stroke.y(k + 1);
        const double dx = static_cast<double>(stroke.x(k)) - stroke.x(k + 1);
        // Counts segments leaning less than 0.1 sideways per unit of height: dx = 0.5 over dy = 10
        // counts, dx = 2 does not. Level segments are excluded before the division.
        if (dy != 0 && std::fabs(dx / dy) < 0.1) vertical += std::sqrt(dx * dx + dy * dy);
      }
    }
    // The constant equals 1 / kDoubleEpsilon, the same value an ink without near-vertical segments
    // gets.
    const double t = sheared.strokes_size() == 0 ? 4503599627370496.0 : 1.0 / vertical;
    const double score = t * std::exp(factor * factor * penalty);
    if (score < best) {
      best = score;
      best_factor = factor;
    }
  }
  // The copy keeps the source intact while `output` is written, as both may be the same object.
  const Ink copy = input;
  ShearInk(copy, best_factor, output);
}

void DehookStroke(const Stroke& input, Stroke* output, float angle_limit, float length_fraction) {
  int first, last;
  DehookRange(input, angle_limit, length_fraction, &first, &last);
  // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): input may be *output
  const Stroke in = input;
  output->Clear();
  if (in.has_pen_down()) output->set_pen_down(in.pen_down());
  const int n = PointCount(in);
  // Times and pressures are matched to points by index, so an array of another length is left out
  // altogether.
  const bool has_t = in.t_size() == in.x_size(), has_p = in.pressure_size() == in.x_size();
  for (int i = first; i <= last && i < n; ++i) {
    output->add_x(in.x(i));
    output->add_y(in.y(i));
    if (has_t) output->add_t(in.t(i));
    if (has_p) output->add_pressure(in.pressure(i));
  }
}

void DehookInk(const Ink& input, float angle_limit, float length_fraction, Ink* output,
               PointMapping* mapping) {
  // Trimming needs one list per stroke. On a mismatch the ink is still dehooked.
  const bool map =
      mapping != nullptr && mapping->size() == static_cast<size_t>(input.strokes_size());
  if (mapping != nullptr && !map) {
    LOG(ERROR) << "Dehooking: " << mapping->size() << " mapping lists for " << input.strokes_size()
               << " strokes; the mapping is left as it is.";
  }
  if (output != &input) *output = input;
  for (int s = 0; s < output->strokes_size(); ++s) {
    // The range must come from the points as they were before DehookStroke overwrites them; it
    // computes the same range again, so points and mapping entries stay paired.
    const Stroke in = output->strokes(s);
    int first, last;
    DehookRange(in, angle_limit, length_fraction, &first, &last);
    DehookStroke(in, output->mutable_strokes(s), angle_limit, length_fraction);
    if (map) {
      auto& list = (*mapping)[s];
      const int kept_end = std::min<int>(last + 1, static_cast<int>(list.size()));
      // With three corners and a hook at both ends, `first` passes `last`; the clamp then yields
      // an empty list instead of a reversed range.
      const int kept_begin = std::min(first, kept_end);
      list = std::vector<std::pair<int32_t, int32_t>>(list.begin() + kept_begin,
                                                      list.begin() + kept_end);
    }
  }
}

}  // namespace research_handwriting
