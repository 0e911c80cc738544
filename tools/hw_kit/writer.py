"""A seeded writer model: inks of characters and words drawn from stroke skeletons as people
write them.

A skeleton is a list of strokes, each a polyline in a unit box (y down). A writer (`Style`)
draws it with a scale, aspect, shear and rotation of the whole character; per stroke an offset,
a change of length and a slow wobble across its direction; the pen's pace (points every 10 ms
at a speed that eases in and out) and jitter on every point; and, as people do, strokes written
in a swapped order, backwards, or joined to the next one without lifting the pen.
"""
import math

import numpy as np

# Ranges a writer's parameters are drawn from. The dev set draws from `DEV`, wider than `TRAIN`.
TRAIN = dict(size=(70.0, 150.0), aspect=0.08, shear=0.10, rotation=0.05, offset=0.02,
             length=0.10, wobble=0.012, speed=(0.35, 1.1), jitter=(0.3, 1.0), swap=0.05,
             reverse=0.04, join=0.06, gap=0.18)
DEV = dict(size=(60.0, 170.0), aspect=0.10, shear=0.12, rotation=0.06, offset=0.025,
           length=0.12, wobble=0.015, speed=(0.3, 1.3), jitter=(0.3, 1.2), swap=0.06,
           reverse=0.05, join=0.07, gap=0.22)


class Style:
    """One writer's drawing of characters, from `params` (TRAIN or DEV) and a numpy generator."""

    def __init__(self, rng, params):
        self.rng = rng
        self.p = params

    def _order(self, strokes):
        """Strokes in the order written: neighbours swapped, some reversed, some joined."""
        rng, p = self.rng, self.p
        strokes = [list(map(tuple, s)) for s in strokes if len(s) > 0]
        for i in range(len(strokes) - 1):
            if rng.random() < p['swap']:
                strokes[i], strokes[i + 1] = strokes[i + 1], strokes[i]
        strokes = [s[::-1] if rng.random() < p['reverse'] else s for s in strokes]
        out = [strokes[0]] if strokes else []
        for s in strokes[1:]:
            if rng.random() < p['join']:
                out[-1] = out[-1] + s
            else:
                out.append(s)
        return out

    def _shape(self, stroke):
        """A stroke's polyline with its own offset, length and wobble (unit box)."""
        rng, p = self.rng, self.p
        pts = np.array(stroke, dtype=np.float64)
        if len(pts) == 1:
            pts = np.vstack([pts, pts + 0.01])
        centre = pts.mean(axis=0)
        pts = centre + (pts - centre) * (1.0 + rng.normal(0, p['length']))
        pts += rng.normal(0, p['offset'], 2)
        # Dense samples along the polyline, then a slow wobble across it.
        seg = np.hypot(*np.diff(pts, axis=0).T)
        total = max(seg.sum(), 1e-6)
        cum = np.concatenate([[0.0], np.cumsum(seg)])
        n = max(8, int(total * 60))
        s = np.linspace(0, total, n)
        dense = np.column_stack([np.interp(s, cum, pts[:, 0]), np.interp(s, cum, pts[:, 1])])
        d = np.gradient(dense, axis=0)
        norm = np.hypot(d[:, 0], d[:, 1]) + 1e-9
        across = np.column_stack([-d[:, 1] / norm, d[:, 0] / norm])
        phase, cycles = rng.uniform(0, 2 * math.pi), rng.uniform(0.5, 2.0)
        amplitude = rng.normal(0, p['wobble'])
        dense += across * (amplitude * np.sin(phase + 2 * math.pi * cycles * s / total))[:, None]
        return dense, total

    def draw(self, strokes, left, top, t0=0.0):
        """The character at (left, top): strokes of (x, y, t) in pixels and ms, and the time
        the pen lifts after the last one."""
        rng, p = self.rng, self.p
        size = rng.uniform(*p['size'])
        sx = size * math.exp(rng.normal(0, p['aspect']))
        sy = size * math.exp(rng.normal(0, p['aspect']))
        shear, angle = rng.normal(0, p['shear']), rng.normal(0, p['rotation'])
        c, s = math.cos(angle), math.sin(angle)
        speed = rng.uniform(*p['speed'])  # pixels per ms
        jitter = rng.uniform(*p['jitter'])
        t = t0
        out = []
        for stroke in self._order(strokes):
            dense, total = self._shape(stroke)
            x = dense[:, 0] - 0.5 + shear * (dense[:, 1] - 0.5)
            y = dense[:, 1] - 0.5
            px = left + sx * (0.5 + c * x - s * y)
            py = top + sy * (0.5 + s * x + c * y)
            # Arc length in pixels, walked at an eased pace, sampled every 10 ms.
            seg = np.hypot(np.diff(px), np.diff(py))
            cum = np.concatenate([[0.0], np.cumsum(seg)])
            length = max(cum[-1], 1.0)
            duration = max(30.0, 1.2 * length / speed)
            steps = max(2, int(duration / 10.0))
            u = np.linspace(0, 1, steps)
            walked = length * (u - np.sin(2 * math.pi * u) / (2 * math.pi))
            qx = np.interp(walked, cum, px) + rng.normal(0, jitter, steps)
            qy = np.interp(walked, cum, py) + rng.normal(0, jitter, steps)
            times = t + 10.0 * np.arange(steps)
            out.append(list(zip(qx.tolist(), qy.tolist(), times.tolist())))
            t = times[-1] + rng.uniform(60, 250)
        return out, t, size

    def word(self, skeletons, left=40.0, top=60.0):
        """Characters side by side, left to right: the strokes of each and the whole ink."""
        pieces, t, x = [], 0.0, left
        for strokes in skeletons:
            ink, t, size = self.draw(strokes, x, top + self.rng.normal(0, 4), t)
            pieces.append(ink)
            x += size * (1.0 + self.rng.uniform(0.02, self.p['gap']))
            t += self.rng.uniform(50, 300)
        return pieces


def ink_line(label, strokes):
    """The kit's text form of one ink (tools/hw_kit/ink_text.h)."""
    return label + '\t' + ';'.join(' '.join('%.1f,%.1f,%.0f' % pt for pt in stroke)
                                   for stroke in strokes)


def word_line(style, skeletons, word):
    """The kit's text form of the word written by `style`, its characters side by side."""
    pieces = style.word([skeletons[c] for c in word])
    return ink_line(word, [s for piece in pieces for s in piece])


def kit_labels(kit_txt):
    """The characters of a trained kit, in class order, from its kit.txt."""
    for line in open(kit_txt, encoding='utf-8'):
        if line.startswith('labels '):
            return line.rstrip('\n')[len('labels '):]
    return ''


def kit_words(words_tsv, known, limit):
    """Up to `limit` words of 2-4 characters, all in `known`, in the file's order."""
    out = []
    for line in open(words_tsv, encoding='utf-8'):
        word = line.split('\t')[0]
        if 2 <= len(word) <= 4 and all(c in known for c in word):
            out.append(word)
            if len(out) == limit:
                break
    return out
