#!/usr/bin/python3
"""References for the eight-direction tests, from numpy.

  solve: per case "left middle right new_left new_right|c0 c1 c2", the quadratic through the
         three points by numpy.linalg.solve.
  cells: per case "C R W H r|planes|normaliser|features": random sparse planes (P = 2) and their
         cell features by a dense brute force over every pixel and cell within the radius.
"""
import sys

import numpy as np

f32 = np.float32


def solve(rng):
    for _ in range(50):
        left = float(f32(rng.uniform(-50, 50)))
        right = float(f32(left + rng.uniform(4, 80)))
        middle = float(f32(rng.uniform(left + 1, right - 1)))
        nl = float(f32(rng.uniform(-20, 20)))
        nr = float(f32(nl + rng.uniform(1, 100)))
        xs = np.array([left, middle, right])
        a = np.stack([np.ones(3), xs, xs * xs], axis=1)
        c = np.linalg.solve(a, np.array([nl, (nl + nr) / 2, nr]))
        print("%.9g %.9g %.9g %.9g %.9g|%.9g %.9g %.9g" % (left, middle, right, nl, nr, *c))


def gauss(offsets, delta):
    g = f32(2.0) / f32(delta)
    f = f32(-2.0) / f32(delta * delta)
    o = offsets.astype(np.float32)
    return (g * np.exp(f * (o * o))).astype(np.float32)


def cells(rng):
    for C, R, W, H, r in [(8, 8, 64, 64, 2), (4, 4, 32, 32, 1), (13, 8, 104, 64, 2), (3, 2, 12, 10, 0)]:
        delta = H // R
        t = W // C
        V = np.stack([gauss(np.arange(H) + 0.5 - (i + 0.5) * delta, delta) for i in range(R)])
        if W == H and C == R:
            U = V
        else:
            U = np.stack([gauss(np.arange(W) + 0.5 - t * (j + 0.5), delta) for j in range(C)])
        planes = np.where(rng.random((2, H, W)) < 0.1, rng.uniform(0, 3, (2, H, W)), 0).astype(np.float32)
        rows = np.arange(H) // delta
        cols = np.arange(W) // t
        N = np.zeros((R, C))
        out = np.zeros((2, R, C))
        for i in range(R):
            for j in range(C):
                mask = (np.abs(rows - i) <= r)[:, None] & (np.abs(cols - j) <= r)[None, :]
                w = np.outer(V[i].astype(np.float64), U[j].astype(np.float64)) * mask
                N[i, j] = w.sum()
                for p in range(2):
                    out[p, i, j] = (planes[p] * w).sum()
        out /= N[None, :, :]
        print("%d %d %d %d %d|%s|%s|%s" % (C, R, W, H, r, " ".join("%.9g" % v for v in planes.flatten()),
                                           " ".join("%.9g" % v for v in N.flatten()),
                                           " ".join("%.9g" % v for v in out.flatten())))


if __name__ == "__main__":
    rng = np.random.default_rng(63)
    {"solve": solve, "cells": cells}[sys.argv[1]](rng)
