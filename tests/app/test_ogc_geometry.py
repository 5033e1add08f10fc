import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvGeometry, OrvOgcUtils

GML = 'xmlns:gml="http://www.opengis.net/gml"'


@pytest.mark.parametrize("xml, wkt", [
    ('<gml:Point %s><gml:coordinates>1,2</gml:coordinates></gml:Point>' % GML, "Point (1 2)"),
    ('<gml:Point %s srsName="urn:ogc:def:crs:EPSG::4326"><gml:pos>38.7 -9.1</gml:pos></gml:Point>' % GML, "Point (-9.1 38.7)"),
    ('<gml:Point %s srsName="EPSG:4326"><gml:pos>-9.1 38.7</gml:pos></gml:Point>' % GML, "Point (-9.1 38.7)"),
    ('<gml:LineString %s><gml:posList srsDimension="3">0 0 5 1 1 5 2 0 5</gml:posList></gml:LineString>' % GML,
     "LineString (0 0, 1 1, 2 0)"),
    ('<gml:Polygon %s><gml:exterior><gml:LinearRing><gml:posList>0 0 4 0 4 4 0 4 0 0</gml:posList></gml:LinearRing></gml:exterior>'
     '<gml:interior><gml:LinearRing><gml:posList>1 1 2 1 2 2 1 1</gml:posList></gml:LinearRing></gml:interior></gml:Polygon>' % GML,
     "Polygon ((0 0, 4 0, 4 4, 0 4, 0 0),(1 1, 2 1, 2 2, 1 1))"),
    ('<gml:MultiPoint %s><gml:pointMember><gml:Point><gml:coord><gml:X>1</gml:X><gml:Y>2</gml:Y></gml:coord></gml:Point>'
     '</gml:pointMember><gml:pointMember><gml:Point><gml:pos>3 4</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint>' % GML,
     "MultiPoint ((1 2),(3 4))"),
    ('<gml:MultiPolygon %s><gml:polygonMember><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>'
     '0,0 1,0 1,1 0,0</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></gml:polygonMember></gml:MultiPolygon>' % GML,
     "MultiPolygon (((0 0, 1 0, 1 1, 0 0)))"),
])
def test_geometry_from_gml(xml, wkt):
    g = OrvOgcUtils.geometryFromGML(xml)
    assert g is not None
    assert g.equals(OrvGeometry.fromWkt(wkt)), g.exportToWkt()
    doc = QDomDocument()
    doc.setContent(xml, True)
    assert OrvOgcUtils.geometryFromGML(doc.documentElement()).equals(g)


@pytest.mark.parametrize("xml", ["not xml", "<gml:Point %s><gml:pos>1 x</gml:pos></gml:Point>" % GML,
                                 "<gml:LineString %s><gml:posList>1 2 3</gml:posList></gml:LineString>" % GML,
                                 "<gml:Triangle %s/>" % GML])
def test_unreadable_gml_gives_none(xml):
    assert OrvOgcUtils.geometryFromGML(xml) is None


@pytest.mark.parametrize("wkt", ["Point (1 2)", "LineString (0 0, 1 1.5)", "Polygon ((0 0, 4 0, 4 4, 0 0))",
                                 "MultiPolygon (((0 0, 1 0, 1 1, 0 0)),((5 5, 6 5, 6 6, 5 5)))"])
@pytest.mark.parametrize("args", [(), ("GML3",), ("GML2", 8), (8,)])
def test_geometry_to_gml_round_trips(wkt, args):
    g = OrvGeometry.fromWkt(wkt)
    doc = QDomDocument()
    elem = OrvOgcUtils.geometryToGML(g, doc, *args)
    assert not elem.isNull()
    doc.appendChild(elem)
    back = OrvOgcUtils.geometryFromGML(doc.toString())
    assert back is not None and back.equals(g), doc.toString()
    assert OrvOgcUtils.geometryToGML(None, QDomDocument()).isNull()
