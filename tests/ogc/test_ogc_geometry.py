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


def seg(kind, pos):
    return "<gml:%s><gml:posList>%s</gml:posList></gml:%s>" % (kind, pos, kind)


def curve(*segments):
    return "<gml:Curve><gml:segments>%s</gml:segments></gml:Curve>" % "".join(segments)


def ring(member):
    return "<gml:Ring><gml:curveMember>%s</gml:curveMember></gml:Ring>" % member


LINEAR_RING = "<gml:LinearRing><gml:posList>0 0 4 0 4 4 0 0</gml:posList></gml:LinearRing>"
ARC_RING = curve(seg("Arc", "0 0 1 1 2 0"), seg("LineStringSegment", "2 0 0 0"))


def root(xml, attrs=""):
    """Puts the GML namespace declaration (and attrs) on the root element."""
    head, rest = xml.split(">", 1)
    return "%s %s%s>%s" % (head, GML, attrs, rest)


@pytest.mark.parametrize("xml", [
    curve(seg("LineStringSegment", "0 0 1 0"), seg("LineStringSegment", "1 0 2 2")),
    curve(seg("ArcString", "0 0 1 1 2 0 3 -1 4 0")),
    curve(seg("LineStringSegment", "-1 0 0 0"), seg("Arc", "0 0 1 1 2 0")),
    curve(seg("Circle", "0 0 3 4 5 0")),
    curve(seg("Circle", "1 0 0 1 -1 0")),
    "<gml:CompositeCurve><gml:curveMember><gml:LineString><gml:posList>-1 0 0 0</gml:posList></gml:LineString></gml:curveMember>"
    "<gml:curveMember>%s</gml:curveMember></gml:CompositeCurve>" % curve(seg("Arc", "0 0 1 1 2 0")),
    "<gml:Polygon><gml:exterior>%s</gml:exterior></gml:Polygon>" % ring(ARC_RING),
    "<gml:Surface><gml:patches><gml:PolygonPatch><gml:exterior>%s</gml:exterior></gml:PolygonPatch></gml:patches></gml:Surface>"
    % LINEAR_RING,
    "<gml:MultiCurve><gml:curveMember><gml:LineString><gml:posList>5 5 6 6</gml:posList></gml:LineString></gml:curveMember>"
    "<gml:curveMember>%s</gml:curveMember></gml:MultiCurve>" % curve(seg("ArcString", "0 0 1 1 2 0")),
    "<gml:MultiCurve><gml:curveMembers><gml:LineString><gml:posList>5 5 6 6</gml:posList></gml:LineString>"
    "<gml:LineString><gml:posList>1 1 2 2</gml:posList></gml:LineString></gml:curveMembers></gml:MultiCurve>",
    "<gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior>%s</gml:exterior></gml:Polygon></gml:surfaceMember>"
    "<gml:surfaceMember><gml:Polygon><gml:exterior>%s</gml:exterior></gml:Polygon></gml:surfaceMember></gml:MultiSurface>"
    % (LINEAR_RING, ring(ARC_RING)),
    "<gml:MultiGeometry><gml:geometryMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:geometryMember>"
    "<gml:geometryMember><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString></gml:geometryMember></gml:MultiGeometry>",
    # the third coordinate is kept
    '<gml:Point srsDimension="3"><gml:pos>1 2 3</gml:pos></gml:Point>',
    '<gml:LineString><gml:posList srsDimension="3">0 0 5 1 1 5 2 0 5</gml:posList></gml:LineString>',
    "<gml:Point><gml:coordinates>1,2,3</gml:coordinates></gml:Point>",
    '<gml:Polygon srsDimension="3"><gml:exterior><gml:LinearRing><gml:posList>0 0 1 4 0 1 4 4 1 0 0 1</gml:posList>'
    '</gml:LinearRing></gml:exterior></gml:Polygon>',
])
def test_curves_surfaces_and_z_read_as_ogr_reads_them(xml):
    from osgeo import ogr
    text = root(xml)
    g = OrvOgcUtils.geometryFromGML(text)
    assert g is not None, text
    expected = ogr.CreateGeometryFromGML(text)
    # same type (the WKB header) and the same coordinates (to nine digits: circles are computed)
    assert bytes(g.asWkb())[:5] == bytes(expected.ExportToIsoWkb())[:5]
    assert g.exportToWkt(9) == OrvGeometry.fromWkt(expected.ExportToIsoWkt()).exportToWkt(9)


def test_orientable_curve_and_swapped_axes():
    reversed_line = root('<gml:OrientableCurve orientation="-"><gml:baseCurve><gml:LineString><gml:posList>0 0 1 1 2 5'
                         '</gml:posList></gml:LineString></gml:baseCurve></gml:OrientableCurve>')
    assert OrvOgcUtils.geometryFromGML(reversed_line).exportToWkt() == "LineString (2 5, 1 1, 0 0)"
    arc = root(curve(seg("Arc", "38 -9 39 -8 38 -7")), ' srsName="urn:ogc:def:crs:EPSG::4326"')
    assert OrvOgcUtils.geometryFromGML(arc).exportToWkt() == "CircularString (-9 38, -8 39, -7 38)"


@pytest.mark.parametrize("xml", [
    # a member that cannot be read spoils the whole geometry instead of being dropped
    "<gml:MultiPoint><gml:pointMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>"
    "<gml:pointMember><gml:Point><gml:pos>1 x</gml:pos></gml:Point></gml:pointMember></gml:MultiPoint>",
    "<gml:MultiPoint><gml:pointMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:pointMember>"
    "<gml:pointMember><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString></gml:pointMember></gml:MultiPoint>",
    "<gml:MultiCurve><gml:curveMember><gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString></gml:curveMember>"
    "<gml:curveMember>%s</gml:curveMember></gml:MultiCurve>" % curve(seg("CubicSpline", "0 0 1 1 2 0")),
    '<gml:MultiPoint><gml:pointMember xmlns:xlink="http://www.w3.org/1999/xlink" xlink:href="#p1"/></gml:MultiPoint>',
    curve(seg("ArcString", "0 0 1 1 2 0 3 3")),
    curve(seg("Arc", "0 0 1 1 2 0 3 -1 4 0")),
    curve(seg("Circle", "0 0 1 1 2 2")),
    curve(),
    "<gml:Polygon><gml:exterior>%s</gml:exterior><gml:exterior>%s</gml:exterior></gml:Polygon>" % (LINEAR_RING, LINEAR_RING),
    "<gml:Polygon><gml:interior>%s</gml:interior></gml:Polygon>" % LINEAR_RING,
    "<gml:Surface><gml:patches><gml:Triangle/></gml:patches></gml:Surface>",
    "<gml:MultiGeometry>" * 100 + "<gml:geometryMember><gml:Point><gml:pos>1 2</gml:pos></gml:Point></gml:geometryMember>"
    + "</gml:MultiGeometry>" * 100,
])
def test_unreadable_curves_and_members_give_none(xml):
    assert OrvOgcUtils.geometryFromGML(root(xml)) is None


@pytest.mark.parametrize("wkt", [
    "CircularString (0 0, 1 1, 2 0)",
    "CompoundCurve ((0 0, 1 0), CircularString (1 0, 2 1, 3 0))",
    "CurvePolygon (CompoundCurve (CircularString (0 0, 1 1, 2 0), (2 0, 0 0)))",
    "MultiCurve (CircularString (0 0, 1 1, 2 0), (5 5, 6 6))",
    "Point Z (1 2 3)",
    "LineString Z (0 0 1, 1 1 2)",
])
def test_gml3_round_trip_of_curves_and_z(wkt):
    g = OrvGeometry.fromWkt(wkt)
    doc = QDomDocument()
    elem = OrvOgcUtils.geometryToGML(g, doc, "GML3")
    assert elem.namespaceURI() == "http://www.opengis.net/gml"
    doc.appendChild(elem)
    back = OrvOgcUtils.geometryFromGML(doc.toString())
    assert back is not None and back.exportToWkt() == g.exportToWkt(), doc.toString()
