#!/usr/bin/env python3
"""Reference of the monotonic, monotonic-and-overwrite and matra segmenters.

Reads cases from the file named by the first argument, one per line:
  id <TAB> N <TAB> threshold <TAB> scores <TAB> strokes
with floats as 8 hex digits of their float32 bits, scores separated by blanks (one per stroke,
the headline scores the C++ code computed), strokes separated by ";" and points by blanks as
"x,y", after the stroke count and a colon. Prints per case: id, then the cut lists of the monotonic, monotonic-and-overwrite, even
matra and edge matra segmenters, tab-separated, cuts "stroke,point,type" separated by blanks.
"""

import struct
import sys

FLT_MAX = struct.unpack('<f', struct.pack('<I', 0x7f7fffff))[0]


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def from_hex(h):
    return struct.unpack('<f', struct.pack('<I', int(h, 16)))[0]


def stroke_box(points):
    if not points:
        return (0.0, 0.0, 0.0, 0.0)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs), min(ys), max(xs), max(ys))


def ink_box(strokes):
    return stroke_box([p for s in strokes for p in s])


def forward(strokes, start):
    cuts = []
    lowest = reach = -FLT_MAX
    for i in range(start, len(strokes)):
        x0, y0, x1, y1 = stroke_box(strokes[i])
        if i > start:
            if lowest < y0:
                cuts.append(i)
                reach = -FLT_MAX
            elif f32(0.75 * x0 + 0.25 * x1) > reach:
                cuts.append(i)
        lowest = max(lowest, y1)
        reach = max(reach, f32(0.25 * x0 + 0.75 * x1))
    return cuts


def backward(strokes, end):
    cuts = []
    highest = reach = FLT_MAX
    for i in range(end - 1, -1, -1):
        x0, y0, x1, y1 = stroke_box(strokes[i])
        if i < end - 1:
            if highest > y1:
                cuts.append(i + 1)
                reach = FLT_MAX
            elif reach > f32(0.5 * x0 + 0.5 * x1):
                cuts.append(i + 1)
        highest = min(highest, y0)
        reach = min(reach, f32(0.75 * x0 + 0.25 * x1))
    return sorted(cuts)


def monotonic(strokes):
    b = set(backward(strokes, len(strokes)))
    return ['%d,0,6' % s for s in forward(strokes, 0) if s in b]


def overwrite_cuts(strokes):
    n = len(strokes)
    x0, y0, x1, y1 = ink_box(strokes)
    gx = [0.0] + [f32((k * x1 + (6 - k) * x0) / 6) for k in range(1, 6)]
    gy = [0.0] + [f32((k * y1 + (6 - k) * y0) / 6) for k in range(1, 6)]

    def region(x, y):
        return (x < gx[4] and y < gy[2]) or (x < gx[2] and y < gy[4])

    def is_overwrite(j):
        a, b = strokes[j - 1], strokes[j]
        if not a or not b:
            return False
        if region(*a[-1]):
            return False
        bx, by = b[0]
        return by < gy[1] or region(bx, by) or bx < gx[1]

    mf, of = [], []
    k = 0
    while k < n:
        sweep = forward(strokes, k)
        mf += sweep
        if sweep:
            k = sweep[-1]
        hit = next((j for j in range(k + 1, n) if is_overwrite(j)), None)
        if hit is None:
            k = n
        else:
            of.append(hit)
            k = hit
    mb, ob = [], []
    m = n
    while True:
        sweep = backward(strokes, m)
        mb = sweep + mb
        if sweep:
            m = sweep[0]
        if m < 2:
            break
        hit = next((j for j in range(m - 1, 0, -1) if is_overwrite(j)), None)
        if hit is None:
            break
        ob.insert(0, hit)
        m = hit
    mono = [s for s in mf if s in set(mb)]
    over = sorted(set(of) | set(ob))
    cuts = [(s, 0, 6) for s in mono] + [(s, 1, 7) for s in over]
    cuts.sort()
    return ['%d,0,%d' % (s, t) for s, _, t in cuts]


def matra(strokes, scores, n, threshold, edge):
    cuts = []
    boxes = [stroke_box(s) for s in strokes]
    bounds = []
    if edge:
        for i, s in enumerate(strokes):
            if scores[i] < threshold and (not bounds or bounds[-1] != boxes[i][0]):
                bounds.append(boxes[i][0])
        bounds.sort()
    for i, s in enumerate(strokes):
        c = len(s)
        if scores[i] > threshold:
            if edge:
                last = 0
                for x in bounds:
                    if not (boxes[i][0] < x < boxes[i][2]):
                        continue
                    best, a = boxes[i][2], c
                    for j, p in enumerate(s):
                        if x < p[0] < best:
                            best, a = p[0], j
                    if a < c and a - last > n and c - a > n:
                        cuts.append('%d,%d,3' % (i, a))
                        last = a
            elif n >= 1:
                k = c // n
                if k > 5:
                    k = 6
                if k >= 2:
                    cuts += ['%d,%d,3' % (i, c * j // k) for j in range(1, k)]
        if i + 1 < len(strokes):
            cuts.append('%d,0,0' % (i + 1))
    return cuts


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            fields = line.rstrip('\n').split('\t')
            n = int(fields[1])
            threshold = from_hex(fields[2])
            scores = [from_hex(h) for h in fields[3].split()]
            count, _, body = fields[4].partition(':')
            strokes = []
            for text in (body.split(';') if int(count) > 0 else []):
                points = []
                for p in text.split():
                    x, y = p.split(',')
                    points.append((from_hex(x), from_hex(y)))
                strokes.append(points)
            out = [fields[0], ' '.join(monotonic(strokes)), ' '.join(overwrite_cuts(strokes)),
                   ' '.join(matra(strokes, scores, n, threshold, False)),
                   ' '.join(matra(strokes, scores, n, threshold, True))]
            print('\t'.join(out))


if __name__ == '__main__':
    main()
