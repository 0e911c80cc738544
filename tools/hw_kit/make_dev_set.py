#!/usr/bin/python3
"""Writes dev inks from the writer model with the dev ranges and its own seed.

  make_dev_set.py --skeletons FILE --labels KIT/kit.txt --out FILE [--chars N]
                  [--words FILE --word-inks M] [--seed S] [--text WORD...]

N single characters, one per class in turn of the kit's labels, and M words of 2-4 characters
(the most frequent of the words file whose characters are all in the kit), one ink per line in
the kit's text form, the label its text. With --text, only the given words are written (exit
status 1, saying which, when a character has no skeleton).
"""
import argparse
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import writer  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--skeletons', required=True)
    ap.add_argument('--labels', required=True)
    ap.add_argument('--out', required=True)
    ap.add_argument('--chars', type=int, default=1000)
    ap.add_argument('--words')
    ap.add_argument('--word-inks', type=int, default=0)
    ap.add_argument('--seed', type=int, default=7103)
    ap.add_argument('--text', nargs='+')
    args = ap.parse_args()
    skeletons = json.load(open(args.skeletons, encoding='utf-8'))
    labels = writer.kit_labels(args.labels)
    style = writer.Style(np.random.default_rng(args.seed), writer.DEV)
    lines = []
    if args.text:
        missing = sorted({c for word in args.text for c in word if c not in skeletons})
        if missing:
            sys.exit('make_dev_set: no stroke skeleton for ' + ' '.join(missing))
        args.chars, args.word_inks = 0, 0
        lines += [writer.word_line(style, skeletons, word) for word in args.text]
    for i in range(args.chars):
        c = labels[i % len(labels)]
        ink, _, _ = style.draw(skeletons[c], 40.0, 60.0)
        lines.append(writer.ink_line(c, ink))
    if args.words and args.word_inks:
        lines += [writer.word_line(style, skeletons, word)
                  for word in writer.kit_words(args.words, set(labels), args.word_inks)]
    with open(args.out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
