#!/usr/bin/python3
"""Seeded synthetic handwriting: 20 glyph classes of 1 to 4 strokes, drawn with a random
affine map, jitter and writing speed.

  draw_glyphs.py SEED PER_CLASS

Prints one ink per line: "<class> <strokes>:" then strokes separated by ";", points by " ",
values "x,y,t" as float32 bits in hex. Classes come round-robin.
"""
import math
import struct
import sys

import numpy as np

# Polylines in a unit box, y down.
GLYPHS = [
    [[(0.5, 0), (0.5, 1)]],                                       # |
    [[(0, 0.5), (1, 0.5)]],                                       # -
    [[(0.5, 0), (0.5, 1)], [(0, 0.5), (1, 0.5)]],                 # +
    [[(0, 0), (1, 1)], [(1, 0), (0, 1)]],                         # x
    [[(0, 0), (0.5, 1), (1, 0)]],                                 # v
    [[(0, 1), (0.5, 0), (1, 1)]],                                 # ^
    [[(0, 0), (1, 0), (0, 1), (1, 1)]],                           # z
    [[(1, 0), (0, 0), (0, 1), (1, 1)]],                           # c (square)
    [[(0, 0), (0, 1), (1, 1)]],                                   # L
    [[(0, 0), (1, 0), (1, 1)]],                                   # 7
    'circle',
    [[(0, 0), (1, 0)], [(0, 1), (1, 1)]],                         # =
    [[(0, 0), (0, 1)], [(0.5, 0), (0.5, 1)], [(1, 0), (1, 1)]],   # |||
    [[(0, 1), (0.25, 0), (0.5, 1), (0.75, 0), (1, 1)]],           # w upside down
    [[(0, 0), (1, 0)], [(0.5, 0), (0.5, 1)]],                     # T
    [[(0, 0), (0, 1)], [(0, 0), (1, 0)], [(0, 0.5), (0.7, 0.5)]], # F
    [[(0, 1), (0, 0), (1, 1), (1, 0)]],                           # N
    [[(0.5, 0), (0.5, 0.7)], [(0.5, 0.95), (0.5, 1)]],            # !
    [[(0, 0), (1, 0)], [(0, 0.5), (1, 0.5)], [(0, 1), (1, 1)], [(0.5, 0), (0.5, 1)]],
    [[(0, 0.5), (0.5, 0), (1, 0.5), (0.5, 1), (0, 0.5)]],         # diamond
]


def strokes_of(glyph):
    if glyph == 'circle':
        return [[(0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a))
                 for a in np.linspace(0, 2 * math.pi, 13)]]
    return glyph


def draw(rng, glyph):
    angle = rng.normal(0, 0.12)
    shear = rng.normal(0, 0.15)
    sx, sy = 40 * rng.uniform(0.7, 1.3), 40 * rng.uniform(0.7, 1.3)
    ox, oy = rng.uniform(0, 300), rng.uniform(0, 300)
    c, s = math.cos(angle), math.sin(angle)
    speed = rng.uniform(0.5, 2.0)
    t = 0.0
    out = []
    for polyline in strokes_of(glyph):
        points = []
        for (ax, ay), (bx, by) in zip(polyline, polyline[1:]):
            steps = max(2, int(math.hypot(bx - ax, by - ay) * 12))
            for k in range(steps):
                f = k / steps
                points.append((ax + f * (bx - ax), ay + f * (by - ay)))
        points.append(polyline[-1])
        stroke = []
        for x, y in points:
            x, y = x + rng.normal(0, 0.02), y + rng.normal(0, 0.02)
            x = x + shear * y
            px = ox + sx * (c * x - s * y)
            py = oy + sy * (s * x + c * y)
            t += 10.0 / speed
            stroke.append((px, py, t))
        t += 150.0
        out.append(stroke)
    return out


def bits(v):
    return '%08x' % struct.unpack('<I', struct.pack('<f', float(v)))[0]


def main():
    seed, per_class = int(sys.argv[1]), int(sys.argv[2])
    rng = np.random.default_rng(seed)
    for _ in range(per_class):
        for label, glyph in enumerate(GLYPHS):
            strokes = draw(rng, glyph)
            print('%d %d:' % (label, len(strokes)) + ';'.join(
                ' '.join('%s,%s,%s' % (bits(x), bits(y), bits(t)) for x, y, t in stroke)
                for stroke in strokes))


if __name__ == '__main__':
    main()
