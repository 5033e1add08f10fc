"""The parallel render job against the sequential job: four layers of many
small filled squares (native layers of tests/rendering/native, drawn with
QPainter) on a 1600 x 1200 image, then four vector layers read through the
ogr provider from the tables of one GeoPackage (drawn with simple fills).
Prints the times, the ratio (sequential / parallel; above 1 the parallel job
is faster), the cores used and the machine's load average, which a busy
machine pulls the ratio down with. Pin the cores with taskset to compare at
a given count:

    ORVO_BUILD_DIR=build PYTHONPATH=build/python taskset -c 0-3 \
        /usr/bin/python3 bench/rendering/bench_parallel.py [squares per native layer] [features per ogr layer] [pairs]

The sequential job's time swings by half between runs on a shared virtual
machine: take more pairs there.
"""
import os
import sys
import tempfile

import numpy

from renderbench import run
from benchtools import compare, image_array  # noqa: E402

from PyQt5.QtCore import QCoreApplication  # noqa: E402

from osgeo import ogr, osr  # noqa: E402

from orvo._core import (OrvFillSymbolV2, OrvMapLayerRegistry, OrvMapRendererParallelJob,  # noqa: E402
                        OrvMapRendererSequentialJob, OrvSingleSymbolRendererV2, OrvVectorLayer)
from render_helpers import native_layer, settings  # noqa: E402


def largest_difference(a, b):
    """The largest difference of a colour channel between two opaque images."""
    return int(numpy.abs(image_array(a).astype(int) - image_array(b).astype(int)).max())


def write_tables(path, count):
    """Four tables of count random squares (1 to 3 pixels across) over the map."""
    rng = numpy.random.default_rng(5)
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    for t in range(4):
        layer = ds.CreateLayer("squares%d" % t, srs, ogr.wkbPolygon)
        defn = layer.GetLayerDefn()
        xs, ys = rng.uniform(0, 100, count), rng.uniform(0, 100, count)
        sides = rng.uniform(0.06, 0.2, count)
        ds.StartTransaction()
        for x, y, d in zip(xs, ys, sides):
            f = ogr.Feature(defn)
            f.SetGeometry(ogr.CreateGeometryFromWkt(
                "POLYGON((%r %r,%r %r,%r %r,%r %r,%r %r))" % (x, y, x + d, y, x + d, y + d, x, y + d, x, y)))
            layer.CreateFeature(f)
        ds.CommitTransaction()
    ds = None


def ogr_layers(path, colours):
    layers = []
    for t, colour in enumerate(colours):
        layer = OrvVectorLayer("%s|layername=squares%d" % (path, t), "squares%d" % t, "ogr")
        assert layer.isValid()
        fill = "%d,%d,%d" % ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)
        layer.setRendererV2(OrvSingleSymbolRendererV2(OrvFillSymbolV2.createSimple({"color": fill, "outline_style": "no"})))
        layers.append(layer)
    OrvMapLayerRegistry.instance().addMapLayers(layers, False)
    return [layer.id() for layer in layers]


def speed_up(label, ms, pairs):
    # "ours" is the parallel job, its peer the sequential one: the speed-up is 1 / ratio.
    result = compare(lambda: run(OrvMapRendererParallelJob, ms), lambda: run(OrvMapRendererSequentialJob, ms),
                     pairs=pairs)
    print(f"{label}")
    print(f"  parallel / sequential job: {result}")
    print(f"  speed-up {1 / result.ratio:.2f}x [{1 / result.high:.2f}-{1 / result.low:.2f}]")
    print(f"  largest difference of a colour channel between the images: "
          f"{largest_difference(result.peer_result, result.ours_result)}")


def main():
    squares = int(sys.argv[1]) if len(sys.argv) > 1 else 150_000
    pairs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    app = QCoreApplication.instance() or QCoreApplication([])  # noqa: F841
    colours = [0xffd7191c, 0xfffdae61, 0xffabd9e9, 0xff2c7bb6]
    ids = [native_layer((i * 10, i * 10, 60 + i * 10, 60 + i * 10), c, squares=squares) for i, c in enumerate(colours)]
    ms = settings(ids, extent=(0, 0, 100, 100), size=(1600, 1200), antialias=True)

    cores = len(os.sched_getaffinity(0))  # the parallel job runs a worker per core it may use
    print(f"1600 x 1200, antialiased; {cores} cores for the parallel job, {os.cpu_count()} on the machine")
    speed_up(f"4 native layers x {squares} squares", ms, pairs)

    features = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    path = os.path.join(tempfile.mkdtemp(prefix="orvo-bench-"), "squares.gpkg")
    write_tables(path, features)
    speed_up(f"4 ogr layers (one GeoPackage) x {features} squares",
            settings(ogr_layers(path, colours), extent=(0, 0, 100, 100), size=(1600, 1200), antialias=True), pairs)
    OrvMapLayerRegistry.instance().removeAllMapLayers()


if __name__ == "__main__":
    main()
