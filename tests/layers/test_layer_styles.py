"""Layer styles: style documents, style files beside the data (written to a
temporary name first), the user's style database for sources that are not
files, and the failures of each."""
import os
import sqlite3

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvMapLayer

from layer_helpers import ColourLayer


def test_export_and_import_named_style_carry_symbology_and_scale_range():
    layer = ColourLayer()
    layer.colour, layer.width = "#33a02c", 1.0 / 7
    layer.setScaleBasedVisibility(True)
    layer.setMinimumScale(500.5)
    doc = QDomDocument()
    assert layer.exportNamedStyle(doc, "") == ""
    assert doc.documentElement().tagName() == "orvo"

    other = ColourLayer()
    assert other.importNamedStyle(doc) == (True, "")
    assert (other.colour, other.width) == ("#33a02c", 1.0 / 7)
    assert (other.hasScaleBasedVisibility(), other.minimumScale()) == (True, 500.5)


@pytest.mark.parametrize("text, reason", [
    ("", "empty"),
    ("<foreign><colour>red</colour></foreign>", "root element is <foreign>"),
    ("<orvo version='1'/>", "no colour"),
])
def test_import_of_a_foreign_or_incomplete_document_fails_with_the_reason(text, reason):
    doc = QDomDocument()
    doc.setContent(text)
    layer = ColourLayer()
    ok, message = layer.importNamedStyle(doc)
    assert ok is False and reason in message
    assert layer.colour == "red"


def test_named_style_file_beside_the_data(tmp_path):
    data = tmp_path / "roads.shp"
    layer = ColourLayer(OrvMapLayer.VectorLayer, "roads", str(data) + "|layername=roads")
    assert layer.styleURI() == str(tmp_path / "roads.orvs")
    layer.colour = "blue"
    message, ok = layer.saveDefaultStyle()
    assert ok is True and str(tmp_path / "roads.orvs") in message
    assert sorted(os.listdir(tmp_path)) == ["roads.orvs"]

    other = ColourLayer(OrvMapLayer.VectorLayer, "roads", str(data))
    styled = []
    other.styleChanged.connect(lambda: styled.append(1))
    message, ok = other.loadDefaultStyle()
    assert ok is True and other.colour == "blue" and styled == [1]
    assert other.loadNamedStyle(str(tmp_path / "roads.orvs"))[1] is True


def test_saving_over_a_style_file_replaces_it_whole(tmp_path):
    target = tmp_path / "style.orvs"
    target.write_text("old content that is longer than the new style document " * 100)
    layer = ColourLayer()
    message, ok = layer.saveNamedStyle(str(target))
    assert ok, message
    doc = QDomDocument()
    assert doc.setContent(target.read_text())[0]
    assert sorted(os.listdir(tmp_path)) == ["style.orvs"]


@pytest.mark.parametrize("make_target", [
    lambda tmp: str(tmp / "missing-dir" / "style.orvs"),
    lambda tmp: str(tmp / "a-file" / "style.orvs"),
])
def test_a_style_that_cannot_be_written_is_reported_and_nothing_else_changes(tmp_path, make_target):
    (tmp_path / "a-file").write_text("x")
    before = sorted(os.listdir(tmp_path))
    message, ok = ColourLayer().saveNamedStyle(make_target(tmp_path))
    assert ok is False and "Cannot write" in message
    assert sorted(os.listdir(tmp_path)) == before


@pytest.mark.parametrize("content, reason", [
    (None, "No style found"),
    ("<orvo><colour>green", "Cannot read the style"),
    ("not xml at all", "Cannot read the style"),
    ("<other/>", "root element is <other>"),
    ("<orvo>" + "<a>" * 20000 + "</a>" * 20000 + "</orvo>", "nested too deeply"),
])
def test_loading_a_missing_broken_or_foreign_style_file_fails_cleanly(tmp_path, content, reason):
    path = tmp_path / "s.orvs"
    if content is not None:
        path.write_text(content)
    layer = ColourLayer()
    message, ok = layer.loadNamedStyle(str(path))
    assert ok is False and reason in message
    assert layer.colour == "red"


def test_styles_of_database_sources_go_to_the_user_style_database(tmp_path):
    uri = "dbname='gis' host=localhost table=\"public\".\"parcels\" (geom)"
    layer = ColourLayer(OrvMapLayer.VectorLayer, "parcels", uri)
    assert layer.styleURI() == uri
    layer.colour = "#ff7f00"
    message, ok = layer.saveDefaultStyle()
    assert ok, message
    db = message.split("Style saved to ", 1)[1]
    assert db.endswith("orvo-styles.db") and os.path.isfile(db)
    with sqlite3.connect(db) as conn:
        (style,), = conn.execute("SELECT style FROM orvo_layer_styles WHERE uri = ?", (uri,)).fetchall()
    assert "#ff7f00" in style

    other = ColourLayer(OrvMapLayer.VectorLayer, "parcels", uri)
    assert other.loadDefaultStyle()[1] is True and other.colour == "#ff7f00"
    assert other.loadNamedStyleFromDb(db, uri) == (True, style)
    assert other.loadNamedStyleFromDb(db, "unknown") == (False, "")
    assert other.loadNamedStyleFromDb(str(tmp_path / "none.db"), uri) == (False, "")
    assert not (tmp_path / "none.db").exists()


def test_sld_is_refused_by_the_base_layer(tmp_path):
    layer = ColourLayer(OrvMapLayer.PluginLayer)
    assert layer.exportSldStyle(QDomDocument(), "") == "Layer type 2 not supported"
    message, ok = layer.saveSldStyle(str(tmp_path / "x.sld"))
    assert ok is False and message == "Layer type 2 not supported"
    assert os.listdir(tmp_path) == []
    sld = tmp_path / "in.sld"
    sld.write_text('<StyledLayerDescriptor xmlns="http://www.opengis.net/sld"><NamedLayer><Name>x</Name>'
                   '</NamedLayer></StyledLayerDescriptor>')
    assert layer.loadSldStyle(str(sld)) == ("Layer type 2 not supported", False)
    assert layer.loadSldStyle(str(tmp_path / "missing.sld"))[1] is False


def test_a_layer_class_without_symbology_is_reported_and_gets_false(run_py):
    result = run_py("""
        import json
        from PyQt5.QtXml import QDomDocument
        from orvo._core import OrvMapLayer

        class Bare(OrvMapLayer):
            pass

        class Raising(OrvMapLayer):
            def readSymbology(self, node, message):
                raise ValueError("broken style reader")
            def writeSymbology(self, node, doc, message):
                return "not a tuple"

        out = {}
        for cls in (Bare, Raising):
            layer = cls()
            doc = QDomDocument()
            element = doc.createElement("maplayer")
            out[cls.__name__] = [layer.writeLayerXML(element, doc), layer.readLayerXML(element),
                                 layer.exportNamedStyle(QDomDocument(), "")]
        print(json.dumps(out))
    """, raw=True)
    assert result.returncode == 0, result.stderr
    import json
    out = json.loads(result.stdout.strip().splitlines()[-1])
    assert out["Bare"][:2] == [False, False] and out["Raising"][:2] == [False, False]
    assert all(o[2] for o in out.values())
    assert "readSymbology" in result.stderr and "writeSymbology" in result.stderr
    assert "broken style reader" in result.stderr
