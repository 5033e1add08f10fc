"""The parallel render job against the sequential job: four layers of many
small filled squares (native layers of tests/rendering/native, drawn with
QPainter) on a 1600 x 1200 image. Prints the times, the ratio (sequential /
parallel; above 1 the parallel job is faster) and the cores used. Pin the
cores with taskset to compare at a given count:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python taskset -c 0-3 \
        /usr/bin/python3 bench/rendering/bench_parallel.py [squares per layer]
"""
import os
import sys

import numpy
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
os.environ.setdefault("ORVO_BUILD_DIR", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build"))

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "rendering"))
from benchtools import best_of  # noqa: E402

from PyQt5.QtCore import QCoreApplication  # noqa: E402
from PyQt5.QtGui import QImage  # noqa: E402

from orvo._core import OrvMapRendererParallelJob, OrvMapRendererSequentialJob  # noqa: E402
from render_helpers import native_layer, settings  # noqa: E402


def run(cls, ms):
    job = cls(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors(), [e.message for e in job.errors()]
    return job.renderedImage()


def largest_difference(a, b):
    def channels(image):
        image = image.convertToFormat(QImage.Format_ARGB32)
        data = image.constBits()
        data.setsize(image.sizeInBytes())
        return numpy.frombuffer(bytes(data), dtype=numpy.uint8).astype(int)
    return int(numpy.abs(channels(a) - channels(b)).max())


def main():
    squares = int(sys.argv[1]) if len(sys.argv) > 1 else 150_000
    app = QCoreApplication.instance() or QCoreApplication([])  # noqa: F841
    colours = [0xffd7191c, 0xfffdae61, 0xffabd9e9, 0xff2c7bb6]
    ids = [native_layer((i * 10, i * 10, 60 + i * 10, 60 + i * 10), c, squares=squares) for i, c in enumerate(colours)]
    ms = settings(ids, extent=(0, 0, 100, 100), size=(1600, 1200), antialias=True)

    cores = len(os.sched_getaffinity(0))  # the parallel job runs a worker per core it may use
    print(f"4 layers x {squares} squares, 1600 x 1200, antialiased; {cores} cores for the parallel job")
    t_seq, a = best_of(lambda: run(OrvMapRendererSequentialJob, ms), 3)
    t_par, b = best_of(lambda: run(OrvMapRendererParallelJob, ms), 3)
    print(f"sequential job {t_seq:8.3f} s")
    print(f"parallel job   {t_par:8.3f} s")
    print(f"sequential / parallel = {t_seq / t_par:.2f} on {cores} cores")
    print(f"largest difference of a colour channel between the images: {largest_difference(a, b)}")


if __name__ == "__main__":
    main()
