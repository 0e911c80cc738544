#!/usr/bin/python3
"""Writes the wire bytes of the keyboard decoder and gesture configuration messages as Debian's
python3-protobuf (a standard proto2 runtime) produces them, over protoc's Python code for the very
.proto files of the library.

Usage: tools/gen_keyboard_message_cases.py \
           > src/inputmethod/keyboard/decoder/proto/testdata/message_cases.txt

Each line is

    <case> <type> <bytes in hex, "-" for none> [<input bytes in hex>]

A line with input bytes is a parse case: the runtime parsed the input and wrote the bytes back
(unknown fields kept, repeated nested messages merged). A line without is a build case: the C++
test builds the same message through its accessors and must write the same bytes.
"""
import glob
import os
import subprocess
import sys
import tempfile

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
PROTOS = sorted(glob.glob(os.path.join(ROOT, 'inputmethod/keyboard/decoder/proto/*.proto'))) + [
    os.path.join(ROOT, 'i18n/input/engine/gesture/proto/config.proto')]

out_dir = tempfile.mkdtemp()
subprocess.run(['protoc', '-I' + ROOT, '--python_out=' + out_dir] + PROTOS, check=True)
sys.path.insert(0, out_dir)

from inputmethod.keyboard.decoder.proto import keyboard_pb2 as kb  # noqa: E402
from inputmethod.keyboard.decoder.proto import touch_points_pb2 as tp  # noqa: E402
from inputmethod.keyboard.decoder.proto import decoder_params_pb2 as dp  # noqa: E402
from inputmethod.keyboard.decoder.proto import decoder_debug_pb2 as dd  # noqa: E402
from i18n.input.engine.gesture.proto import config_pb2 as cf  # noqa: E402

lines = []


def hexs(data):
    return ' '.join('%02x' % b for b in data) if data else '-'


def build(name, message):
    lines.append('%s %s %s' % (name, message.DESCRIPTOR.full_name,
                               hexs(message.SerializeToString()).replace(' ', '')))


def parse(name, cls, input_hex):
    message = cls()
    data = bytes.fromhex(input_hex)
    message.ParseFromString(data)
    lines.append('%s %s %s %s' % (name, message.DESCRIPTOR.full_name,
                                  hexs(message.SerializeToString()).replace(' ', ''),
                                  data.hex()))


# Defaults write nothing.
for cls in (kb.Key, kb.KeyboardLayout, tp.TouchPoint, tp.TouchData, dp.DecoderParams,
            dp.GestureSpatialParams, dp.TapSpatialParams, dd.DecoderDebugParams, dd.DecoderDebug,
            cf.Config, cf.Config.SubDecoderConfig, cf.Config.DataInfo,
            cf.Config.TermExpanderConfig):
    build('empty', cls())

# A field set to its default is still written.
m = dp.DecoderParams()
m.beam_size = 100
build('beam_size_default', m)
m = tp.TouchPoint()
m.code_point = -1
build('code_point_minus_one', m)
m = cf.Config.SubDecoderConfig()
m.num_top_results = 18
m.num_distinct_first_terms = 0
m.language_id = 26
build('sub_decoder_defaults_set', m)

# Fields 16 to 19 have two-byte tags.
m = dp.GestureSpatialParams()
m.allow_word_boundaries = True
m.word_boundary_at_space_key = True
m.space_key_min_score = -1.0
m.word_boundary_score = 0.5
build('gesture_two_byte_tags', m)

m = dp.DecoderParams()
m.gesture_spatial_params.spatial_sigma = 1.2
build('gesture_sigma_only', m)
m = dp.DecoderParams()
m.tap_spatial_params.SetInParent()
build('tap_present_empty', m)

# Every field of every message.
m = kb.KeyboardLayout()
m.key_width = 100.0
m.extra_float_2 = 2.5
m.extra_float_3 = -3.0
m.extra_float_4 = 4.0
k = m.keys.add()
k.code_point = 113
k.x = 50.0
k.y = 50.0
k.width = 100.0
k.extra_float_5 = 5.0
k = m.keys.add()
k.code_point = -1
k.x = 1e30
build('layout_full', m)

m = tp.TouchData()
p = m.points.add()
p.action = tp.TouchPoint.ACTION_DOWN
p.pointer_id = 0
p.x = 12.5
p.y = -7.25
p.time = 0
p.code_point = 228
p.extra_text = 'ä'
p = m.points.add()
p.action = tp.TouchPoint.ACTION_OTHER_5
p.pointer_id = 3
p.time = 2147483647
p = m.points.add()
p.action = tp.TouchPoint.ACTION_UP
p.time = -5
m.is_gesture = False
build('touch_full', m)

m = dp.DecoderParams()
m.min_point_distance = 0.5
m.beam_size = 7
m.completion_prefix_count = 2
m.token_pool_size = 5000
m.max_results = 9
m.beam_threshold = -10.0
m.word_end_threshold = -4.0
m.prefix_score_weight = 0.25
m.unknown_word_penalty = -6.0
g = m.gesture_spatial_params
for i, f in enumerate(['spatial_sigma', 'direction_sigma', 'pause_transition_score',
                       'corner_transition_weight', 'result_spatial_knee',
                       'result_spatial_penalty', 'corner_angle_threshold',
                       'pause_time_threshold', 'extra_float_12', 'min_key_score',
                       'completion_penalty', 'first_point_weight', 'space_key_min_score',
                       'word_boundary_score']):
    setattr(g, f, 0.5 + i)
g.allow_word_boundaries = True
g.word_boundary_at_space_key = False
t = m.tap_spatial_params
for i, f in enumerate(['spatial_sigma', 'non_literal_penalty', 'untyped_letter_score',
                       'untyped_punctuation_score', 'repeated_tap_score',
                       'spatial_score_floor', 'min_key_score', 'completion_penalty',
                       'unspaced_word_boundary_score', 'space_tap_score']):
    setattr(t, f, -0.25 - i)
t.allow_word_boundaries = False
m.max_word_starts = -1
m.min_token_score = float('-inf')
build('params_full', m)

m = dd.DecoderDebug()
r = m.results.add()
r.word = 'new york'
r.score = -3.5
r.language_score = -2.0
r.raw_spatial_score = -0.5
r.spatial_adjustment = -1.0
r.spatial_score = -1.5
r.returned = True
it = m.iterations.add()
tok = it.tokens.add()
tok.prefix = 'new y'
tok.key = 'y'
tok.previous_key = ' '
tok.extra_texts.append('x')
tok.extra_texts.append('')
for i, f in enumerate(['total_score', 'language_score', 'prefix_score', 'prefix_score_weight',
                       'history_score', 'spatial_score', 'on_key_score', 'transit_score']):
    setattr(tok, f, -1.0 - i)
it.best_score = -3.0
it.beam_threshold = -15.0
it.word_end_threshold = -9.0
it.word_end_threshold_2 = -9.0
c = m.candidates.add()
c.prefix = 'new y'
c.first_iteration = 0
c.last_iteration = 4
m.prediction_only = False
p = m.touch_data.points.add()
p.action = tp.TouchPoint.ACTION_DOWN
p.pointer_id = 0
p.x = 1.0
p.y = 2.0
p.time = 0
m.touch_data.is_gesture = True
build('debug_full', m)

m = cf.Config()
s = m.decoder_config.add()
s.name = 'en'
s.decoder_params.beam_size = 50
s.num_top_results = 4
s.num_distinct_first_terms = 2
s.language_id = 0
d = s.data_info.add()
d.role = cf.Config.DataInfo.ROLE_LANGUAGE_MODEL
d.data_type = cf.Config.DataInfo.LANGUAGE_MODEL
d.data_id = 'lm'
d.word_id_table_data_id = 'ids'
d.term_expander_config.token_dictionary_data_id = 'tokens'
d.term_expander_config.setting_id = 'expansion'
d = s.data_info.add()
d.data_type = cf.Config.DataInfo.DICTIONARY
s = m.decoder_config.add()
s.name = 'other'
build('config_full', m)

# Merging a layout into one with keys appends the keys.
a = kb.KeyboardLayout()
a.key_width = 10.0
a.keys.add().code_point = 97
b = kb.KeyboardLayout()
b.keys.add().code_point = 98
b.keys.add().code_point = 99
a.MergeFrom(b)
build('layout_merged', a)

# Parsed: unknown values kept and written after the known fields; a repeated nested message
# merged into one.
parse('unknown_action', tp.TouchPoint, '0809' + '1001')
parse('unknown_role', cf.Config.DataInfo, '0805' + '1002' + '1a026964')
parse('unknown_data_type', cf.Config.DataInfo, '1003' + '0801')
parse('gesture_field_5', dp.GestureSpatialParams, '2d0000803f' + '0d9a99993f')
parse('debug_field_10000', dd.DecoderDebug, '80f10407' + '2001')
parse('debug_params_field_10000', dd.DecoderDebugParams, '80f10407')
parse('nested_twice', dp.DecoderParams,
      '52050d9a99993f' + '1064' + '520515cdcccc3e' + '5a050d0000003f')
parse('touch_data_twice', dd.DecoderDebug, '2a021000' + '2a040a020801')

print('\n'.join(lines))
