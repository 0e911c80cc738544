#!/usr/bin/env python3
"""Feature readers written by python3-protobuf, and a numpy pass over feature vectors.

  reader_oracle.py readers PROTOC OUTDIR   writes default_like.pb (1315 values) and
                                           builtin_shape.pb (1088 values) to OUTDIR
  reader_oracle.py finish                  reads a raw vector, ranges and averages (one line
                                           each) and prints the vector with its pairwise
                                           products, normalised
"""
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))
FLT_MAX = float(np.finfo(np.float32).max)


def protos(protoc, out):
    py = os.path.join(out, 'py')
    os.makedirs(py, exist_ok=True)
    subprocess.run([protoc, '-I' + ROOT, '--python_out=' + py,
                    'research/handwriting/proto/imagedata.proto',
                    'research/handwriting/proto/inkfeatures.proto'], check=True)
    sys.path.insert(0, py)
    from research.handwriting.proto import inkfeatures_pb2
    return inkfeatures_pb2


def boundaries(message, rng, bins):
    values = np.sort(rng.normal(0, 5, bins - 1)).astype(np.float32).tolist()
    message.boundaries.extend(values + [FLT_MAX])


def reader(pb, rng, labels, dims):
    r = pb.InkReaderProto()
    r.alphabet.labels.extend(labels)
    r.alphabet_count.extend(int(c) for c in rng.integers(1, 1000, len(labels)))
    e = r.feature_extractor
    e.features_range.extend(rng.uniform(0.5, 2.0, dims).astype(np.float32).tolist())
    e.features_avg.extend(rng.uniform(-0.5, 0.5, dims).astype(np.float32).tolist())
    return r


def readers(protoc, out):
    pb = protos(protoc, out)
    rng = np.random.default_rng(65)
    labels = ['a', 'b', 'c', 'd', '\u22a5']

    default_like = reader(pb, rng, labels, 1315)
    e = default_like.feature_extractor
    s = e.settings
    s.pointwise_features_version = pb.InkFeatureSettings.POINTWISE_FEATURES_V2
    s.context_radii.append(4)
    e.num_pointwise_histograms = 20
    e.num_context_histograms = 9
    e.bitmap_dimensionality = 1024
    for _ in range(20):
        boundaries(e.pointwise_histogram_boundaries.add(), rng, 10)
    for _ in range(9):
        boundaries(e.context_histogram_boundaries.add(), rng, 10)
    default_like.produce_garbage = True

    builtin = reader(pb, rng, labels, 1088)
    e = builtin.feature_extractor
    s = e.settings
    s.pointwise_features = False
    s.stroke_count_feature = False
    s.context_features = False
    s.bitmap_feature_size = 8
    s.eight_direction_features = True
    s.eight_direction_feature_settings.add()
    s.eight_direction_feature_settings.add().pen_up_weight = 0.0
    e.bitmap_dimensionality = 64
    for name, message in (('default_like', default_like), ('builtin_shape', builtin)):
        with open(os.path.join(out, name + '.pb'), 'wb') as f:
            f.write(message.SerializeToString())


def finish():
    raw, ranges, averages = (np.array(line.split(), dtype=np.float32)
                             for line in sys.stdin.read().strip().split('\n'))
    n = len(raw)
    products = [np.float32(raw[i]) * np.float32(raw[j]) for i in range(n) for j in range(i, n)]
    full = np.concatenate([raw, np.array(products, dtype=np.float32)])
    print(' '.join('%.9g' % v for v in (full - averages) / ranges))


if __name__ == '__main__':
    if sys.argv[1] == 'readers':
        readers(sys.argv[2], sys.argv[3])
    else:
        finish()
