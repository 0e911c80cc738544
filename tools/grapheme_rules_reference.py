#!/usr/bin/env python3
"""Reference of the grapheme break rules (research/ocr/util/segment_iterator.cc).

The rules are pairs that chain, so a boundary falls between two code points exactly where no
pair joins them. Properties come from unicode-data (/usr/share/unicode). Writes random strings
of the virama scripts, ZWJ/ZWNJ, Latin, digits, jamo, regional indicators and controls with
their boundaries (byte offsets inside the string) to the given file:

  tools/grapheme_rules_reference.py src/research/ocr/util/testdata/grapheme_cases.txt
"""
import random
import sys

UCD = "/usr/share/unicode/"

VIRAMA = {0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D, 0x0CCD, 0x0D4D, 0x0DCA,
          0x0E3A, 0x0F84, 0x1039, 0x103A, 0x1714, 0x1734, 0x17D2, 0x1A60, 0x1BAB, 0x2D7F,
          0xA806, 0xA8C4, 0xAAF6, 0xABED, 0x10A3F, 0x11046, 0x110B9, 0x11133, 0x11134}


def read_gcb():
    gcb = {}
    with open(UCD + "auxiliary/GraphemeBreakProperty.txt") as f:
        for line in f:
            line = line.split("#")[0].strip()
            if not line:
                continue
            cps, value = [x.strip() for x in line.split(";")]
            lo, _, hi = cps.partition("..")
            for c in range(int(lo, 16), int(hi or lo, 16) + 1):
                gcb[c] = value
    return gcb


def read_base():
    """Letters (gc L*) of bidi class L."""
    base = set()
    first = None
    with open(UCD + "UnicodeData.txt") as f:
        for line in f:
            fields = line.split(";")
            c, name, gc, bidi = int(fields[0], 16), fields[1], fields[2], fields[4]
            if name.endswith("First>"):
                first = c
                continue
            lo = first if name.endswith("Last>") else c
            first = None
            if gc.startswith("L") and bidi == "L":
                base.update(range(lo, c + 1))
    return base


GCB = read_gcb()
BASE = read_base()


def joins(a, b):
    ga, gb = GCB.get(a, "Other"), GCB.get(b, "Other")
    if b == 0x200D:
        gb = "Extend"  # ZWJ stays in Extend here
    if a in VIRAMA and b in BASE:
        return True
    if ga == "CR" and gb == "LF":
        return True
    if ga == "L" and gb in ("L", "V", "LV", "LVT"):
        return True
    if ga in ("LV", "V") and gb in ("V", "T"):
        return True
    if ga in ("LVT", "T") and gb == "T":
        return True
    if ga == "Regional_Indicator" and gb == "Regional_Indicator":
        return True
    if ga not in ("Control", "CR", "LF") and gb in ("Extend", "SpacingMark"):
        return True
    return False


def main():
    rng = random.Random(140)
    pools = [
        list(range(0x0915, 0x0940)) + [0x094D] * 6 + [0x093C, 0x0902, 0x0903],  # Devanagari
        list(range(0x0B95, 0x0BBA)) + [0x0BCD] * 4 + [0x0BBE, 0x0BC6, 0x0BCA],  # Tamil
        list(range(0x0D15, 0x0D3A)) + [0x0D4D] * 4 + [0x0D3E, 0x0D46],          # Malayalam
        list(range(0x0D9A, 0x0DC6)) + [0x0DCA] * 4 + [0x0DCF, 0x0D82],          # Sinhala
        list(range(0x1780, 0x17A2)) + [0x17D2] * 4 + [0x17B6, 0x17B7, 0x17C6],  # Khmer
        list(range(0x1000, 0x1020)) + [0x1039, 0x103A] * 2 + [0x102C, 0x1036],  # Myanmar
        list(range(0x0E01, 0x0E2E)) + [0x0E3A, 0x0E31, 0x0E48],                 # Thai
        [0x10A00, 0x10A10, 0x10A3F, 0x10A38, 0x11013, 0x11046, 0x11083, 0x110B9,
         0x11107, 0x11133, 0x11134, 0xA807, 0xA806, 0xA8B4, 0xA8C4],
        [0x200C, 0x200D] * 3,
        [ord(c) for c in "abcXYZ019 .,"],
        list(range(0x1100, 0x1106)) + list(range(0x1161, 0x1166)) + [0x11A8, 0xAC00, 0xAC01],
        [0x1F1E6, 0x1F1E7, 0x1F1FA],
        [0x0D, 0x0A, 0x01, 0x7F],
        [0x0301, 0x0903, 0x093F],
    ]
    with open(sys.argv[1], "w") as out:
        for _ in range(20000):
            cps = [rng.choice(rng.choice(pools)) for _ in range(rng.randint(1, 10))]
            text = "".join(map(chr, cps))
            breaks = []
            offset = 0
            for i, c in enumerate(cps):
                offset += len(chr(c).encode())
                if i + 1 < len(cps) and not joins(c, cps[i + 1]):
                    breaks.append(offset)
            out.write("%s %s\n" % (text.encode().hex(), ",".join(map(str, breaks)) or "-"))


if __name__ == "__main__":
    main()
