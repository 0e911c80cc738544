#!/usr/bin/python3
"""Trains a handwriting kit from stroke skeletons and packs it for the bundle road.

  train_kit.py --skeletons FILE --counts FILE --words FILE --tools DIR --out DIR
               [--classes N] [--per-class K] [--epochs E] [--seed S] [--threads T]
               [--cut-inks C] [--sources TEXT]

--skeletons, --counts and --words are what fetch_stroke_data.py writes (or the test's own
small files); --tools the build's tools directory (hw_ink_features, pack_recognizer_bundle,
build_char_lm). Stages, each with progress lines (at least every 15 seconds, with what is done
and what is left):
  1. classes: the N most frequent characters that have a skeleton, and the garbage label;
  2. inks: K inks per class from the writer model (tools/hw_kit/writer.py), garbage inks
     (stroke prefixes and suffixes of a character, and the end of one character with the start
     of the next in a written pair), and C inks of 1-4 characters side by side whose stroke
     boundaries are marked as cuts (between characters) or not (inside one); written by T
     processes a chunk at a time, each chunk from its own seed, so the inks do not depend on T;
  3. features: the project's own extractor over every ink (hw_ink_features), read back a block
     at a time and kept normalised in half precision;
  4. classifier: 1088 features -> 128 tanh -> N + 1 softmax, trained with Adam in numpy over
     the features normalised by their averages and ranges from the data, then quantized to
     bytes with each layer's offset and scale from its weights;
  5. cuts: the cut classifier the classifier segmenter asks at every stroke boundary (the
     first and last points of the 3 strokes before it and the 3 from it on, in the ink's box)
     -> 32 tanh -> cut / no cut, trained and quantized alike;
  6. kit: the feature reader, RecognizerSpec and character classes (protoc-encoded), packed
     with both models by pack_recognizer_bundle into OUT/recognizer.bundle, and a character
     language model of the words (build_char_lm) in OUT/char.lm.
OUT/kit.txt records the kit: classes, sizes, the sources line, training figures. OUT/work (the
inks, features and encoded parts) is removed at the end unless --keep-work is given.
"""
import argparse
import json
import multiprocessing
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
# The classifier segmenter's window (the built-in segmenter spec's strokes before and after).
CUT_BEFORE, CUT_AFTER = 3, 3
CUT_HIDDEN = 32
# Inks a generation task writes; tasks are seeded by their number, so chunks are reproducible.
CHUNK_INKS = 2000
# Seconds between progress lines of a long stage (the promise is one at least every 15 s; a
# line of the feature and training stages waits for the chunk or batch in hand).
REPORT_SECONDS = 7.0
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


def cut_inks(rng, style, skeletons, classes, count):
    """Inks of 1-4 characters side by side, each with its marks: one per stroke boundary, '1'
    where a character starts and '0' inside a character."""
    out = []
    for _ in range(count):
        length = int(rng.choice(4, p=(0.25, 0.3, 0.25, 0.2))) + 1
        chars = [classes[i] for i in rng.integers(len(classes), size=length)]
        pieces = style.word([skeletons[c] for c in chars])
        marks = ''.join(('1' if k == 0 else '0') for piece in pieces
                        for k in range(len(piece)))[1:]
        out.append((marks, [s for piece in pieces for s in piece]))
    return out


# What the generation processes read, set before they fork.
_GENERATION = {}


def generate(task):
    """The ink lines of one task, and the class index of each line (-1 for cut inks)."""
    kind, number, first, count = task
    g = _GENERATION
    rng = np.random.default_rng([g['seed'], ('char', 'garbage', 'cut').index(kind), number])
    style = writer.Style(rng, writer.TRAIN)
    if kind == 'char':
        labelled = [(c, style.draw(g['skeletons'][c], 40.0, 60.0)[0])
                    for c in g['classes'][first:first + count] for _ in range(g['per_class'])]
    elif kind == 'garbage':
        labelled = [(GARBAGE, ink) for ink in
                    garbage_inks(rng, style, g['skeletons'], g['classes'], count)]
    else:
        labelled = cut_inks(rng, style, g['skeletons'], g['classes'], count)
    index = g['index']
    text = ''.join(writer.ink_line(label, strokes) + '\n' for label, strokes in labelled)
    return kind, text, [index.get(label, -1) for label, _ in labelled]


def generation_tasks(classes, per_class, garbage, cuts):
    per_task = max(1, CHUNK_INKS // max(1, per_class))
    tasks = [('char', k, first, min(per_task, len(classes) - first))
             for k, first in enumerate(range(0, len(classes), per_task))]
    # A cut ink holds 2.5 characters on average: its tasks are smaller, to take as long.
    for kind, total, size in (('garbage', garbage, CHUNK_INKS), ('cut', cuts, CHUNK_INKS // 4)):
        tasks += [(kind, k, 0, min(size, total - first))
                  for k, first in enumerate(range(0, total, size))]
    return tasks


def write_inks(tasks, paths, threads, report):
    """Runs the tasks on `threads` processes and writes their lines in task order to
    paths[kind] ('char' and 'garbage' share one file); the class index of every character and
    garbage line, in file order."""
    total = sum(count * (_GENERATION['per_class'] if kind == 'char' else 1)
                for kind, _, _, count in tasks)
    files = {path: open(path, 'w', encoding='utf-8') for path in set(paths.values())}
    labels, done, last = [], 0, time.time()
    with multiprocessing.get_context('fork').Pool(max(1, threads)) as pool:
        results = pool.imap(generate, tasks)
        for _ in tasks:
            while True:
                try:
                    kind, text, indices = results.next(
                        timeout=max(0.1, REPORT_SECONDS - (time.time() - last)))
                    break
                except multiprocessing.TimeoutError:
                    report('%d of %d inks written, %d left' % (done, total, total - done))
                    last = time.time()
            files[paths[kind]].write(text)
            if kind != 'cut':
                labels += indices
            done += len(indices)
    for f in files.values():
        f.close()
    return np.array(labels, dtype=np.int32)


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
    """The built-in RecognizerSpec with the bundle's own classifiers (characters and cuts) and
    language model."""
    text = open(os.path.join(BUILTIN, 'zh20150406_wemoji_i18n_bundle_recognizer.textproto'),
                encoding='utf-8').read()
    text = text.replace('classifier_name: "COMPILED:zh20150406_wemoji_i18n_bundle_char"',
                        'classifier_name: "BUNDLED"')
    text = text.replace(
        'classifier_segmenter_classifier: "COMPILED:zh20150406_wemoji_i18n_bundle_segmenter"',
        'classifier_segmenter_classifier: "BUNDLED"')
    return text.replace('wordlm_path: ""', 'wordlm_path: ""\nlm_path: "BUNDLED"')


def encode(text, proto, message, out, protoc):
    subprocess.run([protoc, '-I', os.path.join(ROOT, 'src'), '--encode=' + message, proto],
                   input=text.encode('utf-8'), stdout=open(out, 'wb'), check=True)


def features(tools, reader_pb, inks, out, threads, total, report, cuts=False):
    """Runs hw_ink_features, passing its progress on; the number of inks it left out."""
    command = [os.path.join(tools, 'hw_ink_features')]
    if cuts:
        command += ['--cuts', '%d,%d' % (CUT_BEFORE, CUT_AFTER)]
    process = subprocess.Popen(command + [reader_pb, inks, out, str(threads)],
                               stdout=subprocess.PIPE, text=True,
                               env=dict(os.environ, HMM_LOG_LEVEL='ERROR'))
    skipped = 0
    for line in process.stdout:
        fields = line.split()
        if len(fields) >= 2 and fields[0] == 'done':
            done = int(fields[1])
            report('%d of %d inks, %d left' % (done, total, total - done))
            if len(fields) == 4:
                skipped = int(fields[3])
    if process.wait() != 0:
        sys.exit('train_kit: hw_ink_features failed')
    return skipped


def blocks(path, width, rows=2048):
    """The float32 rows of `path`, `rows` at a time."""
    with open(path, 'rb') as f:
        while True:
            block = np.fromfile(f, dtype='<f4', count=rows * width)
            if block.size == 0:
                return
            yield block.reshape(-1, width)


def normalised(path, width):
    """The rows of `path` normalised by their averages and ranges, in half precision, with the
    averages and ranges (two passes over the file, a block at a time)."""
    n = os.path.getsize(path) // (4 * width)
    total, squares = np.zeros(width), np.zeros(width)
    for block in blocks(path, width):
        wide = block.astype(np.float64)
        total += wide.sum(axis=0)
        squares += (wide * wide).sum(axis=0)
    averages = (total / max(1, n)).astype(np.float32)
    spread = np.sqrt(np.maximum(squares / max(1, n) - (total / max(1, n)) ** 2, 0.0))
    spread = spread.astype(np.float32)
    # A range floor keeps rare values from dominating the classifier's 8-bit input grid.
    floor = np.float32(max(1e-3, 0.25 * float(np.median(spread[spread > 0])) if
                           (spread > 0).any() else 1.0))
    ranges = np.maximum(spread, floor).astype(np.float32)
    x = np.empty((n, width), dtype=np.float16)
    at = 0
    for block in blocks(path, width):
        x[at:at + len(block)] = (block - averages) / ranges
        at += len(block)
    return x, averages, ranges


def train(x, y, rows, classes, hidden, epochs, seed, log, batch=256):
    """Adam on the softmax loss of inputs -> `hidden` tanh -> classes over x[rows] (any float
    type; batches are taken in float32); a progress line at least every REPORT_SECONDS."""
    rng = np.random.default_rng(seed)
    dims = x.shape[1]
    w1 = (rng.normal(0, 1, (dims + 1, hidden)) / np.sqrt(dims)).astype(np.float32)
    w2 = (rng.normal(0, 1, (hidden + 1, classes)) / np.sqrt(hidden)).astype(np.float32)
    params = [w1, w2]
    m = [np.zeros_like(p) for p in params]
    v = [np.zeros_like(p) for p in params]
    step, decay = 0, 1e-5
    ones = np.ones((batch, 1), dtype=np.float32)
    batches = len(rows) // batch
    last = time.time()
    for epoch in range(epochs):
        lr = 2e-3 * (0.5 * (1 + np.cos(np.pi * epoch / epochs))) + 1e-4
        order = rng.permutation(rows)
        loss = 0.0
        for b, start in enumerate(range(0, len(order) - batch + 1, batch)):
            idx = np.sort(order[start:start + batch])
            xb = np.hstack([x[idx].astype(np.float32), ones])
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
            dh = (p @ w2[:hidden].T) * (1 - h * h)
            g1 = xb.T @ dh + decay * w1
            step += 1
            for i, g in enumerate((g1, g2)):
                m[i] = 0.9 * m[i] + 0.1 * g
                v[i] = 0.999 * v[i] + 0.001 * g * g
                mh = m[i] / (1 - 0.9 ** step)
                vh = v[i] / (1 - 0.999 ** step)
                params[i] -= (lr * mh / (np.sqrt(vh) + 1e-8)).astype(np.float32)
            if time.time() - last >= REPORT_SECONDS:
                done = epoch * batches + b + 1
                log('epoch %d of %d, %d of %d batches, %d left' %
                    (epoch + 1, epochs, done, epochs * batches, epochs * batches - done))
                last = time.time()
        log('epoch %d of %d loss %.4f' % (epoch + 1, epochs,
                                         loss / max(1, len(rows) - len(rows) % batch)))
        last = time.time()
    return w1, w2


def quantize(w):
    """Bytes of a layer's weights (outputs x inputs+1) with its offset and scale."""
    offset = float(np.float32(w.min()))
    scale = float(np.float32(max(float(w.max() - w.min()), 1e-6) / 255.0))
    q = np.clip(np.floor((w - offset) / scale + 0.5), 0, 255).astype(np.uint8)
    return q, offset, scale


def model_bytes(w1, w2):
    """The serialized classifier of inputs -> tanh hidden layer -> classes, and its weights as
    the bytes give them back."""
    inputs, hidden, classes = w1.shape[0] - 1, w1.shape[1], w2.shape[1]
    q1, o1, s1 = quantize(w1.T)
    q2, o2, s2 = quantize(w2.T)
    layer = slm.Layer(inputs, hidden, o1, s1, [bytes(r) for r in q1])
    flags = slm.OUTPUT_BIAS | slm.HIDDEN_LAYERS | slm.FIRST_HIDDEN_BIAS | slm.TANH
    model = slm.Model(classes, hidden, flags, o2, s2, [bytes(r) for r in q2], [layer])
    dequantized = (o1 + s1 * q1.astype(np.float32)).T, (o2 + s2 * q2.astype(np.float32)).T
    return model.serialize(), dequantized


def scores(w1, w2, x):
    ones = np.ones((x.shape[0], 1), dtype=np.float32)
    h = np.tanh(np.hstack([x.astype(np.float32), ones]) @ w1)
    return np.hstack([h, ones]) @ w2


def accuracy(w1, w2, x, y, rows=1024):
    """The share of x's rows whose best class is y's, `rows` at a time (the scores of every
    row at once would be rows x classes floats)."""
    right = sum(int((scores(w1, w2, x[i:i + rows]).argmax(axis=1) == y[i:i + rows]).sum())
                for i in range(0, len(y), rows))
    return right / max(1, len(y))


def cut_threshold():
    """The built-in segmenter spec's cut threshold (the log-odds a kept cut reaches)."""
    text = open(os.path.join(BUILTIN, 'zh20150406_wemoji_i18n_bundle_recognizer.textproto'),
                encoding='utf-8').read()
    key = 'classifier_segmenter_cut_threshold:'
    return float(text[text.index(key) + len(key):].split()[0])


def train_cuts(path, epochs, seed, log):
    """The cut classifier from the boundary rows of `path`; its model bytes and a line of
    held-out figures."""
    width = 4 * (CUT_BEFORE + CUT_AFTER)
    data = np.fromfile(path, dtype='<f4').reshape(-1, width + 1)
    x, y = data[:, :width], data[:, width].astype(np.int64)
    rng = np.random.default_rng(seed)
    held = rng.random(len(y)) < 0.1
    log('%d boundaries, %d of them cuts' % (len(y), int(y.sum())))
    w1, w2 = train(x, y, np.flatnonzero(~held), 2, CUT_HIDDEN, epochs, seed, log, batch=128)
    model, (d1, d2) = model_bytes(w1, w2)
    z = scores(d1, d2, x[held])
    odds, truth = z[:, 1] - z[:, 0], y[held]
    threshold = cut_threshold()
    figures = ('held-out boundaries %d: %.4f right (quantized), cuts kept %.4f, boundaries '
               'inside characters dropped %.4f at the threshold %.3f' %
               (len(truth), float(((odds >= 0) == (truth == 1)).mean()),
                float((odds[truth == 1] >= threshold).mean()) if (truth == 1).any() else 1.0,
                float((odds[truth == 0] < threshold).mean()) if (truth == 0).any() else 1.0,
                threshold))
    return model, figures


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
    # A few processes: the machine is shared, and every one holds the skeletons.
    ap.add_argument('--threads', type=int, default=min(4, os.cpu_count() or 1))
    ap.add_argument('--protoc', default='protoc')
    ap.add_argument('--sources', default='')
    ap.add_argument('--garbage-share', type=float, default=0.25,
                    help='garbage inks per character ink')
    ap.add_argument('--cut-inks', type=int, default=0,
                    help='inks of 1-4 characters for the cut classifier (0: 3 per class, at '
                    'least 400)')
    ap.add_argument('--cut-epochs', type=int, default=6)
    ap.add_argument('--keep-work', action='store_true',
                    help='keep OUT/work (the inks, features and encoded parts)')
    args = ap.parse_args()
    started = time.time()
    os.makedirs(args.out, exist_ok=True)
    work = os.path.join(args.out, 'work')
    os.makedirs(work, exist_ok=True)

    every = json.load(open(args.skeletons, encoding='utf-8'))
    ranked = [(c, n) for c, n in read_counts(args.counts) if c in every]
    ranked = ranked[:args.classes]
    classes = [c for c, _ in ranked]
    skeletons = {c: every[c] for c in classes}
    del every
    labels = classes + [GARBAGE]
    index = {c: i for i, c in enumerate(labels)}
    total = sum(n for _, n in ranked)
    coverage = total / max(1, sum(n for _, n in read_counts(args.counts)))
    progress('classes', '%d characters (%.1f%% of the counted characters) and the garbage '
             'label' % (len(classes), 100 * coverage), started)

    char_inks = len(classes) * args.per_class
    garbage = max(50, int(char_inks * args.garbage_share))
    cuts = args.cut_inks or max(400, 3 * len(classes))
    _GENERATION.update(seed=args.seed, skeletons=skeletons, classes=classes, index=index,
                       per_class=args.per_class)
    inks_path, cuts_path = os.path.join(work, 'train.inks'), os.path.join(work, 'cuts.inks')
    y = write_inks(generation_tasks(classes, args.per_class, garbage, cuts),
                   {'char': inks_path, 'garbage': inks_path, 'cut': cuts_path}, args.threads,
                   lambda text: progress('inks', text, started))
    progress('inks', '%d character inks, %d garbage inks, %d cut inks' %
             (char_inks, garbage, cuts), started)
    _GENERATION.clear()
    del skeletons

    recognizer_pb, reader_pb = os.path.join(work, 'recognizer.pb'), os.path.join(work, 'reader.pb')
    reader_proto = 'research/handwriting/proto/inkfeatures.proto'
    raw_reader = os.path.join(work, 'raw_reader.pb')
    encode(reader_text(labels, [1] * len(labels), [], []), reader_proto,
           'research_handwriting.InkReaderProto', raw_reader, args.protoc)
    report = lambda text: progress('features', text, started)  # noqa: E731
    features_path = os.path.join(work, 'train.f32')
    features(args.tools, raw_reader, inks_path, features_path, args.threads, len(y), report)
    os.remove(inks_path)
    x, averages, ranges = normalised(features_path, DIMENSIONS)
    os.remove(features_path)
    cut_rows = os.path.join(work, 'cuts.f32')
    skipped = features(args.tools, raw_reader, cuts_path, cut_rows, args.threads, cuts, report,
                       cuts=True)
    progress('features', '%d vectors of %d; cut inks: %d left out (strokes changed by the '
             'preparation)' % (x.shape[0], x.shape[1], skipped), started)

    rng = np.random.default_rng(args.seed)
    held = rng.random(len(y)) < 0.05
    w1, w2 = train(x, y, np.flatnonzero(~held), len(labels), HIDDEN, args.epochs, args.seed,
                   lambda text: progress('classifier', text, started))
    model, (d1, d2) = model_bytes(w1, w2)
    float_acc, quant_acc = accuracy(w1, w2, x[held], y[held]), accuracy(d1, d2, x[held], y[held])
    progress('classifier', 'held-out vectors top-1 %.4f (float) %.4f (quantized)' %
             (float_acc, quant_acc), started)
    del x
    cut_model, cut_figures = train_cuts(cut_rows, args.cut_epochs, args.seed + 1,
                                        lambda text: progress('cuts', text, started))
    progress('cuts', cut_figures, started)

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
    open(segmenter_path, 'wb').write(cut_model)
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
                'cuts %s\nseconds %.1f\nsources %s\n' %
                (len(classes), os.path.getsize(bundle), os.path.getsize(lm), float_acc,
                 quant_acc, cut_figures, time.time() - started, args.sources))
        f.write('labels %s\n' % ''.join(classes))
    if not args.keep_work:
        shutil.rmtree(work)
    progress('kit', '%s (%d bytes), %s (%d bytes)' % (bundle, os.path.getsize(bundle), lm,
                                                     os.path.getsize(lm)), started)


if __name__ == '__main__':
    main()
