"""Every format the vector file writer offers, written over a good file on a
disk with no room left, into a read-only folder and over a file that cannot
be replaced: each reports failure with its cause and leaves the old files
byte for byte; the same write succeeds once the room is back (read back
with OGR)."""
import os

import numpy as np
import pytest
from osgeo import gdal, ogr

from orvo._core import (OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvPoint, OrvVectorFileWriter,
                        OrvVectorLayer)

W = OrvVectorFileWriter
gdal.UseExceptions()

FORMATS = sorted(set(W.ogrDriverList().values()))
# Room left on the disk: none, a page, and more than a driver's buffer.
ROOM = [0, 4096, 262144]
TILES = ("MVT", "MBTiles")


def points(count, tag):
    # Text that does not compress, so that zipped formats are large too.
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string(200)&field=n:integer", "points", "memory")
    random = np.random.default_rng(len(tag))
    features = []
    for i in range(count):
        f = OrvFeature(layer.fields())
        f.setAttributes(["%s %05d %s" % (tag, i, random.bytes(64).hex()), i])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(-9 + i * 1e-4, 38 + i * 1e-4)))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def write(layer, path, driver, skip_fields=False):
    error, message, written = W.writeAsVectorFormat(layer, str(path), "UTF-8", OrvCoordinateReferenceSystem("EPSG:4326"), driver,
                                                    skipAttributeCreation=skip_fields)
    return error, message, written


def snapshot(folder):
    """Every file under folder (hidden ones too) with its bytes."""
    files = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        for name in filenames:
            if name == ".filler":
                continue
            full = os.path.join(dirpath, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, folder)] = f.read()
    return files


def readable(driver):
    return gdal.GetDriverByName(driver).GetMetadataItem(gdal.DCAP_OPEN) == "YES"


def feature_count(path):
    ds = gdal.OpenEx(str(path), gdal.OF_VECTOR)
    return sum(ds.GetLayer(i).GetFeatureCount() for i in range(ds.GetLayerCount()))


@pytest.fixture(scope="module")
def layers():
    # Large enough that every format writes well beyond its buffers; the
    # points alone, for formats that take no fields, need more of them.
    return points(300, "old"), points(6000, "new"), points(40000, "new")


# What a full disk is called: the system's words, or SQLite's.
FULL_DISK = ("No space left on device", "database or disk is full")


@pytest.mark.parametrize("driver", FORMATS)
def test_a_write_on_a_full_disk_fails_and_keeps_the_old_file(small_disk, layers, driver):
    old_layer, new_layer, more_points = layers
    target = small_disk.path / "out"
    first = write(old_layer, target, driver)
    # A format that cannot hold these fields (DXF, DGN) gets the points alone.
    skip_fields = first[0] in (W.ErrAttributeCreationFailed, W.ErrAttributeTypeUnsupported)
    if skip_fields:
        first = write(old_layer, target, driver, skip_fields)
        new_layer = more_points
    if first[0] != W.NoError:
        # A format that cannot hold these points at all: on a full disk too
        # it reports failure and leaves nothing behind.
        small_disk.fill(0)
        assert write(new_layer, target, driver)[0] != W.NoError
        assert snapshot(small_disk.path) == {}
        return
    written = first[2]
    before = snapshot(small_disk.path)
    if not before:
        # A format that keeps its data in memory: no disk, nothing to lose.
        small_disk.fill(0)
        assert write(new_layer, target, driver)[0] == W.NoError
        return
    for room in ROOM:
        small_disk.fill(room)
        error, message, _ = write(new_layer, target, driver, skip_fields)
        small_disk.free()
        assert error != W.NoError, "%s reported success with %d bytes left" % (driver, room)
        assert any(cause in message for cause in FULL_DISK), message
        assert snapshot(small_disk.path) == before, "%s changed the old files with %d bytes left" % (driver, room)
    error, message, _ = write(new_layer, target, driver, skip_fields)
    assert error == W.NoError, message
    if driver in TILES:
        # Tiles keep what their cells can show: not every point.
        assert 5000 <= feature_count(written.replace(".mvt", ".mvt/0")) <= 6000
    elif readable(driver) and (not skip_fields or feature_count(written)):
        assert feature_count(written) == new_layer.featureCount()
    else:
        # Formats OGR does not read, and points without values that it
        # does not read back (the nodes of a Selafin mesh).
        assert snapshot(small_disk.path) != before
        assert skip_fields or b"new 05999" in b"".join(snapshot(small_disk.path).values())


@pytest.mark.parametrize("driver", ["GeoJSON", "CSV", "ESRI Shapefile", "GPKG", "FlatGeobuf"])
def test_a_write_into_a_read_only_folder_fails_and_changes_nothing(small_disk, layers, driver):
    old_layer, new_layer, _ = layers
    target = small_disk.path / "out"
    assert write(old_layer, target, driver)[0] == W.NoError
    before = snapshot(small_disk.path)
    small_disk.read_only(True)
    try:
        error, message, _ = write(new_layer, target, driver)
    finally:
        small_disk.read_only(False)
    assert error != W.NoError and "Read-only file system" in message, message
    assert snapshot(small_disk.path) == before


@pytest.mark.parametrize("part", [".shp", ".shx", ".dbf", ".prj", ".cpg"])
def test_a_shapefile_whose_part_cannot_be_replaced_keeps_every_old_part(tmp_path, immutable, layers, part):
    old_layer, new_layer, _ = layers
    folder = tmp_path / "shapes"
    folder.mkdir()
    target = folder / "out.shp"
    assert write(old_layer, target, "ESRI Shapefile")[0] == W.NoError
    before = snapshot(folder)
    assert "out" + part in before
    immutable(folder / ("out" + part))
    error, message, _ = write(new_layer, target, "ESRI Shapefile")
    assert error != W.NoError
    assert "out" + part in message and "Operation not permitted" in message, message
    assert snapshot(folder) == before
    ds = ogr.Open(str(target))
    assert ds.GetLayer(0).GetFeatureCount() == 300
    assert ds.GetLayer(0).GetFeature(299)["name"].startswith("old 00299")
