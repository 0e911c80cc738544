// The character the handwriting benchmarks run on: two strokes, 60 points, a loop of 45 and a
// bar of 15, in device pixels; with `timed`, 15 ms between points.

#ifndef BENCH_HW_BENCH_INK_H_
#define BENCH_HW_BENCH_INK_H_

#include <cmath>

#include "research/handwriting/proto/ink.pb.h"

inline research_handwriting::Ink BenchCharacter(bool timed) {
  research_handwriting::Ink ink;
  auto* loop = ink.add_strokes();
  for (int i = 0; i < 45; ++i) {
    const double a = i * 2 * M_PI / 40;
    loop->add_x(static_cast<float>(200 + 60 * std::cos(a) + i));
    loop->add_y(static_cast<float>(300 + 90 * std::sin(a)));
    if (timed) loop->add_t(static_cast<float>(1000 + 15 * i));
  }
  auto* bar = ink.add_strokes();
  for (int i = 0; i < 15; ++i) {
    bar->add_x(static_cast<float>(150 + 10 * i));
    bar->add_y(static_cast<float>(280 + i % 2));
    if (timed) bar->add_t(static_cast<float>(2000 + 15 * i));
  }
  return ink;
}

#endif  // BENCH_HW_BENCH_INK_H_
