"""Every writer driven through a failure half-way: a feature that cannot be
projected, a value refused, a script's callback that raises, a tile that
cannot be read, a database that refuses a row. Only a write that finished
without any error may replace its target, so the old target must be there
afterwards byte for byte (files read as bytes, tables read with psycopg2)
and a new target must not be there at all. The PostgreSQL cases need the
test server; the others run without it."""
import gc
import os
import sqlite3

import numpy as np
import pytest
from osgeo import ogr, osr
from PyQt5.QtCore import QVariant

from orvo._core import (Orvo, OrvCoordinateReferenceSystem, OrvDataSourceURI, OrvFeature, OrvField, OrvFields,
                        OrvGeometry, OrvMapLayerRegistry, OrvMarkerSymbolV2, OrvOfflineEditing, OrvProject,
                        OrvRasterBlock, OrvRasterFileWriter, OrvRasterInterface, OrvRasterPipe, OrvRectangle,
                        OrvStyleV2, OrvVectorFileWriter, OrvVectorLayer, OrvVectorLayerImport)

W = OrvVectorFileWriter
I = OrvVectorLayerImport
LAEA = OrvCoordinateReferenceSystem("EPSG:3035")
# The second point is the antipode of the projection's centre: it has no place in EPSG:3035.
SOURCE = [("a", 1, "POINT (10 50)"), ("b", 2, "POINT (-170 -52)"), ("c", 3, "POINT (11 51)")]


def source_layer(rows=SOURCE):
    layer = OrvVectorLayer("Point?crs=EPSG:4326&field=name:string(20)&field=n:integer", "src", "memory")
    features = []
    for name, n, wkt in rows:
        f = OrvFeature(layer.fields())
        f.setAttributes([name, n])
        f.setGeometry(OrvGeometry.fromWkt(wkt))
        features.append(f)
    assert layer.dataProvider().addFeatures(features)[0]
    return layer


def ogr_file(path, layers):
    """A GeoPackage made with OGR: {layer name: [(name, wkt)]}."""
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(str(path))
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3035)
    for layer_name, rows in layers.items():
        lyr = ds.CreateLayer(layer_name, srs, ogr.wkbPoint)
        lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
        for name, wkt in rows:
            f = ogr.Feature(lyr.GetLayerDefn())
            f.SetField("name", name)
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            lyr.CreateFeature(f)
    ds = None


def files_of(folder):
    """Every file under folder (hidden ones too) with its bytes."""
    out = {}
    for root, _, names in os.walk(str(folder)):
        for name in names:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, str(folder))] = f.read()
    return out


# Each case sets up its target in a folder of its own and returns the
# failing write, which checks the outcome it reports.

def file_writer_projection(folder, schema):
    ogr_file(folder / "result.gpkg", {"result": [("precious", "POINT (4321000 3210000)")]})
    src = source_layer()

    def write():
        err, message, _ = W.writeAsVectorFormat(src, str(folder / "result.gpkg"), "UTF-8", LAEA, "GPKG")
        assert err == W.ErrProjection, message
    return write


class RaisesOnB(W.FieldValueConverter):
    def convert(self, index, value):
        if value == "b":
            raise ValueError("no b here")
        return value


def file_writer_converter(folder, schema):
    ogr_file(folder / "result.gpkg", {"result": [("precious", "POINT (4321000 3210000)")]})
    src = source_layer()

    def write():
        err, message, _ = W.writeAsVectorFormat(src, str(folder / "result.gpkg"), "UTF-8", None, "GPKG",
                                                fieldValueConverter=RaisesOnB())
        assert err == W.ErrFeatureWriteFailed and "converter" in message
    return write


def file_writer_refused_feature(folder, schema):
    ogr_file(folder / "result.gpkg", {"result": [("precious", "POINT (4321000 3210000)")]})
    fields = OrvFields()
    fields.append(OrvField("n", QVariant.Int))

    def write():
        w = W(str(folder / "result.gpkg"), "UTF-8", fields, Orvo.WKBPoint, LAEA, "GPKG")
        good = OrvFeature(fields, 1)
        good.setAttributes([1])
        assert w.addFeature(good)
        bad = OrvFeature(fields, 2)
        bad.setAttributes(["not a number"])
        assert not w.addFeature(bad) and w.hasError() == W.ErrFeatureWriteFailed
        assert not w.addFeature(good)
        del w  # its only end, from Python
        gc.collect()
    return write


def import_ogr_overwrite(folder, schema):
    ogr_file(folder / "user.gpkg", {"pts": [("p%d" % i, "POINT (%d 3000000)" % (4000000 + i)) for i in range(5)],
                                    "other": [("kept", "POINT (4000000 3000000)")]})
    src = source_layer()

    def write():
        err, message = I.importLayer(src, str(folder / "user.gpkg") + "|layername=pts", "ogr", LAEA,
                                     options={"overwrite": True})
        assert err == I.ErrProjection, message
    return write


def import_ogr_new_file(folder, schema):
    src = source_layer()

    def write():
        err, message = I.importLayer(src, str(folder / "new.gpkg"), "ogr", LAEA)
        assert err == I.ErrProjection, message
    return write


def import_ogr_refused_feature(folder, schema):
    ogr_file(folder / "user.gpkg", {"pts": [("p", "POINT (4000000 3000000)")]})
    fields = OrvFields()
    fields.append(OrvField("n", QVariant.Int))

    def write():
        imp = I(str(folder / "user.gpkg") + "|layername=pts", "ogr", fields, Orvo.WKBPoint, LAEA, True)
        assert imp.hasError() == I.NoError, imp.errorMessage()
        for value in (1, "not a number"):
            f = OrvFeature(fields, 1)
            f.setAttributes([value])
            f.setGeometry(OrvGeometry.fromWkt("POINT (4000000 3000000)"))
            assert imp.addFeature(f)
        assert not imp.flushBuffer() and imp.hasError() == I.ErrFeatureWriteFailed
        del imp
        gc.collect()
    return write


def spatialite_uri(path, table):
    u = OrvDataSourceURI()
    u.setDatabase(str(path))
    u.setDataSource("", table, "geom", "", "")
    return u.uri()


def import_spatialite(overwrite):
    def case(folder, schema):
        db = folder / "db.sqlite"
        err, message = I.importLayer(source_layer([SOURCE[0], SOURCE[2]]), spatialite_uri(db, "t"), "spatialite", LAEA)
        assert err == I.NoError, message
        src = source_layer()

        def write():
            table = "t" if overwrite else "fresh"
            err, message = I.importLayer(src, spatialite_uri(db, table), "spatialite", LAEA,
                                         options={"overwrite": overwrite})
            assert err == I.ErrProjection, message
        return write
    return case


def import_postgres(overwrite):
    def case(folder, schema):
        schema.as_owner("CREATE TABLE %s.t (id serial PRIMARY KEY, name text, n integer, geom geometry(Point, 3035))"
                        % schema.name)
        schema.sql("INSERT INTO %s.t (name, n, geom) VALUES ('x', 1, 'SRID=3035;POINT(4321000 3210000)'), "
                   "('y', 2, 'SRID=3035;POINT(4321001 3210001)')" % schema.name)
        src = source_layer()

        def write():
            table = "t" if overwrite else "fresh"
            err, message = I.importLayer(src, schema.uri(table, key="id"), "postgres", LAEA,
                                         options={"overwrite": overwrite})
            assert err == I.ErrProjection, message
        return write
    return case


class TilesThenFails(OrvRasterInterface):
    """One band of ones over (0, 0, 40, 40); the third block asked for cannot be read."""

    def __init__(self, fail_at=3):
        super().__init__()
        self.calls = 0
        self.fail_at = fail_at

    def bandCount(self):
        return 1

    def dataType(self, band):
        return Orvo.Float32

    def clone(self):
        return TilesThenFails(self.fail_at)

    def extent(self):
        return OrvRectangle(0, 0, 40, 40)

    def block(self, band, ext, width, height):
        self.calls += 1
        if self.calls == self.fail_at:
            raise IOError("the disk went away")
        out = OrvRasterBlock(Orvo.Float32, width, height, -1.0)
        memoryview(out.bits())[:] = np.ones(width * height, np.float32).tobytes()
        return out


def raster_write(path, tiled, fail_at):
    pipe = OrvRasterPipe()
    iface = TilesThenFails(fail_at)
    assert pipe.insert(0, iface)
    w = OrvRasterFileWriter(str(path))
    w.setTiledMode(tiled)
    w.setMaxTileWidth(20)
    w.setMaxTileHeight(20)
    return w.writeRaster(pipe, 40, 40, OrvRectangle(0, 0, 40, 40), LAEA)


def raster(tiled):
    def case(folder, schema):
        target = folder / ("tiles" if tiled else "r.tif")
        assert raster_write(target, tiled, fail_at=0) == OrvRasterFileWriter.NoError

        def write():
            assert raster_write(target, tiled, fail_at=3) == OrvRasterFileWriter.WriteError
        return write
    return case


def raster_new_folder(folder, schema):
    def write():
        assert raster_write(folder / "tiles", True, fail_at=3) == OrvRasterFileWriter.WriteError
    return write


def offline_synchronisation(folder, schema):
    OrvMapLayerRegistry.instance().removeAllMapLayers()
    OrvProject.instance().clear()
    source = folder / "source.gpkg"
    ogr_file(source, {"pts": [("a", "POINT (4000000 3000000)"), ("b", "POINT (4000001 3000001)")]})
    ds = ogr.Open(str(source), 1)
    ds.GetLayer(0).CreateField(ogr.FieldDefn("n", ogr.OFTInteger))
    ds = None
    remote = OrvVectorLayer(str(source) + "|layername=pts", "pts", "ogr")
    OrvMapLayerRegistry.instance().addMapLayer(remote)
    oe = OrvOfflineEditing()
    offline_dir = folder / "offline"
    offline_dir.mkdir()
    assert oe.convertToOfflineProject(str(offline_dir), "o.sqlite", [remote.id()])
    off = OrvMapLayerRegistry.instance().mapLayersByName("pts (offline)")[0]
    assert off.startEditing()
    ids = {f.attribute("name"): f.id() for f in off.getFeatures()}
    assert off.deleteFeature(ids["a"])
    assert off.changeAttributeValue(ids["b"], off.fields().indexFromName("n"), 7)
    assert off.commitChanges()
    # SQLite keeps text in an integer column: the source cannot take it.
    con = sqlite3.connect(str(offline_dir / "o.sqlite"))
    con.execute("UPDATE orvo_offline_attribute_changes SET value = 'seven'")
    con.commit()
    con.close()
    warnings = []
    oe.warning.connect(lambda title, text: warnings.append(text))

    def write():
        oe.synchronize()
        assert len(warnings) == 1 and "stay offline" in warnings[0]
        assert oe.isOfflineProject()
        OrvMapLayerRegistry.instance().removeAllMapLayers()
        OrvProject.instance().clear()
    return write


def marker():
    return OrvMarkerSymbolV2.createSimple({"name": "circle", "size": "3"})


def style_import(folder, schema):
    style = OrvStyleV2()
    assert style.load(str(folder / "style.db")), style.errorString()
    assert style.saveSymbol("old", marker(), 0, [])
    other = OrvStyleV2()
    assert other.addSymbol("good", marker()) and other.addSymbol("bad", marker())
    assert other.exportXML(str(folder.parent / "two.xml"))
    con = sqlite3.connect(str(folder / "style.db"))
    con.execute("CREATE TRIGGER refuse BEFORE INSERT ON symbol WHEN NEW.name = 'bad' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END")
    con.commit()
    con.close()

    def write():
        assert not style.importXML(str(folder.parent / "two.xml"))
        assert "refused" in style.errorString()
        assert style.symbolNames() == ["old"]
        style.clear()
    return write


def style_save_elsewhere(folder, schema):
    (folder / "keep.db").write_bytes(b"the user's other library")
    style = OrvStyleV2()
    assert style.load(str(folder / "style.db")), style.errorString()
    assert style.saveSymbol("old", marker(), 0, [])
    con = sqlite3.connect(str(folder / "style.db"))
    con.execute("CREATE TRIGGER refuse BEFORE UPDATE ON symbol BEGIN SELECT RAISE(ABORT, 'refused'); END")
    con.commit()
    con.close()

    def write():
        assert not style.save(str(folder / "keep.db"))
        assert "refused" in style.errorString() and style.fileName() == str(folder / "style.db")
        style.clear()
    return write


CASES = {
    "file writer, a geometry that cannot be projected": file_writer_projection,
    "file writer, a converter that raises": file_writer_converter,
    "file writer, a refused feature, then dropped": file_writer_refused_feature,
    "import into an ogr layer, overwriting": import_ogr_overwrite,
    "import into a new ogr file": import_ogr_new_file,
    "import into an ogr layer, a refused feature, then dropped": import_ogr_refused_feature,
    "import into a spatialite table, overwriting": import_spatialite(True),
    "import into a new spatialite table": import_spatialite(False),
    "import into a postgres table, overwriting": import_postgres(True),
    "import into a new postgres table": import_postgres(False),
    "raster file": raster(False),
    "tiled raster": raster(True),
    "tiled raster into a new folder": raster_new_folder,
    "offline synchronisation": offline_synchronisation,
    "style library import": style_import,
    "style library saved to another file": style_save_elsewhere,
}


def postgres_state(schema):
    return schema.sql("SELECT c.relname, (SELECT array_agg(a.attname || ' ' || format_type(a.atttypid, a.atttypmod) "
                      "ORDER BY a.attnum) FROM pg_attribute a WHERE a.attrelid = c.oid AND a.attnum > 0 "
                      "AND NOT a.attisdropped) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE n.nspname = %s ORDER BY c.relname", (schema.name,)) + \
        (schema.sql("SELECT id, name, n, ST_AsEWKT(geom) FROM %s.t ORDER BY id" % schema.name) or [])


@pytest.mark.parametrize("case", list(CASES))
def test_a_failed_write_leaves_its_target_as_it_was(case, tmp_path, request):
    folder = tmp_path / "target"
    folder.mkdir()
    schema = request.getfixturevalue("schema") if "postgres" in case else None
    write = CASES[case](folder, schema)
    gc.collect()
    before = files_of(folder), postgres_state(schema) if schema else None
    write()
    gc.collect()
    after = files_of(folder), postgres_state(schema) if schema else None
    assert sorted(after[0]) == sorted(before[0])
    for name in before[0]:
        assert after[0][name] == before[0][name], name
    assert after[1] == before[1]
