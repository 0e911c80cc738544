#!/usr/bin/python3
"""Tests of the handwriting kit's trainer on the tiny kit of testdata/ (28 characters whose
skeletons are this project's own), end to end through the bundle road.

  train_kit_test.py TOOLS_DIR WORK_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import writer  # noqa: E402

TOOLS = WORK = None
DATA = os.path.join(HERE, 'testdata')
TWO_STROKES = [[(0.1, 0.2), (0.9, 0.2)], [(0.5, 0.0), (0.5, 1.0)]]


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
        for stage in ('classes', 'inks', 'features', 'classifier', 'kit'):
            self.assertIn('train_kit: %s: ' % stage, run.stdout)
        with open(os.path.join(out, 'kit.txt'), encoding='utf-8') as f:
            kit = dict(line.split(' ', 1) for line in f.read().splitlines())
        self.assertEqual(kit['classes'], '28')
        self.assertEqual(kit['sources'], 'tiny test skeletons')
        self.assertGreaterEqual(float(kit['held_out_top1'].split()[1]), 0.8)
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
