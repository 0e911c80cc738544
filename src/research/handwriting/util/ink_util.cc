/*
 * Measures, compares, transforms and copies handwriting strokes held in protobuf messages. The
 * functions that derive a box from strokes go through one widening loop and one setter, so the
 * case without points is handled in a single place. Segment comparison walks two inks in step: it
 * finds where each segment ends, moves from position to position with NextCut and compares the
 * points there with PointsEqual. Rotation around the centroid feeds the result of InkCentroid into
 * RotateInk on the same object. No state is kept between calls.
 */
#include "research/handwriting/util/ink_util.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/port/logging.h"

namespace research_handwriting {
namespace {

// Widens the running extremes by every point of `stroke`.
void WidenByStroke(const Stroke& stroke, float* min_x, float* min_y, float* max_x, float* max_y) {
  // The shorter count bounds the loop, so a stroke with fewer y than x values is read only where
  // both arrays have an entry.
  const int n = std::min(stroke.x_size(), stroke.y_size());
  for (int i = 0; i < n; ++i) {
    const float x = stroke.x(i);
    const float y = stroke.y(i);
    // The minimum and maximum tests are independent because the first point has to move both. NaN
    // fails both comparisons and leaves the extremes as they were.
    if (x < *min_x) *min_x = x;
    if (x > *max_x) *max_x = x;
    if (y < *min_y) *min_y = y;
    if (y > *max_y) *max_y = y;
  }
}

// Sets the box from the extremes, or to zeros with a warning when no point widened them.
void SetBox(float min_x, float min_y, float max_x, float max_y, BoundingBox* box) {
  box->Clear();
  // Only x is tested: the callers start with max_x far below min_x, and one ordinary x value ends
  // that. Strokes whose x values are all NaN therefore get the zero box too.
  if (max_x < min_x) {
    LOG(WARNING) << "Ink is empty. Returning an empty bounding box.";
    min_x = min_y = max_x = max_y = 0.0f;
  }
  box->set_min_x(min_x);
  box->set_min_y(min_y);
  box->set_max_x(max_x);
  box->set_max_y(max_y);
}

// Start value for the minima, and negated for the maxima. A first point at x = 3 turns the
// inverted range into 3 ... 3.
constexpr float kLargest = std::numeric_limits<float>::max();

// Value comparison of PointsEqual: NaN on either side compares equal.
bool ValuesEqual(float a, float b) { return a == b || std::isnan(a) || std::isnan(b); }

// An index outside either array makes the pair unequal instead of being read. PointsEqual has no
// range check of its own and relies on this one.
bool IndexedEqual(const google::protobuf::RepeatedField<float>& a, int i,
                  const google::protobuf::RepeatedField<float>& b, int j) {
  return i >= 0 && j >= 0 && i < a.size() && j < b.size() && ValuesEqual(a.Get(i), b.Get(j));
}

void SetPosition(int stroke, int point, Cut* position) {
  position->set_stroke(stroke);
  position->set_point(point);
}

// The end position of segment i (the point before cut i, or the last point of the ink for the
// last segment). False when the cut names a point the ink lacks or lies at (0, 0).
bool SegmentEnd(const Ink& ink, const Cuts& cuts, int i, Cut* end) {
  // n cuts make n + 1 segments, so i == n names the last one, which no cut ends. The ink must have
  // at least one stroke here, which CountMatchingLeadingSegments ensures first. An empty last
  // stroke gives point -1.
  if (i == cuts.cuts_size()) {
    const int last = ink.strokes_size() - 1;
    SetPosition(last, ink.strokes(last).x_size() - 1, end);
    return true;
  }
  const int stroke = cuts.cuts(i).stroke();
  const int point = cuts.cuts(i).point();
  if (stroke < 0 || stroke >= ink.strokes_size() || point < 0 ||
      point >= ink.strokes(stroke).x_size()) {
    return false;
  }
  // Steps back one position. Cut (0, 2) gives the end (0, 1); cut (1, 0) after a stroke of four
  // points gives (0, 3). If the stroke before is empty, the point is -1.
  if (point > 0) {
    SetPosition(stroke, point - 1, end);
  } else if (stroke > 0) {
    SetPosition(stroke - 1, ink.strokes(stroke - 1).x_size() - 1, end);
  } else {
    return false;
  }
  return true;
}

bool SamePosition(const Cut& a, const Cut& b) {
  return a.stroke() == b.stroke() && a.point() == b.point();
}

// cross(u, v) for u = b - a, v = c - a, in single precision.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
  // The sign of the result tells on which side of the line through a and b the point c lies; 0
  // means on the line.
  const float ux = bx - ax;
  const float uy = by - ay;
  const float vx = cx - ax;
  const float vy = cy - ay;
  return ux * vy - uy * vx;
}

struct Segment {
  float x1, y1, x2, y2;
};

// Each product is negative only if the ends of one segment lie strictly on opposite sides of the
// other's line, and a crossing needs both. For (0,0)-(2,2) and (0,2)-(2,0) the cross products are
// -4 and 4, so both products are -16. An end on the line gives 0, and NaN fails the comparison, so
// neither counts.
bool SegmentsCross(const Segment& p, const Segment& q) {
  const float a =
      Cross(p.x1, p.y1, p.x2, p.y2, q.x2, q.y2) * Cross(p.x1, p.y1, p.x2, p.y2, q.x1, q.y1);
  const float b =
      Cross(q.x1, q.y1, q.x2, q.y2, p.x1, p.y1) * Cross(q.x1, q.y1, q.x2, q.y2, p.x2, p.y2);
  return a < 0.0f && b < 0.0f;
}

bool AllFinite(const google::protobuf::RepeatedField<float>& values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

bool IsValidInk(const Ink& ink) {
  for (int s = 0; s < ink.strokes_size(); ++s) {
    const Stroke& stroke = ink.strokes(s);
    const int n = stroke.x_size();
    // Times and pressures are matched to points by index, so a partly filled array is rejected
    // while a wholly absent one is fine. Pressure is checked for its count only, not for finite
    // values.
    const bool counts_ok = stroke.y_size() == n && (stroke.t_size() == 0 || stroke.t_size() == n) &&
                           (stroke.pressure_size() == 0 || stroke.pressure_size() == n);
    if (!counts_ok || !AllFinite(stroke.x()) || !AllFinite(stroke.y()) || !AllFinite(stroke.t())) {
      LOG(ERROR) << "Invalid ink: stroke " << s << " has " << n << " x, " << stroke.y_size()
                 << " y, " << stroke.t_size() << " t and " << stroke.pressure_size()
                 << " pressure values" << (counts_ok ? ", not all finite" : "");
      return false;
    }
  }
  return true;
}

void InkBoundingBox(const Ink& ink, BoundingBox* box) { BoundingBoxOfStrokes(ink.strokes(), box); }

void BoundingBoxOfStrokes(const google::protobuf::RepeatedPtrField<Stroke>& strokes,
                          BoundingBox* box) {
  float min_x = kLargest, min_y = kLargest, max_x = -kLargest, max_y = -kLargest;
  for (const Stroke& stroke : strokes) WidenByStroke(stroke, &min_x, &min_y, &max_x, &max_y);
  SetBox(min_x, min_y, max_x, max_y, box);
}

void StrokeBoundingBox(const Stroke& stroke, BoundingBox* box) {
  float min_x = kLargest, min_y = kLargest, max_x = -kLargest, max_y = -kLargest;
  WidenByStroke(stroke, &min_x, &min_y, &max_x, &max_y);
  SetBox(min_x, min_y, max_x, max_y, box);
}

void StrokeBoundingBoxes(const Ink& ink, std::vector<BoundingBox>* boxes) {
  // Boxes already in the vector may hold old values; SetBox clears each one before filling it. A
  // stroke without points gets a zero box and logs its own warning.
  boxes->resize(ink.strokes_size());
  for (int i = 0; i < ink.strokes_size(); ++i) StrokeBoundingBox(ink.strokes(i), &(*boxes)[i]);
}

void ScaleBoundingBox(float scale, BoundingBox* box) {
  // Setting all four fields, whatever was set before, marks them present even on a box that had
  // none. A negative scale leaves min above max.
  box->set_min_x(box->min_x() * scale);
  box->set_min_y(box->min_y() * scale);
  box->set_max_x(box->max_x() * scale);
  box->set_max_y(box->max_y() * scale);
}

bool BoundingBoxContains(float x, float y, const BoundingBox& box) {
  return box.min_x() <= x && x <= box.max_x() && box.min_y() <= y && y <= box.max_y();
}

double BoundingBoxMaxSide(const BoundingBox& box) {
  const float height = box.max_y() - box.min_y();
  const float width = box.max_x() - box.min_x();
  return height > width ? height : width;
}

int SegmentStartStroke(const Cuts& cuts, int segment) {
  if (segment == 0) return 0;
  // Any other segment number aborts the process. With cuts (0, 3) and (2, 0), segment 2 is the
  // highest allowed and starts in stroke 2.
  CHECK(segment > 0 && segment <= cuts.cuts_size()) << "segment " << segment;
  return cuts.cuts(segment - 1).stroke();
}

bool CutLess(const Cut& a, const Cut& b) {
  return a.stroke() < b.stroke() || (a.stroke() == b.stroke() && a.point() < b.point());
}

bool CutEquals(const Cut& a, const Cut& b) { return SamePosition(a, b); }

bool CutHasSegmenter(const Cut& cut, int32_t segmenter_id) {
  const auto& ids = cut.segmenter_ids();
  return std::find(ids.begin(), ids.end(), segmenter_id) != ids.end();
}

void NextCut(const Cut& cut, const Ink& ink, Cut* next) {
  // Copying the whole cut carries its score, type and segmenter ids along. `next` may be `cut`
  // itself, which is how CountMatchingLeadingSegments steps its position.
  if (next != &cut) next->CopyFrom(cut);
  const int stroke = cut.stroke();
  const int points = stroke >= 0 && stroke < ink.strokes_size() ? ink.strokes(stroke).x_size() : 0;
  // In 64 bits: a cut from outside may name the largest int32 point or stroke.
  const int64_t point = int64_t{cut.point()} + 1;
  if (point < points) {
    next->set_point(static_cast<int>(point));
  } else {
    // The stroke number stops at INT32_MAX instead of overflowing, so from there the position no
    // longer advances.
    SetPosition(stroke < INT32_MAX ? stroke + 1 : INT32_MAX, 0, next);
  }
}

bool PointsEqual(const Stroke& a, int i, const Stroke& b, int j) {
  if (!IndexedEqual(a.x(), i, b.x(), j) || !IndexedEqual(a.y(), i, b.y(), j)) return false;
  // Times count as soon as one side has them. A stroke with times thus never equals one without,
  // because the index lies outside the empty array. Pressure follows the same rule below.
  if ((a.t_size() > 0 || b.t_size() > 0) && !IndexedEqual(a.t(), i, b.t(), j)) return false;
  if (a.pressure_size() == 0 && b.pressure_size() == 0) return true;
  return IndexedEqual(a.pressure(), i, b.pressure(), j);
}

int CountMatchingLeadingSegments(const Ink& first_ink, const Cuts& first_cuts,
                                 const Ink& second_ink, const Cuts& second_cuts) {
  // SegmentEnd indexes the last stroke for the last segment, so inks without strokes must leave
  // here.
  if (first_ink.strokes_size() == 0 || second_ink.strokes_size() == 0) return 0;
  Cut first_start, second_start, first_end, second_end, position;
  SetPosition(0, 0, &first_start);
  SetPosition(0, 0, &second_start);
  int i = 0;
  // Runs once more than the shorter list has cuts: with 2 and 3 cuts, i takes 0, 1 and 2, and the
  // result is at most 3.
  for (; i <= first_cuts.cuts_size() && i <= second_cuts.cuts_size(); ++i) {
    if (!SegmentEnd(first_ink, first_cuts, i, &first_end) ||
        !SegmentEnd(second_ink, second_cuts, i, &second_end) ||
        !SamePosition(first_end, second_end)) {
      return i;
    }
    // Shared strokes of different lengths put the starts apart: the segments differ.
    if (!SamePosition(first_start, second_start)) return i;
    // The walk stops before first_end, so the end point is matched by position only and its
    // coordinates are not compared. If cuts are out of order, the end lies before the start and
    // the loop body does not run.
    for (position = first_start; CutLess(position, first_end);
         NextCut(position, first_ink, &position)) {
      // The second ink may have fewer strokes than the first, hence both bounds. Stepping onto an
      // empty stroke gives a point 0 that does not exist, and PointsEqual then ends the count.
      const int s = position.stroke();
      if (s < 0 || s >= first_ink.strokes_size() || s >= second_ink.strokes_size() ||
          !PointsEqual(first_ink.strokes(s), position.point(), second_ink.strokes(s),
                       position.point())) {
        return i;
      }
    }
    // Each start advances by its own ink's stroke lengths: after the end (0, 3), a stroke of four
    // points leads to (1, 0), one of six to (0, 4).
    NextCut(first_end, first_ink, &first_start);
    NextCut(second_end, second_ink, &second_start);
  }
  return i;
}

int CountIntersections(const Ink& ink) {
  // One list for the whole ink, so a stroke crossing itself counts like two strokes crossing. The
  // gap between strokes adds no segment.
  std::vector<Segment> segments;
  for (const Stroke& stroke : ink.strokes()) {
    const int n = std::min(stroke.x_size(), stroke.y_size());
    for (int j = 1; j < n; ++j) {
      segments.push_back({stroke.x(j - 1), stroke.y(j - 1), stroke.x(j), stroke.y(j)});
    }
  }
  int count = 0;
  for (size_t a = 0; a < segments.size(); ++a) {
    // Starting after `a` tests each pair once; the work grows with the square of the segment
    // count.
    for (size_t b = a + 1; b < segments.size(); ++b) {
      if (SegmentsCross(segments[a], segments[b])) ++count;
    }
  }
  return count;
}

int CountDots(const Ink& ink) {
  int dots = 0;
  for (const Stroke& stroke : ink.strokes()) {
    const int n = std::min(stroke.x_size(), stroke.y_size());
    // An empty stroke is no dot, and the comparison below needs point 0 to exist.
    if (n == 0) continue;
    bool dot = true;
    for (int j = 1; j < n && dot; ++j) {
      dot = ValuesEqual(stroke.x(j), stroke.x(0)) && ValuesEqual(stroke.y(j), stroke.y(0));
    }
    if (dot) ++dots;
  }
  return dots;
}

void InkCentroid(const Ink& ink, double* mean_x, double* mean_y) {
  double sum_x = 0.0, sum_y = 0.0;
  int64_t count = 0;
  for (const Stroke& stroke : ink.strokes()) {
    const int n = std::min(stroke.x_size(), stroke.y_size());
    // Each point weighs the same, whatever stroke it is in: a long stroke pulls the mean more than
    // a dot does.
    for (int j = 0; j < n; ++j) {
      sum_x += stroke.x(j);
      sum_y += stroke.y(j);
    }
    count += n;
  }
  *mean_x = sum_x / static_cast<double>(count);
  *mean_y = sum_y / static_cast<double>(count);
}

void TransposeInk(const Ink& input, Ink* output) {
  output->CopyFrom(input);
  // Exchanging the arrays whole moves all values even if the counts differ, and leaves times and
  // pressures in place.
  for (Stroke& stroke : *output->mutable_strokes()) stroke.mutable_x()->Swap(stroke.mutable_y());
}

void ShearInk(const Ink& input, double factor, Ink* output) {
  output->CopyFrom(input);
  for (Stroke& stroke : *output->mutable_strokes()) {
    const int n = std::min(stroke.x_size(), stroke.y_size());
    for (int j = 0; j < n; ++j) {
      // Only x changes, and y is read unchanged, so the order of points does not matter. With
      // factor 0.5 the point (3, 4) becomes (5, 4).
      stroke.set_x(j, static_cast<float>(stroke.x(j) + factor * stroke.y(j)));
    }
  }
}

void RotateInk(const Ink& input_ink, double angle, double center_x, double center_y,
               Ink* output_ink) {
  // Only existing entries are overwritten and no points are added, so a differing shape aborts
  // instead of indexing past the end.
  CHECK_EQ(input_ink.strokes_size(), output_ink->strokes_size());
  const double cos_angle = std::cos(angle);
  const double sin_angle = std::sin(angle);
  for (int s = 0; s < input_ink.strokes_size(); ++s) {
    const Stroke& stroke = input_ink.strokes(s);
    Stroke* rotated_stroke = output_ink->mutable_strokes(s);
    CHECK_EQ(stroke.x_size(), rotated_stroke->x_size());
    const int n = std::min({stroke.x_size(), stroke.y_size(), rotated_stroke->y_size()});
    for (int j = 0; j < n; ++j) {
      // Both offsets are taken before either coordinate is written; this is what lets the output
      // be the input itself. A quarter turn around (0, 0) takes (1, 0) to (0, 1).
      const double dx = stroke.x(j) - center_x;
      const double dy = stroke.y(j) - center_y;
      const float x = static_cast<float>(center_x + dx * cos_angle - dy * sin_angle);
      const float y = static_cast<float>(center_y + dx * sin_angle + dy * cos_angle);
      rotated_stroke->set_x(j, x);
      rotated_stroke->set_y(j, y);
    }
  }
}

void RotateInkAroundCentroid(double angle, Ink* ink) {
  // The early return keeps the coordinates bit for bit and stops a NaN angle from turning every
  // point into NaN.
  if (angle == 0.0 || std::isnan(angle)) return;
  double center_x, center_y;
  InkCentroid(*ink, &center_x, &center_y);
  RotateInk(*ink, angle, center_x, center_y, ink);
}

void CopyStrokes(const Ink& ink, Ink* output_ink) {
  CHECK(output_ink != nullptr);
  if (output_ink == &ink) return;
  *output_ink->mutable_strokes() = ink.strokes();
}

void CopyStrokeCoordinates(const Ink& ink, Ink* output_ink) {
  CHECK(output_ink != nullptr);
  // Appending to the list that the loop below is reading would break the iteration, so the same
  // ink is refused.
  CHECK(output_ink != &ink);
  for (const Stroke& stroke : ink.strokes()) {
    Stroke* copy = output_ink->add_strokes();
    *copy->mutable_x() = stroke.x();
    *copy->mutable_y() = stroke.y();
  }
}

void CopyInkProperties(const Ink& source, Ink* target_ink) {
  CHECK(target_ink != nullptr);
  // CopyFrom clears the old guide first, so values that only the target had are lost. A field
  // added to Ink is not carried over until it gets a line in this list.
  target_ink->mutable_writing_guide()->CopyFrom(source.writing_guide());
  target_ink->set_device(source.device());
  target_ink->set_option_4(source.option_4());
  target_ink->set_option_5(source.option_5());
  target_ink->set_option_7(source.option_7());
  target_ink->set_pre_context(source.pre_context());
  target_ink->set_language(source.language());
  target_ink->set_option_10(source.option_10());
  target_ink->set_input_type(source.input_type());
  target_ink->set_enable_pre_space(source.enable_pre_space());
  target_ink->set_skip_segmentation(source.skip_segmentation());
  target_ink->set_option_15(source.option_15());
  target_ink->set_option_16(source.option_16());
  target_ink->set_option_17(source.option_17());
  target_ink->set_option_18(source.option_18());
  target_ink->set_option_19(source.option_19());
}

}  // namespace research_handwriting
