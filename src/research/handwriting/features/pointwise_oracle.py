#!/usr/bin/env python3
"""Reference per-point values (version 4, window half-width 2, one centred and one backward
displacement of span 2, partial spans kept) of seeded random inks, in numpy.

Prints one line per ink: the ink ("<strokes>:" then strokes separated by ";", points by " ",
values "x,y[,t]" as float32 bits in hex), "|", then per point (strokes in order) its 29 values
separated by blanks, points separated by ";". The baselines (entries 18 and 19) come from the
C++ side: they are printed as 0.
"""
import math
import struct

import numpy as np

f32 = np.float32
EPS = f32(1.1920929e-7)


def bits(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


def point_values(strokes):
    ys = np.concatenate([s[1] for s in strokes])
    miny, maxy = float(ys.min()), float(ys.max())
    height = maxy - miny
    if height < 2.220446049250313e-16:
        height = 1.0
    out = []
    for xs, ys, ts in strokes:
        n = len(xs)
        rows = [[0.0] * 23 for _ in range(n)]
        sx = sy = f32(0)
        for i in range(n):
            v = rows[i]
            v[0], v[1] = float(xs[i]), float(ys[i])
            v[2] = float(ts[i]) if ts is not None else float(i)
            if i > 0:
                sx = f32(f32(f32(xs[i] + sx) - xs[i - 1]) * f32(0.5))
                sy = f32(f32(f32(ys[i] + sy) - ys[i - 1]) * f32(0.5))
            v[21], v[22] = float(sx), float(sy)
            v[20] = (float(ys[i]) - miny) / height
            v[18] = v[19] = 0.0
            if ts is None:
                v[16] = -1.0
            elif i == n - 1:
                v[16] = 0.0
            else:
                dt = f32(ts[i + 1] - ts[i])
                dx, dy = f32(xs[i + 1] - xs[i]), f32(ys[i + 1] - ys[i])
                v[16] = -1.0 if dt < EPS else float(f32(np.sqrt(f32(dx * dx + dy * dy)) / dt))
            if 0 < i < n - 1:
                dx, dy = f32(xs[i - 1] - xs[i + 1]), f32(ys[i - 1] - ys[i + 1])
                d = math.sqrt(float(dx) ** 2 + float(dy) ** 2)
                v[3], v[4], v[5] = float(dx), float(dy), d
                v[6], v[7] = (float(dx) / d, float(dy) / d) if d else (0.0, 0.0)
            lo, hi = max(i - 2, 0), min(i + 2, n - 1)
            wx = xs[lo:hi + 1].astype(np.float64)
            wy = ys[lo:hi + 1].astype(np.float64)
            w, h = wx.max() - wx.min(), wy.max() - wy.min()
            v[10], v[11] = w, h
            v[12] = 0.0 if w == 0 and h == 0 else (h - w) / (h + w)
            v[15] = 0.0 if w == 0 and h == 0 else w / math.sqrt(w * w + h * h)
            cx, cy = wx[-1] - wx[0], wy[-1] - wy[0]
            chord = cx * cx + cy * cy
            g = 1.0 if chord == 0 else 1.0 / chord
            vx, vy = wx - wx[0], wy - wy[0]
            m = (vx * cx + vy * cy) * g
            v[14] = float((((vx - m * cx) ** 2) + ((vy - m * cy) ** 2)).sum() / len(wx))
            extra = []
            for delta, direction in ((2, 0), (2, -1)):
                lower = max(i - delta, 0)
                upper = (i + delta if i < n - delta else n - 1) if direction == 0 else i
                span = upper - lower
                ax, ay = f32(xs[lower] - xs[upper]), f32(ys[lower] - ys[upper])
                if span > 1:
                    ax, ay = f32(ax / f32(span)), f32(ay / f32(span))
                extra += [float(ax), float(ay), float(f32(np.sqrt(f32(ax * ax + ay * ay))))]
            v.extend(extra)
        for i in range(n):
            v = rows[i]
            f = lambda k, j: float(f32(rows[j][k]))
            if i == n - 1:
                v[17] = 0.0
            else:
                dt = f32(f32(rows[i + 1][2]) - f32(v[2]))
                v[17] = -1.0 if dt < EPS else float(f32(f32(f32(rows[i + 1][16]) - f32(v[16])) / dt))
            if 0 < i < n - 1:
                v[8] = float(f32(f32(f(6, i - 1) * f(6, i + 1)) + f32(f(7, i - 1) * f(7, i + 1))))
                v[9] = float(f32(f32(f(7, i + 1) * f(6, i - 1)) - f32(f(6, i + 1) * f(7, i - 1))))
            w, h = f(10, i), f(11, i)
            lo, hi = max(i - 2, 0), min(i + 2, n - 1)
            if w + h == 0:
                v[13] = -2.0
            else:
                v[13] = sum(f(5, j) for j in range(lo, hi + 1)) / max(w, h) - 2.0
        out.extend(rows)
    return out


def main():
    rng = np.random.default_rng(120)
    for _ in range(50):
        strokes = []
        for _ in range(rng.integers(1, 4)):
            n = int(rng.integers(1, 10))
            xs = (rng.random(n) * 50).astype(f32)
            ys = (rng.random(n) * 50).astype(f32)
            ts = None if rng.random() < 0.3 else np.cumsum(rng.random(n) * 30).astype(f32)
            if ts is not None and n > 2 and rng.random() < 0.3:
                ts[1] = ts[0]  # a zero time step
            strokes.append((xs, ys, ts))
        ink = "%d:" % len(strokes) + ";".join(
            " ".join("%s,%s" % (bits(x), bits(y)) + ("," + bits(t) if ts is not None else "")
                     for x, y, t in zip(xs, ys, ts if ts is not None else xs))
            for xs, ys, ts in strokes)
        rows = point_values(strokes)
        print(ink + "|" + ";".join(" ".join("%.9g" % v for v in row) for row in rows))


if __name__ == "__main__":
    main()
