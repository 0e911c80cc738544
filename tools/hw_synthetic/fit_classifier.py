#!/usr/bin/python3
"""Fits the trained parts of a character classifier to feature values, in numpy.

  fit_classifier.py boundaries VALUES BINS
      VALUES: per point a line "p v..." (per-point values) or "c v..." (context values).
      Prints per value a line "p b..." / "c b...": BINS - 1 quantiles and FLT_MAX.
  fit_classifier.py train TRAIN TEST OUT
      TRAIN, TEST: per ink a line "label v...". Writes OUT (a small log-linear model with a
      bias and no hidden layer, quantized by tools/small_loglin_model.py), OUT.norm (ranges
      and averages, one line each) and OUT.argmax (the model's best class for each TEST line,
      from numpy's pass over the normalised vectors).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import small_loglin_model  # noqa: E402

FLT_MAX = float(np.finfo(np.float32).max)


def boundaries(path, bins):
    rows = {'p': [], 'c': []}
    for line in open(path):
        kind, *values = line.split()
        rows[kind].append([float(v) for v in values])
    for kind in ('p', 'c'):
        if not rows[kind]:
            continue
        data = np.array(rows[kind], dtype=np.float64)
        for k in range(data.shape[1]):
            q = np.quantile(data[:, k], [(j + 1) / bins for j in range(bins - 1)])
            values = [float(np.float32(v)) for v in np.maximum.accumulate(q)] + [FLT_MAX]
            print(kind + ' ' + ' '.join('%.9g' % v for v in values))


def read(path):
    labels, rows = [], []
    for line in open(path):
        label, *values = line.split()
        labels.append(int(label))
        rows.append([float(v) for v in values])
    return np.array(labels), np.array(rows, dtype=np.float32)


def train(train_path, test_path, out):
    labels, x = read(train_path)
    _, test = read(test_path)
    classes = labels.max() + 1
    avg = x.mean(axis=0).astype(np.float32)
    spread = x.std(axis=0).astype(np.float32)
    ranges = np.where(spread > 1e-6, spread, np.float32(1)).astype(np.float32)
    xn = ((x - avg) / ranges).astype(np.float64)
    n, d = xn.shape
    xb = np.hstack([xn, np.ones((n, 1))])
    y = np.eye(classes)[labels]
    w = np.zeros((d + 1, classes))
    for _ in range(400):
        z = xb @ w
        z -= z.max(axis=1, keepdims=True)
        p = np.exp(z)
        p /= p.sum(axis=1, keepdims=True)
        w -= 0.5 * (xb.T @ (p - y) / n + 1e-3 * w)
    weights = w.T  # classes x (d + 1), the bias last
    offset = float(np.float32(weights.min()))
    scale = float(np.float32((weights.max() - weights.min()) / 255.0))
    q = np.clip(np.floor((weights - offset) / scale + 0.5), 0, 255).astype(np.uint8)
    model = small_loglin_model.Model(int(classes), d, small_loglin_model.OUTPUT_BIAS, offset,
                                     scale, [bytes(row) for row in q])
    with open(out, 'wb') as f:
        f.write(model.serialize())
    with open(out + '.norm', 'w') as f:
        f.write(' '.join('%.9g' % v for v in ranges) + '\n')
        f.write(' '.join('%.9g' % v for v in avg) + '\n')
    testn = (test - avg) / ranges
    with open(out + '.argmax', 'w') as f:
        for row in testn:
            f.write('%d\n' % int(np.argmax(small_loglin_model.reference_scores(model, row))))


if __name__ == '__main__':
    if sys.argv[1] == 'boundaries':
        boundaries(sys.argv[2], int(sys.argv[3]))
    else:
        train(sys.argv[2], sys.argv[3], sys.argv[4])
