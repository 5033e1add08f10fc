"""Timing shared by the benchmarks.

Ours and the peer are timed in interleaved pairs (ours, peer, then peer,
ours...), each warmed by one untimed run first, and compared by the median
of the pairs' ratios with its range: a burst of other work on the machine
then spoils one pair, not the result. Every line says the machine's load.
Peers that read through GDAL get the SQLite page cache ours uses.
"""
import os
import statistics
import tempfile
import time

import numpy

# Our ogr provider gives SQLite-based files (GeoPackage) a 64 MB page cache;
# GDAL gives the peers reading through it the same, unless one was asked for.
os.environ.setdefault("OGR_SQLITE_CACHE", "64")


class Pairs:
    """The outcome of compare(): ratio (median of ours/peer over the pairs),
    low and high (their range), count, the median times of each side in
    seconds, and the last result of each."""

    def __init__(self, ratios, ours_times, peer_times, ours_result, peer_result):
        self.ratio = statistics.median(ratios)
        self.low, self.high, self.count = min(ratios), max(ratios), len(ratios)
        self.ours = statistics.median(ours_times)
        self.peer = statistics.median(peer_times)
        self.ours_result, self.peer_result = ours_result, peer_result

    def __str__(self):
        return "ratio %.2f [%.2f-%.2f] over %d pairs (ours %.3f s, peer %.3f s median; load %.1f)" % (
            self.ratio, self.low, self.high, self.count, self.ours, self.peer, load())


def rgb(c):
    """An (r, g, b) triple as the "r,g,b" text of symbol properties."""
    return "%d,%d,%d" % c


def ogr_iterate(layer, rect=None, fields=0):
    """Iterates an osgeo.ogr layer (with the rectangle as its spatial filter),
    reading each feature's id, its first fields and its geometry; returns the count."""
    if rect:
        layer.SetSpatialFilterRect(*rect)
    else:
        layer.SetSpatialFilter(None)
    layer.ResetReading()
    n = 0
    for f in layer:
        f.GetFID()
        [f.GetField(i) for i in range(fields)]
        f.GetGeometryRef()
        n += 1
    return n


def ours_iterate(provider, rect=None):
    """Iterates our provider (a rectangle request where given), reading each
    feature's id, attributes and geometry; returns the count."""
    from orvo._core import OrvFeatureRequest, OrvRectangle
    request = OrvFeatureRequest(OrvRectangle(*rect)) if rect else OrvFeatureRequest()
    n = 0
    for f in provider.getFeatures(request):
        f.id()
        f.attributes()
        f.geometry()
        n += 1
    return n


def gpkg_layer(ds, name, geometry_type, field):
    """A new layer of the GeoPackage ds in EPSG:3857, with a spatial index and
    one integer field; returns the layer and its definition."""
    from osgeo import ogr, osr
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    layer = ds.CreateLayer(name, srs, geometry_type, ["SPATIAL_INDEX=YES"])
    layer.CreateField(ogr.FieldDefn(field, ogr.OFTInteger))
    return layer, layer.GetLayerDefn()


def load():
    """The machine's load average over the last minute."""
    return os.getloadavg()[0]


def timed(fn):
    start = time.perf_counter()
    result = fn()
    return time.perf_counter() - start, result


def compare(ours, peer, pairs=5, warm=True, prepared=False):
    """Times ours() and peer() in interleaved pairs (after one untimed run of
    each when warm); returns a Pairs. With prepared, each function does its
    untimed preparation and returns the callable to time."""
    def run(fn):
        return timed(fn() if prepared else fn)

    ours_result = run(ours)[1] if warm else None
    peer_result = run(peer)[1] if warm else None
    ratios, ours_times, peer_times = [], [], []
    for i in range(pairs):
        if i % 2 == 0:
            t_ours, ours_result = run(ours)
            t_peer, peer_result = run(peer)
        else:
            t_peer, peer_result = run(peer)
            t_ours, ours_result = run(ours)
        ours_times.append(t_ours)
        peer_times.append(t_peer)
        ratios.append(t_ours / t_peer)
    return Pairs(ratios, ours_times, peer_times, ours_result, peer_result)


def checked_pairs(label, ours, peer, pairs=3):
    """compare() of ours and peer, whose results must be equal and not
    empty; prints label with the pairs and returns them."""
    result = compare(ours, peer, pairs=pairs)
    assert result.ours_result == result.peer_result and result.ours_result, label
    print("%s: %s" % (label, result), flush=True)
    return result


def over_sizes(run, smallest):
    """run(folder, n) at three sizes 4x apart from smallest, all in one
    temporary folder removed after; returns the sizes and the results."""
    sizes = [smallest, 4 * smallest, 16 * smallest]
    with tempfile.TemporaryDirectory(prefix="orvo-bench-") as folder:
        return sizes, [run(folder, n) for n in sizes]


def median_time(fn, runs=3):
    """The median time of runs calls of fn, and its last result, for work
    timed on its own (a build step, a count of threads)."""
    times = []
    result = None
    for _ in range(runs):
        t, result = timed(fn)
        times.append(t)
    return statistics.median(times), result


def map_settings(layers, extent, size, crs):
    """Antialiased map settings of the layers (the first on top) over a white
    background, the extent in the CRS's units, the size (width, height) in pixels."""
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QColor
    from orvo._core import OrvCoordinateReferenceSystem, OrvMapSettings, OrvRectangle
    ms = OrvMapSettings()
    ms.setDestinationCrs(OrvCoordinateReferenceSystem(crs))
    ms.setOutputSize(QSize(*size))
    ms.setExtent(OrvRectangle(*extent))
    ms.setBackgroundColor(QColor(255, 255, 255))
    ms.setLayers([layer.id() for layer in layers])
    ms.setFlag(OrvMapSettings.Antialiasing, True)
    return ms


def render_sequential(ms):
    """Our sequential render job's image of the map settings ms (no errors allowed)."""
    from orvo._core import OrvMapRendererSequentialJob
    return render_job(OrvMapRendererSequentialJob, ms)


def render_job(job_class, ms):
    """The image a render job of job_class draws of the map settings ms (no errors allowed)."""
    job = job_class(ms)
    job.start()
    job.waitForFinished()
    assert not job.errors(), [e.message for e in job.errors()]
    return job.renderedImage()


def mapnik_render(m):
    """Mapnik's image of the map m, at the map's size."""
    import mapnik
    image = mapnik.Image(m.width, m.height)
    mapnik.render(m, image)
    return image


def painted(pixels):
    """Pixels that are not white background (at least about a tenth covered)."""
    return numpy.abs(pixels.astype(int) - 255).max(axis=2) > 24


def image_array(image):
    """An RGB array of a QImage."""
    from PyQt5.QtGui import QImage
    image = image.convertToFormat(QImage.Format_RGB888)
    data = image.constBits()
    data.setsize(image.bytesPerLine() * image.height())
    rows = numpy.frombuffer(bytes(data), dtype=numpy.uint8).reshape(image.height(), image.bytesPerLine())
    return rows[:, :3 * image.width()].reshape(image.height(), image.width(), 3)


def mapnik_array(image):
    """An RGB array of an opaque Mapnik image (no premultiplied colours to undo)."""
    rgba = numpy.frombuffer(image.tostring(), dtype=numpy.uint8).reshape(image.height(), image.width(), 4)
    return rgba[:, :, :3]


def overlap(a, b):
    """Intersection over union of the painted pixels of two RGB arrays (cut to their common size)."""
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    pa, pb = painted(a[:h, :w]), painted(b[:h, :w])
    return (pa & pb).sum() / max((pa | pb).sum(), 1)


def exponents(sizes, seconds):
    """The growth exponents log(t2/t1)/log(n2/n1) between consecutive sizes."""
    import math
    return [math.log(t2 / t1) / math.log(n2 / n1)
            for (n1, t1), (n2, t2) in zip(zip(sizes, seconds), zip(sizes[1:], seconds[1:]))]


def growth_line(label, sizes, pairs):
    """One line of the exponents of ours and the peer over sizes, from their Pairs."""
    ours = exponents(sizes, [p.ours for p in pairs])
    peer = exponents(sizes, [p.peer for p in pairs])
    steps = ", ".join("%d->%d: ours %.2f, peer %.2f" % (a, b, o, p)
                      for a, b, o, p in zip(sizes, sizes[1:], ours, peer))
    return "%s growth exponents %s" % (label, steps)


def held_memory(module_file, side, path, n):
    """MB of the largest resident size of a child that imports the benchmark
    module_file and keeps what its function side(path, n) returns, less that
    of a child that calls side(path, 0)."""
    import subprocess
    import sys
    folder, name = os.path.split(os.path.abspath(module_file))

    def child(count):
        # The peak of the child's own memory (getrusage's maximum outlives exec: it would be this process's).
        code = ("import sys; sys.path.insert(0, %r); import orvo._core; import %s as b; kept = b.%s(%r, %d); "
                "print([l.split()[1] for l in open('/proc/self/status') if l.startswith('VmHWM')][0])") % (
                    folder, os.path.splitext(name)[0], side, path, count)
        done = subprocess.run([sys.executable, "-c", code], check=True, capture_output=True, text=True)
        return int(done.stdout.split()[-1])
    return (child(n) - child(0)) / 1024.0


def many_layers(module_file, suffix, sizes):
    """The many-layers benchmark of module_file, whose make_file(path, n)
    makes a file of n tables and whose ours(path, n) and peer(path, n) read
    them all and return the answers and what holds the layers open: at each
    size the pairs (answers equal), the memory each side holds, then the
    growth exponents."""
    import importlib
    import sys
    sys.path.insert(0, os.path.dirname(os.path.abspath(module_file)))
    bench = importlib.import_module(os.path.splitext(os.path.basename(module_file))[0])
    results = []
    with tempfile.TemporaryDirectory(prefix="orvo-bench-") as folder:
        for n in sizes:
            path = os.path.join(folder, "many%d.%s" % (n, suffix))
            bench.make_file(path, n)
            pairs = compare(lambda: bench.ours(path, n)[0], lambda: bench.peer(path, n)[0], pairs=3)
            assert pairs.ours_result == pairs.peer_result and len(pairs.ours_result) == n
            memory = (held_memory(module_file, "ours", path, n), held_memory(module_file, "peer", path, n))
            print("%4d layers of one file: %s; largest resident size ours %.0f MB, peer %.0f MB" % ((n, pairs) + memory),
                  flush=True)
            results.append(pairs)
    print(growth_line("many layers of one file:", sizes, results))
