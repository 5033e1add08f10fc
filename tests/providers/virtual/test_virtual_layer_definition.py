"""The virtual layer definition: its members, copies, and the URL form
read back as written, with parts holding the URL's own delimiters."""
import pytest
from PyQt5.QtCore import QUrl, QVariant

from orvo._core import OrvField, OrvFields, OrvVirtualLayerDefinition, OrvWKBTypes

SourceLayer = OrvVirtualLayerDefinition.SourceLayer


@pytest.mark.parametrize("wkb_type, defined", [(OrvWKBTypes.NoGeometry, False), (OrvWKBTypes.Unknown, False),
                                               (OrvWKBTypes.Point, True), (OrvWKBTypes.MultiPolygonZ, True)])
def test_defined_geometry_depends_on_the_type_alone(wkb_type, defined):
    d = OrvVirtualLayerDefinition()
    d.setGeometryField("")
    d.setGeometryWkbType(wkb_type)
    assert d.hasDefinedGeometry() is defined
    d.setGeometryField("geom")
    assert d.hasDefinedGeometry() is defined


def test_source_layers():
    referenced = SourceLayer("a", "layer_id")
    assert referenced.isReferenced() and referenced.reference() == "layer_id"
    assert (referenced.source(), referenced.provider(), referenced.encoding()) == ("", "", "")
    assert not SourceLayer("a", "").isReferenced()
    opened = SourceLayer("b", "/data/x.csv", "delimitedtext", "latin1")
    assert (opened.name(), opened.source(), opened.provider(), opened.encoding()) == ("b", "/data/x.csv", "delimitedtext", "latin1")
    assert not opened.isReferenced() and SourceLayer(opened).source() == "/data/x.csv"


def test_copies_are_independent_and_lists_are_fresh():
    d = OrvVirtualLayerDefinition()
    d.setQuery("SELECT 1")
    fields = OrvFields()
    fields.append(OrvField("a", QVariant.Int))
    d.setFields(fields)
    d.addSource("s", "src", "ogr")
    copy = OrvVirtualLayerDefinition(d)
    d.setQuery("SELECT 2")
    d.addSource("t", "ref")
    extra = d.fields()
    extra.append(OrvField("b", QVariant.String))
    d.setFields(extra)
    assert copy.query() == "SELECT 1" and len(copy.sourceLayers()) == 1 and copy.fields().count() == 1
    layers = d.sourceLayers()
    layers.append(SourceLayer("u", "x"))
    assert len(d.sourceLayers()) == 2 and d.sourceLayers() is not d.sourceLayers()
    assert d.hasSourceLayer("t") and not d.hasSourceLayer("u") and d.hasReferencedLayers()
    assert not copy.hasReferencedLayers()
    assert OrvVirtualLayerDefinition().filePath() == OrvVirtualLayerDefinition(filePath="").filePath() == ""
    d.setGeometrySrid(4326)
    assert d.geometrySrid() == 4326 and isinstance(d.geometrySrid(), int)
    d.setGeometrySrid(2**40)
    assert d.geometrySrid() == 2**40


AWKWARD = ["plain", "a:b", "a&b=c", "x%41y", "100% #1 ?q", "spaces and 'quotes' \"too\"", "é/漢字|pipe", "+plus+"]


@pytest.mark.parametrize("text", AWKWARD)
def test_url_round_trip(text):
    d = OrvVirtualLayerDefinition()
    d.addSource(text, "/path/%s.gpkg|layername=%s" % (text, text), "ogr", "UTF-8")
    d.addSource("ref " + text, "id:" + text)
    d.setQuery("SELECT * FROM \"%s\" WHERE name = '%s' -- %s" % (text, text.replace("'", "''"), text))
    d.setUid("id" + text)
    d.setGeometryField("g" + text)
    d.setGeometryWkbType(OrvWKBTypes.LineStringZ)
    d.setGeometrySrid(3857)
    fields = OrvFields()
    fields.append(OrvField("f" + text, QVariant.Double))
    fields.append(OrvField("n", QVariant.LongLong))
    d.setFields(fields)
    for back in (OrvVirtualLayerDefinition.fromUrl(d.toUrl()), OrvVirtualLayerDefinition.fromUrl(QUrl(d.toString()))):
        (s, r) = back.sourceLayers()
        assert (s.name(), s.source(), s.provider(), s.encoding()) == (text, "/path/%s.gpkg|layername=%s" % (text, text), "ogr", "UTF-8")
        assert r.isReferenced() and (r.name(), r.reference()) == ("ref " + text, "id:" + text)
        assert back.query() == d.query() and back.uid() == d.uid() and back.geometryField() == d.geometryField()
        assert back.geometryWkbType() == OrvWKBTypes.LineStringZ and back.geometrySrid() == 3857
        assert [(f.name(), f.type()) for f in back.fields().toList()] == [("f" + text, QVariant.Double), ("n", QVariant.LongLong)]


def test_url_form():
    d = OrvVirtualLayerDefinition()
    d.addSource("alias", "/path.gpkg|layername=x", "ogr", "UTF-8")
    d.setQuery("SELECT * FROM alias")
    assert d.toString() == "?layer=ogr:/path.gpkg%7Clayername=x:alias:UTF-8&query=SELECT * FROM alias"
    written = OrvVirtualLayerDefinition.fromUrl(QUrl("?layer=ogr:/path.gpkg|layername=x:alias:UTF-8&query=SELECT * FROM alias"))
    assert written.sourceLayers()[0].source() == "/path.gpkg|layername=x" and written.query() == "SELECT * FROM alias"
    on_file = OrvVirtualLayerDefinition("/tmp/layer db.sqlite")
    assert on_file.toUrl().isLocalFile()
    assert OrvVirtualLayerDefinition.fromUrl(on_file.toUrl()).filePath() == "/tmp/layer db.sqlite"
    nogeom = OrvVirtualLayerDefinition()
    nogeom.setGeometryWkbType(OrvWKBTypes.NoGeometry)
    assert "nogeometry" in nogeom.toString()
    assert OrvVirtualLayerDefinition.fromUrl(QUrl(nogeom.toString())).geometryWkbType() == OrvWKBTypes.NoGeometry


@pytest.mark.parametrize("url", ["?layer=onlyprovider", "?layer=a:b", "?layer_ref=", "?geometry=g:notatype:x",
                                 "?field=noname", "?%zz=1&query=%", "?&&&=&query", "http://example.com/?layer=x:y:z"])
def test_malformed_urls_give_partial_definitions(url):
    d = OrvVirtualLayerDefinition.fromUrl(QUrl(url))
    assert isinstance(d.toString(), str)
