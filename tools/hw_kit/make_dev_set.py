#!/usr/bin/python3
"""Writes dev inks from the writer model with the dev ranges and its own seed.

  make_dev_set.py --skeletons FILE --labels KIT/kit.txt --out FILE [--chars N]
                  [--words FILE --word-inks M] [--seed S] [--text WORD...]

N single characters, one per class in turn of the kit's labels, and M words of 2-4 characters
(the most frequent of the words file whose characters are all in the kit), one ink per line in
the kit's text form, the label its text. With --text, only the given words are written: a word
with a character that has no skeleton is left out with a line saying so on standard error (exit
status 3 when some words are left out, 1 when all are); a character outside the kit's labels is
named too, since the kit cannot read it back. Each word's noise is seeded by the seed and the
word itself, so that a word is written the same alone or beside others.
"""
import argparse
import json
import os
import sys
import zlib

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
    status = 0
    if args.text:
        known = set(labels)
        words = []
        for word in args.text:
            missing = [c for c in dict.fromkeys(word) if c not in skeletons]
            if not word or missing:
                why = ('an empty word, nothing to write' if not word else
                       'not written: the stroke data (hanzi-writer-data) has no strokes for ' + ' '.join(missing))
                print('write ' + (word or "''") + ': ' + why, file=sys.stderr)
                continue
            unread = [c for c in dict.fromkeys(word) if c not in known]
            if unread:
                print(f'write {word}: {" ".join(unread)} '
                      f'{"is" if len(unread) == 1 else "are"} not among the '
                      f'{len(known)} characters the kit was trained on, so it cannot read '
                      f'{"it" if len(unread) == 1 else "them"}', file=sys.stderr)
            words.append(word)
        status = 0 if len(words) == len(args.text) else 3 if words else 1
        args.chars, args.word_inks = 0, 0
        lines += [writer.word_line(
            writer.Style(np.random.default_rng([args.seed, zlib.crc32(word.encode('utf-8'))]),
                         writer.DEV), skeletons, word) for word in words]
    for i in range(args.chars):
        c = labels[i % len(labels)]
        ink, _, _ = style.draw(skeletons[c], 40.0, 60.0)
        lines.append(writer.ink_line(c, ink))
    if args.words and args.word_inks:
        lines += [writer.word_line(style, skeletons, word)
                  for word in writer.kit_words(args.words, set(labels), args.word_inks)]
    with open(args.out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')
    return status


if __name__ == '__main__':
    sys.exit(main())
