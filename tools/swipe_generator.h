// Synthetic swipes that look like a person's: the finger aims at each key of a word and misses
// by a Gaussian offset, cuts the corners between keys, moves along each stroke with a
// minimum-jerk profile whose duration follows Fitts' law (slow at the keys, fast between them),
// draws a double letter as a small loop or as a pause at the key, and now and then lands or
// lifts with a short hook. Touch points come at a jittered sampling interval. Everything follows
// from the seed: the same word, style and seed give the same trace.

#ifndef TOOLS_SWIPE_GENERATOR_H_
#define TOOLS_SWIPE_GENERATOR_H_

#include <cstdint>
#include <string>

#include "inputmethod/keyboard/decoder/proto/keyboard.pb.h"
#include "inputmethod/keyboard/decoder/proto/touch-points.pb.h"

namespace swipes {

struct SwipeStyle {
  // Standard deviation of the miss at each key, in key widths (cut at three deviations).
  float noise = 0.2f;
  // How much of each corner is cut: up to this share of the shorter of its two strokes.
  float corner_cut = 0.35f;
  // Fitts' law of a stroke over distance D to a key of width W: a + b log2(D / W + 1)
  // milliseconds; each trace draws its own speed factor from [1 - speed_spread, 1 + speed_spread].
  float fitts_a_ms = 40.0f;
  float fitts_b_ms = 70.0f;
  float speed_spread = 0.3f;
  // Share of doubles drawn as loops (the others as pauses); the loop radius in key widths and
  // the pause in milliseconds are drawn from these ranges.
  float loop_share = 0.5f;
  float loop_radius_min = 0.25f;
  float loop_radius_max = 0.45f;
  int pause_min_ms = 150;
  int pause_max_ms = 350;
  // Chance of a hook at the start and at the end, and its length in key widths.
  float hook_chance = 0.15f;
  float hook_length = 0.3f;
  // Sampling interval of the touch panel, milliseconds, and its jitter.
  float sample_ms = 12.0f;
  float sample_jitter_ms = 3.0f;
};

// The gesture of `word` on `layout` (letters without a key are passed over): DOWN, MOVE points,
// UP. Empty when no letter has a key.
keyboard::decoder::TouchData GenerateSwipe(const keyboard::decoder::KeyboardLayout& layout,
                                           const std::string& word, const SwipeStyle& style,
                                           uint32_t seed);

}  // namespace swipes

#endif  // TOOLS_SWIPE_GENERATOR_H_
