#!/usr/bin/python3
"""Tests of the handwriting kit's trainer on the tiny kit of testdata/ (28 characters whose
skeletons are this project's own), end to end through the bundle road.

  train_kit_test.py TOOLS_DIR WORK_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bundle_fields  # noqa: E402
import train_kit  # noqa: E402
import writer  # noqa: E402

TOOLS = WORK = None
DATA = os.path.join(HERE, 'testdata')
TWO_STROKES = [[(0.1, 0.2), (0.9, 0.2)], [(0.5, 0.0), (0.5, 1.0)]]
# The recognizer bundle's field of the cut classifier's model.
SEGMENTER_CLASSIFIER_FIELD = 6


def still(**changes):
    """Writer ranges without noise, but for `changes`."""
    params = dict(size=(100.0, 100.0), aspect=0, shear=0, rotation=0, offset=0, length=0,
                  wobble=0, speed=(0.5, 0.5), jitter=(0, 0), swap=0, reverse=0, join=0,
                  gap=0.1)
    params.update(changes)
    return writer.Style(np.random.default_rng(3), params)


class WriterTest(unittest.TestCase):

    def test_seeded(self):
        def line(seed):
            ink, _, _ = writer.Style(np.random.default_rng(seed), writer.TRAIN).draw(
                TWO_STROKES, 40, 60)
            return writer.ink_line('x', ink)
        self.assertEqual(line(5), line(5))
        self.assertNotEqual(line(5), line(6))

    def test_order_variations(self):
        plain, _, _ = still().draw(TWO_STROKES, 0, 0)
        self.assertEqual(len(plain), 2)
        self.assertLess(plain[0][0][0], plain[0][-1][0])  # the bar left to right
        swapped, _, _ = still(swap=1).draw(TWO_STROKES, 0, 0)
        self.assertAlmostEqual(swapped[0][0][0], plain[1][0][0], delta=1e-6)
        reversed_, _, _ = still(reverse=1).draw(TWO_STROKES, 0, 0)
        self.assertGreater(reversed_[0][0][0], reversed_[0][-1][0])
        joined, _, _ = still(join=1).draw(TWO_STROKES, 0, 0)
        self.assertEqual(len(joined), 1)
        # Time runs on through every stroke.
        times = [p[2] for s in plain for p in s]
        self.assertEqual(times, sorted(times))

    def test_word_left_to_right(self):
        first, second = still().word([TWO_STROKES, TWO_STROKES])
        self.assertLess(max(p[0] for s in first for p in s), min(p[0] for s in second for p in s))


class DevSetTest(unittest.TestCase):

    def test_a_word_is_written_alike_alone_or_beside_others(self):
        labels = os.path.join(WORK, 'text_labels.txt')
        with open(labels, 'w', encoding='utf-8') as f:
            f.write('labels 上下人\n')

        def lines(*words):
            out = os.path.join(WORK, 'text.inks')
            subprocess.run([sys.executable, os.path.join(HERE, 'make_dev_set.py'),
                            '--skeletons', os.path.join(DATA, 'tiny_skeletons.json'),
                            '--labels', labels, '--out', out,
                            '--seed', '3', '--text'] + list(words), check=True)
            with open(out, encoding='utf-8') as f:
                return f.read().splitlines()
        alone, beside = lines('上下'), lines('人', '上下')
        self.assertEqual(len(beside), 2)
        self.assertEqual(alone[0], beside[1])


class CutInksTest(unittest.TestCase):

    def test_marks_start_characters(self):
        skeletons = {'a': TWO_STROKES, 'b': TWO_STROKES[:1]}
        rng = np.random.default_rng(4)
        for marks, strokes in train_kit.cut_inks(rng, still(), skeletons, ['a', 'b'], 50):
            self.assertEqual(len(marks), len(strokes) - 1)
            # Characters are written left to right: a stroke that starts one begins right of
            # every stroke before it.
            for k, mark in enumerate(marks, 1):
                before = max(p[0] for s in strokes[:k] for p in s)
                self.assertEqual(mark == '1', strokes[k][0][0] > before + 1, (marks, k))

    def test_generation_does_not_depend_on_processes(self):
        with open(os.path.join(DATA, 'tiny_skeletons.json'), encoding='utf-8') as f:
            skeletons = json.load(f)
        classes = sorted(skeletons)
        labels = classes + [train_kit.GARBAGE]
        train_kit._GENERATION.update(seed=5, skeletons=skeletons, classes=classes,
                                     index={c: i for i, c in enumerate(labels)}, per_class=3)
        tasks = train_kit.generation_tasks(classes, 3, 7, 5)
        # Every task counts what it writes (the progress lines' "left" rests on it).
        self.assertEqual(sum(n * (3 if kind == 'char' else 1) for kind, _, _, n in tasks),
                         3 * len(classes) + 7 + 5)
        texts = []
        for threads in (1, 3):
            paths = {'char': os.path.join(WORK, 'gen%d.inks' % threads),
                     'cut': os.path.join(WORK, 'gen%d.cuts' % threads)}
            paths['garbage'] = paths['char']
            indices = train_kit.write_inks(tasks, paths, threads, lambda text: None)
            with open(paths['char'], encoding='utf-8') as f:
                lines = f.read().splitlines()
            self.assertEqual(len(lines), len(indices))
            self.assertEqual(len(lines), 3 * len(classes) + 7)
            self.assertEqual([labels[i] for i in indices], [line.split('\t')[0] for line in lines])
            with open(paths['cut'], encoding='utf-8') as f:
                texts.append((lines, f.read()))
        self.assertEqual(texts[0], texts[1])


class CutFeaturesTest(unittest.TestCase):

    @classmethod
    def reader(cls):
        path = os.path.join(WORK, 'raw_reader.pb')
        train_kit.encode(train_kit.reader_text(['x', train_kit.GARBAGE], [1, 1], [], []),
                         'research/handwriting/proto/inkfeatures.proto',
                         'research_handwriting.InkReaderProto', path, 'protoc')
        return path

    def test_rows_and_left_out_inks(self):
        pieces = still().word([TWO_STROKES, TWO_STROKES, TWO_STROKES[:1]])
        strokes = [s for piece in pieces for s in piece]
        inks = os.path.join(WORK, 'cut_rows.inks')
        with open(inks, 'w', encoding='utf-8') as f:
            f.write(writer.ink_line('0101', strokes) + '\n')
            # Marks that do not fit the strokes: left out, counted.
            f.write(writer.ink_line('01', strokes) + '\n')
            f.write(writer.ink_line('', strokes[:1]) + '\n')
        out = os.path.join(WORK, 'cut_rows.f32')
        run = subprocess.run([os.path.join(TOOLS, 'hw_ink_features'), '--cuts', '3,3',
                              self.reader(), inks, out, '2'], capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout.splitlines()[-1], 'done 3 skipped 1')
        rows = np.fromfile(out, dtype='<f4').reshape(-1, 25)
        self.assertEqual(rows[:, 24].tolist(), [0, 1, 0, 1])
        # The first row: the boundary before stroke 1; three strokes before it (two missing,
        # zeros), then strokes 1 to 3, each its start and end in the ink's box.
        self.assertEqual(rows[0, :8].tolist(), [0.0] * 8)
        self.assertTrue(((rows[:, :24] >= 0) & (rows[:, :24] <= 1)).all())
        # The bar of the first character starts at the ink's left edge.
        self.assertAlmostEqual(float(rows[0, 8]), 0.0, delta=0.02)


class TrainTinyKitTest(unittest.TestCase):

    def test_train_pack_and_read_back(self):
        out = os.path.join(WORK, 'kit')
        shutil.rmtree(out, ignore_errors=True)
        run = subprocess.run(
            [sys.executable, os.path.join(HERE, 'train_kit.py'),
             '--skeletons', os.path.join(DATA, 'tiny_skeletons.json'),
             '--counts', os.path.join(DATA, 'tiny_counts.tsv'),
             '--words', os.path.join(DATA, 'tiny_words.tsv'), '--tools', TOOLS, '--out', out,
             '--classes', '28', '--per-class', '40', '--epochs', '15', '--threads', '4',
             '--sources', 'tiny test skeletons'],
            capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        for stage in ('classes', 'inks', 'features', 'classifier', 'cuts', 'kit'):
            self.assertIn('train_kit: %s: ' % stage, run.stdout)
        with open(os.path.join(out, 'kit.txt'), encoding='utf-8') as f:
            kit = dict(line.split(' ', 1) for line in f.read().splitlines())
        self.assertEqual(kit['classes'], '28')
        self.assertEqual(kit['sources'], 'tiny test skeletons')
        self.assertGreaterEqual(float(kit['held_out_top1'].split()[1]), 0.8)
        self.assertIn('cuts kept', kit['cuts'])
        with open(os.path.join(out, 'recognizer.bundle'), 'rb') as f:
            fields = dict(bundle_fields.split(f.read()))
        self.assertGreater(len(fields[SEGMENTER_CLASSIFIER_FIELD]), 0)
        dev = os.path.join(WORK, 'dev.inks')
        subprocess.run([sys.executable, os.path.join(HERE, 'make_dev_set.py'),
                        '--skeletons', os.path.join(DATA, 'tiny_skeletons.json'),
                        '--labels', os.path.join(out, 'kit.txt'), '--out', dev,
                        '--chars', '56', '--words', os.path.join(DATA, 'tiny_words.tsv'),
                        '--word-inks', '10'], check=True)
        results = os.path.join(WORK, 'dev.results')
        read = subprocess.run(
            [os.path.join(TOOLS, 'hw_recognize_inks'), os.path.join(out, 'recognizer.bundle'),
             os.path.join(out, 'char.lm'), dev, results],
            capture_output=True, text=True, env=dict(os.environ, HMM_LOG_LEVEL='ERROR'))
        self.assertEqual(read.returncode, 0, read.stderr)
        with open(results, encoding='utf-8') as f:
            shown = f.read()
        rows = [line.split('\t') for line in shown.splitlines()]
        self.assertEqual(len(rows), 66)
        chars, words = rows[:56], rows[56:]
        # Every ink gets results; the characters come back first, and so do most words.
        self.assertFalse([r for r in rows if r[1].split()[0] == '-'], read.stdout)
        char_top1 = sum(r[1].split()[0] == r[0] for r in chars)
        self.assertGreaterEqual(char_top1, 50, shown)
        self.assertEqual(chars[0][1].split()[0], chars[0][0])
        word_top1 = sum(r[1].split()[0] == r[0] for r in words)
        self.assertGreaterEqual(word_top1, 6, shown)


if __name__ == '__main__':
    TOOLS, WORK = sys.argv[1], sys.argv[2]
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
