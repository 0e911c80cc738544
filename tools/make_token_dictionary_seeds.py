#!/usr/bin/env python3
# Writes the seed corpus of the token dictionary fuzzer (also read by its tests): trie token
# dictionaries whose trie images come from libmarisa's command-line tools (Debian marisa).
# Usage: tools/make_token_dictionary_seeds.py src/i18n/input/engine/hmm/internal/storage/token/token_dictionary_fuzzer_corpus
import os
import struct
import subprocess
import sys
import tempfile
def pad8(b): return b + b'\0' * ((-len(b)) % 8)
def fv(values):
    width = max(values).bit_length() if values else 0
    bits = len(values) * width
    acc = 0
    for i, v in enumerate(values): acc |= v << (i * width)
    body = acc.to_bytes((bits + 31) // 32 * 4, 'little')
    return pad8(struct.pack('<II', len(values), width) + body)
def token_dict(tokens, category, language, case_sensitive):
    image_path = os.path.join(tempfile.mkdtemp(), 'keys.marisa')
    # tokens: list of (text bytes, index)
    keys = b'\n'.join(t for t, _ in tokens) + b'\n'
    subprocess.run(['marisa-build', '-o', image_path, '--label-order'], input=keys, check=True,
                   capture_output=True)
    image = open(image_path, 'rb').read()
    out = subprocess.run(['marisa-lookup', image_path], input=keys, capture_output=True).stdout
    ids = [int(line.split(b'\t')[0]) for line in out.splitlines()]
    values = [0] * len(tokens)
    for (t, index), key_id in zip(tokens, ids):
        values[key_id] = index | (category << 28)
    trie = pad8(struct.pack('<QQ', len(image), 4) + image)
    trie += pad8(b''.join(struct.pack('<I', v) for v in values))
    pairs = sorted((index, key_id) for (t, index), key_id in zip(tokens, ids))
    return (trie + fv([p[0] for p in pairs]) + fv([p[1] for p in pairs]) +
            struct.pack('<iiI', category, language, case_sensitive))
d = sys.argv[1]
open(os.path.join(d, 'small'), 'wb').write(token_dict([(b'a', 1), (b'ab', 2), (b'%', 3), (b'cba', 4)], 1, 3, 1))
open(os.path.join(d, 'folded'), 'wb').write(token_dict([(b'x', 7), (b'yz', 9), ('\u00e9t\u00e9'.encode(), 12)], 2, 26, 0))
words = [w.strip().encode() for w in open('/usr/share/dict/words', encoding='utf-8') if w.strip().isascii()][:300:3]
words = sorted(set(words))
open(os.path.join(d, 'words'), 'wb').write(token_dict([(w, i + 1) for i, w in enumerate(words)], 0, 5, 1))
