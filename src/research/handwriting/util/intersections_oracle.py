#!/usr/bin/env python3
"""Random polyline inks on a 64 x 64 integer grid with their proper-crossing counts.

The oracle of the crossing count test: a brute force over every unordered pair of segments
between consecutive points, in exact integer arithmetic. Points are drawn mostly from coarse
sub-grids so that collinear runs, touching segments and shared end points are common.

Output, one ink per line: strokes separated by "|", points "x,y" separated by blanks, then
";" and the count.
"""

import random


def cross(ox, oy, ax, ay, bx, by):
    return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox)


def crosses(p, q):
    (p1, p2), (q1, q2) = p, q
    a = cross(*p1, *p2, *q2) * cross(*p1, *p2, *q1)
    b = cross(*q1, *q2, *p1) * cross(*q1, *q2, *p2)
    return a < 0 and b < 0


def count(ink):
    segments = [(s[j - 1], s[j]) for s in ink for j in range(1, len(s))]
    return sum(crosses(segments[a], segments[b])
               for a in range(len(segments)) for b in range(a + 1, len(segments)))


def point(rng):
    step = rng.choice([1, 8, 16, 21])
    return (rng.randrange(0, 64, step), rng.randrange(0, 64, step))


def main():
    rng = random.Random(20261231)
    for _ in range(200):
        ink = [[point(rng) for _ in range(rng.randint(1, 8))] for _ in range(rng.randint(1, 3))]
        # Now and then a stroke retraces or extends a piece of another.
        if len(ink) > 1 and rng.random() < 0.3:
            ink[1] = ink[0][: rng.randint(1, len(ink[0]))] + ink[1]
        text = "|".join(" ".join("%d,%d" % p for p in s) for s in ink)
        print("%s;%d" % (text, count(ink)))


if __name__ == "__main__":
    main()
