"""A layer whose file cannot be read to its end says so wherever its
features are read: a Python loop over getFeatures() raises OSError after
the features read, nextFeature() answers False with the cause in
readError(), an ordered request gives no part of the features as if it were
all of them, and a render job's errors() name the cause. Through the ogr
provider (a GeoPackage), the spatialite provider and a virtual layer over
the GeoPackage's layer."""
import os

import pytest
from osgeo import ogr, osr

from damaged_files import HOW, damage, ogr_read_error

ROWS = 2000


def make_layer(kind, folder, damaged=None):
    """A layer of ROWS points with long text, through provider kind (a
    virtual layer reads an ogr layer); its file, damaged as damaged says
    before the layer opens it when given."""
    from orvo._core import OrvDataSourceURI, OrvMapLayerRegistry, OrvVectorLayer, OrvVirtualLayerDefinition

    if kind == "virtual":
        source, path = make_layer("ogr", folder, damaged)
        OrvMapLayerRegistry.instance().addMapLayer(source, False)
        d = OrvVirtualLayerDefinition()
        d.addSource("pts", source.id())
        d.setQuery("SELECT * FROM pts")
        vl = OrvVectorLayer(d.toString(), "v", "virtual")
        assert vl.isValid()
        return vl, path
    path = os.path.join(folder, "pts.gpkg" if kind == "ogr" else "pts.sqlite")
    ds = ogr.GetDriverByName("GPKG" if kind == "ogr" else "SQLite").CreateDataSource(
        path, options=[] if kind == "ogr" else ["SPATIALITE=YES"])
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("pts", srs, ogr.wkbPoint, options=[] if kind == "ogr" else ["GEOMETRY_NAME=geom"])
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.StartTransaction()
    for i in range(ROWS):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("name", "%04d %s" % (i, "n" * 300))
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i % 100, i // 100)))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds = None
    if damaged:
        damage(path, "pts", damaged)
    if kind == "ogr":
        vl = OrvVectorLayer(path + "|layername=pts", "pts", "ogr")
    else:
        uri = OrvDataSourceURI()
        uri.setDatabase(path)
        uri.setDataSource("", "pts", "geom")
        vl = OrvVectorLayer(uri.uri(), "pts", "spatialite")
    assert vl.isValid()
    return vl, path


KINDS = ["ogr", "spatialite", "virtual"]


@pytest.fixture(autouse=True)
def no_layers_left():
    yield
    from orvo._core import OrvMapLayerRegistry

    OrvMapLayerRegistry.instance().removeAllMapLayers()


@pytest.fixture(scope="module")
def app():
    from PyQt5.QtWidgets import QApplication

    return QApplication.instance() or QApplication([])


def requests():
    from orvo._core import OrvFeatureRequest, OrvRectangle

    return {
        "all": OrvFeatureRequest(),
        "ordered": OrvFeatureRequest().addOrderBy("name", False),
        "rectangle": OrvFeatureRequest().setFilterRect(OrvRectangle(-1, -1, 100, 30)),
        "expression": OrvFeatureRequest().setFilterExpression("name LIKE '%n'"),
    }


# SpatiaLite opens a table with garbage in its pages as an invalid layer
# (its count of the rows fails), and reads one whose pages were overwritten
# after it read them from its page cache, as they were.
DAMAGED = [(kind, how) for kind in KINDS for how in HOW if (kind, how) != ("spatialite", "garbage")]


@pytest.mark.parametrize("kind, how", DAMAGED)
@pytest.mark.parametrize("which", ["all", "ordered", "rectangle", "expression"])
def test_an_iteration_that_fails_says_so(kind, how, which, tmp_path):
    from orvo._core import OrvFeature

    # Garbage is found by a layer that opens the file so; a file cut short
    # by one that read it whole before (the file's own pages no longer tell
    # the one from the other).
    if how == "garbage":
        layer, path = make_layer(kind, str(tmp_path), how)
    else:
        layer, path = make_layer(kind, str(tmp_path))
        assert sum(1 for _ in layer.getFeatures(requests()[which])) > 0
        damage(path, "pts", how)
    assert ogr_read_error(path, "pts")
    # Python's loop ends with the cause, not as if the data ran out.
    read = []
    with pytest.raises(OSError, match="malformed"):
        for f in layer.getFeatures(requests()[which]):
            read.append(f.id())
    assert len(read) < ROWS
    if which == "ordered":
        # Sorted, a part would pass for the whole.
        assert read == []
    it = layer.getFeatures(requests()[which])
    f = OrvFeature()
    while it.nextFeature(f):
        pass
    assert "malformed" in it.readError()
    # The error stays until the iterator is rewound, and comes again then.
    assert not it.nextFeature(f) and it.readError()
    it.rewind()
    while it.nextFeature(f):
        pass
    assert "malformed" in it.readError()


def test_an_iteration_that_reads_to_the_end_has_no_error(tmp_path):
    from orvo._core import OrvFeature, OrvFeatureRequest

    layer, _ = make_layer("ogr", str(tmp_path))
    it = layer.getFeatures(OrvFeatureRequest().setLimit(3))
    f = OrvFeature()
    while it.nextFeature(f):
        pass
    assert it.readError() == ""
    it = layer.getFeatures()
    assert sum(1 for _ in it) == ROWS and it.readError() == ""
    # An id the layer does not have is no error either, in a GeoPackage or
    # a shapefile (for which OGR reports ids beyond its records as errors).
    shapefile = str(tmp_path / "pts.shp")
    ogr.GetDriverByName("ESRI Shapefile").CopyDataSource(ogr.Open(str(tmp_path / "pts.gpkg")), shapefile)
    from orvo._core import OrvVectorLayer
    shp = OrvVectorLayer(shapefile, "shp", "ogr")
    assert shp.isValid()
    for source in (layer, shp):
        for fid in (10 ** 9, ROWS + 5, -5):
            it = source.getFeatures(OrvFeatureRequest(fid))
            assert not it.nextFeature(f) and it.readError() == "", (source.name(), fid)
        it = source.getFeatures(OrvFeatureRequest().setFilterFids([1, 10 ** 9]))
        assert [g.id() for g in it] == [1] and it.readError() == ""


@pytest.mark.parametrize("kind", KINDS)
@pytest.mark.parametrize("job", ["OrvMapRendererSequentialJob", "OrvMapRendererParallelJob", "OrvMapRendererCustomPainterJob"])
def test_a_render_job_names_the_read_error(kind, job, tmp_path, app):
    from PyQt5.QtCore import QSize
    from PyQt5.QtGui import QImage, QPainter
    from orvo import _core

    layer, path = make_layer(kind, str(tmp_path))
    damage(path, "pts", "cut")
    _core.OrvMapLayerRegistry.instance().addMapLayer(layer, False)
    ms = _core.OrvMapSettings()
    ms.setLayers([layer.id()])
    ms.setExtent(_core.OrvRectangle(-1, -1, 100, 20))
    ms.setOutputSize(QSize(100, 20))
    image = QImage(100, 20, QImage.Format_ARGB32_Premultiplied)
    if job == "OrvMapRendererCustomPainterJob":
        painter = QPainter(image)
        j = _core.OrvMapRendererCustomPainterJob(ms, painter)
    else:
        j = getattr(_core, job)(ms)
    j.start()
    j.waitForFinished()
    if job == "OrvMapRendererCustomPainterJob":
        painter.end()
    errors = [(e.layerID, e.message) for e in j.errors()]
    assert any(lid == layer.id() and "malformed" in message for lid, message in errors), errors
