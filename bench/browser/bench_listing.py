"""Listing a folder of 10,000 files (shapefiles, GeoPackages, GeoTIFFs and
other files) into browser items and their children: OrvDirectoryItem with
the basic scan (by extension) and the full scan (every file opened), against
os.scandir plus osgeo.ogr.Open and osgeo.gdal.Open of each file GDAL
recognises (its layers or bands read). Runs ours and the peer in turns and
prints the median ratio (ours / peer; below 1 is faster) with its range.

    PYTHONPATH=build/python QT_QPA_PLATFORM=offscreen /usr/bin/python3 bench/browser/bench_listing.py [files] [pairs]
"""
import os
import shutil
import sys
import tempfile

os.environ.setdefault("XDG_DATA_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))
os.environ.setdefault("XDG_CONFIG_HOME", tempfile.mkdtemp(prefix="orvo-bench-"))

from osgeo import gdal, ogr  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import interleaved_ratio  # noqa: E402

from PyQt5.QtCore import QSettings  # noqa: E402

from orvo._core import OrvDataItem, OrvDirectoryItem  # noqa: E402

gdal.UseExceptions()
VECTOR = {"shp", "gpkg"}
RASTER = {"tif", "gpkg"}


def make_folder(root, files):
    """files/10 shapefiles (3 files each), files/10 GeoPackages of two layers,
    files/10 GeoTIFFs and other files for the rest, copied from one of each."""
    proto = os.path.join(root, "proto")
    os.mkdir(proto)
    ds = ogr.GetDriverByName("ESRI Shapefile").CreateDataSource(os.path.join(proto, "s.shp"))
    ds.CreateLayer("s", geom_type=ogr.wkbLineString)
    ds = None
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(os.path.join(proto, "g.gpkg"))
    ds.CreateLayer("a", geom_type=ogr.wkbPoint)
    ds.CreateLayer("b", geom_type=ogr.wkbPolygon)
    ds = None
    gdal.GetDriverByName("GTiff").Create(os.path.join(proto, "r.tif"), 16, 16, 1)
    folder = os.path.join(root, "data")
    os.mkdir(folder)
    n = files // 10
    for i in range(n):
        for ext in ("shp", "shx", "dbf"):
            shutil.copyfile(os.path.join(proto, "s." + ext), os.path.join(folder, "s%05d.%s" % (i, ext)))
        shutil.copyfile(os.path.join(proto, "g.gpkg"), os.path.join(folder, "g%05d.gpkg" % i))
        shutil.copyfile(os.path.join(proto, "r.tif"), os.path.join(folder, "r%05d.tif" % i))
    for i in range(files - 5 * n):
        with open(os.path.join(folder, "o%05d.txt" % i), "w") as f:
            f.write("x")
    return folder


def ours(folder):
    def run():
        item = OrvDirectoryItem(None, "data", folder)
        children = item.createChildren()
        names = 0
        for c in children:
            names += len(c.children()) if c.state() == OrvDataItem.Populated else 1
        return names
    return lambda: run


def peer(folder):
    def run():
        count = 0
        with os.scandir(folder) as it:
            for entry in it:
                ext = entry.name.rsplit(".", 1)[-1].lower()
                if ext in VECTOR:
                    ds = ogr.Open(entry.path)
                    if ds:
                        count += len([(l.GetName(), l.GetGeomType()) for l in ds])
                if ext in RASTER:
                    try:
                        ds = gdal.Open(entry.path)
                        count += ds.RasterCount
                    except RuntimeError:
                        pass
        return count
    return lambda: run


def main():
    files = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    root = tempfile.mkdtemp(prefix="orvo-bench-listing-")
    try:
        folder = make_folder(root, files)
        settings = QSettings()
        print(f"{len(os.listdir(folder))} files")
        for scan in ("extension", "contents"):
            settings.setValue("browser/scanItemsInBrowser", scan)
            settings.sync()
            median, low, high, t_ours, t_peer = interleaved_ratio(lambda: ours(folder)(), lambda: peer(folder)(), pairs)
            print(f"{scan:<10} ours {min(t_ours):.3f} s, peer {min(t_peer):.3f} s, "
                  f"ratio median {median:.2f} (range {low:.2f}-{high:.2f})")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
