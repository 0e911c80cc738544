#!/usr/bin/env python3
"""Writes the pinyin dev set: phrases of 2 to 4 characters drawn (seeded) from the words of a Rime
pinyin dictionary that occur in an essay, each with its toneless pinyin joined without separators.

Output lines: "pinyin<TAB>phrase". A phrase with several readings gets the one of its highest
dictionary weight (the first listed on ties); each phrase is drawn once.

  gen_pinyin_dev_set.py --dictionary pinyin_simp.dict.yaml --essay essay_simplified.txt \
      --count 1000 --seed 100 --out dev.txt
"""

import argparse
import os
import random
import sys


def read_dictionary(path):
    """{phrase: pinyin} of the phrases of 2 to 4 characters, plain a-z syllables only."""
    readings = {}
    body = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not body:
                body = line == "..."
                continue
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) < 2 or not 2 <= len(parts[0]) <= 4:
                continue
            syllables = parts[1].split(" ")
            if not all(s.isascii() and s.isalpha() and s.islower() for s in syllables):
                continue
            if len(syllables) != len(parts[0]):
                continue
            try:
                weight = float(parts[2]) if len(parts) > 2 else 0.0
            except ValueError:
                weight = 0.0
            known = readings.get(parts[0])
            if known is None or weight > known[1]:
                readings[parts[0]] = ("".join(syllables), weight)
    return {phrase: reading for phrase, (reading, _) in readings.items()}


def read_essay(path):
    words = set()
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 2 and parts[0]:
                words.add(parts[0])
    return words


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dictionary", required=True)
    parser.add_argument("--essay", required=True, help="the essay in simplified script")
    parser.add_argument("--count", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=100)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    readings = read_dictionary(args.dictionary)
    essay = read_essay(args.essay)
    pool = sorted(phrase for phrase in readings if phrase in essay)
    if len(pool) < args.count:
        sys.exit("only %d phrases of the dictionary occur in the essay" % len(pool))
    chosen = random.Random(args.seed).sample(pool, args.count)
    with open(args.out + ".tmp", "w", encoding="utf-8") as f:
        for phrase in chosen:
            f.write("%s\t%s\n" % (readings[phrase], phrase))
    os.replace(args.out + ".tmp", args.out)


if __name__ == "__main__":
    main()
