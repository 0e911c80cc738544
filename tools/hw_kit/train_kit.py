#!/usr/bin/python3
"""Trains a handwriting kit from stroke skeletons and packs it for the bundle road.

  train_kit.py --skeletons FILE --counts FILE --words FILE --tools DIR --out DIR
               [--classes N] [--per-class K] [--epochs E] [--seed S] [--threads T]
               [--sources TEXT]

--skeletons, --counts and --words are what fetch_stroke_data.py writes (or the test's own
small files); --tools the build's tools directory (hw_ink_features, pack_recognizer_bundle,
build_char_lm). Stages, each with a progress line:
  1. classes: the N most frequent characters that have a skeleton, and the garbage label;
  2. inks: K inks per class from the writer model (tools/hw_kit/writer.py), and garbage inks
     (stroke prefixes and suffixes of a character, and the end of one character with the start
     of the next in a written pair);
  3. features: the project's own extractor over every ink (hw_ink_features);
  4. classifier: 1088 features -> 128 tanh -> N + 1 softmax, trained with Adam in numpy over
     the features normalised by their averages and ranges from the data, then quantized to
     bytes with each layer's offset and scale from its weights;
  5. kit: the feature reader, RecognizerSpec and character classes (protoc-encoded), packed
     with the model by pack_recognizer_bundle into OUT/recognizer.bundle, and a character
     language model of the words (build_char_lm) in OUT/char.lm.
OUT/kit.txt records the kit: classes, sizes, the sources line, training figures. OUT/work (the
inks, features and encoded parts) is removed at the end unless --keep-work is given.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..'))
sys.path.insert(0, HERE)
import gen_builtin_feature_reader as reader_shape  # noqa: E402
import small_loglin_model as slm  # noqa: E402
import writer  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
GARBAGE = '\u22a5'
DIMENSIONS = 1088
HIDDEN = 128
BUILTIN = os.path.join(ROOT, 'src/research/handwriting/mobile/jni/builtin')


def progress(stage, text, started):
    print('train_kit: %s: %s (%.1f s)' % (stage, text, time.time() - started), flush=True)


def read_counts(path):
    out = []
    for line in open(path, encoding='utf-8'):
        parts = line.rstrip('\n').split('\t')
        if len(parts) == 2 and parts[1].isdigit():
            out.append((parts[0], int(parts[1])))
    return out


def garbage_inks(rng, style, skeletons, classes, count):
    """Inks that are no character: a prefix or suffix of a character's strokes, or the last
    strokes of one character with the first of the next in a pair written side by side."""
    out = []
    many = [c for c in classes if len(skeletons[c]) >= 2]
    while len(out) < count and many:
        kind = rng.random()
        if kind < 0.5:
            c = many[rng.integers(len(many))]
            ink, _, _ = style.draw(skeletons[c], 40.0, 60.0)
            if len(ink) < 2:
                continue
            k = int(rng.integers(1, len(ink)))
            out.append(ink[:k] if kind < 0.25 else ink[k:])
        else:
            a, b = classes[rng.integers(len(classes))], classes[rng.integers(len(classes))]
            first, second = style.word([skeletons[a], skeletons[b]])
            ka = int(rng.integers(1, len(first) + 1))
            kb = int(rng.integers(1, len(second) + 1))
            if ka == len(first) and kb == len(second):
                ka = max(1, ka - 1)
            out.append(first[len(first) - ka:] + second[:kb])
    return out


def write_inks(path, labelled):
    with open(path, 'w', encoding='utf-8') as f:
        for label, strokes in labelled:
            f.write(writer.ink_line(label, strokes) + '\n')


def reader_text(labels, counts, ranges, averages):
    out = ['alphabet {']
    out += ['  labels: %s' % reader_shape.quote(label) for label in labels]
    out.append('}')
    out.append('feature_extractor {')
    out += reader_shape.settings_lines()
    out += ['  features_range: %.9g' % v for v in ranges]
    out += ['  features_avg: %.9g' % v for v in averages]
    out.append('}')
    out += ['produce_garbage: true', 'produce_characters: true', 'feature_subset: ""']
    out += reader_shape.vector_description_lines()
    out += ['alphabet_count: %d' % max(1, c) for c in counts]
    return '\n'.join(out) + '\n'


def spec_text():
    """The built-in RecognizerSpec with the bundle's own classifier and language model, and
    cuts at stroke boundaries (the kit has no trained cut classifier)."""
    text = open(os.path.join(BUILTIN, 'zh20150406_wemoji_i18n_bundle_recognizer.textproto'),
                encoding='utf-8').read()
    text = text.replace('classifier_name: "COMPILED:zh20150406_wemoji_i18n_bundle_char"',
                        'classifier_name: "BUNDLED"')
    text = text.replace('wordlm_path: ""', 'wordlm_path: ""\nlm_path: "BUNDLED"')
    text = text.replace('enable_cut_features: true', 'enable_cut_features: false')
    start = text.index('  segmenter_spec {')
    end = text.index('  }\n', start) + 4
    return text[:start] + '  segmenter_spec { segmenter: STROKE_BOUNDARY }\n' + text[end:]


def encode(text, proto, message, out, protoc):
    subprocess.run([protoc, '-I', os.path.join(ROOT, 'src'), '--encode=' + message, proto],
                   input=text.encode('utf-8'), stdout=open(out, 'wb'), check=True)


def features(tools, reader_pb, inks, out, threads):
    subprocess.run([os.path.join(tools, 'hw_ink_features'), reader_pb, inks, out, str(threads)],
                   check=True, env=dict(os.environ, HMM_LOG_LEVEL='ERROR'))
    return np.fromfile(out, dtype='<f4').reshape(-1, DIMENSIONS)


def train(x, y, classes, epochs, seed, log):
    """Adam on the softmax loss of 1088 -> 128 tanh -> classes; float32."""
    rng = np.random.default_rng(seed)
    n = x.shape[0]
    w1 = (rng.normal(0, 1, (DIMENSIONS + 1, HIDDEN)) / np.sqrt(DIMENSIONS)).astype(np.float32)
    w2 = (rng.normal(0, 1, (HIDDEN + 1, classes)) / np.sqrt(HIDDEN)).astype(np.float32)
    params = [w1, w2]
    m = [np.zeros_like(p) for p in params]
    v = [np.zeros_like(p) for p in params]
    step, batch, decay = 0, 256, 1e-5
    ones = np.ones((batch, 1), dtype=np.float32)
    for epoch in range(epochs):
        lr = 2e-3 * (0.5 * (1 + np.cos(np.pi * epoch / epochs))) + 1e-4
        order = rng.permutation(n)
        loss = 0.0
        for start in range(0, n - batch + 1, batch):
            idx = order[start:start + batch]
            xb = np.hstack([x[idx], ones])
            h = np.tanh(xb @ w1)
            hb = np.hstack([h, ones])
            z = hb @ w2
            z -= z.max(axis=1, keepdims=True)
            p = np.exp(z)
            p /= p.sum(axis=1, keepdims=True)
            loss -= np.log(p[np.arange(batch), y[idx]] + 1e-12).sum()
            p[np.arange(batch), y[idx]] -= 1.0
            p /= batch
            g2 = hb.T @ p + decay * w2
            dh = (p @ w2[:HIDDEN].T) * (1 - h * h)
            g1 = xb.T @ dh + decay * w1
            step += 1
            for i, g in enumerate((g1, g2)):
                m[i] = 0.9 * m[i] + 0.1 * g
                v[i] = 0.999 * v[i] + 0.001 * g * g
                mh = m[i] / (1 - 0.9 ** step)
                vh = v[i] / (1 - 0.999 ** step)
                params[i] -= (lr * mh / (np.sqrt(vh) + 1e-8)).astype(np.float32)
        log('epoch %d loss %.4f' % (epoch + 1, loss / max(1, n - n % batch)))
    return w1, w2


def quantize(w):
    """Bytes of a layer's weights (outputs x inputs+1) with its offset and scale."""
    offset = float(np.float32(w.min()))
    scale = float(np.float32(max(float(w.max() - w.min()), 1e-6) / 255.0))
    q = np.clip(np.floor((w - offset) / scale + 0.5), 0, 255).astype(np.uint8)
    return q, offset, scale


def model_bytes(w1, w2, classes):
    q1, o1, s1 = quantize(w1.T)
    q2, o2, s2 = quantize(w2.T)
    hidden = slm.Layer(DIMENSIONS, HIDDEN, o1, s1, [bytes(r) for r in q1])
    flags = slm.OUTPUT_BIAS | slm.HIDDEN_LAYERS | slm.FIRST_HIDDEN_BIAS | slm.TANH
    model = slm.Model(classes, HIDDEN, flags, o2, s2, [bytes(r) for r in q2], [hidden])
    dequantized = (o1 + s1 * q1.astype(np.float32)).T, (o2 + s2 * q2.astype(np.float32)).T
    return model.serialize(), dequantized


def accuracy(w1, w2, x, y):
    ones = np.ones((x.shape[0], 1), dtype=np.float32)
    h = np.tanh(np.hstack([x, ones]) @ w1)
    z = np.hstack([h, ones]) @ w2
    return float((z.argmax(axis=1) == y).mean())


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--skeletons', required=True)
    ap.add_argument('--counts', required=True)
    ap.add_argument('--words', required=True)
    ap.add_argument('--tools', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--classes', type=int, default=3000)
    ap.add_argument('--per-class', type=int, default=40)
    ap.add_argument('--epochs', type=int, default=12)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--threads', type=int, default=os.cpu_count() or 1)
    ap.add_argument('--protoc', default='protoc')
    ap.add_argument('--sources', default='')
    ap.add_argument('--garbage-share', type=float, default=0.25,
                    help='garbage inks per character ink')
    ap.add_argument('--keep-work', action='store_true',
                    help='keep OUT/work (the inks, features and encoded parts)')
    args = ap.parse_args()
    started = time.time()
    os.makedirs(args.out, exist_ok=True)
    work = os.path.join(args.out, 'work')
    os.makedirs(work, exist_ok=True)

    skeletons = json.load(open(args.skeletons, encoding='utf-8'))
    ranked = [(c, n) for c, n in read_counts(args.counts) if c in skeletons]
    ranked = ranked[:args.classes]
    classes = [c for c, _ in ranked]
    labels = classes + [GARBAGE]
    index = {c: i for i, c in enumerate(labels)}
    total = sum(n for _, n in ranked)
    coverage = total / max(1, sum(n for _, n in read_counts(args.counts)))
    progress('classes', '%d characters (%.1f%% of the counted characters) and the garbage '
             'label' % (len(classes), 100 * coverage), started)

    rng = np.random.default_rng(args.seed)
    style = writer.Style(rng, writer.TRAIN)
    labelled = []
    for c in classes:
        for _ in range(args.per_class):
            ink, _, _ = style.draw(skeletons[c], 40.0, 60.0)
            labelled.append((c, ink))
    garbage = garbage_inks(rng, style, skeletons, classes,
                           max(50, int(len(labelled) * args.garbage_share)))
    labelled += [(GARBAGE, g) for g in garbage]
    inks_path = os.path.join(work, 'train.inks')
    write_inks(inks_path, labelled)
    progress('inks', '%d character inks, %d garbage inks' % (len(labelled) - len(garbage),
                                                              len(garbage)), started)

    recognizer_pb, reader_pb = os.path.join(work, 'recognizer.pb'), os.path.join(work, 'reader.pb')
    proto_dir = os.path.join(ROOT, 'src')
    reader_proto = 'research/handwriting/proto/inkfeatures.proto'
    raw_reader = reader_text(labels, [1] * len(labels), [], [])
    encode(raw_reader, reader_proto, 'research_handwriting.InkReaderProto',
           os.path.join(work, 'raw_reader.pb'), args.protoc)
    x = features(args.tools, os.path.join(work, 'raw_reader.pb'), inks_path,
                 os.path.join(work, 'train.f32'), args.threads)
    y = np.array([index[label] for label, _ in labelled], dtype=np.int64)
    del labelled
    averages = x.mean(axis=0).astype(np.float32)
    spread = x.std(axis=0).astype(np.float32)
    # A range floor keeps rare values from dominating the classifier's 8-bit input grid.
    floor = np.float32(max(1e-3, 0.25 * float(np.median(spread[spread > 0])) if
                           (spread > 0).any() else 1.0))
    ranges = np.maximum(spread, floor).astype(np.float32)
    x = ((x - averages) / ranges).astype(np.float32)
    progress('features', '%d vectors of %d' % x.shape, started)

    held = rng.random(len(y)) < 0.05
    w1, w2 = train(x[~held], y[~held], len(labels), args.epochs, args.seed,
                   lambda text: progress('classifier', text, started))
    model, (d1, d2) = model_bytes(w1, w2, len(labels))
    float_acc, quant_acc = accuracy(w1, w2, x[held], y[held]), accuracy(d1, d2, x[held], y[held])
    progress('classifier', 'held-out vectors top-1 %.4f (float) %.4f (quantized)' %
             (float_acc, quant_acc), started)

    counts = [n for _, n in ranked] + [max(1, total)]
    encode(reader_text(labels, counts, ranges, averages), reader_proto,
           'research_handwriting.InkReaderProto', reader_pb, args.protoc)
    encode(spec_text(), 'research/handwriting/proto/recognizer_spec.proto',
           'research_handwriting.RecognizerSpec', recognizer_pb, args.protoc)
    model_path = os.path.join(work, 'char_model.bin')
    open(model_path, 'wb').write(model)
    classes_path = os.path.join(work, 'char_classes.txt')
    open(classes_path, 'wb').write(open(os.path.join(
        BUILTIN, 'zh20150406_wemoji_i18n_bundle_char_classes.txt'), 'rb').read())
    segmenter_path = os.path.join(work, 'segmenter_model.bin')
    open(segmenter_path, 'wb').close()
    bundle = os.path.join(args.out, 'recognizer.bundle')
    subprocess.run([os.path.join(args.tools, 'pack_recognizer_bundle'), bundle, recognizer_pb,
                    reader_pb, model_path, classes_path, segmenter_path], check=True)
    known = set(classes)
    lm_text = os.path.join(work, 'lm_words.txt')
    with open(lm_text, 'w', encoding='utf-8') as f:
        for word, n in read_counts(args.words):
            if all(c in known for c in word):
                f.write((word + '\n') * min(50, max(1, n // 2000)))
    lm = os.path.join(args.out, 'char.lm')
    subprocess.run([os.path.join(args.tools, 'build_char_lm'), '3', lm_text, lm], check=True)
    with open(os.path.join(args.out, 'kit.txt'), 'w', encoding='utf-8') as f:
        f.write('classes %d\nbundle_bytes %d\nlm_bytes %d\nheld_out_top1 %.4f %.4f\n'
                'seconds %.1f\nsources %s\n' % (len(classes), os.path.getsize(bundle),
                                                os.path.getsize(lm), float_acc, quant_acc,
                                                time.time() - started, args.sources))
        f.write('labels %s\n' % ''.join(classes))
    if not args.keep_work:
        shutil.rmtree(work)
    progress('kit', '%s (%d bytes), %s (%d bytes)' % (bundle, os.path.getsize(bundle), lm,
                                                     os.path.getsize(lm)), started)


if __name__ == '__main__':
    main()
