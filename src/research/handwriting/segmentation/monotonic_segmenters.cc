/*
 * Decides which stroke starts begin a new piece of writing, using stroke boxes in coordinates
 * where y grows downward. A forward and a backward sweep each propose stroke numbers, and a
 * monotonic cut needs both. The overwrite variant alternates sweeps with a search for strokes that
 * jump back to the upper left, restarting the sweep there, and keeps an overwrite found in either
 * direction. The lists must stay ascending, because the final step merges them into the cuts.
 */
#include "research/handwriting/segmentation/monotonic_segmenters.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <set>

#include "base/port/logging.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {

REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, MonotonicSegmenter,
                           SegmenterSpec::MONOTONIC);
REGISTER_REF_COUNTED_CLASS(Segmenter, SegmenterSpec_Segmenter, MonotonicAndOverwriteSegmenter,
                           SegmenterSpec::MONOTONIC_AND_OVERWRITE);

namespace {

constexpr float kMaxFloat = std::numeric_limits<float>::max();

// a x + b y, formed in double and stored as float.
float Weighted(double a, float x, double b, float y) {
  return static_cast<float>(a * static_cast<double>(x) + b * static_cast<double>(y));
}

// The region is an L: four sixths wide by two high, joined with two wide by four high. With gx[k]
// = gy[k] = k, (3,1) and (1,3) are inside and (3,3) is outside. Points on a limit are outside.
bool InRegion(float x, float y, const std::vector<float>& gx, const std::vector<float>& gy) {
  return (x < gx[4] && y < gy[2]) || (x < gx[2] && y < gy[4]);
}

int PointCount(const Stroke& stroke) { return std::min(stroke.x_size(), stroke.y_size()); }

// Cuts (type 6, then type 7 at equal strokes) in ascending stroke order.
void AddCuts(const std::vector<int32_t>& monotonic, const std::vector<int32_t>& overwrite,
             Cuts* cuts) {
  size_t i = 0, j = 0;
  while (i < monotonic.size() || j < overwrite.size()) {
    if (j == overwrite.size() || (i < monotonic.size() && monotonic[i] <= overwrite[j])) {
      AddCut(monotonic[i++], 0, 1.0, Cut::MONOTONIC, cuts);
    } else {
      AddCut(overwrite[j++], 0, 1.0, Cut::OVERWRITE, cuts);
    }
  }
}

// The members of `a` (ascending) that `b` holds.
std::vector<int32_t> InBoth(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  // Only `b` goes into a set; order and any repeats come from `a`.
  const std::set<int32_t> in_b(b.begin(), b.end());
  std::vector<int32_t> both;
  for (int32_t x : a) {
    if (in_b.count(x)) both.push_back(x);
  }
  return both;
}

}  // namespace

std::vector<int32_t> ForwardMonotonicCuts(const Ink& input_ink, int starting_stroke) {
  CHECK(starting_stroke >= 0);
  std::vector<int32_t> cuts;
  float lowest = -kMaxFloat, reach = -kMaxFloat;
  BoundingBox box;
  for (int i = starting_stroke; i < input_ink.strokes_size(); ++i) {
    StrokeBoundingBox(input_ink.strokes(i), &box);
    if (i > starting_stroke) {
      // `lowest` covers everything since the start, while `reach` restarts at each new line. If
      // line one spans x 0 to 100, its reach of 75 would otherwise block cuts in the shorter line
      // below. Boxes that merely touch in y are no new line.
      if (lowest < box.min_y()) {
        cuts.push_back(i);
        reach = -kMaxFloat;
      } else if (Weighted(0.75, box.min_x(), 0.25, box.max_x()) > reach) {
        cuts.push_back(i);
      }
    }
    lowest = std::max(lowest, box.max_y());
    reach = std::max(reach, Weighted(0.25, box.min_x(), 0.75, box.max_x()));
  }
  return cuts;
}

std::vector<int32_t> BackwardMonotonicCuts(const Ink& input_ink, int ending_stroke) {
  CHECK(ending_stroke <= input_ink.strokes_size());
  std::vector<int32_t> cuts;
  float highest = kMaxFloat, reach = kMaxFloat;
  BoundingBox box;
  for (int i = ending_stroke - 1; i >= 0; --i) {
    StrokeBoundingBox(input_ink.strokes(i), &box);
    if (i < ending_stroke - 1) {
      if (highest > box.max_y()) {
        // The gap lies after stroke i, so the cut belongs to the stroke that follows it.
        cuts.push_back(i + 1);
        reach = kMaxFloat;
      } else if (reach > Weighted(0.5, box.min_x(), 0.5, box.max_x())) {
        cuts.push_back(i + 1);
      }
    }
    highest = std::min(highest, box.min_y());
    reach = std::min(reach, Weighted(0.75, box.min_x(), 0.25, box.max_x()));
  }
  // The sweep runs from the end and collects descending numbers; callers rely on ascending order
  // and on front() being the earliest cut.
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

bool IsOverwrite(const Stroke& a, const Stroke& b, const std::vector<float>& gx,
                 const std::vector<float>& gy) {
  const int na = PointCount(a);
  // Must come first: the last point of `a` and the first of `b` are read below.
  if (na == 0 || PointCount(b) == 0) return false;
  if (InRegion(a.x(na - 1), a.y(na - 1), gx, gy)) return false;
  const float bx = b.x(0), by = b.y(0);
  return by < gy[1] || InRegion(bx, by, gx, gy) || bx < gx[1];
}

void MonotonicSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  cuts->Clear();
  const std::vector<int32_t> forward = ForwardMonotonicCuts(ink, 0);
  const std::vector<int32_t> backward = BackwardMonotonicCuts(ink, ink.strokes_size());
  AddCuts(InBoth(forward, backward), {}, cuts);
}

void MonotonicAndOverwriteSegmenter::Segment(const Ink& ink, Cuts* cuts) {
  cuts->Clear();
  const int n = ink.strokes_size();
  BoundingBox box;
  InkBoundingBox(ink, &box);
  std::vector<float> gx(6), gy(6);
  // Index 0 stays unused so that gx[k] lies k sixths across the box; for x from 0 to 40, gx[1] is
  // about 6.67 and gx[3] is 20.
  for (int k = 1; k <= 5; ++k) {
    gx[k] = static_cast<float>(
        (k * static_cast<double>(box.max_x()) + (6 - k) * static_cast<double>(box.min_x())) / 6);
    gy[k] = static_cast<float>(
        (k * static_cast<double>(box.max_y()) + (6 - k) * static_cast<double>(box.min_y())) / 6);
  }
  // Needs j >= 1, since it reads the stroke before j; both searches below keep to that.
  auto overwrite = [&](int j) { return IsOverwrite(ink.strokes(j - 1), ink.strokes(j), gx, gy); };

  std::vector<int32_t> forward_monotonic, forward_overwrite;
  for (int k = 0; k < n;) {
    const std::vector<int32_t> sweep = ForwardMonotonicCuts(ink, k);
    forward_monotonic.insert(forward_monotonic.end(), sweep.begin(), sweep.end());
    // Overwrites are sought only after the sweep's last cut. Since j is above k, each round moves
    // on, and the next sweep reports only strokes after the overwrite.
    if (!sweep.empty()) k = sweep.back();
    int j = k + 1;
    while (j < n && !overwrite(j)) ++j;
    if (j < n) forward_overwrite.push_back(j);
    k = j < n ? j : n;
  }

  // Each backward round finds earlier strokes than the last, so adding at the front keeps both
  // lists ascending.
  std::deque<int32_t> backward_monotonic, backward_overwrite;
  for (int m = n;;) {
    const std::vector<int32_t> sweep = BackwardMonotonicCuts(ink, m);
    backward_monotonic.insert(backward_monotonic.begin(), sweep.begin(), sweep.end());
    if (!sweep.empty()) m = sweep.front();
    // With fewer than two strokes left there is no pair to test. This also ends the loop for an
    // empty ink.
    if (m < 2) break;
    int j = m - 1;
    while (j >= 1 && !overwrite(j)) --j;
    if (j < 1) break;
    backward_overwrite.push_front(j);
    m = j;
  }

  const std::vector<int32_t> used_monotonic_cuts =
      InBoth(forward_monotonic,
             std::vector<int32_t>(backward_monotonic.begin(), backward_monotonic.end()));
  std::set<int32_t> either(forward_overwrite.begin(), forward_overwrite.end());
  either.insert(backward_overwrite.begin(), backward_overwrite.end());
  const std::vector<int32_t> used_overwrite_cuts(either.begin(), either.end());
  // AddCuts merges by comparing the heads of the two lists, so unsorted input would give cuts out
  // of order.
  CHECK(std::is_sorted(used_monotonic_cuts.begin(), used_monotonic_cuts.end()));
  CHECK(std::is_sorted(used_overwrite_cuts.begin(), used_overwrite_cuts.end()));
  AddCuts(used_monotonic_cuts, used_overwrite_cuts, cuts);
}

}  // namespace research_handwriting
