/*
 * Turns one character's ink into a flat list of floats whose length depends on the settings, not
 * on the ink. ExtractCharGlobalFeatures prepares a working copy of the ink and hands it to
 * ExtractFromWorkingInk, which appends box, band, stroke, pen-up and shape values in a fixed
 * order. That order is the contract: consumers can tell values apart by position, so cases without
 * a measurement append a placeholder such as -1 or 0 instead of skipping the slot. The values pass
 * through AppendCharGlobalFeature, and CharGlobalFeaturesToVector later copies them out and
 * insists on the expected length.
 */
#include "research/handwriting/features/char_global.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "base/port/logging.h"
#include "research/handwriting/features/resampling.h"
#include "research/handwriting/features/size_normalization.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Order matters: AppendBlock pairs entries 0 to 5 with the result of ScanLineCuts and entries 6 to
// 15 with the result of MomentsAround. Reordering either result means reordering both name tables.
const char* const kHorizontalNames[16] = {"min_horizontal_cut",
                                          "avg_horizontal_cut",
                                          "max_horizontal_cut",
                                          "min_width",
                                          "avg_width",
                                          "max_width",
                                          "avg_x",
                                          "avg_y",
                                          "avg_xy",
                                          "avg_xxy",
                                          "avg_xyy",
                                          "var_x",
                                          "var_y",
                                          "var_xy",
                                          "var_xxy",
                                          "var_xyy"};
// The last ten names equal those of the horizontal table, so a recorded moment name does not
// identify its band direction; the position in the list does.
const char* const kVerticalNames[16] = {"min_vertical_cut",
                                        "avg_vertical_cut",
                                        "max_vertical_cut",
                                        "min_height",
                                        "avg_height",
                                        "max_height",
                                        "avg_x",
                                        "avg_y",
                                        "avg_xy",
                                        "avg_xxy",
                                        "avg_xyy",
                                        "var_x",
                                        "var_y",
                                        "var_xy",
                                        "var_xxy",
                                        "var_xyy"};

// Takes the shorter of the two coordinate lists, so an index below this count is valid for both x
// and y.
int PointCount(const Stroke& stroke) { return std::min(stroke.x_size(), stroke.y_size()); }

double Distance(double x0, double y0, double x1, double y1) {
  return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
}

void BoxCenter(const BoundingBox& box, float* cx, float* cy) {
  *cx = (box.min_x() + box.max_x()) * 0.5f;
  *cy = (box.min_y() + box.max_y()) * 0.5f;
}

// Collects five terms per point inside the half-open region, then returns their five means
// followed by their five spreads. The centre is supplied by the caller and need not be the centre
// of the region.
std::array<double, 10> MomentsAround(const Ink& ink, float cx, float cy, double x0, double y0,
                                     double x1, double y1) {
  std::vector<std::array<double, 5>> terms;
  for (const Stroke& stroke : ink.strokes()) {
    for (int j = 0; j < PointCount(stroke); ++j) {
      const double x = stroke.x(j), y = stroke.y(j);
      // Written as a negated range test so that a NaN coordinate, which fails every comparison, is
      // skipped as well.
      if (!(x0 <= x && x < x1 && y0 <= y && y < y1)) continue;
      const double dx = x - cx, dy = y - cy;
      terms.push_back({dx, dy, dx * dy, dx * dx * dy, dx * dy * dy});
    }
  }
  // The extra 1 keeps the division defined for a region without points, where all ten results are
  // 0. It also pulls means towards 0: dx values 2 and 4 give a mean of 6 / 3 = 2, not 3.
  const double divisor = static_cast<double>(terms.size()) + 1.0;
  std::array<double, 10> out{};
  for (int k = 0; k < 5; ++k) {
    double sum = 0.0;
    for (const auto& t : terms) sum += t[k];
    out[k] = sum / divisor;
    double spread = 0.0;
    for (const auto& t : terms) spread += (t[k] - out[k]) * (t[k] - out[k]);
    // The spread is a square root, on the scale of the term itself. For dx values 2 and 4 with
    // mean 2 it is sqrt((0 + 4) / 3), about 1.15.
    out[5 + k] = std::sqrt(spread / divisor);
  }
  return out;
}

void AppendBlock(CharGlobalFeatures* features, const CharGlobalFeaturesSettings& settings,
                 const std::array<double, 6>& cuts, const std::array<double, 10>& moments,
                 const char* const names[16]) {
  for (int k = 0; k < 6; ++k) AppendCharGlobalFeature(features, settings, cuts[k], names[k]);
  for (int k = 0; k < 10; ++k) {
    AppendCharGlobalFeature(features, settings, moments[k], names[6 + k]);
  }
}

// Horizontal bands of `cut_ink` along its y range [low, low + extent]; the moments of each
// band are those of `moment_ink` over the band, across [across_low, across_high).
void AppendBands(const Ink& cut_ink, const Ink& moment_ink, bool horizontal, int levels, int lines,
                 const CharGlobalFeaturesSettings& settings, CharGlobalFeatures* features) {
  BoundingBox box;
  // The box comes from the untransposed ink in both directions, so the centre and band limits are
  // in original coordinates. For vertical bands, cut_ink must therefore carry the original x
  // values as its y.
  InkBoundingBox(moment_ink, &box);
  float cx, cy;
  BoxCenter(box, &cx, &cy);
  const float low = horizontal ? box.min_y() : box.min_x();
  const float extent = horizontal ? box.max_y() - box.min_y() : box.max_x() - box.min_x();
  // Level L splits the extent into L equal bands, so the levels form a pyramid from the whole box
  // to finer slices. With 3 levels there are 1 + 2 + 3 = 6 bands and 96 values.
  for (int level = 1; level <= levels; ++level) {
    const float band = extent / static_cast<float>(level);
    for (int k = 0; k < level; ++k) {
      // Each start is computed from low instead of by repeated addition, so rounding does not
      // build up across bands. For a range of 0 to 12, level 2 gives [0, 6) and [6, 12).
      const double b0 = static_cast<double>(low) + k * static_cast<double>(band);
      const double b1 = b0 + band;
      // A box with no extent makes b0 equal b1; the cuts then take their no-line values and the
      // moments are 0, so the band still fills its sixteen slots.
      const std::array<double, 6> cuts = ScanLineCuts(cut_ink, b0, b1, lines);
      const std::array<double, 10> moments =
          horizontal ? MomentsAround(moment_ink, cx, cy, box.min_x(), b0, box.max_x(), b1)
                     : MomentsAround(moment_ink, cx, cy, b0, box.min_y(), b1, box.max_y());
      AppendBlock(features, settings, cuts, moments,
                  horizontal ? kHorizontalNames : kVerticalNames);
    }
  }
}

// Needs an ink with at least one stroke, since it divides by the stroke count and reads the first
// and last stroke. ExtractCharGlobalFeatures ensures this. Adding, removing or moving a value here
// changes the layout, and a change in number must be matched in the dimensionality.
void ExtractFromWorkingInk(const Ink& ink, const InkFeatureSettings& ink_settings,
                           CharGlobalFeatures* features) {
  const CharGlobalFeaturesSettings& settings = ink_settings.char_global_features_settings();
  auto add = [&](double value, const char* name) {
    AppendCharGlobalFeature(features, settings, value, name);
  };
  BoundingBox box;
  InkBoundingBox(ink, &box);
  const float width = box.max_x() - box.min_x();
  const float height = box.max_y() - box.min_y();
  add(width, "box_width");
  add(height, "box_height");
  // A flat ink has no usable ratio, so -1 stands in for the division by a height of practically
  // zero.
  add(height < 2.220446049250313e-16 ? -1.0 : static_cast<double>(width) / height, "box_ratio");
  AppendHorizontalCutFeatures(ink, settings, features);
  AppendVerticalCutFeatures(ink, settings, features);

  const int strokes = ink.strokes_size();
  const double count = strokes;
  add(count, "stroke_count");
  const int bins = settings.direction_bins();
  // Holds at least one entry even when no bins are configured, so that the index 0 used below
  // stays valid; the loop that appends the bins then emits nothing.
  std::vector<double> direction_lengths(std::max(bins, 1), 0.0);
  double total = 0.0, shortest = DBL_MAX, longest = -DBL_MAX;
  double sum_abs_dx = 0.0, sum_abs_dy = 0.0, sum_dx = 0.0, sum_dy = 0.0, sum_pos_dx = 0.0,
         sum_pos_dy = 0.0;
  // The minimum starts at 1 and the maximum at 0, the limits of a chord-to-path ratio. If no
  // stroke has length, these starting values are what gets appended.
  double sum_straight = 0.0, min_straight = 1.0, max_straight = 0.0;
  const double bin_scale = 1.0 / (2.0 * kPi / bins);
  const int top_bin = std::max(bins, 1) - 1;
  for (const Stroke& stroke : ink.strokes()) {
    const int n = PointCount(stroke);
    double length = 0.0;
    for (int j = 0; j + 1 < n; ++j) {
      const double dx = static_cast<double>(stroke.x(j + 1)) - stroke.x(j);
      const double dy = static_cast<double>(stroke.y(j + 1)) - stroke.y(j);
      const double len = std::sqrt(dx * dx + dy * dy);
      length += len;
      // Shifts the angle from [-pi, pi] to [0, 2 pi] and scales it to bins. With 3 bins, a segment
      // towards +x gives 1.5 and lands in bin 1, and one towards +y gives 2.25 and lands in bin 2.
      const double bin = (std::atan2(dy, dx) + kPi) * bin_scale;
      // An angle of exactly pi scales to the bin count itself, one past the end, and is clamped
      // into the last bin. A non-finite value goes to bin 0, because converting it to int would be
      // undefined.
      const int index =
          std::isfinite(bin) ? std::clamp(static_cast<int>(std::min(bin, 1e6)), 0, top_bin) : 0;
      direction_lengths[index] += len;
      sum_abs_dx += std::fabs(dx);
      sum_abs_dy += std::fabs(dy);
      sum_dx += dx;
      sum_dy += dy;
      if (dx > 0) sum_pos_dx += dx;
      if (dy > 0) sum_pos_dy += dy;
    }
    // Strokes of zero length, such as single points, take part in the shortest and longest values,
    // though they are left out of the straightness figures below.
    shortest = std::min(shortest, length);
    longest = std::max(longest, length);
    if (length > 0.0) {
      total += length;
      // Straightness is the end-to-end distance over the path length: 1 for a straight stroke, 0
      // for a closed one. The path (0,0), (3,0), (3,4) gives 5 / 7, about 0.71.
      const double straight =
          Distance(stroke.x(0), stroke.y(0), stroke.x(n - 1), stroke.y(n - 1)) / length;
      sum_straight += straight;
      min_straight = std::min(min_straight, straight);
      max_straight = std::max(max_straight, straight);
    }
  }
  add(total, "sum_stroke_length");
  for (int b = 0; b < bins; ++b) add(direction_lengths[b], "sum_stroke_length_direction");
  add(shortest, "min_stroke_length");
  add(longest, "max_stroke_length");
  add(total / count, "avg_stroke_length");
  add(sum_abs_dx, "sum_horizontal_length");
  add(sum_abs_dx / count, "avg_horizontal_length");
  add(sum_abs_dy, "sum_vertical_length");
  add(sum_abs_dy / count, "avg_vertical_length");
  add(sum_dx, "sum_signed_horizontal_length");
  add(sum_dy, "sum_signed_vertical_length");
  add(sum_pos_dx, "sum_positive_horizontal_length");
  add(sum_pos_dy, "sum_positive_vertical_length");
  // Divides by all strokes, so a stroke without length lowers the average as if its straightness
  // were 0.
  add(sum_straight / count, "avg_curvature");
  add(min_straight, "min_curvature");
  add(max_straight, "max_curvature");

  float cx, cy;
  BoxCenter(box, &cx, &cy);
  const Stroke& first = ink.strokes(0);
  const Stroke& last = ink.strokes(strokes - 1);
  const bool first_empty = PointCount(first) == 0, last_empty = PointCount(last) == 0;
  // Positions are offsets from the box centre, which makes them independent of where the ink was
  // written. An empty stroke has no end point and reports 0.
  add(first_empty ? 0.0 : static_cast<double>(first.x(0)) - cx, "start_x");
  add(first_empty ? 0.0 : static_cast<double>(first.y(0)) - cy, "start_y");
  add(last_empty ? 0.0 : static_cast<double>(last.x(PointCount(last) - 1)) - cx, "end_x");
  add(last_empty ? 0.0 : static_cast<double>(last.y(PointCount(last) - 1)) - cy, "end_y");

  // Start and end directions of strokes of two points or more, then inner extremes.
  int ends[8] = {0};
  int extremes[4] = {0};
  for (const Stroke& stroke : ink.strokes()) {
    const int n = PointCount(stroke);
    if (n < 2) continue;
    const auto& x = stroke.x();
    const auto& y = stroke.y();
    // An end counts as a minimum when its neighbour has a strictly larger coordinate, and as a
    // maximum otherwise, so ties go to the maxima. Each stroke handled here adds exactly four
    // counts, one per end and axis.
    ++ends[y[1] > y[0] ? 0 : 1];
    ++ends[y[n - 2] > y[n - 1] ? 2 : 3];
    ++ends[x[1] > x[0] ? 4 : 5];
    ++ends[x[n - 2] > x[n - 1] ? 6 : 7];
    for (int j = 1; j + 1 < n; ++j) {
      // Both comparisons are strict, so a plateau of equal neighbouring values is not counted as
      // an extreme.
      if (x[j] < x[j - 1] && x[j] < x[j + 1]) ++extremes[0];
      if (x[j] > x[j - 1] && x[j] > x[j + 1]) ++extremes[1];
      if (y[j] < y[j - 1] && y[j] < y[j + 1]) ++extremes[2];
      if (y[j] > y[j - 1] && y[j] > y[j + 1]) ++extremes[3];
    }
  }
  static const char* const kEndNames[8] = {
      "start_y_minima_count", "start_y_maxima_count", "end_y_minima_count", "end_y_maxima_count",
      "start_x_minima_count", "start_x_maxima_count", "end_x_minima_count", "end_x_maxima_count"};
  for (int k = 0; k < 8; ++k) add(ends[k], kEndNames[k]);
  add(extremes[0], "x_minima_count");
  add(extremes[1], "x_maxima_count");
  add(extremes[2], "y_minima_count");
  add(extremes[3], "y_maxima_count");

  ExtractPenupFeatures(ink, settings, features);

  // The thresholds are 120, 90, 72 and 60 degrees. As they fall, each count is at least as large
  // as the one before. All four are appended under the same name and differ by position.
  for (int k = 3; k <= 6; ++k) {
    const double threshold = 2.0 * kPi / k;
    int changes = 0;
    for (const Stroke& stroke : ink.strokes()) {
      const int n = PointCount(stroke);
      for (int j = 1; j + 1 < n; ++j) {
        const double a = std::atan2(static_cast<double>(stroke.y(j - 1)) - stroke.y(j),
                                    static_cast<double>(stroke.x(j - 1)) - stroke.x(j));
        const double b = std::atan2(static_cast<double>(stroke.y(j)) - stroke.y(j + 1),
                                    static_cast<double>(stroke.x(j)) - stroke.x(j + 1));
        if (std::fabs(a - b) > threshold) ++changes;
      }
    }
    add(changes, "direction_change_count");
  }

  double curvature = 0.0;
  int curved = 0;
  for (const Stroke& stroke : ink.strokes()) {
    const int n = PointCount(stroke);
    for (int j = 1; j + 1 < n; ++j) {
      // The same chord-to-path ratio as for whole strokes, applied to three consecutive points: 1
      // when the middle point lies on the line between its neighbours, 0 when the pen returns to
      // where it was.
      const double a = Distance(stroke.x(j - 1), stroke.y(j - 1), stroke.x(j), stroke.y(j)) +
                       Distance(stroke.x(j), stroke.y(j), stroke.x(j + 1), stroke.y(j + 1));
      // Three coinciding points have no path to divide by, so they are left out of both the sum
      // and the count.
      if (!(a > 0.0)) continue;
      curvature += Distance(stroke.x(j - 1), stroke.y(j - 1), stroke.x(j + 1), stroke.y(j + 1)) / a;
      ++curved;
    }
  }
  add(curved == 0 ? -1.0 : curvature / curved, "avg_point_curvature");

  // The only values here whose presence hangs on a switch; turning it off shortens the list by
  // four.
  if (settings.dot_and_intersection_features()) {
    const int dots = CountDots(ink);
    const int intersections = CountIntersections(ink);
    add(dots, "num_dots");
    add(intersections, "num_intersections");
    add(intersections / count, "intersections_per_stroke");
    add(dots / count, "dots_per_stroke");
  }
}

}  // namespace

std::array<double, 6> ScanLineCuts(const Ink& ink, double start, double end, int lines) {
  double min_cut = -1.0, max_cut = 0.0, sum_cut = 0.0;
  double min_extent = -1.0, max_extent = 0.0, sum_extent = 0.0;
  if (end > start && lines > 0) {
    const double step = (end - start) / lines;
    // The count bounds the walk where a step too small to move f would never end it.
    int64_t line = 0;
    // The end is excluded: from 0 to 10 with 5 lines, the scan runs at 0, 2, 4, 6 and 8.
    for (double f = start; f < end && line <= lines; f += step, ++line) {
      int crossings = 0;
      double lo = DBL_MAX, hi = -DBL_MAX;
      for (const Stroke& stroke : ink.strokes()) {
        const int n = PointCount(stroke);
        for (int j = 1; j < n; ++j) {
          const double ya = stroke.y(j - 1), yb = stroke.y(j);
          // Both ends of a segment are inclusive, so a scan line passing exactly through an inner
          // point of a stroke counts a crossing for each of the two segments meeting there.
          if (!(std::min(ya, yb) <= f && f <= std::max(ya, yb))) continue;
          ++crossings;
          const double xa = stroke.x(j - 1), xb = stroke.x(j);
          // A segment lying on the scan line would divide by zero in the interpolation, so it
          // contributes both of its end points to the extent and counts as one crossing.
          if (ya == yb) {
            lo = std::min({lo, xa, xb});
            hi = std::max({hi, xa, xb});
          } else {
            // Linear interpolation along the segment: from (0, 0) to (4, 8), the line at 2 is
            // crossed at x = 0 + 2 * 4 / 8 = 1.
            const double x = xa + (f - ya) * (xb - xa) / (yb - ya);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
          }
        }
      }
      // A negative minimum means no line has been seen yet. Real counts start at 0, so the first
      // line replaces it, and a line that misses the ink gives a minimum of 0.
      min_cut = min_cut < 0.0 ? crossings : std::min<double>(min_cut, crossings);
      max_cut = std::max<double>(max_cut, crossings);
      sum_cut += crossings;
      // With no crossing or a single crossing position there is no width to measure. Such lines
      // leave the minimum extent alone, and it stays -1 if no line has a width.
      if (hi > lo) {
        const double extent = hi - lo;
        min_extent = min_extent < 0.0 ? extent : std::min(min_extent, extent);
        max_extent = std::max(max_extent, extent);
        sum_extent += extent;
      }
    }
    // Both averages are over the requested number of lines, so lines without a width pull the
    // average extent down.
    sum_cut /= lines;
    sum_extent /= lines;
  }
  return {min_cut, sum_cut, max_cut, min_extent, sum_extent, max_extent};
}

// Moments are taken about the centre of the whole ink's box, so the same shape gives different
// values in different regions, which preserves its position within the character.
std::array<double, 10> RegionMoments(const Ink& ink, double x0, double y0, double x1, double y1) {
  BoundingBox box;
  InkBoundingBox(ink, &box);
  float cx, cy;
  BoxCenter(box, &cx, &cy);
  return MomentsAround(ink, cx, cy, x0, y0, x1, y1);
}

void AppendHorizontalCutFeatures(const Ink& ink, const CharGlobalFeaturesSettings& settings,
                                 CharGlobalFeatures* features) {
  AppendBands(ink, ink, true, settings.horizontal_slice_levels(), settings.horizontal_scan_lines(),
              settings, features);
}

void AppendVerticalCutFeatures(const Ink& ink, const CharGlobalFeaturesSettings& settings,
                               CharGlobalFeatures* features) {
  // Swapping the axes lets the horizontal scanner measure vertical cuts. The moments still use the
  // original ink, so their x and y keep their meaning.
  Ink transposed;
  TransposeInk(ink, &transposed);
  AppendBands(transposed, ink, false, settings.vertical_slice_levels(),
              settings.vertical_scan_lines(), settings, features);
}

void ExtractPenupFeatures(const Ink& ink, const CharGlobalFeaturesSettings& settings,
                          CharGlobalFeatures* features) {
  // Index 0 is the pen-up jump, 1 the distance between starts and 2 the distance between ends; the
  // name table below follows the same order.
  double sum[3] = {0, 0, 0}, low[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, high[3] = {0, 0, 0};
  bool measured = false;
  for (int s = 0; s + 1 < ink.strokes_size(); ++s) {
    const Stroke& a = ink.strokes(s);
    const Stroke& b = ink.strokes(s + 1);
    const int na = PointCount(a), nb = PointCount(b);
    // A pair with an empty stroke has no points to measure between. It is skipped, so a stroke's
    // neighbours on either side of an empty one are not joined across it.
    if (na == 0 || nb == 0) {
      LOG(ERROR) << "Empty stroke encountered in ExtractPenupFeatures.";
      continue;
    }
    const double d[3] = {Distance(a.x(na - 1), a.y(na - 1), b.x(0), b.y(0)),
                         Distance(a.x(0), a.y(0), b.x(0), b.y(0)),
                         Distance(a.x(na - 1), a.y(na - 1), b.x(nb - 1), b.y(nb - 1))};
    for (int k = 0; k < 3; ++k) {
      sum[k] += d[k];
      low[k] = std::min(low[k], d[k]);
      high[k] = std::max(high[k], d[k]);
    }
    measured = true;
  }
  static const char* const kNames[3][4] = {
      {"sum_pen_up_length", "min_pen_up_length", "max_pen_up_length", "avg_pen_up_length"},
      {"sum_stroke_start_distance", "min_stroke_start_distance", "max_stroke_start_distance",
       "avg_stroke_start_distance"},
      {"sum_stroke_end_distance", "min_stroke_end_distance", "max_stroke_end_distance",
       "avg_stroke_end_distance"}};
  const double count = ink.strokes_size();
  for (int k = 0; k < 3; ++k) {
    AppendCharGlobalFeature(features, settings, sum[k], kNames[k][0]);
    // Without a measured pair the minimum would still be DBL_MAX, so -1 is appended in its place;
    // the sum, maximum and average are 0.
    AppendCharGlobalFeature(features, settings, measured ? low[k] : -1.0, kNames[k][1]);
    AppendCharGlobalFeature(features, settings, high[k], kNames[k][2]);
    // The divisor is the number of strokes, not of gaps: two strokes with a jump of 6 give an
    // average of 3. The guard covers direct calls with an ink that has no strokes.
    AppendCharGlobalFeature(features, settings, count > 0 ? sum[k] / count : 0.0, kNames[k][3]);
  }
}

// Values are narrowed to float here. Names run parallel to values only if the recording setting
// stays the same for all calls on one message.
void AppendCharGlobalFeature(CharGlobalFeatures* features,
                             const CharGlobalFeaturesSettings& settings, double value,
                             const std::string& name) {
  features->add_values(static_cast<float>(value));
  if (settings.record_feature_names()) features->add_names(name);
}

int CharGlobalFeaturesDimensionality(const InkFeatureSettings& settings) {
  // The dimensionality is capped in 64 bits before the cast, so very large settings cannot
  // overflow the int result.
  return static_cast<int>(std::min<int64_t>(
      CharGlobalDimensionality(settings.char_global_features_settings()), INT32_MAX));
}

// Appends without clearing, so a second call on the same InkFeatures doubles the list and makes
// CharGlobalFeaturesToVector stop the program. The caller's ink is left unchanged.
void ExtractCharGlobalFeatures(const Ink& ink, const InkFeatureSettings& settings,
                               InkFeatures* ink_features) {
  const CharGlobalFeaturesSettings& global = settings.char_global_features_settings();
  Ink working;
  if (global.preprocess_char_level()) {
    const CharLevelPreprocessingSettings& char_level = settings.char_level_preprocessing_settings();
    Ink normalized;
    // Size is normalized before resampling so that the resampling distance applies to ink of
    // normalized size, not to the scale it was written at.
    NormalizeSize(ink, char_level.normalize_size_margin(), false, &normalized);
    Resample(normalized, char_level.resample_distance(), char_level.resample_max_factor(),
             &working);
  } else {
    working = ink;
  }
  // Runs after preprocessing, so it covers whatever ink results from either branch. The added
  // empty stroke makes the stroke count 1 and keeps the averages and first-stroke access valid.
  if (working.strokes_size() == 0) working.add_strokes();
  ExtractFromWorkingInk(working, settings, ink_features->mutable_char_global_features());
}

void CharGlobalFeaturesToVector(const InkFeatures& ink_features, const InkFeatureSettings& settings,
                                std::vector<float>* values) {
  std::vector<float>* feature_vector = values;
  feature_vector->clear();
  feature_vector->reserve(CharGlobalFeaturesDimensionality(settings));
  const auto& stored = ink_features.char_global_features().values();
  feature_vector->assign(stored.begin(), stored.end());
  // The settings must give the same dimensionality as those used for extraction. A mismatch is
  // fatal and ends the process, so no vector of the wrong length reaches the caller.
  if (feature_vector->size() != static_cast<size_t>(CharGlobalFeaturesDimensionality(settings))) {
    LOG(FATAL)
        << "Check failed: feature_vector->size() == CharGlobalFeaturesDimensionality(settings) ";
  }
}

}  // namespace research_handwriting
