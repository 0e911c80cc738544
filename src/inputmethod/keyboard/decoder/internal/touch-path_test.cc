/*
 * Checks that TouchPath keeps the right points and derives the right features and scores from
 * them. One test recomputes the tables in double with ComputeReference and compares within a
 * tolerance; another grows a path prefix by prefix and demands exactly the tables of a path built
 * at once. The rest cover merging, taps, the point cap, non-finite input and wide keys. Features
 * and scores exist only after Update, so each test calls it before reading them.
 */
#include "inputmethod/keyboard/decoder/internal/touch-path.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <vector>

#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"
#include "testing/log_capture.h"

namespace keyboard {
namespace decoder {
namespace {

// The tables of a kept path, computed over the whole path in double, straight from the rules.
struct Reference {
  std::vector<double> directions, turns, gaps;
  std::vector<bool> corners, pauses;
  // The outer index is the point. Inside, a segment row holds the move from k to l at k + l *
  // keys, the same order as the path's own table.
  std::vector<std::vector<double>> key_scores, segment_scores;
};

// Starts from the points the path kept, so it does not check which points are kept. Lengths are
// summed between kept points, which matches the path only if no up point replaced another, since a
// replacement counts the way through the old point. It reads the gesture parameters, so it suits
// gesture paths only.
Reference ComputeReference(const TouchPath& path, const KeyboardLayout& layout,
                           const DecoderParams& params) {
  const GestureSpatialParams& g = params.gesture_spatial_params();
  const int n = path.num_points();
  const int keys = layout.keys_size();
  const double kw = layout.key_width();
  std::vector<double> x(path.xs().begin(), path.xs().end()), y(path.ys().begin(), path.ys().end());
  std::vector<double> length(n, 0.0);
  for (int i = 1; i < n; ++i) {
    length[i] = length[i - 1] + std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
  }
  Reference r;
  r.directions.assign(n, 0.0);
  r.turns.assign(n, 0.0);
  r.gaps.assign(n, 0.0);
  r.corners.assign(n, false);
  r.pauses.assign(n, false);
  for (int i = 1; i + 1 < n; ++i) {
    const double dx = x[i + 1] - x[i - 1], dy = y[i + 1] - y[i - 1];
    r.directions[i] = dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
  }
  // The ends have a neighbour on one side only and borrow the next direction. This must come
  // before the turns, because the turn at point 1 reads direction 0. With two points both stay 0.
  if (n > 1) {
    r.directions[0] = r.directions[1];
    r.directions[n - 1] = r.directions[n - 2];
  }
  for (int k = 1; k + 1 < n; ++k) {
    const double e = std::fabs(r.directions[k - 1] - r.directions[k + 1]);
    // Directions wrap at pi: 3.0 and -3.0 differ by 6.0, but the turn between them is 2 * pi -
    // 6.0, about 0.28.
    r.turns[k] = e < M_PI ? e : 2 * M_PI - e;
    r.gaps[k] = static_cast<double>(path.times()[k + 1]) - path.times()[k - 1];
  }
  // A peak must be strictly above its left neighbour but may equal its right one, so a run of
  // equal values is marked once, at its first point. The first two points and the last are not
  // candidates.
  for (int j = 2; j + 1 < n; ++j) {
    r.pauses[j] = r.gaps[j] >= g.pause_time_threshold() && r.gaps[j] > r.gaps[j - 1] &&
                  r.gaps[j] >= r.gaps[j + 1];
    r.corners[j] = r.turns[j] >= g.corner_angle_threshold() && r.turns[j] > r.turns[j - 1] &&
                   r.turns[j] >= r.turns[j + 1];
  }
  const double ds2 = static_cast<double>(g.direction_sigma()) * g.direction_sigma();
  for (int i = 0; i < n; ++i) {
    std::vector<double> key_row(keys), segment_row(keys * keys, 0.0);
    for (int k = 0; k < keys; ++k) {
      const Key& key = layout.keys(k);
      double d;
      if (key.width() <= 2 * kw) {
        d = std::hypot(x[i] - key.x(), y[i] - key.y());
      } else {
        const double h = (key.width() - kw) / 2, a = key.x() - h, c = key.x() + h;
        // Clamping x to the inner segment gives the nearest point on it, the same result the path
        // reaches by projecting and testing both ends. A touch level with the key and between a
        // and c has distance 0.
        const double px = std::max(a, std::min(c, x[i]));
        d = std::hypot(x[i] - px, y[i] - key.y());
      }
      const double v = d / (g.spatial_sigma() * kw);
      key_row[k] = -v * v;
    }
    // A step weighs its length in key widths over the squared sigma: 45 units on keys 100 wide
    // give 0.45 / ds2. The first point has no step and counts as one full key width.
    const double w = i == 0 ? 1 / ds2 : (length[i] - length[i - 1]) / (ds2 * kw);
    const double extra = (r.pauses[i] ? g.pause_transition_score() : 0.0) +
                         (r.corners[i] ? g.corner_transition_weight() * r.turns[i] : 0.0);
    for (int k = 0; k < keys; ++k) {
      for (int l = 0; l < keys; ++l) {
        if (k == l) continue;
        const Key& a = layout.keys(k);
        const Key& b = layout.keys(l);
        const double kd =
            a.x() == b.x() && a.y() == b.y() ? 0.0 : std::atan2(b.y() - a.y(), b.x() - a.x());
        double angle = std::fabs(r.directions[i] - kd);
        if (angle >= M_PI) angle = 2 * M_PI - angle;
        // Beyond 45 degrees the penalty stays at -(pi / 4)^2, about -0.617, however far the trace
        // turns away from the line between the keys.
        const double shape = angle < M_PI / 4 ? -angle * angle : -(M_PI / 4) * (M_PI / 4);
        segment_row[k + l * keys] = shape * w + extra;
      }
    }
    r.key_scores.push_back(key_row);
    r.segment_scores.push_back(segment_row);
  }
  return r;
}

void ExpectClose(double expected, float actual, const char* what, int i) {
  // The tolerance is absolute up to 1 and relative above it: an expected gap of 415 may be off by
  // about 0.004, a score of -0.2 by 0.00001.
  EXPECT_NEAR(actual, expected, 1e-5 * std::max(1.0, std::fabs(expected))) << what << " " << i;
}

// 20 points: along the top row to the right, a pause at t, then down and to the left.
TouchData CornerAndPauseTrace() {
  TouchData data;
  int time = 0;
  for (int i = 0; i < 20; ++i) {
    TouchPoint* p = data.add_points();
    p->set_action(i == 0    ? TouchPoint::ACTION_DOWN
                  : i == 19 ? TouchPoint::ACTION_UP
                            : TouchPoint::ACTION_MOVE);
    // Steps are 45 units along the row and about 34.4 after it, both over the minimum distance of
    // 25 used by the test, so all 20 points are kept.
    if (i < 10) {
      p->set_x(50.0f + 45.0f * i);
      p->set_y(50.0f);
    } else {
      p->set_x(455.0f - 20.0f * (i - 9));
      p->set_y(50.0f + 28.0f * (i - 9));
    }
    // The long wait lies between points 9 and 10, so both have a gap of 400 + 15 = 415. The tie
    // goes to the first, which makes point 9 the single pause; it is also where the trace turns.
    time += i == 10 ? 400 : 15;
    p->set_time(time);
  }
  return data;
}

TEST(TouchPathTest, TablesEqualTheReference) {
  const KeyboardLayout layout = decoder_testing::QwertyLayout();
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(layout);
  DecoderParams params;
  TouchPath path(CornerAndPauseTrace(), 0, 25.0f);
  path.Update(*keyboard, params);
  ASSERT_EQ(path.num_points(), 20);
  const Reference r = ComputeReference(path, layout, params);
  int corners = 0, pauses = 0;
  for (int i = 0; i < 20; ++i) {
    ExpectClose(r.directions[i], path.point_directions()[i], "direction", i);
    ExpectClose(r.turns[i], path.turning_angles()[i], "turn", i);
    ExpectClose(r.gaps[i], path.time_gaps()[i], "gap", i);
    EXPECT_EQ(path.corners()[i], r.corners[i]) << i;
    EXPECT_EQ(path.pauses()[i], r.pauses[i]) << i;
    corners += r.corners[i];
    pauses += r.pauses[i];
    for (int k = 0; k < keyboard->num_keys(); ++k) {
      ExpectClose(r.key_scores[i][k], path.key_score(i, k), "key", i);
      for (int l = 0; l < keyboard->num_keys(); ++l) {
        ExpectClose(r.segment_scores[i][k + l * keyboard->num_keys()], path.segment_score(i, k, l),
                    "segment", i);
      }
    }
  }
  // Counted from the reference to prove that the trace really has a corner and a pause; otherwise
  // the comparisons above could pass on all-false tables.
  EXPECT_GE(corners, 1);
  EXPECT_EQ(pauses, 1);
  EXPECT_FALSE(path.IsGestureInProgress());
  // q at the start, the corner and the pause near t, the end near c.
  const std::vector<int32_t> literal = path.LiteralCodepoints();
  ASSERT_GE(literal.size(), 2u);
  EXPECT_EQ(literal.front(), 'q');
  // The raw nearest code can be compared directly because a plain lower-case letter passes through
  // the base and lower-case folding unchanged.
  EXPECT_EQ(literal.back(), keyboard->NearestKeyCodepoint(path.xs()[19], path.ys()[19]));
}

TEST(TouchPathTest, PointByPointEqualsAFreshPath) {
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(decoder_testing::QwertyLayout());
  DecoderParams params;
  decoder_testing::TraceOptions options;
  options.noise = 0.2f;
  options.dwell = 250;
  TouchData trace = decoder_testing::MakeTrace(decoder_testing::QwertyLayout(), "gesture", options);
  // An up point close to the last one replaces it.
  TouchPoint last = trace.points(trace.points_size() - 1);
  last.set_x(last.x() + 3.0f);
  *trace.add_points() = last;
  // The former last point becomes a move, so that the trace has one up point, at its very end.
  // When that up point replaces a point already processed, the growing path must recompute it in
  // place.
  trace.mutable_points(trace.points_size() - 2)->set_action(TouchPoint::ACTION_MOVE);

  TouchPath fresh(trace, 0, 25.0f);
  fresh.Update(*keyboard, params);
  const std::vector<TouchData> prefixes = decoder_testing::GrowingPrefixes(trace);
  TouchPath grown(prefixes[0], 0, 25.0f);
  grown.Update(*keyboard, params);
  for (size_t p = 1; p < prefixes.size(); ++p) {
    // Extend receives the whole prefix and skips what the previous one held, so each point is
    // offered once.
    grown.Extend(prefixes[p], prefixes[p - 1].points_size(), 25.0f);
    // Updating after every prefix matters: the points then at the end get features without their
    // right neighbours, and a later Update must correct them. A single Update at the end would not
    // exercise this.
    grown.Update(*keyboard, params);
  }
  ASSERT_EQ(grown.num_points(), fresh.num_points());
  // Equality is exact, not approximate: both paths do the same float operations on the same kept
  // points, so any difference means that a stale entry was left behind.
  EXPECT_EQ(grown.xs(), fresh.xs());
  EXPECT_EQ(grown.path_lengths(), fresh.path_lengths());
  EXPECT_EQ(grown.point_directions(), fresh.point_directions());
  EXPECT_EQ(grown.turning_angles(), fresh.turning_angles());
  EXPECT_EQ(grown.time_gaps(), fresh.time_gaps());
  EXPECT_EQ(grown.corners(), fresh.corners());
  EXPECT_EQ(grown.pauses(), fresh.pauses());
  EXPECT_EQ(grown.nearest_codes(), fresh.nearest_codes());
  for (int i = 0; i < fresh.num_points(); ++i) {
    for (int k = 0; k < keyboard->num_keys(); ++k) {
      ASSERT_EQ(grown.key_score(i, k), fresh.key_score(i, k)) << i;
      for (int l = 0; l < keyboard->num_keys(); ++l) {
        ASSERT_EQ(grown.segment_score(i, k, l), fresh.segment_score(i, k, l)) << i;
      }
    }
  }
}

TouchPoint Point(TouchPoint::Action action, float x, float y, int pointer = 0) {
  TouchPoint p;
  p.set_action(action);
  p.set_x(x);
  p.set_y(y);
  p.set_pointer_id(pointer);
  return p;
}

TEST(TouchPathTest, KeepingPoints) {
  TouchData data;
  *data.add_points() = Point(TouchPoint::ACTION_DOWN, 0, 0);
  *data.add_points() = Point(TouchPoint::ACTION_MOVE, 5, 0);  // too close: dropped
  *data.add_points() = Point(TouchPoint::ACTION_MOVE, 100.5f, 0);
  *data.add_points() = Point(TouchPoint::ACTION_MOVE, 300, 0, 1);  // another pointer
  *data.add_points() = Point(TouchPoint::ACTION_MOVE, 125.5f, 0);  // exactly the distance: kept
  *data.add_points() = Point(TouchPoint::ACTION_UP, 130.5f, 0);    // close up: replaces
  TouchPath path(data, 0, 25.0f);
  ASSERT_EQ(path.num_points(), 3);
  EXPECT_EQ(path.xs(), (std::vector<float>{0, 100.5f, 130.5f}));
  // Down, move, up: the up point overwrites the action of the move it replaces, which is what ends
  // the gesture.
  EXPECT_EQ(path.actions(), (std::vector<int32_t>{0, 2, 1}));
  // Lengths keep their fractions: 100.5, 100.5 + 25 = 125.5, then the up point through the one
  // it replaces, 125.5 + 5 = 130.5.
  EXPECT_EQ(path.path_lengths(), (std::vector<float>{0, 100.5f, 130.5f}));
  EXPECT_FALSE(path.IsGestureInProgress());
  EXPECT_TRUE(path.typed_codes().empty());

  // The same points are now read as taps. Points 0 and 1 are downs and stay although they are 5
  // units apart; the other actions are skipped, whatever their distance.
  data.set_is_gesture(false);
  data.mutable_points(1)->set_code_point('x');
  data.mutable_points(1)->set_action(TouchPoint::ACTION_DOWN);
  data.mutable_points(2)->set_action(TouchPoint::ACTION_OTHER_3);
  TouchPath taps(data, 0, 25.0f);
  EXPECT_EQ(taps.xs(), (std::vector<float>{0, 5}));  // downs only, no distance test
  // One entry per kept tap; -1 is what a point without a code point reports.
  EXPECT_EQ(taps.typed_codes(), (std::vector<int32_t>{-1, 'x'}));
  EXPECT_FALSE(taps.IsGestureInProgress());

  TouchData two;
  *two.add_points() = Point(TouchPoint::ACTION_DOWN, 0, 0);
  *two.add_points() = Point(TouchPoint::ACTION_MOVE, 100, 100);
  TouchPath short_path(two, 0, 25.0f);
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(decoder_testing::QwertyLayout());
  short_path.Update(*keyboard, DecoderParams());
  EXPECT_TRUE(short_path.IsGestureInProgress());
  // With only two points there is no interior point to measure, so the directions stay 0 although
  // the trace runs at 45 degrees.
  EXPECT_EQ(short_path.point_directions(), (std::vector<float>{0, 0}));
  EXPECT_EQ(short_path.corners(), (std::vector<bool>{false, false}));

  TouchPath none(TouchData(), 0, 25.0f);
  none.Update(*keyboard, DecoderParams());
  EXPECT_EQ(none.num_points(), 0);
  EXPECT_FALSE(none.IsGestureInProgress());
  EXPECT_TRUE(none.LiteralCodepoints().empty());
}

TEST(TouchPathTest, CapsAndNonFiniteInput) {
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(decoder_testing::QwertyLayout());
  TouchData data;
  for (int i = 0; i < TouchPath::kMaxPoints + 100; ++i) {
    *data.add_points() = Point(TouchPoint::ACTION_MOVE, 30.0f * i, 0);
  }
  // The gap at point 1 spans both extremes, INT_MAX - INT_MIN = 4294967295, which overflows unless
  // the subtraction is done in 64 bits.
  data.mutable_points(0)->set_time(INT_MIN);
  data.mutable_points(2)->set_time(INT_MAX);
  // A NaN distance is not below the minimum, so this point and the one after it are kept, and the
  // path still fills to the cap.
  data.mutable_points(3)->set_x(NAN);
  // The capture must be in place before the paths are built, because the constructor logs the
  // warning.
  hmm_testing::ScopedLogCapture log;
  TouchPath path(data, 0, 25.0f);
  EXPECT_EQ(path.num_points(), TouchPath::kMaxPoints);
  // A second path over the same data: each has 100 points too many but must log once, so the text
  // is found exactly twice.
  TouchPath taps_path(data, 0, 0.0f);
  // One warning per path.
  const std::string text = log.text();
  const size_t first = text.find("later points are ignored");
  ASSERT_NE(first, std::string::npos);
  const size_t second = text.find("later points are ignored", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(text.find("later points are ignored", second + 1), std::string::npos);
  path.Update(*keyboard, DecoderParams());
  EXPECT_EQ(path.time_gaps()[1], 4294967295.0f);
  for (int k = 0; k < keyboard->num_keys(); ++k) {
    EXPECT_EQ(path.key_score(3, k), -INFINITY);
    for (int l = 0; l < keyboard->num_keys(); ++l) {
      EXPECT_FALSE(std::isnan(path.segment_score(3, k, l)));
    }
  }

  KeyboardLayout zero_width = decoder_testing::QwertyLayout();
  // Zero key width makes the score factors infinite. A touch on a key then yields 0 * infinity,
  // which is NaN, as does a step exactly along the line between two keys; both must be stored as
  // minus infinity.
  zero_width.set_key_width(0.0f);
  std::unique_ptr<Keyboard> degenerate = Keyboard::Create(zero_width);
  TouchData on_key;
  *on_key.add_points() = Point(TouchPoint::ACTION_DOWN, 50, 50);
  *on_key.add_points() = Point(TouchPoint::ACTION_UP, 150, 50);
  TouchPath scored(on_key, 0, 0.0f);
  scored.Update(*degenerate, DecoderParams());
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < degenerate->num_keys(); ++k) {
      EXPECT_FALSE(std::isnan(scored.key_score(i, k)));
      for (int l = 0; l < degenerate->num_keys(); ++l) {
        EXPECT_FALSE(std::isnan(scored.segment_score(i, k, l)));
      }
    }
  }
}

TEST(TouchPathTest, WideKeysAndLiteralTaps) {
  std::unique_ptr<Keyboard> keyboard = Keyboard::Create(decoder_testing::QwertyLayout());
  const int space = keyboard->KeyIndexOf(' ');
  TouchData data = decoder_testing::MakeTaps(decoder_testing::QwertyLayout(), "don't", 0.0f, 1);
  *data.add_points() = Point(TouchPoint::ACTION_DOWN, 400, 350);   // on the space bar's line
  *data.add_points() = Point(TouchPoint::ACTION_DOWN, 1000, 380);  // beyond its right end
  TouchPath taps(data, 0, 25.0f);
  taps.Update(*keyboard, DecoderParams());
  // Four taps for the letters, none for the apostrophe, then the two added here as points 4 and 5.
  ASSERT_EQ(taps.num_points(), 6);
  EXPECT_EQ(taps.key_score(4, space), 0.0f);
  // The segment ends at x = 750, so the tap is 250 past it and 30 below. Divided by 70, the tap
  // sigma times the key width of 100, that is about 3.6, a score near -12.9.
  const float d = std::hypot(1000.0f - 750.0f, 30.0f) / 70.0f;
  EXPECT_FLOAT_EQ(taps.key_score(5, space), -d * d);
  // Nearest by key centre: c and l, not the space bar.
  EXPECT_EQ(taps.LiteralCodepoints(), (std::vector<int32_t>{'d', 'o', 'n', 't', 'c', 'l'}));
  EXPECT_EQ(taps.typed_codes()[0], 'd');
}

}  // namespace
}  // namespace decoder
}  // namespace keyboard
