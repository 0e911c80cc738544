#!/usr/bin/python3
"""Figures of a dev run: what hw_recognize_inks wrote for each ink, summed up.

  dev_figures.py RESULTS

RESULTS holds a line "LABEL<TAB>R1 ... R10" per ink ("-" for no result). Prints, for single
characters and for words apart, the share of inks whose label is first, among the first five
and among the first ten, and the inks without a result; then the misses of the first result by
kind: one character read as two or more (the first result is longer than the label), two read
as one (shorter), or a wrong character (as long, but different).
"""
import sys


def figures(rows):
    n = max(1, len(rows))
    first = sum(r[0] == r[1][0] for r in rows)
    five = sum(r[0] in r[1][:5] for r in rows)
    ten = sum(r[0] in r[1][:10] for r in rows)
    empty = sum(r[1][0] == '-' for r in rows)
    kinds = {'split': 0, 'merged': 0, 'wrong': 0}
    for label, results in rows:
        top = results[0]
        if top == label or top == '-':
            continue
        kind = ('split' if len(top) > len(label) else 'merged' if len(top) < len(label)
                else 'wrong')
        kinds[kind] += 1
    return ('%d inks: top-1 %.1f%%, top-5 %.1f%%, top-10 %.1f%%, no result %d; misses: one read '
            'as two %d, two read as one %d, wrong character %d' %
            (len(rows), 100.0 * first / n, 100.0 * five / n, 100.0 * ten / n, empty,
             kinds['split'], kinds['merged'], kinds['wrong']))


def main():
    rows = []
    for line in open(sys.argv[1], encoding='utf-8'):
        label, _, shown = line.rstrip('\n').partition('\t')
        rows.append((label, shown.split(' ')))
    print('characters: ' + figures([r for r in rows if len(r[0]) == 1]))
    print('words: ' + figures([r for r in rows if len(r[0]) > 1]))


if __name__ == '__main__':
    main()
