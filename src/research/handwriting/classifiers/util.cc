/*
 * Copies chosen substrokes of an ink into a new ink, and strips points that lie far from the
 * writing guide. The request helpers and SubInkToInk lead to ExtractSubInk, which turns substroke
 * ids into runs between two cuts and has CopyRun append each run's points to the output. Cuts are
 * taken as given: CopyRun tolerates positions outside the ink instead of rejecting them.
 * FilterInkOutliers edits its ink in place and leaves the removal of emptied strokes to
 * RemoveEmptyStrokes.
 */
#include "research/handwriting/classifiers/util.h"

#include <algorithm>

#include "base/port/logging.h"
#include "research/handwriting/util/ink_util.h"

namespace research_handwriting {
namespace {

// Positions compare by stroke, then point.
bool Before(int stroke, int point, int end_stroke, int end_point) {
  return stroke < end_stroke || (stroke == end_stroke && point < end_point);
}

// Point features go along only when every stroke has one entry per point.
bool FeaturesMatchInk(const Ink& ink) {
  if (!ink.has_ink_features()) return false;
  const InkFeatures& features = ink.ink_features();
  if (features.strokes_size() != ink.strokes_size()) return false;
  for (int s = 0; s < ink.strokes_size(); ++s) {
    // Counting against x keeps the index used in CopyRun in range, since that loop stays below the
    // smaller of the x and y counts.
    if (features.strokes(s).points_size() != ink.strokes(s).x_size()) return false;
  }
  return true;
}

// Copies the points from (stroke, point) up to, not including, (end_stroke, end_point).
// Points a cut names past its stroke and empty strokes are stepped over, never read.
void CopyRun(const Ink& ink, bool copy_features, int stroke, int point, int end_stroke,
             int end_point, Ink* output) {
  // A cut before the ink means the start of the ink, so (-2, -5) becomes (0, 0).
  if (stroke < 0) stroke = point = 0;
  if (point < 0) point = 0;
  Stroke* out_stroke = nullptr;
  StrokeFeatures* out_features = nullptr;
  // The second condition ends the run when its end cut names a stroke past the last one, such as
  // (4, 0) on an ink of one stroke.
  while (Before(stroke, point, end_stroke, end_point) && stroke < ink.strokes_size()) {
    const Stroke& in = ink.strokes(stroke);
    if (point >= std::min(in.x_size(), in.y_size())) {
      ++stroke;
      point = 0;
      // Forgetting the output stroke makes the next input stroke open its own. With strokes of 3
      // and 2 points, a run starting at (0, 9) moves on to (1, 0) and adds nothing for stroke 0.
      out_stroke = nullptr;
      continue;
    }
    if (out_stroke == nullptr) {
      out_stroke = output->add_strokes();
      if (in.has_pen_down()) out_stroke->set_pen_down(in.pen_down());
      // Opened together with the output stroke, so feature strokes and ink strokes keep the same
      // indices.
      if (copy_features) out_features = output->mutable_ink_features()->add_strokes();
    }
    out_stroke->add_x(in.x(point));
    out_stroke->add_y(in.y(point));
    if (copy_features) {
      *out_features->add_points() = ink.ink_features().strokes(stroke).points(point);
    }
    // The time list may be shorter than the point list. Points are copied in rising order, so the
    // times kept belong to the first points of the output stroke.
    if (point < in.t_size()) out_stroke->add_t(in.t(point));
    ++point;
  }
}

}  // namespace

void ExtractSubInk(const Ink& ink, const Cuts& cuts, const std::vector<int>& ids, Ink* output) {
  // Cleared before `ink` is read, so `output` must not be the same message as `ink`.
  output->Clear();
  const int c = cuts.cuts_size();
  std::vector<int> valid;
  valid.reserve(ids.size());
  for (int id : ids) {
    if (id >= 0 && id <= c) valid.push_back(id);
  }
  if (valid.size() != ids.size()) {
    LOG(ERROR) << "ExtractSubInk: skipped " << ids.size() - valid.size()
               << " substroke ids outside 0.." << c;
  }
  const bool copy_features = FeaturesMatchInk(ink);
  // Each pass takes the longest stretch of ids that rise by one, so a stroke cut inside the
  // stretch comes out in one piece. Ids {1, 2} give one run, {0, 2} and {0, 0} give two.
  for (size_t run = 0; run < valid.size();) {
    size_t last = run;
    while (last + 1 < valid.size() && valid[last + 1] == valid[last] + 1) ++last;
    const int first_id = valid[run];
    const int last_id = valid[last];
    const int start_stroke = first_id == 0 ? 0 : cuts.cuts(first_id - 1).stroke();
    const int start_point = first_id == 0 ? 0 : cuts.cuts(first_id - 1).point();
    int end_stroke, end_point;
    // The last substroke has no closing cut. An ink without strokes gets end stroke -1, which (0,
    // 0) is not before, so nothing is copied.
    if (last_id == c) {
      end_stroke = ink.strokes_size() - 1;
      end_point = end_stroke >= 0 ? ink.strokes(end_stroke).x_size() : 0;
    } else {
      end_stroke = cuts.cuts(last_id).stroke();
      end_point = cuts.cuts(last_id).point();
    }
    CopyRun(ink, copy_features, start_stroke, start_point, end_stroke, end_point, output);
    run = last + 1;
  }
}

void ExtractSubInk(const Ink& ink, const Cuts& cuts,
                   const google::protobuf::RepeatedField<int32_t>& ids, Ink* output) {
  std::vector<int> sorted(ids.begin(), ids.end());
  // Sorting lets neighbouring ids join: 2, 1 becomes one run instead of two. Duplicates stay and
  // are copied again.
  std::sort(sorted.begin(), sorted.end());
  ExtractSubInk(ink, cuts, sorted, output);
}

void SubInkToInk(const SubInk& sub_ink, Ink* output) {
  ExtractSubInk(sub_ink.ink(), sub_ink.cuts(), sub_ink.substroke_ids(), output);
}

bool IsCharRequest(const RecognitionRequest& request) {
  return request.has_cuts() && request.substroke_ids_size() > 0;
}

bool IsWholeInkRequest(const RecognitionRequest& request) {
  return !request.has_cuts() && request.substroke_ids_size() == 0;
}

void CharRequestToInk(const RecognitionRequest& request, Ink* output) {
  CHECK(IsCharRequest(request));
  ExtractSubInk(request.ink(), request.cuts(), request.substroke_ids(), output);
}

void RequestToInk(const RecognitionRequest& request, Ink* output) {
  // Cuts without ids, or ids without cuts, also take the copying branch, which keeps fields such
  // as the language that a sub-ink lacks.
  if (IsCharRequest(request)) {
    CharRequestToInk(request, output);
  } else {
    output->CopyFrom(request.ink());
  }
}

void RemoveEmptyStrokes(Ink* ink) {
  auto* strokes = ink->mutable_strokes();
  // Slots below `kept` hold the strokes with points in their old order, and empty ones drift
  // behind them. For point counts 0, 1, 0, 2 the swaps give 1, 0, 0, 2 and then 1, 2, 0, 0, and
  // the tail from slot 2 is deleted.
  int kept = 0;
  for (int i = 0; i < strokes->size(); ++i) {
    if (strokes->Get(i).x_size() == 0) continue;
    if (i != kept) strokes->SwapElements(i, kept);
    ++kept;
  }
  strokes->DeleteSubrange(kept, strokes->size() - kept);
}

bool FilterInkOutliers(Ink* ink) {
  if (!ink->has_writing_guide()) return false;
  const WritingGuide& guide = ink->writing_guide();
  const float w = guide.writing_area_width();
  const float h = guide.writing_area_height();
  // !(w > 0) also refuses NaN.
  if (!(w > 0.0f) || !(h > 0.0f) || w == 3.0f || h == 4.0f) return false;
  // The box reaches five guide sizes either way from the guide's left and top position: left -20
  // and width 10 give x from -70 to 30.
  BoundingBox box;
  box.set_min_x(guide.writing_area_left() - 5.0f * w);
  box.set_max_x(guide.writing_area_left() + 5.0f * w);
  box.set_min_y(guide.writing_area_top() - 5.0f * h);
  box.set_max_y(guide.writing_area_top() + 5.0f * h);

  bool removed_any = false;
  for (Stroke& stroke : *ink->mutable_strokes()) {
    const int n = stroke.x_size();
    // A point without a y value counts as outside.
    std::vector<bool> inside(n);
    bool removed = false;
    for (int j = 0; j < n; ++j) {
      inside[j] = j < stroke.y_size() && BoundingBoxContains(stroke.x(j), stroke.y(j), box);
      removed |= !inside[j];
    }
    if (!removed) continue;
    removed_any = true;
    // The lists are rebuilt from a copy because their lengths may differ. Each surviving point
    // takes its time and pressure along if it had them, and other fields such as the pen-down flag
    // stay untouched.
    const Stroke copy = stroke;
    stroke.clear_x();
    stroke.clear_y();
    stroke.clear_t();
    stroke.clear_pressure();
    for (int j = 0; j < n; ++j) {
      if (!inside[j]) continue;
      stroke.add_x(copy.x(j));
      stroke.add_y(copy.y(j));
      if (j < copy.t_size()) stroke.add_t(copy.t(j));
      if (j < copy.pressure_size()) stroke.add_pressure(copy.pressure(j));
    }
  }
  // Strokes that were empty from the start go too, but only when some point was removed; a false
  // result leaves the strokes as they were.
  if (removed_any) RemoveEmptyStrokes(ink);
  return removed_any;
}

}  // namespace research_handwriting
