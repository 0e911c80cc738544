#!/usr/bin/env python3
"""Writes the oracle files of the label rewriter tests (run from this directory).

utf8_cases.txt: random byte strings (hex) and the number of code points of Python's strict
UTF-8 decode, or -1 when it refuses them.
malayalam_cases.txt: random Malayalam/ASCII strings (hex of UTF-8) and re.fullmatch of the
validator's pattern (lone left-side vowel signs valid).
bidi_cases.txt: random right-to-left/left-to-right strings (hex) with fribidi's visual-to-logical
map of the text (for the unshaped kind) and of the text with Persian digits as Arabic-Indic
(for the shaped kinds, whose shaping maps digits first and makes the harakat letters).
"""
import random
import re
import subprocess
import unicodedata

rng = random.Random(78)


def rand_bytes():
    out = bytearray()
    for _ in range(rng.randint(0, 6)):
        kind = rng.randint(0, 9)
        if kind == 0:
            out.append(rng.randint(0, 0x7F))
        elif kind == 1:
            out += chr(rng.randint(0x80, 0x7FF)).encode()
        elif kind == 2:
            c = rng.randint(0x800, 0xFFFF)
            out += bytes([0xE0 | c >> 12, 0x80 | (c >> 6) & 0x3F, 0x80 | c & 0x3F])  # surrogates too
        elif kind == 3:
            out += chr(rng.randint(0x10000, 0x10FFFF)).encode()
        elif kind == 4:  # overlong
            c = rng.randint(0, 0x7F)
            out += bytes([0xC0 | c >> 6, 0x80 | c & 0x3F])
        elif kind == 5:  # cut sequence
            c = rng.choice([rng.randint(0x800, 0xD7FF), rng.randint(0x10000, 0x10FFFF)])
            out += chr(c).encode()[:-1]
        elif kind == 6:
            out.append(rng.randint(0x80, 0xFF))
        elif kind == 7:  # above U+10FFFF
            out += bytes([0xF4, rng.randint(0x90, 0xBF), 0x80, 0x80])
        else:
            out += rng.choice(["a", "ñ", "中", "😀"]).encode()
    return bytes(out)


with open("utf8_cases.txt", "w") as f:
    for _ in range(10000):
        b = rand_bytes()
        try:
            n = len(b.decode("utf-8", errors="strict"))
        except UnicodeDecodeError:
            n = -1
        f.write("%s %d\n" % (b.hex() or "-", n))

ML_PATTERN = ("([ൺ-ൿ]|[അ-ഔൠൡ][ംഃഽ]?|(?:[ക-ഺ]|ൻ്റ)(?:്(?:[ക-ഺ]|ൻ്റ)){0,3}[ാ-ൌൗൢൣ]?[ംഃഽ]?|"
              "(?:[ക-ഺ]|ൻ്റ)(?:്(?:[ക-ഺ]|ൻ്റ)){0,3}ു?്?[ംഃഽ]?|ൎ|[൦-൵]|൹|[^ഀ-ൿ])+")
ml = re.compile(ML_PATTERN)
consonants = [chr(c) for c in range(0x0D15, 0x0D3B)]
vowels = [chr(c) for c in range(0x0D05, 0x0D15)] + ["ൠ", "ൡ"]
signs = [chr(c) for c in list(range(0x0D3E, 0x0D4D)) + [0x0D57, 0x0D62, 0x0D63, 0x0D02, 0x0D03, 0x0D3D]]
other = ["്", "ൎ", "൹", "ൻ്റ"] + [chr(c) for c in range(0x0D7A, 0x0D80)] + \
    [chr(c) for c in range(0x0D66, 0x0D76)] + list("a .,1")


def ml_string():
    parts = []
    for _ in range(rng.randint(0, 6)):
        pool = rng.choice([consonants, consonants, vowels, signs, other])
        parts.append(rng.choice(pool))
    return "".join(parts)


with open("malayalam_cases.txt", "w") as f:
    for i in range(2000):
        s = ml_string() if i >= 3 else "െേൈ"[i]
        ok = s in ("െ", "േ", "ൈ") or ml.fullmatch(s) is not None
        f.write("%s %d\n" % (s.encode().hex() or "-", int(ok)))

# Bidi order cases. No lam (a lam-alef ligature would change the code point count when shaped)
# and no bidi controls.
arabic = [chr(c) for c in list(range(0x0621, 0x063B)) + list(range(0x0641, 0x064B)) if c != 0x0644]
arabic += ["پ", "چ", "ژ", "گ", "ک", "ی"]
latin = list("abcxyzABC")
digits = list("0123456789") + [chr(c) for c in range(0x0660, 0x066A)] + \
    [chr(c) for c in range(0x06F0, 0x06FA)]
punct = list("()[]{}<>.,:;!?-+/ ") + ["«", "»"]
marks = [chr(0x064E), chr(0x0650), chr(0x0651), chr(0x0301)]


def bidi_string():
    out = []
    for _ in range(rng.randint(1, 12)):
        pool = rng.choice([arabic, arabic, latin, digits, punct, marks])
        out.append(rng.choice(pool))
    return "".join(out)


def vtol(text):
    rtl = any(unicodedata.bidirectional(c) in ("R", "AL", "RLE", "RLO") for c in text)
    r = subprocess.run(["fribidi", "--nopad", "--nobreak", "--novisual", "--vtol",
                        "--rtl" if rtl else "--ltr"], input=text.encode() + b"\n",
                       capture_output=True, check=True)
    m = [int(x) for x in r.stdout.decode().split()]
    assert sorted(m) == list(range(len(text))), (text, m)
    return m


# ICU's letter shaping also turns the harakat into their spacing presentation forms (U+FE70 to
# U+FE7F, bidi class AL): any one of them stands for the shaped mark in the map.
to_arabic_indic = {0x06F0 + i: 0x0660 + i for i in range(10)}
to_arabic_indic.update({0x064E: 0xFE7C, 0x0650: 0xFE7C, 0x0651: 0xFE7C})
strings = [bidi_string() for _ in range(3000)]
with open("bidi_cases.txt", "w") as f:
    for s in strings:
        f.write("%s %s %s\n" % (s.encode().hex(), ",".join(map(str, vtol(s))),
                                ",".join(map(str, vtol(s.translate(to_arabic_indic))))))
