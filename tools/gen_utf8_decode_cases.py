#!/usr/bin/env python3
"""Writes the expected results of decoding one UTF-8 character, as judged by Python's own decoder
with surrogatepass (encoded surrogates decode to themselves, as the library's decoder does).

Usage: tools/gen_utf8_decode_cases.py > src/util/utf8/testdata/utf8_decode_cases.txt

Inputs: every lead byte, followed by boundary values of each continuation position, and every
prefix of those. Each line is

    <input bytes in hex> <bounded> <nul>

where <bounded> is the incremental decoder's verdict on exactly those bytes (more may follow) and
<nul> is the final decoder's verdict on the bytes followed by a NUL. A verdict is
"ok:<code point hex>:<bytes>" for a decoded first character, "inc" for an incomplete sequence and
"err" for bytes that cannot start a character.
"""
import codecs

SECOND = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF5, 0xFF]
LATER = [0x41, 0x80, 0x9A, 0xBF, 0xC0]


def verdict(data, final):
    try:
        text, _ = codecs.utf_8_decode(data, 'surrogatepass', final)
    except UnicodeDecodeError as e:
        if e.start == 0:
            return 'err'
        text, _ = codecs.utf_8_decode(data[:e.start], 'surrogatepass', True)
    if not text:
        return 'inc'
    c = text[0]
    return 'ok:%x:%d' % (ord(c), len(c.encode('utf-8', 'surrogatepass')))


def patterns():
    for lead in range(256):
        if lead < 0x80:
            yield bytes([lead])
        elif lead < 0xE0:
            for b1 in SECOND:
                yield bytes([lead, b1])
        elif lead < 0xF0:
            for b1 in SECOND:
                for b2 in LATER:
                    yield bytes([lead, b1, b2])
        else:
            for b1 in SECOND:
                for b2 in LATER:
                    for b3 in LATER:
                        yield bytes([lead, b1, b2, b3])


def main():
    seen = set()
    for pattern in patterns():
        for n in range(1, len(pattern) + 1):
            data = pattern[:n]
            if data in seen:
                continue
            seen.add(data)
            print(data.hex(), verdict(data, False), verdict(data + b'\0', True))


if __name__ == '__main__':
    main()
