"""Layers taken offline into a new GeoPackage or SpatiaLite file, edited
there, and their edits sent back to a GeoPackage source: everything checked
by reading the files with osgeo.ogr."""
import gc
import os
import sqlite3

import pytest
from osgeo import ogr, osr

from orvo._core import (OrvFeature, OrvField, OrvGeometry, OrvMapLayerRegistry, OrvOfflineEditing, OrvProject,
                        OrvVectorLayer)
from PyQt5.QtCore import QVariant

from offlineutils import ogr_rows

PLACES = [("a", 1, "POINT (0 0)"), ("b", 2, "POINT (1 1)"), ("c", 3, "POINT (2 2)"), ("é ñ 漢", None, None)]


@pytest.fixture(autouse=True)
def empty_project():
    reg = OrvMapLayerRegistry.instance()
    reg.removeAllMapLayers()
    OrvProject.instance().clear()
    yield
    reg.removeAllMapLayers()
    OrvProject.instance().clear()


@pytest.fixture
def source(tmp_path):
    path = str(tmp_path / "source.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(3857)
    lyr = ds.CreateLayer("places", srs, ogr.wkbPoint)
    lyr.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    lyr.CreateField(ogr.FieldDefn("pop", ogr.OFTInteger))
    for name, pop, wkt in PLACES:
        f = ogr.Feature(lyr.GetLayerDefn())
        f.SetField("name", name)
        if pop is not None:
            f.SetField("pop", pop)
        if wkt:
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
        lyr.CreateFeature(f)
    notes = ds.CreateLayer("notes", None, ogr.wkbNone)
    notes.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    for t in ("one", "two"):
        f = ogr.Feature(notes.GetLayerDefn())
        f.SetField("name", t)
        notes.CreateFeature(f)
    ds = None
    return path


def add_source_layers(path, names=("places",)):
    reg = OrvMapLayerRegistry.instance()
    out = []
    for n in names:
        lyr = OrvVectorLayer("%s|layername=%s" % (path, n), n, "ogr")
        assert lyr.isValid()
        reg.addMapLayer(lyr)
        out.append(lyr)
    return out


def registry_layer(name):
    found = OrvMapLayerRegistry.instance().mapLayersByName(name)
    assert len(found) == 1, name
    return found[0]


class Recorder:
    def __init__(self, oe):
        self.events, self.warnings = [], []
        oe.progressStarted.connect(lambda: self.events.append("start"))
        oe.progressStopped.connect(lambda: self.events.append("stop"))
        oe.progressModeSet.connect(lambda mode, n: self.events.append((int(mode), n)))
        oe.layerProgressUpdated.connect(lambda i, n: self.events.append(("layer", i, n)))
        oe.warning.connect(lambda title, text: self.warnings.append(text))


@pytest.mark.parametrize("db", ["offline.gpkg", "offline.sqlite"])
def test_edit_offline_then_synchronize(tmp_path, source, db):
    places, notes = add_source_layers(source, ("places", "notes"))
    source_ids = {f.attribute("name"): f.id() for f in places.getFeatures()}
    out = tmp_path / "out"
    out.mkdir()
    oe = OrvOfflineEditing()
    rec = Recorder(oe)
    assert not oe.isOfflineProject()
    assert oe.convertToOfflineProject(str(out), db, [places.id(), notes.id()])
    assert oe.isOfflineProject() and rec.warnings == []
    assert rec.events[0] == "start" and rec.events[-1] == "stop"
    assert (OrvOfflineEditing.CopyFeatures, 4) in rec.events and ("layer", 2, 2) in rec.events
    # One new file, nothing left under a temporary name.
    assert sorted(os.listdir(str(out))) == [db]
    assert OrvProject.instance().title().endswith("(offline)")

    off = registry_layer("places (offline)")
    off_notes = registry_layer("notes (offline)")
    assert off.providerType() == ("ogr" if db.endswith("gpkg") else "spatialite")
    assert len(OrvMapLayerRegistry.instance().mapLayers()) == 2
    # The copy, read by OGR, holds the source's features under their ids.
    copy_ds = ogr.Open(str(out / db))
    assert {f.GetField("name"): f.GetFID() for f in copy_ds.GetLayerByName("places")} == source_ids
    copy_ds = None
    assert ogr_rows(str(out / db), "places") == ogr_rows(source, "places")
    assert off.crs().authid() == "EPSG:3857"

    # Offline edits: a new field, a value, a geometry, a feature added, one removed.
    assert off.startEditing()
    assert off.addAttribute(OrvField("note", QVariant.String))
    assert off.commitChanges(), off.commitErrors()
    ids = {f.attribute("name"): f.id() for f in off.getFeatures()}
    assert off.startEditing()
    assert off.changeAttributeValue(ids["a"], off.fieldNameIndex("pop"), 100)
    assert off.changeAttributeValue(ids["a"], off.fieldNameIndex("note"), "it's \"new\"")
    geom = OrvGeometry.fromWkt("POINT (5 6)")
    assert off.changeGeometry(ids["c"], geom)
    assert off.deleteFeature(ids["b"])
    f = OrvFeature(off.fields())
    f.setAttribute("name", "d")
    f.setAttribute("pop", 7)
    f.setGeometry(OrvGeometry.fromWkt("POINT (9 9)"))
    assert off.addFeature(f)
    assert off.commitChanges(), off.commitErrors()
    # A feature added and removed offline, and one changed twice.
    assert off.startEditing()
    g = OrvFeature(off.fields())
    g.setAttribute("name", "gone")
    assert off.addFeature(g)
    assert off.commitChanges()
    gone = next(x.id() for x in off.getFeatures() if x.attribute("name") == "gone")
    assert off.startEditing()
    assert off.deleteFeature(gone)
    assert off.changeAttributeValue(ids["é ñ 漢"], off.fieldNameIndex("pop"), 5)
    assert off.commitChanges()
    assert off.startEditing()
    assert off.changeAttributeValue(ids["é ñ 漢"], off.fieldNameIndex("pop"), 6)
    assert off.commitChanges()
    assert off_notes.startEditing()
    assert off_notes.deleteFeature(next(x.id() for x in off_notes.getFeatures() if x.attribute("name") == "one"))
    assert off_notes.commitChanges()

    # The source has not changed yet.
    assert set(ogr_rows(source, "places")) == {"a", "b", "c", "é ñ 漢"}

    rec.events.clear()
    oe.synchronize()
    assert rec.warnings == []
    assert rec.events[0] == "start" and rec.events[-1] == "stop"
    modes = [e[0] for e in rec.events if isinstance(e, tuple) and e[0] != "layer"]
    assert modes[:5] == [OrvOfflineEditing.AddFields, OrvOfflineEditing.AddFeatures, OrvOfflineEditing.RemoveFeatures,
                         OrvOfflineEditing.UpdateFeatures, OrvOfflineEditing.UpdateGeometries]
    assert not oe.isOfflineProject()
    assert not OrvProject.instance().title().endswith("(offline)")
    back = registry_layer("places")
    assert back.providerType() == "ogr" and back.source().startswith(source)
    registry_layer("notes")

    rows = ogr_rows(source, "places")
    assert rows == {
        "a": ({"pop": 100, "note": "it's \"new\""}, "POINT (0 0)"),
        "c": ({"pop": 3, "note": None}, "POINT (5 6)"),
        "é ñ 漢": ({"pop": 6, "note": None}, None),
        "d": ({"pop": 7, "note": None}, "POINT (9 9)"),
    }
    assert set(ogr_rows(source, "notes")) == {"two"}


def test_only_selected_and_logging_outlives_the_converter(tmp_path, source):
    places, = add_source_layers(source)
    chosen = {f.id() for f in places.getFeatures() if f.attribute("name") in ("a", "c")}
    places.selectByIds(list(chosen))
    oe = OrvOfflineEditing()
    assert oe.convertToOfflineProject(str(tmp_path), "sel.gpkg", [places.id()], onlySelected=True)
    del oe
    gc.collect()
    off = registry_layer("places (offline)")
    assert {f.id() for f in off.getFeatures()} == chosen
    assert off.startEditing()
    a = next(f.id() for f in off.getFeatures() if f.attribute("name") == "a")
    assert off.changeAttributeValue(a, off.fieldNameIndex("pop"), 11)
    assert off.commitChanges()
    # A new converter sends what was logged while there was none.
    OrvOfflineEditing().synchronize()
    rows = ogr_rows(source, "places")
    assert rows["a"][0]["pop"] == 11 and set(rows) == {"a", "b", "c", "é ñ 漢"}


def test_refused_conversions_change_nothing(tmp_path, source):
    places, = add_source_layers(source)
    oe = OrvOfflineEditing()
    rec = Recorder(oe)
    existing = tmp_path / "taken.gpkg"
    existing.write_bytes(b"keep me")
    assert not oe.convertToOfflineProject(str(tmp_path), "taken.gpkg", [places.id()])
    assert existing.read_bytes() == b"keep me"
    assert not oe.convertToOfflineProject(str(tmp_path / "no such dir"), "x.gpkg", [places.id()])
    assert not oe.convertToOfflineProject(str(tmp_path), "x.gpkg", [])
    assert not oe.convertToOfflineProject(str(tmp_path), "x.gpkg", ["no such layer"])
    assert len(rec.warnings) == 4 and all(rec.warnings)
    # Uncommitted edits are not carried away from their layer.
    assert places.startEditing()
    assert places.deleteFeature(next(places.getFeatures()).id())
    assert not oe.convertToOfflineProject(str(tmp_path), "x.gpkg", [places.id()])
    assert places.rollBack()
    assert not oe.isOfflineProject() and not (tmp_path / "x.gpkg").exists()
    assert registry_layer("places") is places
    with pytest.raises(TypeError):
        oe.convertToOfflineProject(str(tmp_path), "x.gpkg")


def test_refused_synchronisation_keeps_the_offline_edits(tmp_path, source):
    places, = add_source_layers(source)
    oe = OrvOfflineEditing()
    rec = Recorder(oe)
    assert oe.convertToOfflineProject(str(tmp_path), "o.sqlite", [places.id()])
    off = registry_layer("places (offline)")
    assert off.startEditing()
    b = next(f.id() for f in off.getFeatures() if f.attribute("name") == "b")
    assert off.deleteFeature(b)
    assert off.commitChanges()
    # The source refuses deletions for now.
    con = sqlite3.connect(source)
    con.execute("CREATE TRIGGER no_delete BEFORE DELETE ON places BEGIN SELECT RAISE(ABORT, 'no deleting here'); END")
    con.commit()
    oe.synchronize()
    assert len(rec.warnings) == 1 and "places" in rec.warnings[0]
    assert oe.isOfflineProject() and registry_layer("places (offline)") is off
    assert set(ogr_rows(source, "places")) == {"a", "b", "c", "é ñ 漢"}
    # Once the source takes them, the same edits go through.
    con.execute("DROP TRIGGER no_delete")
    con.commit()
    con.close()
    oe.synchronize()
    assert len(rec.warnings) == 1
    assert set(ogr_rows(source, "places")) == {"a", "c", "é ñ 漢"}
    assert not oe.isOfflineProject()


@pytest.mark.parametrize("db", ["offline.gpkg", "offline.sqlite"])
def test_a_layer_whose_edits_cannot_go_back_stays_online(tmp_path, source, db):
    # A memory layer's rows live in the layer only: offline, they could never
    # be written back, and its source opened again would be empty.
    places, = add_source_layers(source)
    memory = OrvVectorLayer("Point?crs=EPSG:3857&field=name:string(10)", "scratch", "memory")
    rows = []
    for i, name in enumerate(("x", "y")):
        f = OrvFeature(memory.fields())
        f.setAttributes([name])
        f.setGeometry(OrvGeometry.fromWkt("Point (%d 5)" % i))
        rows.append(f)
    assert memory.dataProvider().addFeatures(rows)[0]
    OrvMapLayerRegistry.instance().addMapLayer(memory)
    oe = OrvOfflineEditing()
    rec = Recorder(oe)
    assert oe.convertToOfflineProject(str(tmp_path), db, [memory.id(), places.id()])
    assert len(rec.warnings) == 1 and "scratch" in rec.warnings[0]
    assert registry_layer("scratch") is memory and not OrvMapLayerRegistry.instance().mapLayersByName("scratch (offline)")
    off = registry_layer("places (offline)")
    a = next(f.id() for f in off.getFeatures() if f.attribute("name") == "a")
    assert off.startEditing() and off.changeAttributeValue(a, off.fieldNameIndex("pop"), 42)
    assert off.commitChanges(), off.commitErrors()
    oe.synchronize()
    assert len(rec.warnings) == 1 and not oe.isOfflineProject()
    assert sorted(f.attribute("name") for f in registry_layer("scratch").getFeatures()) == ["x", "y"]
    assert 42 in {attrs["pop"] for attrs, _ in ogr_rows(source, "places").values()}
    # Only the memory layer: nothing goes offline.
    assert not oe.convertToOfflineProject(str(tmp_path), "again.gpkg", [memory.id()])
    assert len(rec.warnings) == 2 and "scratch" in rec.warnings[1] and not (tmp_path / "again.gpkg").exists()


def test_qobject_members_and_enumeration():
    assert [int(OrvOfflineEditing.CopyFeatures), int(OrvOfflineEditing.ProcessFeatures), int(OrvOfflineEditing.AddFields),
            int(OrvOfflineEditing.AddFeatures), int(OrvOfflineEditing.RemoveFeatures), int(OrvOfflineEditing.UpdateFeatures),
            int(OrvOfflineEditing.UpdateGeometries)] == list(range(7))
    from PyQt5.QtCore import QCoreApplication, QEventLoop, QTimer

    class Timed(OrvOfflineEditing):
        def __init__(self):
            super().__init__()
            self.ticks = 0

        def timerEvent(self, event):
            self.ticks += 1
            OrvOfflineEditing.timerEvent(self, event)  # QObject's own: nothing happens

    app = QCoreApplication.instance() or QCoreApplication([])
    t = Timed()
    timer = t.startTimer(1)
    loop = QEventLoop()
    QTimer.singleShot(50, loop.quit)
    loop.exec_()
    t.killTimer(timer)
    assert t.ticks > 0
    seen = []
    t.warning.connect(lambda a, b: seen.append(t.sender()))
    assert t.receivers(t.warning) == 1
    assert not t.convertToOfflineProject("/nonexistent", "x.gpkg", ["nothing"])
    assert seen and seen[0] is t
    assert app is not None
