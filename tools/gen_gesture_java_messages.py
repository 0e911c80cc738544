#!/usr/bin/python3
"""Writes the bytes that Debian's python3-protobuf gives for the QWERTY layout and the key-centre
traces that the Java host writes with its own small writer (hmmgesture/GestureMessages.java), over
protoc's Python code for the library's own .proto files.

Usage: tools/gen_gesture_java_messages.py \
           > src/i18n/input/engine/hmm/android/jni/testdata/gesture_messages.txt

Lines: "layout <hex>" and "trace <word> <hex>".
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
PROTO_DIR = 'inputmethod/keyboard/decoder/proto/'
out_dir = tempfile.mkdtemp()
subprocess.run(['protoc', '-I' + ROOT, '--python_out=' + out_dir,
                os.path.join(ROOT, PROTO_DIR, 'keyboard.proto'),
                os.path.join(ROOT, PROTO_DIR, 'touch-points.proto')], check=True)
sys.path.insert(0, out_dir)

from inputmethod.keyboard.decoder.proto import keyboard_pb2 as kb  # noqa: E402
from inputmethod.keyboard.decoder.proto import touch_points_pb2 as tp  # noqa: E402

ROWS = ['qwertyuiop', 'asdfghjkl', 'zxcvbnm']


def centre(c):
    if c == ' ':
        return (550, 350)
    for r, row in enumerate(ROWS):
        if c in row:
            return (50 + 50 * r + 100 * row.index(c), 50 + 100 * r)
    return None


def layout():
    message = kb.KeyboardLayout()
    message.key_width = 100
    for row in ROWS:
        for c in row:
            key = message.keys.add()
            key.code_point = ord(c)
            key.x, key.y = centre(c)
            key.width = 100
    key = message.keys.add()
    key.code_point = ord(' ')
    key.x, key.y, key.width = 550, 350, 500
    return message.SerializeToString()


def trace(word):
    centres = [centre(c) for c in word if centre(c) is not None]
    points = []
    for a, b in zip(centres, centres[1:]):
        for k in range(10):
            # Every coordinate is a multiple of 5: the division is exact.
            points.append((a[0] + (b[0] - a[0]) * k // 10, a[1] + (b[1] - a[1]) * k // 10))
    points.append(centres[-1])
    if len(points) == 1:
        points.append(points[0])
    message = tp.TouchData()
    for p, (x, y) in enumerate(points):
        point = message.points.add()
        point.action = 0 if p == 0 else 1 if p == len(points) - 1 else 2
        point.x, point.y, point.time = x, y, 10 * p
    return message.SerializeToString()


print('layout', layout().hex())
for word in ['hello', 'keyboard', 'world', 'a']:
    print('trace', word, trace(word).hex())
