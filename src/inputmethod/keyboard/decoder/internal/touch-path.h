// The session's view of one touch sequence: the kept points of one pointer, per-point features
// of a gesture trace (direction, turning angle, time gap, corners, pauses), and the spatial
// scores the search reads: how well each point lies on each key and, for gestures, how well the
// trace at each point follows the line from one key to another. Scores are natural logs, 0 best.
//
// The path grows in place while the host resends a growing trace; Update then recomputes only
// the last few points, so the cost per point stays flat.

#ifndef INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOUCH_PATH_H_
#define INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOUCH_PATH_H_

#include <cstdint>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/keyboard.h"
#include "inputmethod/keyboard/decoder/proto/decoder-params.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace keyboard {
namespace decoder {

class TouchPath {
 public:
  // Points beyond this are ignored (with one WARNING): the search keeps rows in 16 bits.
  static constexpr int kMaxPoints = 1024;

  TouchPath(const TouchData& touch_data, int32_t pointer_id, float min_distance);

  // Keeps the points of `touch_data` from index `first` on.
  void Extend(const TouchData& touch_data, int first, float min_distance);
  // Appends a point, or merges it into the last one when closer than `min_distance`.
  void AddPoint(int32_t action, float x, float y, int32_t time, float min_distance);
  // Brings features and scores up to date for every point.
  void Update(const Keyboard& keyboard, const DecoderParams& params);

  bool IsGestureInProgress() const;
  // The letters the trace spells literally: in a gesture the nearest letters of the first and
  // last points, corners and pauses, repeats collapsed; for taps every tap's nearest letter.
  std::vector<int32_t> LiteralCodepoints() const;

  bool is_gesture() const { return is_gesture_; }
  int32_t pointer_id() const { return pointer_id_; }
  int num_points() const { return static_cast<int>(xs_.size()); }
  int processed_points() const { return processed_points_; }
  int num_keys() const { return num_keys_; }
  const std::vector<int32_t>& actions() const { return actions_; }
  const std::vector<float>& xs() const { return xs_; }
  const std::vector<float>& ys() const { return ys_; }
  const std::vector<int32_t>& times() const { return times_; }
  const std::vector<float>& path_lengths() const { return path_lengths_; }
  const std::vector<int32_t>& nearest_codes() const { return nearest_codes_; }
  const std::vector<float>& turning_angles() const { return turning_angles_; }
  const std::vector<float>& point_directions() const { return point_directions_; }
  const std::vector<float>& time_gaps() const { return time_gaps_; }
  const std::vector<bool>& corners() const { return corners_; }
  const std::vector<bool>& pauses() const { return pauses_; }
  const std::vector<int32_t>& typed_codes() const { return typed_codes_; }

  // The score of point `row` on key `key`.
  float key_score(int row, int key) const {
    return key_scores_[static_cast<size_t>(row) * num_keys_ + key];
  }
  const float* key_scores(int row) const {
    return &key_scores_[static_cast<size_t>(row) * num_keys_];
  }
  // The score of the move from key `from` to key `to` at point `row` (gesture input).
  float segment_score(int row, int from, int to) const {
    return segment_scores_[static_cast<size_t>(row) * num_keys_ * num_keys_ + from +
                           static_cast<size_t>(to) * num_keys_];
  }

 private:
  void AppendPoint(int32_t action, float x, float y, int32_t time, float length);
  void KeepPoints(const TouchData& touch_data, int first, float min_distance);
  void UpdateDirections(int start, const GestureSpatialParams& params);
  void UpdateSegmentScores(int start, const Keyboard& keyboard, const GestureSpatialParams& params);
  void UpdateKeyScores(int start, const Keyboard& keyboard, float sigma);

  bool is_gesture_;
  int32_t pointer_id_;
  int32_t processed_points_ = 0;
  // The first point changed since the last Update (an up point may replace the last one).
  int32_t first_changed_ = 0;
  int32_t num_keys_ = 0;
  bool warned_points_ = false;
  std::vector<int32_t> actions_;
  std::vector<float> xs_;
  std::vector<float> ys_;
  std::vector<int32_t> times_;
  std::vector<float> path_lengths_;
  std::vector<int32_t> nearest_codes_;
  std::vector<float> turning_angles_;
  std::vector<float> point_directions_;
  std::vector<float> time_gaps_;
  std::vector<bool> corners_;
  std::vector<bool> pauses_;
  // Per point: num_keys_ scores.
  std::vector<float> key_scores_;
  // Per point: num_keys_ x num_keys_ scores, the move from k to l at k + l * num_keys_.
  std::vector<float> segment_scores_;
  std::vector<int32_t> typed_codes_;
};

}  // namespace decoder
}  // namespace keyboard

#endif  // INPUTMETHOD_KEYBOARD_DECODER_INTERNAL_TOUCH_PATH_H_
