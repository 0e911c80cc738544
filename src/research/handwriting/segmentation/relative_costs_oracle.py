#!/usr/bin/env python3
"""Reference relative boxes and relative size / position costs, in numpy float32 / float64.

  relative_costs_oracle.py SEED COUNT

prints COUNT lines of tab-separated fields: the anchor (r or l); the reference, character and
typical boxes as 12 float32 bit patterns (min x, min y, max x, max y each); then "-" when no
relative box forms, else the relative box (4 float32 bit patterns) and the size and position
costs (float64 bit patterns), all in hexadecimal.
"""
import sys

import numpy as np

from oracle_bits import bits32, bits64

f32 = np.float32
f64 = np.float64


def relative_box(b, e, right):
    h = f32(b[3] - b[1])
    ch = f32(e[3] - e[1])
    cw = f32(e[2] - e[0])
    if f64(0.2) * f64(ch) >= f64(h) or f64(0.2) * f64(cw) >= f64(h):
        return None
    a = b[2] if right else b[0]
    r = f32(f32(1.0) / h)
    return [f32((e[0] - a) * r), f32((e[1] - b[1]) * r), f32((e[2] - a) * r),
            f32((e[3] - b[1]) * r)]


def size_cost(m, r):
    dh = f32(f32(m[1] - m[3]) + f32(r[3] - r[1]))
    dw = f32(f32(m[0] - m[2]) + f32(r[2] - r[0]))
    return min(f64(dh) * f64(dh) + f64(dw) * f64(dw), f64(1.0))


def position_cost(m, r):
    mx, rx = f32(m[2] + m[0]), f32(r[2] + r[0])
    my, ry = f32(m[3] + m[1]), f32(r[3] + r[1])
    dx = (f64(mx) - f64(rx)) * f64(0.5)
    dy = (f64(my) - f64(ry)) * f64(0.5)
    return min(dx * dx + dy * dy, f64(1.0))


def box(rng, scale):
    x0, y0 = rng.uniform(-scale, scale, 2).astype(np.float32)
    w, h = rng.uniform(0.0, scale, 2).astype(np.float32)
    return [f32(x0), f32(y0), f32(x0 + w), f32(y0 + h)]


def main():
    rng = np.random.default_rng(int(sys.argv[1]))
    for _ in range(int(sys.argv[2])):
        right = bool(rng.integers(0, 2))
        b = box(rng, 100.0)
        e = box(rng, 60.0 if rng.random() < 0.8 else 600.0)
        r = relative_box(b, e, right)
        if r is None:
            m = box(rng, 2.0)
        elif rng.random() < 0.1:
            m = list(r)
        else:
            m = [f32(v + f32(rng.uniform(-0.4, 0.4))) for v in r]
        fields = ["r" if right else "l"] + [bits32(v) for v in b + e + m]
        if r is None:
            fields.append("-")
        else:
            fields += [bits32(v) for v in r] + [bits64(size_cost(m, r)), bits64(position_cost(m, r))]
        print("\t".join(fields))


if __name__ == "__main__":
    np.seterr(all="ignore")
    main()
