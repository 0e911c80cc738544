/*
 * Turns the surroundings of a stroke or a cut into a flat vector of doubles. Both public functions
 * size the vector and zero it first, then write only the slots the ink has data for, so a missing
 * neighbour never shifts the others. Normaliser scales the points and SetOneHot marks the cut
 * types; no state outlives a call.
 */
#include "research/handwriting/segmentation/segmenter_util.h"

#include <algorithm>

#include "base/port/logging.h"

namespace research_handwriting {

namespace {

// The box's origin and extents, a zero extent replaced by 1.
struct Normaliser {
  explicit Normaliser(const BoundingBox& box) : min_x(box.min_x()), min_y(box.min_y()) {
    x_len = box.max_x() - box.min_x();
    y_len = box.max_y() - box.min_y();
    // Keeps Put from dividing by zero: when every x is 5, x_len becomes 1 and each normalised x is
    // 0.
    if (x_len == 0.0f) {
      LOG(WARNING) << "0-width ink found; using x_len = 1.0";
      x_len = 1.0f;
    }
    if (y_len == 0.0f) {
      LOG(WARNING) << "0-height ink found; using y_len = 1.0";
      y_len = 1.0f;
    }
  }
  // Writes point `point` of `stroke` at values[at], values[at + 1]; false when it has none.
  bool Put(const Stroke& stroke, int point, std::vector<double>* values, size_t at) const {
    // Tested before either write, so a false result leaves both slots as they were.
    if (point < 0 || point >= stroke.x_size() || point >= stroke.y_size()) return false;
    (*values)[at] = (stroke.x(point) - min_x) / x_len;
    (*values)[at + 1] = (stroke.y(point) - min_y) / y_len;
    return true;
  }
  float min_x, min_y, x_len, y_len;
};

// The shorter list decides, so PointCount - 1 indexes both lists; for an empty stroke it is -1,
// which Put refuses.
int PointCount(const Stroke& stroke) { return std::min(stroke.x_size(), stroke.y_size()); }

// Sets the one-hot value of `type` at values[at + place of type].
void SetOneHot(int type, const std::vector<int32_t>& cut_types_used, std::vector<double>* values,
               size_t at) {
  auto cut_type_it = std::find(cut_types_used.begin(), cut_types_used.end(), type);
  if (cut_type_it == cut_types_used.end()) {
    LOG(ERROR) << "cut type " << type << " not found";
    return;
  }
  (*values)[at + (cut_type_it - cut_types_used.begin())] = 1.0;
}

}  // namespace

std::unique_ptr<std::vector<double>> StrokeBoundaryFeatures(const Ink& ink, int stroke,
                                                            const BoundingBox& box, int before,
                                                            int after) {
  const Normaliser norm(box);
  // Summed in 64 bits so two large ints cannot overflow. With stroke = 2, before = 1 and after = 2
  // there are 3 blocks, for strokes 1, 2 and 3, hence 12 values.
  const int64_t blocks = std::max<int64_t>(0, int64_t{before} + after);
  std::unique_ptr<std::vector<double>> values(new std::vector<double>(4 * blocks, 0.0));
  const int64_t first = int64_t{stroke} - before;
  for (int64_t j = 0; j < blocks; ++j) {
    const int64_t i = first + j;
    if (i < 0 || i >= ink.strokes_size()) continue;
    const Stroke& s = ink.strokes(static_cast<int>(i));
    if (PointCount(s) == 0) {
      LOG(WARNING) << "skipping empty stroke";
      continue;
    }
    norm.Put(s, 0, values.get(), 4 * j);
    norm.Put(s, PointCount(s) - 1, values.get(), 4 * j + 2);
  }
  return values;
}

std::unique_ptr<std::vector<double>> CutWindowFeatures(const Ink& ink, const Cuts& cuts, int cut,
                                                       const BoundingBox& box, int before,
                                                       int after,
                                                       const std::vector<int32_t>& cut_types_used) {
  const Normaliser norm(box);
  const int64_t t_count = static_cast<int64_t>(cut_types_used.size());
  const int64_t blocks = std::max<int64_t>(0, int64_t{before} + after);
  std::unique_ptr<std::vector<double>> values(
      new std::vector<double>(t_count + (t_count + 4) * blocks, 0.0));
  // Ink without strokes leaves even the leading cut type zero, whatever cuts holds.
  if (ink.strokes_size() == 0) {
    LOG(WARNING) << "skipping empty ink";
    return values;
  }
  // The k cuts split the ink into k + 1 substrokes, 0 to k; substroke i lies between cuts i - 1
  // and i.
  const int64_t k = cuts.cuts_size();
  const int64_t first = int64_t{cut} - before;
  if (first >= 0 && first < k) SetOneHot(cuts.cuts(first).type(), cut_types_used, values.get(), 0);
  const int last_stroke = ink.strokes_size() - 1;
  for (int64_t i = first + 1; i <= int64_t{cut} + after; ++i) {
    if (i < 0 || i > k) continue;
    // With T = 2, cut = 3, before = 2 and after = 1, first is 1 and substrokes 2, 3 and 4 start at
    // 2, 8 and 14 of 20 values.
    const size_t b = t_count + (i - first - 1) * (t_count + 4);
    // Start: point 0 of stroke 0, else the point cut i - 1 names.
    const int start_stroke = i == 0 ? 0 : cuts.cuts(i - 1).stroke();
    const int start_point = i == 0 ? 0 : cuts.cuts(i - 1).point();
    // End: the ink's last point, else the point before cut i.
    int end_stroke = last_stroke, end_point = -1;
    if (i < k) {
      end_stroke = cuts.cuts(i).stroke();
      end_point = cuts.cuts(i).point() - 1;
      // A cut at stroke 2, point 0 ends the substroke at the last point of stroke 1; one at stroke
      // 2, point 5 ends it at point 4. A cut at stroke 0, point 0 gives stroke -1, which end_ok
      // rejects.
      if (end_point < 0) --end_stroke;
    }
    const bool start_ok = start_stroke >= 0 && start_stroke < ink.strokes_size() &&
                          norm.Put(ink.strokes(start_stroke), start_point, values.get(), b);
    if (!start_ok) LOG(WARNING) << "skipping empty stroke";
    bool end_ok = end_stroke >= 0 && end_stroke < ink.strokes_size();
    if (end_ok) {
      const Stroke& s = ink.strokes(end_stroke);
      end_ok = norm.Put(s, end_point < 0 ? PointCount(s) - 1 : end_point, values.get(), b + 2);
    }
    if (!end_ok) LOG(WARNING) << "skipping empty stroke";
    // Substroke k has no cut after it, so its type group stays zero.
    if (i < k) SetOneHot(cuts.cuts(i).type(), cut_types_used, values.get(), b + 4);
  }
  return values;
}

}  // namespace research_handwriting
