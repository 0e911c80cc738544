/*
 * Turns ink written on several lines into one long line by moving strokes, leaving their order as
 * it is. For each stroke it picks the best start of the line ending there, scoring how much a
 * group of strokes looks like a new line below the group before it. It then walks back from the
 * last line and shifts everything after each line to that line's right end. Because later lines
 * are joined first, each shift carries an already joined remainder.
 */
#include "research/handwriting/segmentation/multi_line.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "base/port/logging.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

// A box of strokes as BoundingBoxOfStrokes gives it: zeros when no stroke has a point.
struct Box {
  // Tells a box without points from one at the origin, so that the zeros never stretch a union.
  bool empty = true;
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  void Add(const Box& o) {
    if (o.empty) return;
    if (empty) {
      *this = o;
      return;
    }
    min_x = std::min(min_x, o.min_x);
    min_y = std::min(min_y, o.min_y);
    max_x = std::max(max_x, o.max_x);
    max_y = std::max(max_y, o.max_y);
  }
};

Box StrokeBox(const Stroke& stroke) {
  Box box;
  const int n = std::min(stroke.x_size(), stroke.y_size());
  for (int i = 0; i < n; ++i) {
    Box point;
    // Without this, Add would ignore the point.
    point.empty = false;
    point.min_x = point.max_x = stroke.x(i);
    point.min_y = point.max_y = stroke.y(i);
    box.Add(point);
  }
  return box;
}

Box ListBox(const StrokeList& strokes) {
  Box box;
  for (const Stroke& s : strokes) box.Add(StrokeBox(s));
  return box;
}

float Clamp(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }

// Rates `b` as a new line below `a`; higher is more likely. `na` and `nb` are stroke counts,
// including strokes without points.
double BoxScore(const Box& a, int na, const Box& b, int nb) {
  const float aw = a.max_x - a.min_x, ah = a.max_y - a.min_y;
  const float bw = b.max_x - b.min_x, bh = b.max_y - b.min_y;
  const float cya = (a.min_y + a.max_y) * 0.5f, cyb = (b.min_y + b.max_y) * 0.5f;
  // Rejects `b` wholly to the right of `a`, a centre above that of `a`, and flat, upright or empty
  // boxes. This keeps the widths and heights divided by below above zero and `ovx` positive. The
  // negated form also rejects NaN. Other pairs can score below -1 too.
  if (!(b.min_x < a.max_x && aw > 0 && bw > 0 && ah > 0 && bh > 0 && cya <= cyb)) return -1.0;
  const float dcx = ((b.min_x + b.max_x) - (a.min_x + a.max_x)) * 0.5f;
  const float dcy = cyb - cya;
  const float max_w = std::max(aw, bw), min_w = std::min(aw, bw);
  const float max_h = std::max(ah, bh), min_h = std::min(ah, bh);
  const float ovx = a.max_x - b.min_x;
  const float ovy = std::max(a.max_y - b.min_y, 0.0f);
  double score = 0.0;
  // The share of the width of `a` that lies right of the left edge of `b`: with `a` from 0 to 100,
  // `b` starting at 5 gives 0.95 and adds 1.425, while starting at 95 gives 0.05 and costs 0.75.
  const float r = std::min(ovx / aw, 1.0f);
  score += r >= 0.1f ? 1.5f * r : -0.75f;
  score += std::min((a.max_x - b.max_x) / max_w, 1.0f) + (a.max_x > b.max_x ? 1.0f : 0.0f);
  score += 2.0f * (1.0f - std::min(ovy / min_h, 1.0f));
  const float u = 3.0f * (1.0f - ovy * ovx / std::min(aw * ah, bw * bh));
  score += u < 0.7f ? u - 1.0f : u;
  score += 5.0f * Clamp(min_h / max_h - 0.4f, 0.0f, 0.5f);
  score += std::max(min_w / max_w - 0.2f, 0.0f);
  // A single stroke is weak evidence of a line, more so when it is wide and flat. Two single
  // strokes that are not flat cost 3 * (-1 - 1) - 3 = -9.
  float sa = 0.0f, sb = 0.0f, sc = 0.0f;
  if (na == 1) sa = aw > 2.0f * ah ? -1.8f : -1.0f;
  if (nb == 1) {
    sb = -1.0f;
    if (bw > 2.0f * bh) {
      sb -= 0.8f;
      if (bw > 8.0f * bh) sb -= 0.5f;
    }
  }
  if (na == 1 && nb == 1) sc = -3.0f;
  score += 3.0f * (sa + sb) + sc;
  score += dcy > dcx ? 1.5 : 0.0;
  score += 2.0f * Clamp(std::atan2(dcy, dcx) - 0.4f, 0.0f, 1.5f);
  // The centre drop measured against the taller box: a drop of one full height gives v = 0.7 and
  // adds 1.05. A drop under 0.3 heights costs 1 here and 2 more on the next step.
  const float v = dcy / max_h - 0.3f;
  score += v <= 0.0f ? -1.0f : v < 2.0f ? 1.5f * v : 3.0f;
  if (dcy < 0.3f * max_h) score -= 2.0;
  const float q = 5.0f * Clamp((max_w - max_h) / std::max(max_w, max_h), -1.0f, 0.7f);
  score += q < 1.0f ? q - 1.0f : q;
  return score;
}

// The weighted mean y of `strokes`, weight(x) per point; fatal when the weights sum to <= 0.
template <typename Weight>
float WeightedMeanY(const StrokeList& strokes, Weight weight) {
  float numerator = 0.0f, denominator = 0.0f;
  for (const Stroke& s : strokes) {
    const int n = std::min(s.x_size(), s.y_size());
    for (int i = 0; i < n; ++i) {
      const float w = weight(s.x(i));
      numerator += w * s.y(i);
      denominator += w;
    }
  }
  // A NaN sum fails this check as well.
  CHECK(denominator > 0.0f);
  return numerator / denominator;
}

}  // namespace

// `a` is the earlier, upper group and `b` the one that may start a new line.
double LineBreakScore(const StrokeList& a, const StrokeList& b) {
  return BoxScore(ListBox(a), a.size(), ListBox(b), b.size());
}

void CopyStrokeRange(const StrokeList& strokes, int first, int last, StrokeList* out) {
  CHECK(0 <= first && first <= last && last < strokes.size());
  for (int i = first; i <= last; ++i) *out->Add() = strokes.Get(i);
}

void RemoveFirstStrokes(StrokeList* strokes, int n) {
  const int size = strokes->size();
  CHECK(n <= size);
  strokes->DeleteSubrange(0, n);
}

void AppendFollowingStrokesToLine(Ink* ink, int first, int last) {
  StrokeList line;
  StrokeList rest = ink->strokes();
  StrokeList* strokes2 = &rest;
  const int n = last + 1;
  CHECK(strokes2->size() >= n);
  // Works on copies, so the boxes and means below are taken before any stroke of the ink moves.
  for (int i = first; i <= last; ++i) *line.Add() = rest.Get(i);
  RemoveFirstStrokes(&rest, n);
  if (line.empty() || rest.empty()) return;
  const Box b1 = ListBox(line), b2 = ListBox(rest);
  // The weights grow towards the ends being joined: the right of the line and the left of the
  // rest. Each side needs points at two different x, or its weights sum to zero.
  const float m1 = WeightedMeanY(line, [&b1](float x) { return x - b1.min_x; });
  const float m2 = WeightedMeanY(rest, [&b2](float x) { return b2.max_x - x; });
  // Puts the left edge of the rest at the line's right edge plus a gap of a fifth of both heights.
  // A line ending at x = 100 and a rest starting at 0, each 10 high, give 100 + 0.2 * 20 = 104.
  const float dx = static_cast<float>((b1.max_x - b2.min_x) +
                                      0.2 * ((b1.max_y - b1.min_y) + (b2.max_y - b2.min_y)));
  const float dy = m1 - m2;
  for (int s = n; s < ink->strokes_size(); ++s) {
    Stroke* stroke = ink->mutable_strokes(s);
    for (float& x : *stroke->mutable_x()) x += dx;
    for (float& y : *stroke->mutable_y()) y += dy;
  }
}

int ApplyMultiLineHeuristic(double threshold, Ink* ink) {
  const int n = ink->strokes_size();
  if (n == 0) return 0;
  // A non-finite coordinate would make a line's weights sum to NaN in the join below.
  if (!IsValidInk(*ink)) return 0;
  // Per-stroke boxes, and the box of each chosen line start[i - 1] .. i - 1 once its start is
  // known: O(n^2) box unions instead of copying strokes for every split.
  std::vector<Box> boxes(n);
  for (int s = 0; s < n; ++s) boxes[s] = StrokeBox(ink->strokes(s));
  // start[h] is the first stroke of the line ending at stroke h, with strokes after h ignored.
  std::vector<int> start(n, 0);
  std::vector<Box> line_box(n + 1);  // line_box[i]: strokes start[i - 1] .. i - 1
  auto line_before = [&](int i) {
    Box box;
    for (int s = start[i - 1]; s <= i - 1; ++s) box.Add(boxes[s]);
    return box;
  };
  line_box[1] = line_before(1);
  std::vector<Box> suffix(n + 1);
  for (int h = 1; h < n; ++h) {
    // Boxes of strokes i .. h for every i, from the right.
    suffix[h + 1] = Box();
    for (int i = h; i >= 1; --i) {
      suffix[i] = suffix[i + 1];
      suffix[i].Add(boxes[i]);
    }
    double best = -DBL_MAX;
    int best_i = 0;
    for (int i = 1; i <= h; ++i) {
      // The line before the split ends at stroke i - 1, whose start was settled in an earlier
      // round, so line_box[i] is ready.
      const double score = BoxScore(line_box[i], i - start[i - 1], suffix[i], h - i + 1);
      // On a tie the earliest split stays.
      if (score > best) {
        best = score;
        best_i = i;
      }
    }
    // When no split beats the threshold, strokes 0 to h form one line.
    start[h] = best > threshold ? best_i : 0;
    line_box[h + 1] = line_before(h + 1);
  }
  int count = 0;
  for (int d = n - 1; d >= 0; d = start[d] - 1) {
    AppendFollowingStrokesToLine(ink, start[d], d);
    ++count;
  }
  return count;
}

}  // namespace research_handwriting
