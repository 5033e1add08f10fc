"""A write that fails on a full disk or over a file that cannot be replaced
says why, in the words of the system ("No space left on device",
"Operation not permitted"; SQLite's "database or disk is full"), in its
error message or, where the call answers only with a bool or a code, in
the message log with the file's name; and the old file stays byte for
byte. Each write runs in a child interpreter of its own: once to write
the old file, once more, after the disk was filled or the file made
immutable, to try the new one."""
import os
import textwrap

import pytest

# Each writer writes `tag`'s version of its file at `path` (larger than a
# few pages, in text that does not compress) and leaves `ok` and `message`:
# its own error text, or what the message log received.
PRELUDE = """
    import json, os, random
    from PyQt5.QtWidgets import QApplication
    from orvo._core import OrvMessageLog
    app = QApplication([])
    logged = []
    OrvMessageLog.instance().messageReceived.connect(lambda m, t, l: logged.append(m))
    random.seed(tag)
    text = tag + " " + " ".join("".join(random.choice("0123456789abcdef") for _ in range(7)) for _ in range(7500))
"""

VECTOR = """
    from orvo._core import OrvCoordinateReferenceSystem, OrvFeature, OrvGeometry, OrvVectorFileWriter, OrvVectorLayer
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string(250)", "points", "memory")
    features = []
    for i in range(240):
        f = OrvFeature(layer.fields())
        f.setAttributes([text[i * 250:(i + 1) * 250]])
        f.setGeometry(OrvGeometry.fromWkt("Point (%%d 1)" %% i))
        features.append(f)
    layer.dataProvider().addFeatures(features)
    error, message, _ = OrvVectorFileWriter.writeAsVectorFormat(layer, path, "UTF-8", OrvCoordinateReferenceSystem("EPSG:4326"), %r)
    ok = error == OrvVectorFileWriter.NoError
"""

WRITERS = {
    "project": """
        from PyQt5.QtCore import QFileInfo
        from orvo._core import OrvProject
        OrvProject.instance().setTitle(text)
        ok = OrvProject.instance().write(QFileInfo(path))
        message = OrvProject.instance().error()
    """,
    "layout PDF": """
        from PyQt5.QtCore import QRectF
        from orvo._core import OrvComposerLabel, OrvComposition, OrvMapSettings
        composition = OrvComposition(OrvMapSettings())
        composition.setPaperSize(210, 297)
        label = OrvComposerLabel(composition)
        label.setText(text[:20000])
        label.setSceneRect(QRectF(5, 5, 200, 287))
        composition.addComposerLabel(label)
        ok = composition.exportAsPDF(path)
        message = " ".join(logged)
    """,
    "authentication configuration": """
        from orvo._core import OrvApplication, OrvAuthManager, OrvAuthMethodConfig
        OrvApplication.setAuthDbDirPath(os.path.dirname(path))
        manager = OrvAuthManager()
        assert manager.init() and manager.setMasterPassword("master", True)
        config = OrvAuthMethodConfig("Basic")
        config.setName(tag)
        config.setConfig("username", text)
        config.setConfig("password", "secret")
        ok = manager.storeAuthenticationConfig(config)[0]
        message = " ".join(logged)
    """,
    "raster": """
        import numpy as np
        from osgeo import gdal, osr
        from orvo._core import OrvRasterFileWriter, OrvRasterLayer, OrvRasterPipe
        source = os.path.join(os.environ["SOURCE_DIR"], tag + ".tif")
        ds = gdal.GetDriverByName("GTiff").Create(source, 200, 200, 1, gdal.GDT_Float32)
        ds.SetGeoTransform((0, 1, 0, 200, 0, -1))
        srs = osr.SpatialReference()
        srs.ImportFromEPSG(3035)
        ds.SetSpatialRef(srs)
        ds.GetRasterBand(1).WriteArray(np.random.default_rng(len(tag)).random((200, 200)).astype(np.float32))
        ds = None
        layer = OrvRasterLayer(source, tag)
        pipe = OrvRasterPipe()
        pipe.set(layer.dataProvider().clone())
        ok = OrvRasterFileWriter(path).writeRaster(pipe, 200, 200, layer.extent(), layer.crs()) == OrvRasterFileWriter.NoError
        message = " ".join(logged)
    """,
    "CSV": VECTOR % "CSV",
    "Shapefile": VECTOR % "ESRI Shapefile",
    "GeoPackage": VECTOR % "GPKG",
}

# The file of each writer that the test looks at (and makes immutable).
FILES = {"project": "out.orvp", "layout PDF": "out.pdf", "authentication configuration": "orvo-auth.db",
         "raster": "out.tif", "CSV": "out.csv", "Shapefile": "out.shp", "GeoPackage": "out.gpkg"}

FULL_DISK = ("No space left on device", "database or disk is full")
CAUSES = {"0 bytes left": FULL_DISK, "4 KiB left": FULL_DISK, "immutable": ("Operation not permitted",)}


def code(writer, path, tag):
    return textwrap.dedent("path, tag = %r, %r\n" % (str(path), tag)) + textwrap.dedent(PRELUDE) \
        + textwrap.dedent(WRITERS[writer]) + "\nprint(json.dumps([bool(ok), message]))\n"


def snapshot(folder):
    return {name: (folder / name).read_bytes() for name in os.listdir(folder) if name != ".filler"}


@pytest.mark.parametrize("condition", sorted(CAUSES))
@pytest.mark.parametrize("writer", sorted(WRITERS))
def test_a_failed_write_names_its_cause_and_keeps_the_old_file(run_py, tmp_path, small_disk, immutable, writer, condition):
    if writer == "authentication configuration" and condition == "immutable":
        pytest.skip("SQLite opens an immutable database read-only: a refusal, not a failed write")
    env = {"SOURCE_DIR": str(tmp_path)}
    path = small_disk.path / FILES[writer]
    assert run_py(code(writer, path, "old"), env=env)[0] is True
    before = snapshot(small_disk.path)
    if condition == "immutable":
        immutable(path)
    else:
        small_disk.fill(0 if condition == "0 bytes left" else 4096)
    ok, message = run_py(code(writer, path, "new"), env=env)
    small_disk.free()
    assert not ok
    assert any(cause in message for cause in CAUSES[condition]), message
    if writer in ("layout PDF", "authentication configuration", "raster"):
        # Told through the message log: the file's name goes with it.
        assert str(path) in message, message
    assert snapshot(small_disk.path) == before
