"""Hexadecimal bit patterns of float32 and float64 values, the form the C++ tests read back."""
import numpy as np


def bits32(v):
    return "%08x" % int(np.array(v, dtype=np.float32).view(np.uint32))


def bits64(v):
    return "%016x" % int(np.array(v, dtype=np.float64).view(np.uint64))
