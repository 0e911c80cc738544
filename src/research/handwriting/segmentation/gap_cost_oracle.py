#!/usr/bin/env python3
"""Reference whitespace costs of the unigram space step, in numpy float32 / float64.

  gap_cost_oracle.py SEED COUNT

prints COUNT lines of tab-separated hexadecimal fields: the gap scale (float64 bits); the before
and after boxes (min x, min y, max x, max y) and times (min, max), 12 float32 bit patterns; then
the gap and the cost as float64 bit patterns.
"""
import sys

import numpy as np

from oracle_bits import bits32, bits64

f32 = np.float32
f64 = np.float64


def max_side(b):
    height = f32(b[3] - b[1])
    width = f32(b[2] - b[0])
    return f64(height if height > width else width)


def gap_cost(scale, before, after, before_times, after_times):
    gap = f64(f32(after[0] - before[2]))
    size = max_side(before) + max_side(after)
    if size <= 0 or gap <= 0:
        return gap, f64(1.0)
    pause = f64(after_times[0]) - f64(before_times[1])
    span = f64(after_times[1]) - f64(before_times[0])
    ratio = pause / span if span > 0 and pause > 0 else f64(0.0)
    long_term = f64(1.0) if pause > 1000.0 else f64(0.0)
    spatial = min(gap * scale / size * (f64(1.0) - f64(0.5)), f64(2.0))
    return gap, f64(1.0) - spatial - (long_term + ratio * f64(0.5))


def box(rng, x0):
    x = f32(x0 + rng.uniform(-5, 5))
    y = f32(rng.uniform(-50, 50))
    return [x, y, f32(x + f32(rng.uniform(0, 80))), f32(y + f32(rng.uniform(0, 80)))]


def times(rng, start):
    t0 = f32(start + rng.uniform(0, 500))
    return [t0, f32(t0 + f32(rng.uniform(0, 3000)))]


def main():
    rng = np.random.default_rng(int(sys.argv[1]))
    for _ in range(int(sys.argv[2])):
        scale = f64(rng.choice([1.4, 1.0, 2.5, rng.uniform(0.1, 5)]))
        before = box(rng, 0.0)
        after = box(rng, float(before[2]) + rng.uniform(-40, 120))
        before_times = times(rng, 0.0) if rng.random() < 0.9 else [f32(0), f32(0)]
        after_times = (times(rng, float(before_times[1]) + rng.uniform(-500, 2500))
                       if rng.random() < 0.9 else [f32(0), f32(0)])
        gap, cost = gap_cost(scale, before, after, before_times, after_times)
        fields = [bits64(scale)] + [bits32(v) for v in before + after + before_times + after_times]
        print("\t".join(fields + [bits64(gap), bits64(cost)]))


if __name__ == "__main__":
    np.seterr(all="ignore")
    main()
