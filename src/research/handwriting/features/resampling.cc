/*
 * Cuts each stroke that has points into equal steps along its length and, as a separate operation,
 * links strokes with two-point pen-up strokes. Resampling a stroke takes cumulative lengths, then
 * a segment count, then one forward walk that interpolates between the two input points around
 * each position. A PointMapping travels beside the ink, and its lists are appended in step with
 * the output strokes so that both share one index. Both operations allow the output to be the
 * input, so they copy it before clearing.
 */
#include "research/handwriting/features/resampling.h"

#include <algorithm>
#include <cmath>

#include "base/port/logging.h"
#include "research/handwriting/features/saturating_cast.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

// Points of a stroke that have both coordinates.
int PointCount(const Stroke& stroke) { return std::min(stroke.x_size(), stroke.y_size()); }

// Bounds the points of one resampled stroke: a finite but huge length (raw coordinates, a
// factor that sets no limit) must not allocate without bound.
constexpr int32_t kMaxResampledSegments = 1 << 20;

// The number of segments a stroke of `points` points and length `length` is cut into.
int32_t SegmentCount(double length, double spacing, int32_t factor, int points) {
  // An infinite or NaN coordinate makes the length non-finite; with 0 segments the stroke keeps
  // just its first point.
  if (!std::isfinite(length)) return 0;
  const double q = length * (1.0 / spacing);
  double n = std::floor(q);
  // Rounding up keeps a step no longer than the spacing unless a limit below applies: length 1 at
  // spacing 0.3 gives q = 3.33, so 4 segments of 0.25.
  if (q > n) n += 1.0;
  if (factor >= 1) {
    // The product is formed in 64 bits because it can exceed int32. n segments make n + 1 points,
    // hence limit - 1: 2 points with factor 20 turn 100 segments into 39, which is 40 points.
    const int64_t limit = static_cast<int64_t>(points) * factor;
    if (n >= static_cast<double>(limit)) n = static_cast<double>(limit - 1);
  }
  if (n > kMaxResampledSegments) {
    LOG(ERROR) << "Resampling a stroke into " << n << " segments; limited to "
               << kMaxResampledSegments << ".";
    return kMaxResampledSegments;
  }
  // Zero length times an infinite reciprocal (a tiny spacing) is NaN; the comparisons above are
  // false for it and it becomes 0 here.
  return std::max(0, SaturatingFloatToInt(n));
}

// d1 is the distance from `before` to the new point and d2 the distance on to `at`, so each end is
// weighted by the distance to the other: before = 0, at = 4, d1 = 0.25, d2 = 0.75 gives 1. d1 + d2
// must not be zero.
double Interpolate(double d1, double d2, float at, float before) {
  return (d1 * at + d2 * before) / (d1 + d2);
}

}  // namespace

void InitPointMapping(const Ink& ink, PointMapping* mapping) {
  // Without the clear, resize would keep old lists and emplace_back would append to them.
  mapping->clear();
  mapping->resize(ink.strokes_size());
  for (int s = 0; s < ink.strokes_size(); ++s) {
    auto& list = (*mapping)[s];
    list.reserve(ink.strokes(s).x_size());
    for (int i = 0; i < ink.strokes(s).x_size(); ++i) list.emplace_back(s, i);
  }
}

void ResampleWithMapping(const Ink& input, const PointMapping& input_mapping, double spacing,
                         int32_t factor, Ink* output, PointMapping* output_mapping) {
  // Returns before output or output_mapping is touched, so both keep their earlier contents.
  if (input.strokes_size() == 0) {
    LOG(WARNING) << "Resampling empty ink. Y U NO STROKES?";
    return;
  }
  // The sizes matter only when a mapping is written, which lets Resample pass an empty one. The
  // indexing of `mapping` further down relies on these checks.
  if (output_mapping != nullptr) {
    if (input_mapping.size() != static_cast<size_t>(input.strokes_size())) {
      LOG(FATAL) << "Check failed: input_mapping.size() == ink.strokes_size() ";
    }
    if (input_mapping[0].size() != static_cast<size_t>(input.strokes(0).x_size())) {
      LOG(FATAL) << "Check failed: input_mapping[0].size() == ink.strokes(0).x_size() ";
    }
    // Every stroke, not only the first: the loop below reads the entry of each point.
    for (int s = 1; s < input.strokes_size(); ++s) {
      if (input_mapping[s].size() != static_cast<size_t>(input.strokes(s).x_size())) {
        LOG(FATAL) << "Check failed: input_mapping[s].size() == ink.strokes(s).x_size() ";
      }
    }
  }
  // The ink may be the output; work from a copy then.
  const Ink copy = (output == &input) ? input : Ink();
  const Ink& ink = (output == &input) ? copy : input;
  // The output mapping is cleared before the entries are read, so an aliased one needs its own
  // copy as well.
  const PointMapping mapping_copy =
      (output_mapping == &input_mapping) ? input_mapping : PointMapping();
  const PointMapping& mapping = (output_mapping == &input_mapping) ? mapping_copy : input_mapping;

  // The negated comparison also catches NaN, for which `spacing > 0.0` is false.
  if (!(spacing > 0.0) || !std::isfinite(spacing)) {
    LOG(ERROR) << "Resampling spacing " << spacing << " is not positive; ink copied unchanged.";
    if (output != &ink) *output = ink;
    if (output_mapping != nullptr && output_mapping != &mapping) *output_mapping = mapping;
    return;
  }
  if (output_mapping != nullptr) output_mapping->clear();
  if (ink.has_ink_features()) {
    LOG(WARNING) << "Resampling has found extracted point features in the ink. "
                 << "This usually means that the point features have been extracted "
                 << "at word level and this resampling is happening at char level. "
                 << "Please expect that resampling will wipe out the point features and "
                 << "the point features will be extracted again at char level.";
  }
  output->Clear();
  CopyInkProperties(ink, output);

  std::vector<double> length;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& in = ink.strokes(s);
    const int m = PointCount(in);
    if (m == 0) {
      LOG(WARNING) << "Empty stroke in ink. It will be ignored.";
      continue;
    }
    // length[k] is the distance along the stroke from point 0 to point k; it never decreases, and
    // repeated points give equal neighbours.
    length.assign(m, 0.0);
    for (int k = 1; k < m; ++k) {
      const double dx = static_cast<double>(in.x(k - 1)) - in.x(k);
      const double dy = static_cast<double>(in.y(k - 1)) - in.y(k);
      length[k] = length[k - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const double total = length[m - 1];
    const int32_t n = SegmentCount(total, spacing, factor, m);
    const double step = n >= 1 ? total / n : 0.0;

    Stroke* out = output->add_strokes();
    std::vector<std::pair<int32_t, int32_t>>* out_map = nullptr;
    if (output_mapping != nullptr) {
      // Appended just for strokes that are kept, so list i belongs to output stroke i even after
      // empty input strokes were dropped.
      output_mapping->emplace_back();
      out_map = &output_mapping->back();
    }
    if (in.has_pen_down()) out->set_pen_down(in.pen_down());
    const bool has_t = in.t_size() == in.x_size();
    const bool has_p = in.pressure_size() == in.x_size();
    out->add_x(in.x(0));
    out->add_y(in.y(0));
    if (has_t) out->add_t(in.t(0));
    if (has_p) out->add_pressure(in.pressure(0));
    if (out_map != nullptr) out_map->push_back(mapping[s][0]);

    double pos = 0.0;
    int k = 0;
    for (int32_t j = 1; j <= n; ++j) {
      // k stops at the first point at or past pos, so length[k - 1] < pos. Zero-length segments
      // are thus stepped over and d1 stays above zero, which the division in Interpolate needs.
      // The bound m - 1 holds k on the last point when rounding carries pos past the total.
      pos += step;
      while (k < m - 1 && pos > length[k]) ++k;
      const int at = std::max(k, 1);
      const double d1 = std::fabs(pos - length[at - 1]);
      // Past the total by rounding, length[at] - pos is negative; fabs keeps the weight positive.
      const double d2 = std::fabs(length[at] - pos);
      out->add_x(static_cast<float>(Interpolate(d1, d2, in.x(at), in.x(at - 1))));
      out->add_y(static_cast<float>(Interpolate(d1, d2, in.y(at), in.y(at - 1))));
      if (has_t) out->add_t(static_cast<float>(Interpolate(d1, d2, in.t(at), in.t(at - 1))));
      if (has_p) {
        out->add_pressure(
            static_cast<float>(Interpolate(d1, d2, in.pressure(at), in.pressure(at - 1))));
      }
      // For points at x = 0, 1, 2 and step 0.5, the new points map to input points 0, 1, 1, 2, 2.
      if (out_map != nullptr) out_map->push_back(mapping[s][at]);
    }
  }
}

void Resample(const Ink& ink, double spacing, int32_t factor, Ink* output) {
  ResampleWithMapping(ink, PointMapping(), spacing, factor, output, nullptr);
}

void AddPenUpStrokes(const Ink& input, Ink* output, PointMapping* mapping) {
  const Ink copy = (output == &input) ? input : Ink();
  const Ink& ink = (output == &input) ? copy : input;
  output->Clear();
  if (ink.strokes_size() == 0) {
    LOG(WARNING) << "Input ink is empty.";
    *output = ink;
    return;
  }
  if (ink.strokes_size() == 1) {
    *output = ink;
    return;
  }
  // Stroke 1 is where this function puts its first pen-up stroke when stroke 0 and a later stroke
  // have points. An unset flag does not count as pen-up.
  if (ink.strokes(1).has_pen_down() && !ink.strokes(1).pen_down()) {
    // Joining again would pair the old pen-up strokes with new ones; the ink is kept as it is.
    LOG(ERROR) << "Input contains pen up strokes already.";
    *output = ink;
    return;
  }
  if (mapping != nullptr && mapping->size() != static_cast<size_t>(ink.strokes_size())) {
    LOG(FATAL) << "Check failed: input_ink.strokes_size() == mapping->size() ";
  }
  Stroke* first = output->add_strokes();
  *first = ink.strokes(0);
  first->set_pen_down(true);
  // Built apart from *mapping, whose lists are still read by input stroke index during the loop.
  PointMapping joined;
  if (mapping != nullptr) joined.push_back((*mapping)[0]);

  int previous = PointCount(ink.strokes(0)) > 0 ? 0 : -1;  // last stroke with points
  for (int i = 1; i < ink.strokes_size(); ++i) {
    const Stroke& q = ink.strokes(i);
    const int q_points = PointCount(q);
    if (q_points == 0) {
      LOG(WARNING) << "Empty stroke!";
      continue;
    }
    if (previous >= 0) {
      const Stroke& p = ink.strokes(previous);
      const int last = PointCount(p) - 1;
      Stroke* up = output->add_strokes();
      up->add_x(p.x(last));
      up->add_x(q.x(0));
      up->add_y(p.y(last));
      up->add_y(q.y(0));
      // Both neighbours need one time per point; otherwise the pen-up stroke gets none.
      if (p.t_size() == p.x_size() && q.t_size() == q.x_size()) {
        up->add_t(p.t(last));
        up->add_t(q.t(0));
      }
      if (p.pressure_size() == p.x_size() && q.pressure_size() == q.x_size()) {
        up->add_pressure(0.0f);
        up->add_pressure(0.0f);
      }
      up->set_pen_down(false);
      if (mapping != nullptr) joined.push_back({{previous, last}, {i, 0}});
    }
    Stroke* down = output->add_strokes();
    *down = q;
    down->set_pen_down(true);
    if (mapping != nullptr) joined.push_back((*mapping)[i]);
    // Left unchanged by empty strokes, so the next join starts at the last stroke that had points.
    previous = i;
  }
  if (mapping != nullptr) *mapping = std::move(joined);
}

void AddPenUpStrokes(const Ink& input, Ink* output) { AddPenUpStrokes(input, output, nullptr); }

}  // namespace research_handwriting
