#!/usr/bin/env python3
"""Reference ink fingerprints (standard library only).

  fingerprint_oracle.py SEED COUNT

prints COUNT seeded inks, one a line: the strokes separated by "|", each stroke "X/Y" with X and
Y comma-separated IEEE-754 single-precision bit patterns in hexadecimal (either may be empty),
a tab, and the fingerprint as 16 hexadecimal digits. An ink without strokes is written as "-".
"""
import random
import struct
import sys

MASK = (1 << 64) - 1


def mix(a, c):
    b = 0xE08C1D668B756F82
    steps = [("a", "b", "c", ">>", 43), ("b", "c", "a", "<<", 9), ("c", "a", "b", ">>", 8),
             ("a", "b", "c", ">>", 38), ("b", "c", "a", "<<", 23), ("c", "a", "b", ">>", 5),
             ("a", "b", "c", ">>", 35), ("b", "c", "a", "<<", 49), ("c", "a", "b", ">>", 11),
             ("a", "b", "c", ">>", 12), ("b", "c", "a", "<<", 18), ("c", "a", "b", ">>", 22)]
    v = {"a": a & MASK, "b": b, "c": c & MASK}
    for x, y, z, op, n in steps:
        # x -= y; x -= z; x ^= (z >> n) for the right shifts, (z << n) for the left ones, where
        # z is the value named third (the one the step shifts).
        v[x] = (v[x] - v[y]) & MASK
        v[x] = (v[x] - v[z]) & MASK
        shifted = v[z] >> n if op == ">>" else (v[z] << n) & MASK
        v[x] ^= shifted
    return v["c"]


def fingerprint(strokes):
    if not strokes:
        return 0
    h = 0
    for xs, ys in strokes:
        n = max(len(xs), len(ys))
        h = mix(n, h)
        for j in range(n):
            if j < len(xs):
                h = mix(xs[j], h)
            if j < len(ys):
                h = mix(ys[j], h)
    return h


def float_bits(value):
    return struct.unpack("<I", struct.pack("<f", value))[0]


SPECIAL = [0x00000000, 0x80000000, 0x7FC00000, 0xFFC00000, 0x7F800000, 0xFF800000, 0x00000001,
           0x3F800000]


def random_value(rng):
    if rng.random() < 0.1:
        return rng.choice(SPECIAL)
    return float_bits(rng.uniform(-1000.0, 1000.0))


def random_ink(rng):
    strokes = []
    for _ in range(rng.randrange(0, 5)):
        n = rng.randrange(0, 12)
        nx, ny = n, n
        if rng.random() < 0.2:
            nx = rng.randrange(0, 12)
        if rng.random() < 0.2:
            ny = rng.randrange(0, 12)
        strokes.append(([random_value(rng) for _ in range(nx)],
                        [random_value(rng) for _ in range(ny)]))
    return strokes


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    for _ in range(count):
        strokes = random_ink(rng)
        text = "|".join(",".join("%x" % v for v in xs) + "/" + ",".join("%x" % v for v in ys)
                        for xs, ys in strokes) or "-"
        print("%s\t%016x" % (text, fingerprint(strokes)))


if __name__ == "__main__":
    main()
