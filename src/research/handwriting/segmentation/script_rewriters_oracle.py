#!/usr/bin/env python3
"""Reference conversions and cuts of the Malayalam and Bengali sub-grapheme rewriters, with
Python's re engine, on seeded random syllables and sign/cluster runs.

Usage: script_rewriters_oracle.py conjunct_inventories.cc
Prints one line per text: kind, text, internal form, pieces of the cut (all UTF-8 as hex; the
pieces joined by ",", "-" for none).
"""
import random
import re
import sys


def inventories(path):
    source = open(path, encoding='utf-8').read()
    found = dict(re.findall(r'const char (k\w+)\[\] =\s*"([^"]*)";', source))
    return {name: text.split() for name, text in found.items()}


def alternation(entries, suffix):
    return '(' + '|'.join(re.escape(e) + suffix for e in entries) + ')'


def replace_all(s, table):
    for old, new in table:
        s = s.replace(old, new)
    return s


class Malayalam:
    def __init__(self, entries, traditional):
        self.conjunct = re.compile(alternation(entries, '\u0D4D?') + '([\u0D46-\u0D48]?)')
        self.fused = re.compile('\t([\u0D41-\u0D43\u0D4A-\u0D4C])' if traditional
                                else '\t([\u0D4A-\u0D4C])')
        self.vowel = re.compile('([\u0D05-\u0D14]\u0D4D?)')
        self.virama = re.compile('\u0D4D(\t|\\Z)')
        c = '[\u0D15-\u0D3A\u0D4E\u0D7B]'
        self.mark_cluster = re.compile('([\u0D50-\u0D52])(' + c + '(\u0D4D' + c + ')*)')
        self.sign = re.compile('([\u0D02\u0D03\u0D3D\u0D79])')

    NTA = [('\u0D7B\u0D4D\u0D31', '\u0D28\u0D4D\u0D31')]
    PARTS = [('\u0D4A', '\u0D46\u0D3E'), ('\u0D4B', '\u0D47\u0D3E'), ('\u0D4C', '\u0D46\u0D57')]
    MARKS = [('\u0D46', '\u0D50'), ('\u0D47', '\u0D51'), ('\u0D48', '\u0D52')]

    def to_external(self, labels):
        t = self.mark_cluster.sub(r'\2\1', labels)
        t = replace_all(t, [(b, a) for a, b in self.MARKS])
        t = replace_all(t, [(b, a) for a, b in self.PARTS])
        return replace_all(t, self.NTA)

    def to_internal(self, text):
        t = replace_all(self.to_external(text), self.NTA)
        t = replace_all(t, self.PARTS)
        t = self.conjunct.sub(r'\2\1', t)
        return replace_all(t, self.MARKS)

    def cut(self, g):
        s = replace_all(g, self.NTA)
        s = self.vowel.sub('\\1\t', s, count=1)
        s = replace_all(s, self.PARTS)
        s = self.conjunct.sub('\\2\\1\t', s)
        s = replace_all(s, [(a, b + '\t') for a, b in self.MARKS])
        s = self.fused.sub(r'\1', s, count=1)
        s = self.virama.sub('\t\u0D4D\\1', s)
        s = self.sign.sub('\t\\1', s)
        return [p for p in s.split('\t') if p]


class Bengali:
    def __init__(self, entries):
        clusters = alternation(entries, '\u09CD?')
        self.virama_vowel = re.compile('(\u09CD)([\u0985-\u0994])')
        self.virama_end = re.compile('([\u09CD])(\t|\\Z)')
        self.sign = re.compile('([\u0981\u0982\u0983])')
        self.cluster_sign = re.compile(clusters + '([\u09BF\u09C7\u09C8]?)')
        self.mark_cluster = re.compile('([\u09D0\u09D1\u09D2])' + clusters)

    PARTS = [('\u09CB', '\u09C7\u09BE'), ('\u09CC', '\u09C7\u09D7')]
    MARKS = [('\u09BF', '\u09D0'), ('\u09C7', '\u09D1'), ('\u09C8', '\u09D2')]

    def to_external(self, labels):
        t = self.mark_cluster.sub(r'\2\1', labels)
        t = replace_all(t, [(b, a) for a, b in self.MARKS])
        return replace_all(t, [(b, a) for a, b in self.PARTS])

    def to_internal(self, text):
        t = replace_all(self.to_external(text), self.PARTS)
        t = self.cluster_sign.sub(r'\2\1', t)
        return replace_all(t, self.MARKS)

    def cut(self, g):
        s = replace_all(g, self.PARTS)
        s = self.cluster_sign.sub('\\2\\1\t', s)
        s = replace_all(s, [(a, b + '\t') for a, b in self.MARKS])
        s = self.virama_vowel.sub('\\1\t\\2', s)
        s = self.virama_end.sub('\t\\1\\2', s)
        s = self.sign.sub('\t\\1', s)
        return [p for p in s.split('\t') if p]


def hexed(s):
    return s.encode('utf-8').hex() or '-'


def main():
    inv = inventories(sys.argv[1])
    rng = random.Random(80)
    ml_signs = ['', '\u0D3E', '\u0D3F', '\u0D40', '\u0D41', '\u0D42', '\u0D43', '\u0D46',
                '\u0D47', '\u0D48', '\u0D4A', '\u0D4B', '\u0D4C', '\u0D4D', '\u0D02', '\u0D03',
                '\u0D57']
    ml_extra = ['\u0D05', '\u0D06', '\u0D0E', '\u0D14', '\u0D50', '\u0D51', '\u0D52',
                '\u0D3D', '\u0D79', '\u0D4E', '\u0D7B', ' ', '.', 'a']
    bn_signs = ['', '\u09BE', '\u09BF', '\u09C0', '\u09C1', '\u09C2', '\u09C3', '\u09C7',
                '\u09C8', '\u09CB', '\u09CC', '\u09CD', '\u0981', '\u0982', '\u0983', '\u09D7']
    bn_extra = ['\u0985', '\u0986', '\u0987', '\u0994', '\u09D0', '\u09D1', '\u09D2', '\u09BC',
                ' ', '.', 'a']
    kinds = [
        ('malayalam_traditional_subgraphemes',
         Malayalam(inv['kMalayalamTraditionalConjuncts'], True),
         inv['kMalayalamTraditionalConjuncts'], ml_signs, ml_extra),
        ('malayalam_reformed_subgraphemes',
         Malayalam(inv['kMalayalamReformedConjuncts'], False),
         inv['kMalayalamReformedConjuncts'], ml_signs, ml_extra),
        ('bengali_subgraphemes', Bengali(inv['kBengaliConjuncts']), inv['kBengaliConjuncts'],
         bn_signs, bn_extra),
    ]
    for name, kind, entries, signs, extra in kinds:
        texts = [rng.choice(entries) + rng.choice(signs) for _ in range(2000)]
        for _ in range(2000):
            run = ''
            for _ in range(rng.randint(1, 6)):
                pick = rng.randint(0, 2)
                run += (rng.choice(entries) if pick == 0 else
                        rng.choice(signs) if pick == 1 else rng.choice(extra))
            texts.append(run)
        for text in texts:
            pieces = kind.cut(text)
            print(name, hexed(text), hexed(kind.to_internal(text)),
                  ','.join(hexed(p) for p in pieces) or '-', sep='\t')


main()
