#!/usr/bin/python3
"""Reference smoothing and resampling of random polylines, written from the arithmetic rules
(float32 running sums and stored values, float64 elsewhere) independently of the C++ code.

Prints one case per line: "<kind> <a> <b>|<input>|<expected>", where an ink is its stroke count and
":", then strokes separated by ";", points by " ", and a point is "x,y" or "x,y,t" with each value as the hex bit pattern of
its float32. Kinds: box n 0, gauss n 0, resample spacing_bits factor.
"""
import math
import random
import struct

import numpy as np

GAUSS = {
    1: [0.135335],
    2: [0.025607, 0.400027],
    3: [0.010136, 0.129931, 0.600383],
    4: [0.006662, 0.059672, 0.285691, 0.731096],
    5: [0.004992, 0.033645, 0.148386, 0.428282, 0.80897],
    6: [0.00571, 0.027677, 0.100684, 0.274894, 0.563301, 0.866333],
    7: [0.003076, 0.014269, 0.05228, 0.151263, 0.345621, 0.623639, 0.888655],
}


def f32(v):
    return float(np.float32(v))


def bits(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", v))[0]


def ink_text(ink):
    return "%d:" % len(ink) + ";".join(
        " ".join(",".join(bits(v) for v in p) for p in stroke) for stroke in ink)


def kernel(kind, n):
    if kind == "gauss" and n in GAUSS:
        half = GAUSS[n]
        return half + [1.0] + half[::-1]
    return [1.0] * (2 * n + 1) if n > 0 else [1.0]


def smooth(ink, k):
    half = len(k) // 2
    out = []
    for stroke in ink:
        m = len(stroke)
        new = []
        for i in range(m):
            sx = np.float32(0)
            sy = np.float32(0)
            s = 0.0
            for j in range(max(0, i - half), min(m - 1, i + half) + 1):
                w = k[half + j - i]
                sx = np.float32(float(sx) + stroke[j][0] * w)
                sy = np.float32(float(sy) + stroke[j][1] * w)
                s += w
            new.append((f32(float(sx) / s), f32(float(sy) / s)) + tuple(stroke[i][2:]))
        out.append(new)
    return out


def resample(ink, spacing, factor):
    out = []
    for stroke in ink:
        m = len(stroke)
        if m == 0:
            continue
        c = [0.0]
        for k in range(1, m):
            dx = stroke[k - 1][0] - stroke[k][0]
            dy = stroke[k - 1][1] - stroke[k][1]
            c.append(c[-1] + math.sqrt(dx * dx + dy * dy))
        length = c[-1]
        q = length * (1.0 / spacing)
        n = math.floor(q)
        if q > n:
            n += 1
        if factor >= 1 and n >= m * factor:
            n = m * factor - 1
        step = length / n if n >= 1 else 0.0
        new = [stroke[0]]
        pos = 0.0
        k = 0
        for _ in range(n):
            pos += step
            while k < m - 1 and pos > c[k]:
                k += 1
            d1 = abs(pos - c[k - 1])
            d2 = abs(c[k] - pos)
            new.append(tuple(f32((d1 * stroke[k][v] + d2 * stroke[k - 1][v]) / (d1 + d2))
                             for v in range(3)))
        out.append(new)
    return out


def random_ink(rng, with_time):
    ink = []
    for _ in range(rng.randint(1, 3)):
        m = rng.randint(0, 30)
        stroke = []
        t = 0.0
        for _ in range(m):
            t += rng.choice([0.0, 5.0, 10.0, 17.5])
            p = (f32(rng.uniform(-1, 2)), f32(rng.uniform(-1, 2)))
            stroke.append(p + ((f32(t),) if with_time else ()))
        if m >= 2 and rng.random() < 0.2:
            stroke[1] = stroke[0]  # a repeated point: a zero-length segment
        ink.append(stroke)
    return ink


def main():
    rng = random.Random(60)
    for case in range(300):
        ink = random_ink(rng, False)
        n = case % 10
        kind = "box" if case % 2 else "gauss"
        print("%s %d 0|%s|%s" % (kind, n, ink_text(ink), ink_text(smooth(ink, kernel(kind, n)))))
    for case in range(150):
        ink = random_ink(rng, True)
        factor = (-1, 0, 20)[case % 3]
        print("resample 0.1 %d|%s|%s" % (factor, ink_text(ink), ink_text(resample(ink, 0.1, factor))))


if __name__ == "__main__":
    main()
