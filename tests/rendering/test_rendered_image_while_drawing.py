"""renderedImage() while a job draws shows whole layers only: the image a
worker paints into is never read while it paints."""
import time

import pytest
from PyQt5.QtCore import QCoreApplication
from PyQt5.QtGui import QColor

from orvo._core import OrvMapRendererParallelJob, OrvMapRendererSequentialJob

from render_helpers import BACKGROUND, native_layer, pixel, settings, unregister_all

RED = (255, 0, 0, 255)
WHITE = BACKGROUND.getRgb()
JOBS = {"sequential": OrvMapRendererSequentialJob, "parallel": OrvMapRendererParallelJob}


@pytest.fixture(autouse=True)
def clean_registry():
    app = QCoreApplication.instance() or QCoreApplication([])
    yield app
    unregister_all()


def colours(image):
    return {pixel(image, x, y) for x in range(0, 100, 3) for y in range(0, 100, 3)}


@pytest.mark.parametrize("kind", JOBS)
def test_a_layer_being_drawn_is_not_shown_half_drawn(kind):
    # Millions of small squares: the layer takes seconds to draw.
    busy = native_layer((0, 0, 100, 100), 0xffff0000, squares=50_000_000)
    job = JOBS[kind](settings([busy]))
    job.start()
    try:
        seen = []
        end = time.monotonic() + 1.0
        while time.monotonic() < end:
            image = job.renderedImage()
            if job.isActive():
                seen.append(colours(image))
        assert seen and all(c == {WHITE} for c in seen), seen[-1:]
    finally:
        job.cancel()


@pytest.mark.parametrize("kind", JOBS)
def test_layers_drawn_so_far_are_shown_whole(kind):
    fast = native_layer((0, 0, 100, 100), 0xffff0000)
    slow = native_layer((40, 40, 60, 60), 0xff0000ff, busy_ms=3000)
    job = JOBS[kind](settings([slow, fast]))   # the slow layer on top
    job.start()
    try:
        end = time.monotonic() + 5
        image = job.renderedImage()
        while pixel(image, 10, 10) != RED and time.monotonic() < end:
            time.sleep(0.02)
            image = job.renderedImage()
        assert job.isActive() and colours(image) == {RED}
    finally:
        job.cancel()
    assert not job.isActive()


@pytest.mark.parametrize("kind", JOBS)
def test_images_handed_out_stay_as_they_were(kind):
    # Later renders of the same size reuse the memory of images let go,
    # never that of an image still held (a preview, the finished map).
    fast = native_layer((0, 0, 100, 100), 0xffff0000)
    slow = native_layer((40, 40, 60, 60), 0xff0000ff, busy_ms=300)
    job = JOBS[kind](settings([slow, fast]))
    job.start()
    end = time.monotonic() + 5
    preview = job.renderedImage()
    while pixel(preview, 10, 10) != RED and time.monotonic() < end:
        time.sleep(0.02)
        preview = job.renderedImage()
    job.waitForFinished()
    final = job.renderedImage()
    held = [(preview, preview.copy()), (final, final.copy())]
    assert colours(preview) == {RED} and pixel(final, 50, 50) == (0, 0, 255, 255)
    del job
    for colour in (0xff00ff00, 0xff000000):
        ids = [native_layer((0, 0, 100, 100), colour), native_layer((20, 20, 80, 80), colour)]
        for other in JOBS.values():
            again = other(settings(ids))
            again.start()
            again.waitForFinished()
            assert pixel(again.renderedImage(), 50, 50) == QColor(colour).getRgb()
    assert all(image == copy for image, copy in held)
