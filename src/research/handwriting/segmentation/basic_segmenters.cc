/*
 * Turns ink into a list of cuts, with each segmenter registered under the spec value that selects
 * it. The turning-point kinds work on a smoothed copy and share TurningPoints; the "between" kinds
 * fill the gaps with AddCutsBetween, which the strokes-only kind applies to whole strokes.
 * VelocityMinimaSegmenter works from the times and falls back to the minima-and-between path
 * without them. Cuts are appended in ascending stroke and point order, and the velocity code
 * relies on this when it looks at the last cut to measure distance.
 */
#include "research/handwriting/segmentation/basic_segmenters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/port/logging.h"
#include "research/handwriting/features/smoothing.h"

namespace research_handwriting {

REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, StrokeBoundarySegmenter,
                           SegmenterSpec::STROKE_BOUNDARY);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, MinimaSegmenter,
                           SegmenterSpec::MINIMA);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, MinimaAndMaximaSegmenter,
                           SegmenterSpec::MINIMA_AND_MAXIMA);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, MinimaAndMaximaAndBetweenSegmenter,
                           SegmenterSpec::MINIMA_AND_MAXIMA_AND_BETWEEN);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, MinimaAndBetweenSegmenter,
                           SegmenterSpec::MINIMA_AND_BETWEEN);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, VelocityMinimaSegmenter,
                           SegmenterSpec::VELOCITY_MINIMA);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, EveryPointSegmenter,
                           SegmenterSpec::EVERY_POINT);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, NoSegmenter, SegmenterSpec::NO);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, StrokesAndBetweenSegmenter,
                           SegmenterSpec::STROKES_AND_BETWEEN);

namespace {

constexpr double kScore = 1.0;
// Marks a point without a usable speed. No finite speed is above it, so such a point never rules
// out a neighbour.
constexpr double kNoVelocity = std::numeric_limits<double>::max();

// The start of the next stroke after stroke s, unless s is the last.
void AddBoundary(const Ink& ink, int s, Cuts* cuts) {
  if (s + 1 < ink.strokes_size()) AddCut(s + 1, 0, kScore, Cut::STROKE_BOUNDARY, cuts);
}

// Turning points of `y` kept m points from both ends, ascending, with their cut types. A spec
// refused by Init (m < 1) still stays inside the list.
std::vector<std::pair<int, int>> TurningPoints(const google::protobuf::RepeatedField<float>& y,
                                               int m, bool maxima) {
  std::vector<std::pair<int, int>> points;
  const int margin = std::max(m, 1);
  // With m = 3 and 10 points, i runs from 3 to 6. The margin of at least 1 keeps y[i - 1] and y[i
  // + 1] in range, and a stroke of 2 * margin points or fewer yields nothing.
  for (int i = margin; i < y.size() - margin; ++i) {
    // A MINIMUM is where the y value peaks, as fits y growing downwards. The comparison is strict
    // on the right only, so a flat run gives one cut, at its last point: 1 3 3 2 cuts at index 2.
    if (y[i - 1] <= y[i] && y[i] > y[i + 1]) {
      points.emplace_back(i, Cut::MINIMUM);
    } else if (maxima && y[i - 1] >= y[i] && y[i] < y[i + 1]) {
      points.emplace_back(i, Cut::MAXIMUM);
    }
  }
  return points;
}

void SegmentTurningPoints(const Ink& ink, int m, bool maxima, Cuts* cuts) {
  cuts->Clear();
  Ink smoothed;
  SmoothInk(ink, 2, &smoothed);
  for (int s = 0; s < smoothed.strokes_size(); ++s) {
    for (const auto& p : TurningPoints(smoothed.strokes(s).y(), m, maxima)) {
      AddCut(s, p.first, kScore, p.second, cuts);
    }
    AddBoundary(smoothed, s, cuts);
  }
}

}  // namespace

void StrokeBoundarySegmenter::Segment(const Ink& ink, Cuts* cuts) {
  cuts->Clear();
  for (int s = 1; s < ink.strokes_size(); ++s) AddCut(s, 0, kScore, Cut::STROKE_BOUNDARY, cuts);
}

void EveryPointSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  cuts->Clear();
  for (int s = 0; s < ink.strokes_size(); ++s) {
    // Strokes of 3 and 2 points give (0,1), (0,2), (1,0), (1,1). A later stroke's point 0 is cut
    // as EVERY_POINT, with no STROKE_BOUNDARY cut beside it.
    for (int j = s == 0 ? 1 : 0; j < ink.strokes(s).x_size(); ++j) {
      AddCut(s, j, kScore, Cut::EVERY_POINT, cuts);
    }
  }
}

void NoSegmenter::Segment(const Ink&, Cuts*) {}

void MinimaSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  SegmentTurningPoints(ink, spec_.min_points_between_cuts(), false, cuts);
}

void MinimaAndMaximaSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  SegmentTurningPoints(ink, spec_.min_points_between_cuts(), true, cuts);
}

int MinimaAndBetweenSegmenter::AddCutsBetween(int stroke, int end, int start, double score,
                                              Cuts* cuts) const {
  const int m = spec_.min_points_between_cuts();
  if (m < 1) return 0;  // refused by Init; never a division by zero
  const int64_t span = int64_t{end} - start;
  // For a gap from 0 to 20 with m = 5 and a high limit, n = 20 / 5 - 1 = 3 and the cuts fall at 5,
  // 10 and 15. A limit of 2 gives a step of 6.67 and cuts at 6 and 13. As n + 1 is at most span /
  // m, the step is never below m, so cuts cannot coincide. Both ends of the gap are left out; the
  // caller cuts there if it wants to.
  const int n = static_cast<int>(std::min<int64_t>(spec_.max_cuts_between(), span / m - 1));
  if (n < 1) return n;
  const double step = static_cast<double>(span) / (n + 1);
  for (int k = 1; k <= n; ++k) {
    AddCut(stroke, static_cast<int>(k * step + start), score, Cut::BETWEEN, cuts);
  }
  return n;
}

void MinimaAndBetweenSegmenter::SegmentWithTurningPoints(const Ink& ink, bool maxima,
                                                         Cuts* cuts) const {
  cuts->Clear();
  Ink smoothed;
  SmoothInk(ink, 2, &smoothed);
  for (int s = 0; s < smoothed.strokes_size(); ++s) {
    const auto& y = smoothed.strokes(s).y();
    // Gaps run from point 0 to the first turning point, from one to the next, and from the last to
    // y.size(). With 30 points, a minimum at 12, m = 4 and a limit of 2, the cuts are 4, 8, then
    // 12, then 18 and 24. Each gap is filled before its closing turning point is added, which
    // keeps the order ascending.
    int previous = 0;
    for (const auto& p : TurningPoints(y, spec_.min_points_between_cuts(), maxima)) {
      AddCutsBetween(s, p.first, previous, kScore, cuts);
      AddCut(s, p.first, kScore, p.second, cuts);
      previous = p.first;
    }
    AddCutsBetween(s, y.size(), previous, kScore, cuts);
    AddBoundary(smoothed, s, cuts);
  }
}

void MinimaAndBetweenSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  SegmentWithTurningPoints(ink, false, cuts);
}

void MinimaAndMaximaAndBetweenSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  SegmentWithTurningPoints(ink, true, cuts);
}

void StrokesAndBetweenSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  cuts->Clear();
  for (int s = 0; s < ink.strokes_size(); ++s) {
    // Only the number of points matters here, so the ink is used without smoothing.
    AddCutsBetween(s, ink.strokes(s).x_size(), 0, kScore, cuts);
    AddBoundary(ink, s, cuts);
  }
}

void VelocityMinimaSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  // Only the first stroke decides on the fallback; later strokes lacking times are handled one by
  // one below. An empty ink passes on and ends with a cleared list.
  if (ink.strokes_size() > 0 && ink.strokes(0).t_size() != ink.strokes(0).x_size()) {
    LOG(WARNING) << "Ink has no time information, "
                 << "use minima and between segmenter instead.";
    SegmentWithTurningPoints(ink, false, cuts);
    return;
  }
  cuts->Clear();
  const int m = spec_.min_points_between_cuts();
  std::vector<double> v;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& stroke = ink.strokes(s);
    const int n = stroke.x_size();
    // A stroke with fewer times or y values than points gets no speed cut.
    if (stroke.t_size() >= n && stroke.y_size() >= n) {
      const auto& x = stroke.x();
      const auto& y = stroke.y();
      const auto& t = stroke.t();
      v.assign(n, kNoVelocity);
      // The speed at i is that of the step to i + 1, so the last point keeps kNoVelocity.
      for (int i = 0; i + 1 < n; ++i) {
        const double dx = x[i + 1] - x[i];
        const double dy = y[i + 1] - y[i];
        const double dt = t[i + 1] - t[i];
        // Equal or backward times leave the point without a speed instead of dividing by zero.
        if (dt < std::numeric_limits<double>::epsilon()) continue;
        const double r = 1.0 / dt;
        // Horizontal motion counts a tenth in the squared speed: 4 units in 2 time units give 2.0
        // vertically but about 0.63 horizontally.
        v[i] = r * std::sqrt((dy * r) * (dy * r) + 0.1 * ((dx * r) * (dx * r)));
      }
      for (int p = 1; p < n; ++p) {
        // If the latest cut lies in another stroke, the distance is measured from the stroke's
        // start.
        const int last = cuts->cuts_size() > 0 && cuts->cuts(cuts->cuts_size() - 1).stroke() == s
                             ? cuts->cuts(cuts->cuts_size() - 1).point()
                             : 0;
        if (p - last < m || v[p] == kNoVelocity) continue;
        // A lower speed within 60 time units on either side, or a window that runs past the
        // stroke, rules p out.
        bool minimum = true;
        int k = p - 1;
        // Equal speeds do not disqualify p, so on a flat run the first point that passes is cut
        // and those closer than m to it are skipped. Running off the start means less than a full
        // window lies before p: with points 10 time units apart, index 6 is refused and 7 is the
        // first that can pass.
        for (; k >= 0 && t[p] - t[k] <= 60.0f; --k) minimum &= !(v[k] < v[p]);
        if (k < 0) minimum = false;
        k = p + 1;
        for (; minimum && k < n && t[k] - t[p] <= 60.0f; ++k) minimum &= !(v[k] < v[p]);
        if (k >= n) minimum = false;
        if (minimum) AddCut(s, p, kScore, Cut::VELOCITY_MINIMUM, cuts);
      }
    }
    // Added for strokes without usable times too, so stroke starts are cut either way.
    AddBoundary(ink, s, cuts);
  }
}

}  // namespace research_handwriting
