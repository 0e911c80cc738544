"""The RecognizerSpec inside a packed recognizer bundle, read and replaced on the wire.

A bundle (research_handwriting.RecognizerBundle) is a sequence of length-delimited fields; the
spec is field 1. `split` gives the fields in order, `join` writes them back, so a spec can be
changed without the other parts being unpacked.
"""


def _varint(data, i):
    value, shift = 0, 0
    while True:
        b = data[i]
        i += 1
        value |= (b & 0x7f) << shift
        shift += 7
        if b < 0x80:
            return value, i


def _put_varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7f) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def split(data):
    """[(field number, bytes)] of a message made of length-delimited fields only."""
    fields, i = [], 0
    while i < len(data):
        key, i = _varint(data, i)
        if key & 7 != 2:
            raise ValueError('field %d is not length-delimited' % (key >> 3))
        length, i = _varint(data, i)
        fields.append((key >> 3, data[i:i + length]))
        i += length
    return fields


def join(fields):
    return b''.join(_put_varint(number << 3 | 2) + _put_varint(len(payload)) + payload
                    for number, payload in fields)


def replace_spec(bundle, spec):
    return join([(n, spec if n == 1 else payload) for n, payload in split(bundle)])


def spec_of(bundle):
    return next(payload for n, payload in split(bundle) if n == 1)
