#include "tools/swipe_generator.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace swipes {
namespace {

using keyboard::decoder::KeyboardLayout;
using keyboard::decoder::TouchData;
using keyboard::decoder::TouchPoint;

const double kPi = 3.14159265358979323846;

struct Point {
  double x = 0;
  double y = 0;
};

Point Lerp(const Point& a, const Point& b, double t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

double Distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// One piece of the finger's way: a polyline walked in `duration` milliseconds, its arc length
// following a blend of constant speed and the minimum-jerk profile (`jerk` 1: it stops at both
// ends; 0: constant speed).
struct Piece {
  std::vector<Point> line;
  double duration = 0;
  double jerk = 1;
};

// The point at arc length share `s` (0 to 1) of a polyline.
Point AlongLine(const std::vector<Point>& line, double s) {
  if (line.size() == 1) return line[0];
  double total = 0;
  for (size_t i = 1; i < line.size(); ++i) total += Distance(line[i - 1], line[i]);
  double left = std::min(std::max(s, 0.0), 1.0) * total;
  for (size_t i = 1; i < line.size(); ++i) {
    const double d = Distance(line[i - 1], line[i]);
    if (left <= d && d > 0) return Lerp(line[i - 1], line[i], left / d);
    left -= d;
  }
  return line.back();
}

double LineLength(const std::vector<Point>& line) {
  double total = 0;
  for (size_t i = 1; i < line.size(); ++i) total += Distance(line[i - 1], line[i]);
  return total;
}

double Profile(double u, double jerk) {
  const double mj = u * u * u * (10 - 15 * u + 6 * u * u);
  return (1 - jerk) * u + jerk * mj;
}

// The quadratic Bezier from a over control c to b, as `n` + 1 points.
void AppendBezier(const Point& a, const Point& c, const Point& b, int n, std::vector<Point>* out) {
  for (int i = 1; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    out->push_back(Lerp(Lerp(a, c, t), Lerp(c, b, t), t));
  }
}

}  // namespace

TouchData GenerateSwipe(const KeyboardLayout& layout, const std::string& word,
                        const SwipeStyle& style, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::normal_distribution<double> gauss(0.0, 1.0);
  const double kw = layout.key_width() > 0 ? layout.key_width() : 1.0f;
  TouchData data;

  // The keys aimed at; a double letter is one target with a loop or a pause after it.
  struct Target {
    Point at;
    double loop_radius = 0;
    double pause = 0;
  };
  std::vector<Target> targets;
  int32_t previous = -1;
  for (unsigned char c : word) {
    const int32_t code = c >= 'A' && c <= 'Z' ? c + 32 : c;
    const keyboard::decoder::Key* key = nullptr;
    for (const auto& k : layout.keys()) {
      if (k.code_point() == code) {
        key = &k;
        break;
      }
    }
    if (key == nullptr) continue;
    if (code == previous && !targets.empty()) {
      if (uniform(random) < style.loop_share) {
        targets.back().loop_radius =
            (style.loop_radius_min +
             (style.loop_radius_max - style.loop_radius_min) * uniform(random)) *
            kw;
      } else {
        targets.back().pause =
            style.pause_min_ms + (style.pause_max_ms - style.pause_min_ms) * uniform(random);
      }
      continue;
    }
    previous = code;
    const double dx = std::max(-3.0, std::min(3.0, gauss(random))) * style.noise * kw;
    const double dy = std::max(-3.0, std::min(3.0, gauss(random))) * style.noise * kw;
    targets.push_back({{key->x() + dx, key->y() + dy}});
  }
  if (targets.empty()) return data;

  const double speed = 1.0 + style.speed_spread * (2 * uniform(random) - 1);
  const double jerk = 0.5 + 0.4 * uniform(random);
  const auto fitts = [&](double distance) {
    return speed * (style.fitts_a_ms + style.fitts_b_ms * std::log2(distance / kw + 1));
  };

  // Where the way passes each target: corners are cut by a quadratic curve between a point
  // before the target and one after it, the target its control point.
  const size_t n = targets.size();
  std::vector<Point> enter(n), pass(n), leave(n);
  for (size_t i = 0; i < n; ++i) {
    const Point& t = targets[i].at;
    enter[i] = pass[i] = leave[i] = t;
    if (i == 0 || i + 1 == n) continue;
    const double in = Distance(targets[i - 1].at, t);
    const double out = Distance(t, targets[i + 1].at);
    const double cut = style.corner_cut * uniform(random) * std::min(in, out);
    if (in > 0) enter[i] = Lerp(t, targets[i - 1].at, cut / in);
    if (out > 0) leave[i] = Lerp(t, targets[i + 1].at, cut / out);
    pass[i] = Lerp(Lerp(enter[i], t, 0.5), Lerp(t, leave[i], 0.5), 0.5);
  }

  std::vector<Piece> pieces;
  const auto add_hook = [&](const Point& from, bool at_start) {
    const double a = 2 * kPi * uniform(random);
    const double length = style.hook_length * kw * (0.5 + 0.5 * uniform(random));
    const Point end{from.x + length * std::cos(a), from.y + length * std::sin(a)};
    Piece hook;
    hook.line = at_start ? std::vector<Point>{end, from} : std::vector<Point>{from, end};
    hook.duration = 0.5 * fitts(length);
    hook.jerk = 0.3;
    pieces.push_back(hook);
  };
  const bool hook_start = uniform(random) < style.hook_chance;
  const bool hook_end = uniform(random) < style.hook_chance;
  if (hook_start) add_hook(pass[0], true);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      // From the last pass point: out of the previous corner, straight on, into this one.
      Piece stroke;
      stroke.line.push_back(pass[i - 1]);
      AppendBezier(pass[i - 1], Lerp(targets[i - 1].at, leave[i - 1], 0.5), leave[i - 1], 4,
                   &stroke.line);
      stroke.line.push_back(enter[i]);
      AppendBezier(enter[i], Lerp(enter[i], targets[i].at, 0.5), pass[i], 4, &stroke.line);
      stroke.duration = fitts(LineLength(stroke.line));
      stroke.jerk = jerk;
      pieces.push_back(stroke);
    }
    const Target& t = targets[i];
    if (t.loop_radius > 0) {
      // A circle through the pass point, on a random side, either way round.
      const double side = 2 * kPi * uniform(random);
      const double turn = uniform(random) < 0.5 ? 1.0 : -1.0;
      const Point centre{pass[i].x + t.loop_radius * std::cos(side),
                         pass[i].y + t.loop_radius * std::sin(side)};
      Piece loop;
      const int steps = 24;
      for (int s = 0; s <= steps; ++s) {
        const double a = side + kPi + turn * 2 * kPi * s / steps;
        loop.line.push_back(
            {centre.x + t.loop_radius * std::cos(a), centre.y + t.loop_radius * std::sin(a)});
      }
      loop.duration = fitts(2 * kPi * t.loop_radius);
      loop.jerk = 0.3;
      pieces.push_back(loop);
    }
    if (t.pause > 0) {
      Piece rest;
      rest.line.push_back(pass[i]);
      rest.duration = t.pause;
      pieces.push_back(rest);
    }
  }
  if (hook_end) add_hook(pass[n - 1], false);
  if (pieces.empty()) {
    Piece tap;
    tap.line.push_back(pass[0]);
    tap.duration = 60;
    pieces.push_back(tap);
  }

  // Sampling: the panel reports the finger every sample_ms (jittered), resting fingers trembling
  // by a few hundredths of a key.
  double total = 0;
  for (const Piece& p : pieces) total += p.duration;
  const auto position = [&](double time) {
    for (const Piece& p : pieces) {
      if (time <= p.duration || &p == &pieces.back()) {
        const double u = p.duration > 0 ? std::min(time / p.duration, 1.0) : 1.0;
        return AlongLine(p.line, Profile(u, p.jerk));
      }
      time -= p.duration;
    }
    return pieces.back().line.back();
  };
  const auto add = [&](TouchPoint::Action action, const Point& at, double time) {
    TouchPoint* point = data.add_points();
    point->set_action(action);
    point->set_x(static_cast<float>(at.x));
    point->set_y(static_cast<float>(at.y));
    point->set_time(static_cast<int32_t>(std::lround(time)));
  };
  add(TouchPoint::ACTION_DOWN, position(0), 0);
  double time = 0;
  while (true) {
    time += std::max(1.0, style.sample_ms + style.sample_jitter_ms * (2 * uniform(random) - 1));
    if (time >= total) break;
    Point at = position(time);
    at.x += 0.01 * kw * gauss(random);
    at.y += 0.01 * kw * gauss(random);
    add(TouchPoint::ACTION_MOVE, at, time);
  }
  add(TouchPoint::ACTION_UP, position(total), total);
  return data;
}

}  // namespace swipes
