"""Layers drawn by Python renderers in the parallel job: those whose calls
are cheap beside their drawing take turns, one layer's calls after
another's (on four threads they would only pass the interpreter lock to
and fro), those whose calls take long stay side by side, and a job stopped
while layers wait for their turn ends at once."""
import time

import numpy
import pytest
from PyQt5.QtCore import QCoreApplication

from orvo._core import (OrvFeature, OrvFeatureRendererV2, OrvGeometry, OrvMapRendererParallelJob,
                        OrvMapRendererSequentialJob, OrvMarkerSymbolV2, OrvVectorLayer)
from render_helpers import register, settings, unregister_all

# The first two batches of a layer's features (128 each) find out whether
# its calls are cheap; the layer takes its turn after them.
TRIAL = 256


@pytest.fixture(autouse=True)
def app():
    application = QCoreApplication.instance() or QCoreApplication([])
    yield application
    unregister_all()


class Recording(OrvFeatureRendererV2):
    """One symbol for every feature, noting the layer of each call."""

    def __init__(self, name, log, pause=0.0):
        super().__init__("recording")
        self.name, self.log, self.pause = name, log, pause
        self.symbol = OrvMarkerSymbolV2.createSimple({"size": "1", "outline_style": "no"})

    def symbolForFeature2(self, feature, context):
        self.log.append(self.name)
        if self.pause:
            time.sleep(self.pause)
        return self.symbol

    def startRender(self, context, fields):
        self.symbol.startRender(context, fields)

    def stopRender(self, context):
        self.symbol.stopRender(context)

    def usedAttributes(self):
        return []

    def clone(self):
        return Recording(self.name, self.log, self.pause)


def points(name, count, log, pause=0.0, seed=0):
    layer = OrvVectorLayer("Point?crs=EPSG:3857", name, "memory")
    rng = numpy.random.default_rng(seed)
    features = []
    for x, y in zip(rng.uniform(0, 100, count), rng.uniform(0, 100, count)):
        f = OrvFeature()
        f.setGeometry(OrvGeometry.fromWkt("Point (%r %r)" % (x, y)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    layer.setRendererV2(Recording(name, log, pause))
    return layer


def runs(log):
    """The number of runs of calls of one layer in a row."""
    return sum(1 for i, name in enumerate(log) if i == 0 or log[i - 1] != name)


def after_trial(log):
    seen, rest = {}, []
    for name in log:
        seen[name] = seen.get(name, 0) + 1
        if seen[name] > TRIAL:
            rest.append(name)
    return rest


def draw(job_class, ms):
    job = job_class(ms)
    job.start()
    job.waitForFinished()
    return job.renderedImage()


def test_layers_with_cheap_calls_take_turns_and_draw_what_the_sequential_job_draws():
    log = []
    layers = [points("p%d" % i, 3000, log, seed=i) for i in range(4)]
    ms = settings(register(*layers), size=(200, 150))
    expected = draw(OrvMapRendererSequentialJob, ms)
    del log[:]
    image = draw(OrvMapRendererParallelJob, ms)
    assert image == expected
    assert sorted(set(log)) == ["p0", "p1", "p2", "p3"] and len(log) == 12000
    # Past its trial, each layer's calls come in one run: 4 runs. A thread
    # the machine stalls for a batch's time (a loaded test run) makes its
    # batch look dear, which lets the others in for a batch or two, more
    # often the busier the machine; layers that did not take turns give
    # some 80 runs. Half of that tells the two apart on any machine.
    assert runs(after_trial(log)) <= 40


def test_layers_whose_calls_take_long_stay_side_by_side():
    log = []
    layers = [points("p%d" % i, 600, log, pause=0.0005, seed=i) for i in range(4)]
    ms = settings(register(*layers), size=(200, 150))
    draw(OrvMapRendererParallelJob, ms)
    assert len(log) == 2400
    assert runs(after_trial(log)) > 40


def test_a_job_stopped_while_layers_wait_for_their_turn_ends_at_once():
    log = []
    layers = [points("p%d" % i, 60000, log, seed=i) for i in range(4)]
    ms = settings(register(*layers), size=(200, 150))
    job = OrvMapRendererParallelJob(ms)
    job.start()
    deadline = time.monotonic() + 30
    while len(log) < 2 * TRIAL * 4 and time.monotonic() < deadline:
        time.sleep(0.01)
    started = time.monotonic()
    job.cancel()
    assert time.monotonic() - started < 5
    assert not job.isActive()
    assert len(log) < 240000
