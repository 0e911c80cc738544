"""The fields of a packed recognizer bundle, read and written on the wire.

A bundle (research_handwriting.RecognizerBundle) is a sequence of length-delimited fields; the
RecognizerSpec message is field 1. `split` gives the fields in order and `join` writes them back,
so the recognizer message can be swapped without unpacking the other parts.
"""

RECOGNIZER_FIELD = 1


def _varint(data, i):
    value, shift = 0, 0
    while True:
        if i >= len(data):
            raise ValueError('bundle cut off inside a varint')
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
        if i + length > len(data):
            raise ValueError('field %d runs past the end of the bundle' % (key >> 3))
        fields.append((key >> 3, data[i:i + length]))
        i += length
    return fields


def join(fields):
    return b''.join(_put_varint(number << 3 | 2) + _put_varint(len(payload)) + payload
                    for number, payload in fields)


def with_recognizer(bundle, recognizer):
    """The bundle with its recognizer message replaced by `recognizer` (serialized bytes)."""
    return join([(n, recognizer if n == RECOGNIZER_FIELD else payload)
                 for n, payload in split(bundle)])


def recognizer_of(bundle):
    """The serialized recognizer message of the bundle."""
    for n, payload in split(bundle):
        if n == RECOGNIZER_FIELD:
            return payload
    raise ValueError('bundle has no recognizer message')
