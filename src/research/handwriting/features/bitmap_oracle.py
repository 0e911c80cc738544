#!/usr/bin/python3
"""References for the bitmap and histogram tests, from scipy and numpy.

  sobel: per case "w h|bytes|kind0 features|kind1 features", features as %.9g, 3x3 Sobel
         correlation (scipy.ndimage.correlate, zeros outside) plus 0.5.
  bins:  per case "boundaries|values|bins", bins from numpy.searchsorted(side='left').
"""
import sys

import numpy as np
from scipy import ndimage

KERNELS = [
    np.array([[0.125, 0.25, 0.125], [0, 0, 0], [-0.125, -0.25, -0.125]]),
    np.array([[-0.125, 0, 0.125], [-0.25, 0, 0.25], [-0.125, 0, 0.125]]),
]


def sobel(rng):
    for _ in range(40):
        w, h = int(rng.integers(1, 12)), int(rng.integers(1, 12))
        pixels = rng.choice([0, 0, 255, 17, 128, 200], size=(h, w)).astype(np.uint8)
        values = pixels.astype(np.float32) * np.float32(0.003921569)
        out = [ndimage.correlate(values.astype(np.float64), k, mode="constant", cval=0.0) + 0.5
               for k in KERNELS]
        print("%d %d|%s|%s|%s" % (w, h, " ".join(str(v) for v in pixels.flatten()),
                                  " ".join("%.9g" % v for v in out[0].flatten()),
                                  " ".join("%.9g" % v for v in out[1].flatten())))


def bins(rng):
    for _ in range(40):
        n = int(rng.integers(1, 10))
        boundaries = np.sort(rng.choice(np.float32([-1, 0, 0.25, 0.5, 0.5, 1, 2, 3]), size=n))
        values = np.concatenate([boundaries, rng.uniform(-2, boundaries[-1], size=8).astype(np.float32)])
        found = np.searchsorted(boundaries, values, side="left")
        print("%s|%s|%s" % (" ".join("%.9g" % b for b in boundaries),
                            " ".join("%.9g" % v for v in values),
                            " ".join(str(b) for b in found)))


if __name__ == "__main__":
    rng = np.random.default_rng(62)
    {"sobel": sobel, "bins": bins}[sys.argv[1]](rng)
