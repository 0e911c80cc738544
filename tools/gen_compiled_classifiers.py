#!/usr/bin/python3
"""Writes the weight tables of the two compiled-in classifiers, and the same weights as
serialized models for the tests.

  gen_compiled_classifiers.py --classes N --out DIR

DIR/char_tables.bin and DIR/segmenter_tables.bin hold the in-memory form the classifiers point
at (native little-endian counts and floats, rows zero-filled to their stride):
  char:      hidden layer 0, output weights, scales, offsets, strides, input counts, output counts
  segmenter: hidden layer 1, hidden layer 0, output weights, then the same five arrays.
DIR/char_model.bin and DIR/segmenter_model.bin are the serialized twins, and
DIR/*_row_sums.txt the row sums of each hidden layer, one line per layer. The bytes depend on the
seed (and the class count) alone.
"""

import argparse
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import small_loglin_model as slm  # noqa: E402

FLAGS = slm.OUTPUT_BIAS | slm.HIDDEN_LAYERS | slm.FIRST_HIDDEN_BIAS | slm.TANH

# (inputs, outputs, offset, scale) per hidden layer, output offset and scale, inputs and
# classes; the class count of the char model is the build's setting.
CHAR = dict(layers=[(1088, 128, -3.580453, 0.032549758)], output=(-3.70266, 0.100561),
            inputs=128, explicit=False, seed=1)
SEGMENTER = dict(layers=[(24, 64, -8.0625, 0.0625), (64, 8, -7.71875, 0.04595588)],
                 output=(-1.6875, 0.0143689), inputs=8, classes=2, explicit=True, seed=2)


def pad(row, stride):
  return row + bytes(stride - len(row))


def build(spec, classes):
  rng = slm.XorShift(spec['seed'])
  hidden = []
  for i, (inputs, outputs, offset, scale) in enumerate(spec['layers']):
    m = inputs + 1
    hidden.append(slm.Layer(inputs, outputs, offset, scale,
                            [rng.bytes(m) for _ in range(outputs)]))
  row_length = spec['inputs'] + 1
  flags = FLAGS | (slm.EXPLICIT_LAYER_COUNT if spec['explicit'] else 0)
  return slm.Model(classes, spec['inputs'], flags, spec['output'][0], spec['output'][1],
                   [rng.bytes(row_length) for _ in range(classes)], hidden)


def tables(model, layer_order):
  out = bytearray()
  for i in layer_order:
    layer = model.hidden[i]
    stride = slm.round_up(layer.inputs + 1)
    for row in layer.rows:
      out += pad(row, stride)
  output_stride = slm.round_up(model.num_inputs + 1)
  for row in model.output_rows:
    out += pad(row, output_stride)
  layers = model.hidden
  out += struct.pack('<%df' % len(layers), *[l.scale for l in layers])
  out += struct.pack('<%df' % len(layers), *[l.offset for l in layers])
  out += struct.pack('<%dI' % len(layers), *[slm.round_up(l.inputs + 1) for l in layers])
  out += struct.pack('<%dI' % len(layers), *[l.inputs for l in layers])
  out += struct.pack('<%dI' % len(layers), *[l.outputs for l in layers])
  return bytes(out)


def write_if_changed(path, data):
  if os.path.exists(path):
    with open(path, 'rb') as f:
      if f.read() == data:
        return
  with open(path, 'wb') as f:
    f.write(data)


def main():
  parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
  parser.add_argument('--classes', type=int, required=True)
  parser.add_argument('--out', required=True)
  args = parser.parse_args()
  os.makedirs(args.out, exist_ok=True)
  char = build(CHAR, args.classes)
  segmenter = build(SEGMENTER, SEGMENTER['classes'])
  write_if_changed(os.path.join(args.out, 'char_tables.bin'), tables(char, [0]))
  write_if_changed(os.path.join(args.out, 'char_model.bin'), char.serialize())
  write_if_changed(os.path.join(args.out, 'segmenter_tables.bin'), tables(segmenter, [1, 0]))
  write_if_changed(os.path.join(args.out, 'segmenter_model.bin'), segmenter.serialize())
  # Per layer, per row, the sum of the used weight bytes: what the classifiers compute at load.
  for name, model in (('char', char), ('segmenter', segmenter)):
    lines = [' '.join(str(sum(row)) for row in layer.rows) for layer in model.hidden]
    write_if_changed(os.path.join(args.out, name + '_row_sums.txt'),
                     ('\n'.join(lines) + '\n').encode())


if __name__ == '__main__':
  main()
