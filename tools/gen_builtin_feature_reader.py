#!/usr/bin/python3
"""Writes the text form of the built-in recognizer's feature reader (an InkReaderProto), which
protoc encodes at build time.

  gen_builtin_feature_reader.py --classes N [--out FILE]

No trained reader exists: the shape is the built-in one (one-code-point labels with the garbage
label last, 1088 normalisation ranges and averages, the three-block vector description, the
built-in feature settings) and the numbers are synthetic, from a fixed seed. The text depends
on N alone.
"""

import argparse
import random
import sys

GARBAGE = '\u22a5'
DIMENSIONS = 1088
RANGE_BAND = (0.3988, 1.8283)
AVERAGE_BAND = (0.0000294, 0.5257)
GARBAGE_COUNT = 5736269
MIN_COUNT = 88


def labels(classes):
  """N labels of one code point each: digits, Latin letters, then CJK; the garbage label last."""
  chars = [chr(c) for c in range(0x30, 0x3a)] + [chr(c) for c in range(0x61, 0x7b)]
  chars += [chr(c) for c in range(0x41, 0x5b)]
  chars = chars[:classes - 1]
  chars += [chr(0x4e00 + i) for i in range(classes - 1 - len(chars))]
  return chars + [GARBAGE]


def band(rng, low, high, count):
  """`count` values in [low, high], both ends included once."""
  values = [low, high] + [rng.uniform(low, high) for _ in range(count - 2)]
  return ['%.7g' % v for v in values]


def quote(label):
  return '"%s"' % ''.join('\\%03o' % b for b in label.encode('utf-8'))


EIGHT_DIRECTION = ('feature_type: EIGHT_DIRECTION pen_up_weight: %s '
                   'normalize_on_connected_ink: true nonlinear_normalization: true '
                   'keep_aspect_ratio: false image_size: 32 grid_size: 8 direction_sectors: 8 '
                   'direction_planes: 8 endpoint_planes: false thicken: false sampling_reach: 1')


def settings_lines():
  """The feature extractor's size fields and settings block: the built-in feature shape."""
  out = []
  out.append('  num_pointwise_histograms: 0')
  out.append('  num_context_histograms: 0')
  out.append('  bitmap_dimensionality: 64')
  out.append('  settings {')
  out.append('    word_level_preprocessing_settings { normalize_size: false resample: false '
             'multi_line_heuristic: false x_origin_at_first_point: true '
             'normalize_size_by_first_stroke: true }')
  out.append('    char_level_preprocessing_settings { normalize_size: false resample: false }')
  out.append('    pointwise_features: false stroke_count_feature: false bitmap_features: true')
  out.append('    bitmap_feature_size: 8 stroke_direction_features: false context_features: false')
  out.append('    eight_direction_features: true char_global_features: false sobel_features: false')
  out.append('    oriented_bitmap_features: false')
  out.append('    eight_direction_feature_settings { %s }' % (EIGHT_DIRECTION % '1.0'))
  out.append('    eight_direction_feature_settings { %s }' % (EIGHT_DIRECTION % '0.0'))
  out.append('  }')
  return out


def vector_description_lines():
  """The three-block description of the 1088-value vector."""
  out = ['feature_vector_description {']
  for kind, interval in (('BITMAP', '[0,64)'), ('EIGHT_DIRECTION', '[64,576)'),
                         ('EIGHT_DIRECTION', '[576,1088)')):
    out.append('  feature_type: %s index_interval: "%s"' % (kind, interval))
  out.append('}')
  return out


def reader_text(classes):
  rng = random.Random(20150406)
  out = []
  out.append('alphabet {')
  for label in labels(classes):
    out.append('  labels: %s' % quote(label))
  out.append('}')
  out.append('feature_extractor {')
  out += settings_lines()
  for value in band(rng, RANGE_BAND[0], RANGE_BAND[1], DIMENSIONS):
    out.append('  features_range: %s' % value)
  for value in band(rng, AVERAGE_BAND[0], AVERAGE_BAND[1], DIMENSIONS):
    out.append('  features_avg: %s' % value)
  out.append('}')
  out.append('produce_garbage: true')
  out.append('produce_characters: true')
  out.append('feature_subset: ""')
  out += vector_description_lines()
  counts = [MIN_COUNT] + [rng.randint(MIN_COUNT, 60000) for _ in range(classes - 2)]
  for count in counts + [GARBAGE_COUNT]:
    out.append('alphabet_count: %d' % count)
  return '\n'.join(out) + '\n'


def main():
  parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
  parser.add_argument('--classes', type=int, required=True)
  parser.add_argument('--out')
  args = parser.parse_args()
  if args.classes < 2:
    sys.exit('need at least 2 classes')
  text = reader_text(args.classes)
  if args.out:
    try:
      with open(args.out) as f:
        if f.read() == text:
          return
    except OSError:
      pass
    with open(args.out, 'w') as f:
      f.write(text)
  else:
    sys.stdout.write(text)


if __name__ == '__main__':
  main()
