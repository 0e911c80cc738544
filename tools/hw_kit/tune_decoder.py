#!/usr/bin/python3
"""Tunes a packed kit's decoder weights through the whole road.

  tune_decoder.py --kit DIR --skeletons FILE --words FILE --tools DIR [--chars N]
                  [--word-inks M] [--rounds R] [--seed S] [--ranges train|dev]
                  [--protoc PROTOC]

Writes a tuning set from the writer model with the training ranges (or the dev set's wider
ones) and its own seed (N single characters, M words of 2-4 characters), then searches the
weights of the bundle's RecognizerSpec one at a time (each scaled by 0.5, 0.75, 1.5 and 2, or
set to 0 and back), keeping a change only when more inks come back first (ties: more among the
first five), reading the tuning set through hw_recognize_inks each time. DIR/recognizer.bundle
is replaced (by rename) with the best weights; DIR/kit.txt gets a line "decoder_weights" with
the choice.
"""
import argparse
import json
import os
import re
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bundle_fields  # noqa: E402
import writer  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
SPEC_PROTO = 'research/handwriting/proto/recognizer_spec.proto'
TUNED = ('Character0', 'Cut8', 'Garbage0', 'GarbageNotFound0', 'LengthBonus', 'lm1', 'lm1_end',
         'char_prior')
WEIGHT = re.compile(r'(weight \{\s*name: "([^"]+)"\s*weight: )([-0-9.e+]+)')


def protoc(args, data, tool):
    return subprocess.run([tool, '-I', os.path.join(ROOT, 'src')] + args + [SPEC_PROTO],
                          input=data, capture_output=True, check=True).stdout


def with_weights(text, weights):
    return WEIGHT.sub(lambda m: m.group(1) + ('%.9g' % weights[m.group(2)]
                                              if m.group(2) in weights else m.group(3)), text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('--kit', required=True)
    ap.add_argument('--skeletons', required=True)
    ap.add_argument('--words', required=True)
    ap.add_argument('--tools', required=True)
    ap.add_argument('--chars', type=int, default=300)
    ap.add_argument('--word-inks', type=int, default=100)
    ap.add_argument('--rounds', type=int, default=2)
    ap.add_argument('--seed', type=int, default=9001)
    ap.add_argument('--ranges', choices=('train', 'dev'), default='train')
    ap.add_argument('--protoc', default='protoc')
    args = ap.parse_args()
    skeletons = json.load(open(args.skeletons, encoding='utf-8'))
    labels = writer.kit_labels(os.path.join(args.kit, 'kit.txt'))
    rng = np.random.default_rng(args.seed)
    style = writer.Style(rng, writer.TRAIN if args.ranges == 'train' else writer.DEV)
    lines = []
    for i in rng.permutation(len(labels))[:args.chars]:
        ink, _, _ = style.draw(skeletons[labels[i]], 40.0, 60.0)
        lines.append(writer.ink_line(labels[i], ink))
    words = writer.kit_words(args.words, set(labels), 20 * args.word_inks)
    lines += [writer.word_line(style, skeletons, words[i])
              for i in rng.permutation(len(words))[:args.word_inks]]
    tune_inks = os.path.join(args.kit, 'tune.inks')
    with open(tune_inks, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines) + '\n')

    bundle_path = os.path.join(args.kit, 'recognizer.bundle')
    bundle = open(bundle_path, 'rb').read()
    text = protoc(['--decode=research_handwriting.RecognizerSpec'],
                  bundle_fields.recognizer_of(bundle), args.protoc).decode('utf-8')
    weights = {m.group(2): float(m.group(3)) for m in WEIGHT.finditer(text)}
    trial = os.path.join(args.kit, 'tune.bundle')
    env = dict(os.environ, HMM_LOG_LEVEL='ERROR')

    def write_trial(w):
        recognizer = protoc(['--encode=research_handwriting.RecognizerSpec'],
                            with_weights(text, w).encode('utf-8'), args.protoc)
        with open(trial, 'wb') as f:
            f.write(bundle_fields.with_recognizer(bundle, recognizer))

    def score(w):
        write_trial(w)
        out = subprocess.run([os.path.join(args.tools, 'hw_recognize_inks'), trial,
                              os.path.join(args.kit, 'char.lm'), tune_inks, os.devnull],
                             capture_output=True, text=True, env=env, check=True).stdout
        fields = out.split()
        return int(fields[3]), int(fields[5])

    best = score(weights)
    print('tune_decoder: start top1 %d top5 %d of %d' % (best[0], best[1], len(lines)),
          flush=True)
    for _ in range(args.rounds):
        changed = False
        for name in TUNED:
            if name not in weights:
                continue
            base = weights[name]
            tries = [base * f for f in (0.5, 0.75, 1.5, 2.0)] if base else [-1.0, 1.0]
            for value in tries:
                candidate = dict(weights, **{name: value})
                s = score(candidate)
                if s > best:
                    best, weights, changed = s, candidate, True
                    print('tune_decoder: %s %.4g: top1 %d top5 %d' % (name, value, *s),
                          flush=True)
        if not changed:
            break
    write_trial(weights)
    os.rename(trial, bundle_path)
    os.remove(tune_inks)
    with open(os.path.join(args.kit, 'kit.txt'), 'a', encoding='utf-8') as f:
        f.write('decoder_weights %s\n' % ' '.join('%s=%.4g' % (n, weights[n]) for n in TUNED
                                                  if n in weights))
    print('tune_decoder: best top1 %d top5 %d of %d' % (best[0], best[1], len(lines)))


if __name__ == '__main__':
    main()
