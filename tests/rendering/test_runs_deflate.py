"""The run-length deflate encoder of the PNG writer: every stream inflates
back to its bytes (zlib, the reader every PNG reader here uses), whatever
the bytes, and on flat data it is no bigger than zlib's default."""
import ctypes
import os
import zlib

import numpy
import pytest

_probe = None


def runs_deflate(data, level=6):
    global _probe
    if _probe is None:
        _probe = ctypes.CDLL(os.path.join(os.environ["ORVO_BUILD_DIR"], "tests", "libpng_probe.so"))
        _probe.orvtest_runs_deflate.restype = ctypes.c_long
        _probe.orvtest_runs_deflate.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_char_p,
                                                ctypes.c_size_t]
    room = 3 * len(data) + 1024
    out = ctypes.create_string_buffer(room)
    size = _probe.orvtest_runs_deflate(data, len(data), level, out, room)
    assert size > 0
    return out.raw[:size]


def fibonacci_frequencies():
    """Bytes whose counts follow the Fibonacci numbers: a plain Huffman code
    of them is deeper than deflate's 15 bits."""
    counts, a, b = [], 1, 1
    for _ in range(24):
        counts.append(a)
        a, b = b, a + b
    out = bytearray()
    for byte, count in enumerate(counts):
        out += bytes([byte * 7 % 256, (byte * 7 + 3) % 256]) * (count // 2 + 1)
    return bytes(out)


def flat_rows():
    """Filtered rows of a flat map tile: a filter byte, zeros, and a few edges."""
    rng = numpy.random.default_rng(4)
    rows = numpy.zeros((256, 1025), dtype=numpy.uint8)
    rows[:, 0] = 2
    for y in rng.integers(0, 256, 40):
        x = int(rng.integers(1, 1000))
        rows[y, x:x + 20] = rng.integers(0, 256, 20)
    return rows.tobytes()


rng = numpy.random.default_rng(9)
CASES = {
    "empty": b"",
    "one byte": b"\x07",
    "two bytes": b"\x00\x00",
    "three of a kind": b"aaa",
    "zeros": bytes(1 << 20),
    "one byte value": b"\xff" * 100_000,
    "random": rng.integers(0, 256, 100_000, dtype=numpy.uint8).tobytes(),
    "runs of every length": b"".join(bytes([i % 251]) * (i % 300 + 1) for i in range(2000)),
    "long runs past the longest match": b"x" + b"y" * 258 + b"y" * 259 + b"z" * 517,
    "skewed counts": fibonacci_frequencies(),
    "flat rows": flat_rows(),
}


@pytest.mark.parametrize("name", list(CASES))
@pytest.mark.parametrize("level", [1, 6, 9])
def test_every_stream_inflates_to_its_bytes(name, level):
    data = CASES[name]
    stream = runs_deflate(data, level)
    assert zlib.decompress(stream) == data
    # The header names zlib's level as zlib would.
    assert stream[:2] == zlib.compress(b"", level)[:2]


def test_flat_rows_are_no_bigger_than_zlibs_default():
    data = CASES["flat rows"]
    assert len(runs_deflate(data)) <= len(zlib.compress(data, 6))
