#!/usr/bin/python3
"""Serialized small log-linear classifier models: a writer and a numpy reference pass.

The format: big-endian uint32 class count, input count and reserved count; one flags byte
(bit 0 output bias, bit 1 hidden layers, bit 2 first hidden layer bias, bit 4 tanh, bit 5
explicit layer count); output offset and scale (big-endian float32); the output rows (input
count bytes, plus the bias byte). With hidden layers: the layer count when explicit, then per
layer input count, output count, offset, scale and its rows (inputs plus bias bytes).

As a script, writes random test models with their reference scores:
  small_loglin_model.py --test-cases DIR [--count N] [--seed S]
"""

import argparse
import os
import struct

OUTPUT_BIAS = 1
HIDDEN_LAYERS = 2
FIRST_HIDDEN_BIAS = 4
TANH = 16
EXPLICIT_LAYER_COUNT = 32
ALIGNMENT = 16


class XorShift:
  """xorshift64*: the same numbers from the same seed on every Python."""

  def __init__(self, seed):
    self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF or 1

  def next(self):
    x = self.state
    x ^= (x >> 12)
    x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
    x ^= (x >> 27)
    self.state = x
    return ((x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF) >> 32

  def below(self, n):
    return self.next() % n

  def uniform(self, lo, hi):
    return lo + (hi - lo) * (self.next() / 4294967296.0)

  def bytes(self, n):
    return bytes(self.next() & 255 for _ in range(n))


def round_up(n):
  return (n + ALIGNMENT - 1) // ALIGNMENT * ALIGNMENT


class Layer:
  """A hidden layer: rows of inputs (+ 1 with a bias) weight bytes."""

  def __init__(self, inputs, outputs, offset, scale, rows):
    self.inputs, self.outputs, self.offset, self.scale, self.rows = (
        inputs, outputs, offset, scale, rows)


class Model:

  def __init__(self, num_classes, num_inputs, flags, output_offset, output_scale,
               output_rows, hidden=(), reserved=256):
    self.num_classes = num_classes
    self.num_inputs = num_inputs
    self.flags = flags
    self.output_offset = output_offset
    self.output_scale = output_scale
    self.output_rows = output_rows
    self.hidden = list(hidden)
    self.reserved = reserved

  def layer_has_bias(self, i):
    return i > 0 or bool(self.flags & FIRST_HIDDEN_BIAS)

  def serialize(self):
    out = bytearray(struct.pack('>IIIBff', self.num_classes, self.num_inputs, self.reserved,
                                self.flags, self.output_offset, self.output_scale))
    for row in self.output_rows:
      out += row
    if self.flags & HIDDEN_LAYERS:
      if self.flags & EXPLICIT_LAYER_COUNT:
        out += struct.pack('>I', len(self.hidden))
      for layer in self.hidden:
        out += struct.pack('>IIff', layer.inputs, layer.outputs, layer.offset, layer.scale)
        for row in layer.rows:
          out += row
    return bytes(out)


def reference_scores(model, features):
  """Log-probabilities of the classes in float64 over the dequantized weights and inputs.

  Layer inputs are quantized as the classifier does (in float32, rounding half away from zero);
  everything else is float64.
  """
  import numpy as np
  f32 = np.float32
  h = np.asarray(features, dtype=np.float64)
  for i, layer in enumerate(model.hidden if model.flags & HIDDEN_LAYERS else []):
    m = layer.inputs + (1 if model.layer_has_bias(i) else 0)
    stride = round_up(m)
    vals = h.astype(f32)
    if i > 0 and model.flags & TANH:
      vals = np.tanh(vals)
    x = np.zeros(stride, dtype=f32)
    x[:len(vals)] = vals
    if model.layer_has_bias(i):
      x[layer.inputs] = f32(1)
    lo, hi = x.min(), x.max()
    if f32(hi - lo) < f32(1e-5):
      hi = f32(lo + f32(1e-5))
    scale_up = f32(255) / f32(hi - lo)
    step = f32(1) / scale_up
    v = ((x - lo) * scale_up).astype(np.float64)
    q = np.clip(np.floor(np.nan_to_num(v) + 0.5), 0, 255)
    dequantized = np.float64(lo) + np.float64(step) * q[:m]
    w = np.array([list(row) for row in layer.rows], dtype=np.float64).reshape(layer.outputs, m)
    weights = np.float64(f32(layer.offset)) + np.float64(f32(layer.scale)) * w
    h = weights @ dequantized
  vals = h
  if model.flags & TANH:
    vals = np.tanh(vals)
  row_length = model.num_inputs + (1 if model.flags & OUTPUT_BIAS else 0)
  x = np.zeros(max(round_up(row_length), len(vals) + 1), dtype=np.float64)
  x[:len(vals)] = vals
  if model.flags & OUTPUT_BIAS:
    x[len(vals)] = 1.0
  w = np.array([list(row) for row in model.output_rows],
               dtype=np.float64).reshape(model.num_classes, row_length)
  weights = np.float64(f32(model.output_offset)) + np.float64(f32(model.output_scale)) * w
  scores = weights @ x[:row_length]
  top = scores.max()
  return scores - (top + np.log(np.exp(scores - top).sum()))


def random_model(rng):
  """A random model with 0, 1 or 2 hidden layers, every flag, sizes near multiples of 16."""

  def size():
    return max(1, 16 * (1 + rng.below(3)) + rng.below(3) - 1)

  num_hidden = rng.below(3)
  flags = rng.below(64) & (OUTPUT_BIAS | FIRST_HIDDEN_BIAS | TANH | EXPLICIT_LAYER_COUNT | 8)
  if num_hidden:
    flags |= HIDDEN_LAYERS
    if num_hidden == 2:
      flags |= EXPLICIT_LAYER_COUNT
  hidden = []
  inputs = size()
  for i in range(num_hidden):
    outputs = size()
    m = inputs + (1 if (i > 0 or flags & FIRST_HIDDEN_BIAS) else 0)
    hidden.append(Layer(inputs, outputs, rng.uniform(-0.6, -0.4), rng.uniform(0.002, 0.005),
                        [rng.bytes(m) for _ in range(outputs)]))
    inputs = outputs
  num_classes = 1 + rng.below(40)
  row_length = inputs + (1 if flags & OUTPUT_BIAS else 0)
  model = Model(num_classes, inputs, flags, rng.uniform(-1.0, -0.2), rng.uniform(0.002, 0.01),
                [rng.bytes(row_length) for _ in range(num_classes)], hidden,
                reserved=rng.below(1000))
  first_inputs = hidden[0].inputs if hidden else inputs
  return model, first_inputs


def write_test_cases(directory, count, seed):
  """case_NNN.model and case_NNN.expect: per feature vector a line "features n v..." and a line
  "scores k s..." (hex floats)."""
  os.makedirs(directory, exist_ok=True)
  rng = XorShift(seed)
  for n in range(count):
    model, first_inputs = random_model(rng)
    with open(os.path.join(directory, 'case_%03d.model' % n), 'wb') as f:
      f.write(model.serialize())
    lines = []
    for v in range(3):
      length = first_inputs if v < 2 else rng.below(first_inputs + 1)
      features = [float(__import__('numpy').float32(rng.uniform(-2.0, 2.0)))
                  for _ in range(length)]
      scores = reference_scores(model, features)
      lines.append('features %d %s' % (len(features), ' '.join(x.hex() for x in features)))
      lines.append('scores %d %s' % (len(scores), ' '.join(float(s).hex() for s in scores)))
    with open(os.path.join(directory, 'case_%03d.expect' % n), 'w') as f:
      f.write('\n'.join(lines) + '\n')


def main():
  parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
  parser.add_argument('--test-cases', required=True)
  parser.add_argument('--count', type=int, default=50)
  parser.add_argument('--seed', type=int, default=20150406)
  args = parser.parse_args()
  write_test_cases(args.test_cases, args.count, args.seed)


if __name__ == '__main__':
  main()
