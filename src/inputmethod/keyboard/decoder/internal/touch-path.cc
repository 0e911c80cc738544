#include "inputmethod/keyboard/decoder/internal/touch-path.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/port/logging.h"

namespace keyboard {
namespace decoder {
namespace {

const float kPi = 3.14159265358979323846f;
const float kQuarterPi = kPi / 4.0f;
// -(pi / 4)^2: the shape penalty saturates at 45 degrees.
const float kSaturatedShapePenalty = -0.6168503f;
const float kMinusInfinity = -std::numeric_limits<float>::infinity();

// The distance in double, rounded to float. The squares of floats are exact in double, so this
// equals hypot's rounding while costing a square root.
float Hypot(float dx, float dy) {
  const double x = dx;
  const double y = dy;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

float Direction(float dy, float dx) {
  if (dx == 0.0f && dy == 0.0f) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}

// NaN scores (from zero or non-finite sizes and coordinates) are stored as impossible, so that
// every comparison of the search orders them.
float Sane(float score) { return std::isnan(score) ? kMinusInfinity : score; }

}  // namespace

TouchPath::TouchPath(const TouchData& touch_data, int32_t pointer_id, float min_distance)
    : is_gesture_(touch_data.is_gesture()), pointer_id_(pointer_id) {
  KeepPoints(touch_data, 0, min_distance);
}

void TouchPath::Extend(const TouchData& touch_data, int first, float min_distance) {
  KeepPoints(touch_data, first, min_distance);
}

void TouchPath::KeepPoints(const TouchData& touch_data, int first, float min_distance) {
  for (int i = std::max(first, 0); i < touch_data.points_size(); ++i) {
    const TouchPoint& point = touch_data.points(i);
    if (point.pointer_id() != pointer_id_) continue;
    if (!is_gesture_ && point.action() != TouchPoint::ACTION_DOWN) continue;
    const int before = num_points();
    AddPoint(point.action(), point.x(), point.y(), point.time(), is_gesture_ ? min_distance : 0);
    if (!is_gesture_ && num_points() > before) typed_codes_.push_back(point.code_point());
  }
}

void TouchPath::AddPoint(int32_t action, float x, float y, int32_t time, float min_distance) {
  if (xs_.empty()) {
    AppendPoint(action, x, y, time, 0.0f);
    return;
  }
  const float f = Hypot(x - xs_.back(), y - ys_.back());
  // The running length keeps its fraction: a step's weight is the difference of two lengths,
  // which a whole-number length would spoil in any unit (in key widths it even turns negative).
  // An up point that replaces the last one counts the way through it.
  const float length = path_lengths_.back() + f;
  if (f < min_distance) {
    if (action != TouchPoint::ACTION_UP) return;
    actions_.back() = action;
    xs_.back() = x;
    ys_.back() = y;
    times_.back() = time;
    path_lengths_.back() = length;
    first_changed_ = std::min(first_changed_, num_points() - 1);
    return;
  }
  if (num_points() >= kMaxPoints) {
    if (!warned_points_) {
      LOG(WARNING) << "Touch path holds " << kMaxPoints << " points; later points are ignored";
      warned_points_ = true;
    }
    return;
  }
  AppendPoint(action, x, y, time, length);
}

void TouchPath::AppendPoint(int32_t action, float x, float y, int32_t time, float length) {
  actions_.push_back(action);
  xs_.push_back(x);
  ys_.push_back(y);
  times_.push_back(time);
  path_lengths_.push_back(length);
}

void TouchPath::Update(const Keyboard& keyboard, const DecoderParams& params) {
  const int n = num_points();
  // Points from `changed` on are new or moved: only their nearest keys and key scores change.
  // Directions, corners and pauses reach three points to each side, so those and the segment
  // scores built on them are computed again from three points earlier.
  int changed = std::min(processed_points_, first_changed_);
  if (num_keys_ != keyboard.num_keys()) {
    changed = 0;
    num_keys_ = keyboard.num_keys();
  }
  const int start = std::max(changed - 3, 0);
  const size_t keys = static_cast<size_t>(num_keys_);
  nearest_codes_.resize(n, 0);
  turning_angles_.resize(n, 0.0f);
  point_directions_.resize(n, 0.0f);
  time_gaps_.resize(n, 0.0f);
  corners_.resize(n, false);
  pauses_.resize(n, false);
  key_scores_.resize(n * keys, 0.0f);
  for (int i = changed; i < n; ++i) {
    nearest_codes_[i] = keyboard.NearestKeyCodepoint(xs_[i], ys_[i]);
  }
  if (is_gesture_) {
    segment_scores_.resize(n * keys * keys, 0.0f);
    UpdateDirections(start, params.gesture_spatial_params());
    UpdateSegmentScores(start, keyboard, params.gesture_spatial_params());
    UpdateKeyScores(changed, keyboard, params.gesture_spatial_params().spatial_sigma());
  } else {
    UpdateKeyScores(changed, keyboard, params.tap_spatial_params().spatial_sigma());
  }
  processed_points_ = n;
  first_changed_ = n;
}

void TouchPath::UpdateDirections(int start, const GestureSpatialParams& params) {
  const int n = num_points();
  if (n <= 1) return;
  const int s1 = std::max(start, 1);
  for (int i = s1; i <= n - 2; ++i) {
    point_directions_[i] = Direction(ys_[i + 1] - ys_[i - 1], xs_[i + 1] - xs_[i - 1]);
  }
  point_directions_[0] = point_directions_[1];
  point_directions_[n - 1] = point_directions_[n - 2];
  for (int k = s1; k <= n - 2; ++k) {
    const float e = std::fabs(point_directions_[k - 1] - point_directions_[k + 1]);
    turning_angles_[k] = e < kPi ? e : 2.0f * kPi - e;
  }
  for (int k = s1; k <= n - 2; ++k) {
    time_gaps_[k] = static_cast<float>(static_cast<int64_t>(times_[k + 1]) - times_[k - 1]);
  }
  const float pause_threshold = params.pause_time_threshold();
  const float corner_threshold = params.corner_angle_threshold();
  for (int j = std::max(start, 2); j <= n - 2; ++j) {
    pauses_[j] = time_gaps_[j] >= pause_threshold && time_gaps_[j] > time_gaps_[j - 1] &&
                 time_gaps_[j] >= time_gaps_[j + 1];
    corners_[j] = turning_angles_[j] >= corner_threshold &&
                  turning_angles_[j] > turning_angles_[j - 1] &&
                  turning_angles_[j] >= turning_angles_[j + 1];
  }
  // The last point is never a corner or a pause (nor are the first two).
  pauses_[n - 1] = false;
  corners_[n - 1] = false;
}

void TouchPath::UpdateSegmentScores(int start, const Keyboard& keyboard,
                                    const GestureSpatialParams& params) {
  const int n = num_points();
  const int keys = num_keys_;
  const float ds = params.direction_sigma();
  const float ds2 = ds * ds;
  const float key_width = keyboard.key_width();
  for (int i = start; i < n; ++i) {
    const float w =
        i == 0 ? 1.0f / ds2 : (path_lengths_[i] - path_lengths_[i - 1]) / (ds2 * key_width);
    const float pause = pauses_[i] ? params.pause_transition_score() : 0.0f;
    const float corner =
        corners_[i] ? params.corner_transition_weight() * turning_angles_[i] : 0.0f;
    const float direction = point_directions_[i];
    float* row = &segment_scores_[static_cast<size_t>(i) * keys * keys];
    // The move from k to l is at k + l * keys: l outside, so that the writes are in order.
    for (int l = 0; l < keys; ++l) {
      float* column = row + static_cast<size_t>(l) * keys;
      for (int k = 0; k < keys; ++k) {
        if (k == l) continue;
        float a = std::fabs(direction - keyboard.direction(k, l));
        if (a >= kPi) a = 2.0f * kPi - a;
        const float penalty = a < kQuarterPi ? -(a * a) : kSaturatedShapePenalty;
        column[k] = Sane(penalty * w + pause + corner);
      }
    }
  }
}

void TouchPath::UpdateKeyScores(int start, const Keyboard& keyboard, float sigma) {
  const int n = num_points();
  const int keys = num_keys_;
  const float key_width = keyboard.key_width();
  const float b = 1.0f / (sigma * key_width);
  for (int i = start; i < n; ++i) {
    const float x = xs_[i];
    const float y = ys_[i];
    float* row = &key_scores_[static_cast<size_t>(i) * keys];
    for (int k = 0; k < keys; ++k) {
      const float kx = keyboard.xs()[k];
      const float ky = keyboard.ys()[k];
      const float width = keyboard.widths()[k];
      float d;
      if (width <= 2.0f * key_width) {
        d = Hypot(x - kx, y - ky);
      } else {
        // A wide key (a space bar) is the horizontal segment between its inner centres.
        const float h = (width - key_width) * 0.5f;
        const float a = kx - h;
        const float c = kx + h;
        if (a == c) {
          d = std::hypot(x - a, y - ky);
        } else {
          const float t = ((x - a) * (c - a) + (y - ky) * 0.0f) / ((c - a) * (c - a));
          if (t < 0.0f) {
            d = std::hypot(x - a, y - ky);
          } else if (t > 1.0f) {
            d = std::hypot(x - c, y - ky);
          } else {
            d = std::hypot(x - (a + t * (c - a)), y - ky);
          }
        }
      }
      const float v = d * b;
      row[k] = Sane(-(v * v));
    }
  }
}

bool TouchPath::IsGestureInProgress() const {
  return is_gesture_ && !actions_.empty() && actions_.back() != TouchPoint::ACTION_UP;
}

std::vector<int32_t> TouchPath::LiteralCodepoints() const {
  std::vector<int32_t> letters;
  const int n = num_points();
  if (static_cast<int>(nearest_codes_.size()) != n) return letters;
  int32_t previous = 0;
  for (int i = 0; i < n; ++i) {
    if (is_gesture_ && i != 0 && i != n - 1 && !corners_[i] && !pauses_[i]) continue;
    int32_t c = nearest_codes_[i];
    if (c <= 0) continue;
    if (c < 0x500) c = Keyboard::BaseLetter(c);
    c = Keyboard::Lower(c);
    if (is_gesture_) {
      if (c == previous) continue;
      previous = c;
    }
    letters.push_back(c);
  }
  return letters;
}

}  // namespace decoder
}  // namespace keyboard
