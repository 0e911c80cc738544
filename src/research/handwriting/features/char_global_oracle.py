#!/usr/bin/env python3
"""Reference values of the character-global features of seeded random inks, in numpy.

Prints one line per ink: the ink ("<strokes>:" then strokes separated by ";", points by " ",
values "x,y" as float32 bits in hex), "|", then "index=value" pairs for the box, the band
moments, the stroke, direction, start/end, extreme, pen-up, direction-change and curvature
values under the default settings (4 levels of 20 scan lines each way, 8 direction bins).
"""
import math
import struct

import numpy as np

LEVELS = 4
BINS = 8
f32 = np.float32


def bits(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(v)))[0]


def box(strokes):
    xs = np.concatenate([s[0] for s in strokes])
    ys = np.concatenate([s[1] for s in strokes])
    return f32(xs.min()), f32(ys.min()), f32(xs.max()), f32(ys.max())


def moments(strokes, cx, cy, x0, y0, x1, y1):
    xs = np.concatenate([s[0] for s in strokes]).astype(np.float64)
    ys = np.concatenate([s[1] for s in strokes]).astype(np.float64)
    inside = (x0 <= xs) & (xs < x1) & (y0 <= ys) & (ys < y1)
    dx = xs[inside] - np.float64(cx)
    dy = ys[inside] - np.float64(cy)
    terms = [dx, dy, dx * dy, dx * dx * dy, dx * dy * dy]
    div = len(dx) + 1.0
    means = [t.sum() / div for t in terms]
    spreads = [math.sqrt(((t - m) ** 2).sum() / div) for t, m in zip(terms, means)]
    return means + spreads


def dist(ax, ay, bx, by):
    return math.hypot(float(bx) - float(ax), float(by) - float(ay))


def features(strokes):
    out = {}
    minx, miny, maxx, maxy = box(strokes)
    width, height = f32(maxx - minx), f32(maxy - miny)
    out[0], out[1] = float(width), float(height)
    out[2] = -1.0 if height < 2.220446049250313e-16 else float(width) / float(height)
    cx = f32((minx + maxx) * f32(0.5))
    cy = f32((miny + maxy) * f32(0.5))
    index = 3
    for horizontal in (True, False):
        low = miny if horizontal else minx
        extent = height if horizontal else width
        for level in range(1, LEVELS + 1):
            band = f32(extent / f32(level))
            for k in range(level):
                b0 = float(low) + k * float(band)
                b1 = b0 + float(band)
                if horizontal:
                    m = moments(strokes, cx, cy, float(minx), b0, float(maxx), b1)
                else:
                    m = moments(strokes, cx, cy, b0, float(miny), b1, float(maxy))
                for j, v in enumerate(m):
                    out[index + 6 + j] = v
                index += 16
    n = len(strokes)
    out[index] = n
    lengths, bins = [], [0.0] * BINS
    sums = dict(adx=0.0, ady=0.0, dx=0.0, dy=0.0, pdx=0.0, pdy=0.0)
    straight = []
    for xs, ys in strokes:
        length = 0.0
        for j in range(len(xs) - 1):
            dx = float(xs[j + 1]) - float(xs[j])
            dy = float(ys[j + 1]) - float(ys[j])
            seg = math.sqrt(dx * dx + dy * dy)
            length += seg
            b = int((math.atan2(dy, dx) + math.pi) * (1.0 / (2.0 * math.pi / BINS)))
            bins[min(max(b, 0), BINS - 1)] += seg
            sums["adx"] += abs(dx)
            sums["ady"] += abs(dy)
            sums["dx"] += dx
            sums["dy"] += dy
            sums["pdx"] += max(dx, 0.0)
            sums["pdy"] += max(dy, 0.0)
        lengths.append(length)
        if length > 0:
            straight.append(dist(xs[0], ys[0], xs[-1], ys[-1]) / length)
    total = sum(l for l in lengths if l > 0)
    values = [total] + bins + [min(lengths), max(lengths), total / n, sums["adx"],
                               sums["adx"] / n, sums["ady"], sums["ady"] / n, sums["dx"],
                               sums["dy"], sums["pdx"], sums["pdy"], sum(straight) / n,
                               min(straight + [1.0]), max(straight + [0.0])]
    first, last = strokes[0], strokes[-1]
    values += [float(first[0][0]) - float(cx), float(first[1][0]) - float(cy),
               float(last[0][-1]) - float(cx), float(last[1][-1]) - float(cy)]
    ends = [0] * 8
    extremes = [0] * 4
    for xs, ys in strokes:
        if len(xs) < 2:
            continue
        ends[0 if ys[1] > ys[0] else 1] += 1
        ends[2 if ys[-2] > ys[-1] else 3] += 1
        ends[4 if xs[1] > xs[0] else 5] += 1
        ends[6 if xs[-2] > xs[-1] else 7] += 1
        for j in range(1, len(xs) - 1):
            extremes[0] += xs[j] < xs[j - 1] and xs[j] < xs[j + 1]
            extremes[1] += xs[j] > xs[j - 1] and xs[j] > xs[j + 1]
            extremes[2] += ys[j] < ys[j - 1] and ys[j] < ys[j + 1]
            extremes[3] += ys[j] > ys[j - 1] and ys[j] > ys[j + 1]
    values += ends + extremes
    pairs = [[], [], []]
    for (ax, ay), (bx, by) in zip(strokes, strokes[1:]):
        pairs[0].append(dist(ax[-1], ay[-1], bx[0], by[0]))
        pairs[1].append(dist(ax[0], ay[0], bx[0], by[0]))
        pairs[2].append(dist(ax[-1], ay[-1], bx[-1], by[-1]))
    for p in pairs:
        values += [sum(p), min(p) if p else -1.0, max(p + [0.0]), sum(p) / n]
    for k in (3, 4, 5, 6):
        count = 0
        for xs, ys in strokes:
            for j in range(1, len(xs) - 1):
                a = math.atan2(float(ys[j - 1]) - float(ys[j]), float(xs[j - 1]) - float(xs[j]))
                b = math.atan2(float(ys[j]) - float(ys[j + 1]), float(xs[j]) - float(xs[j + 1]))
                count += abs(a - b) > 2.0 * math.pi / k
        values.append(count)
    curv = []
    for xs, ys in strokes:
        for j in range(1, len(xs) - 1):
            a = dist(xs[j - 1], ys[j - 1], xs[j], ys[j]) + dist(xs[j], ys[j], xs[j + 1], ys[j + 1])
            if a > 0:
                curv.append(dist(xs[j - 1], ys[j - 1], xs[j + 1], ys[j + 1]) / a)
    values.append(sum(curv) / len(curv) if curv else -1.0)
    for j, v in enumerate(values):
        out[index + 1 + j] = v
    return out


def main():
    rng = np.random.default_rng(20261231)
    for _ in range(100):
        strokes = []
        for _ in range(rng.integers(1, 5)):
            points = int(rng.integers(1, 13))
            xs = (rng.random(points) * 100).astype(f32)
            ys = (rng.random(points) * 60).astype(f32)
            strokes.append((xs, ys))
        ink = "%d:" % len(strokes) + ";".join(
            " ".join("%s,%s" % (bits(x), bits(y)) for x, y in zip(xs, ys)) for xs, ys in strokes)
        values = features(strokes)
        print(ink + "|" + " ".join("%d=%.17g" % (k, v) for k, v in sorted(values.items())))


if __name__ == "__main__":
    main()
