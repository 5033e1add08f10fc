"""Values of WFS requests read as WFS 1.1.0 and GML give them: a value a
field cannot hold fails its transaction with nothing written, a feature's
gml:boundedBy is its box, every OGC form of an EPSG code names its CRS (in
transactions, srsName and filters, with the axis order of the form), date
literals with a time zone name their date, and a property step may carry
the index predicate [1]; checked against osgeo.ogr's reading of the source
and the OGC schemas."""
import os
import urllib.parse
import xml.etree.ElementTree as ET

import pytest

from serverpeers import answering, schema_errors, write_project

WFS = "{http://www.opengis.net/wfs}"
GML = "{http://www.opengis.net/gml}"
# fid: (description, day, longitude, latitude)
EVENTS = {1: ("paris fair", "2006-12-12", 2.0, 48.0), 2: ("rome fair", "2006-12-13", 12.5, 41.9)}
# Each OGC form of EPSG:4326, and whether coordinates in it come latitude first.
FORMS = [
    ("EPSG:4326", False),
    ("urn:ogc:def:crs:EPSG::4326", True),
    ("urn:ogc:def:crs:EPSG:4326", True),
    ("urn:ogc:def:crs:EPSG:6.6:4326", True),
    ("urn:x-ogc:def:crs:EPSG:4326", True),
    ("http://www.opengis.net/gml/srs/epsg.xml#4326", False),
    ("http://www.opengis.net/def/crs/EPSG/0/4326", True),
]


def make_events(folder):
    from osgeo import ogr, osr

    path = os.path.join(folder, "events.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("events", srs, ogr.wkbPoint)
    for name, kind in (("description", ogr.OFTString), ("day", ogr.OFTDate), ("stamp", ogr.OFTDateTime)):
        layer.CreateField(ogr.FieldDefn(name, kind))
    for fid, (description, day, lon, lat) in EVENTS.items():
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetFID(fid)
        f.SetField("description", description)
        f.SetField("day", day)
        f.SetField("stamp", day + "T10:00:00")
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (lon, lat)))
        layer.CreateFeature(f)
    ds = None
    return write_project(folder, vectors=[(path + "|layername=events", "events")])


@pytest.fixture
def events(server, tmp_path, project_dir):
    """The server on a project of its own (its events are written); its folder as .folder."""
    make_events(str(tmp_path))
    with answering(server, str(tmp_path), project_dir, "MAP=project.orvp&SERVICE=WFS&VERSION=1.1.0&") as answer:
        answer.folder = str(tmp_path)
        yield answer


def stored(folder):
    """{fid: (description, day, lon, lat)} as osgeo.ogr reads the events."""
    from osgeo import ogr

    ds = ogr.Open(os.path.join(folder, "events.gpkg"))
    rows = {}
    for f in ds.GetLayerByName("events"):
        g = f.GetGeometryRef()
        day = f.GetFieldAsString("day").replace("/", "-") if f.IsFieldSetAndNotNull("day") else None
        rows[f.GetFID()] = (f.GetField("description"), day, g.GetX() if g else None, g.GetY() if g else None)
    return rows


def transaction(*actions):
    return ('<wfs:Transaction service="WFS" version="1.1.0" xmlns:wfs="http://www.opengis.net/wfs" '
            'xmlns:ogc="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml" '
            'xmlns:orvo="http://www.orvo.org/gml">%s</wfs:Transaction>' % "".join(actions))


def update_day(value):
    return ('<wfs:Update typeName="orvo:events"><wfs:Property><wfs:Name>day</wfs:Name><wfs:Value>%s</wfs:Value>'
            '</wfs:Property><ogc:Filter><ogc:FeatureId fid="events.1"/></ogc:Filter></wfs:Update>' % value)


def insert(properties, srs_name=None):
    srs = ' srsName="%s"' % srs_name if srs_name else ""
    return '<wfs:Insert%s><orvo:events>%s</orvo:events></wfs:Insert>' % (srs, properties)


def summary(body):
    root = ET.fromstring(body)
    assert root.tag == WFS + "TransactionResponse", body[:400]
    assert schema_errors(body) == []
    totals = root.find(WFS + "TransactionSummary")
    failed = root.find(WFS + "TransactionResults") is not None
    return {e.tag.split("}")[1]: int(e.text) for e in totals}, failed


@pytest.mark.parametrize("value, written", [
    ("2006-05-07", "2006-05-07"),
    # A date with a zone is the day it names.
    ("2006-05-07Z", "2006-05-07"),
    ("2006-05-07-05:00", "2006-05-07"),
    # A date and time is no date: the transaction fails and writes nothing.
    ("2006-05-07T12:51:00Z", None),
    ("2006-05-07T00:00:00", None),
    ("2006-05-07 garbage", None),
    ("2006-02-30", None),
])
def test_a_date_field_takes_dates_only(events, value, written):
    counts, failed = summary(events("", transaction(
        insert('<orvo:description>kept only with the update</orvo:description>'), update_day(value))))
    rows = stored(events.folder)
    if written is None:
        assert failed and counts["totalUpdated"] == 0 and counts["totalInserted"] == 0
        assert rows == {fid: (d, day, x, y) for fid, (d, day, x, y) in EVENTS.items()}
    else:
        assert not failed and counts["totalUpdated"] == 1 and counts["totalInserted"] == 1
        assert rows[1][1] == written and len(rows) == 3


@pytest.mark.parametrize("box", [
    '<gml:Envelope srsName="EPSG:4326"><gml:lowerCorner>-1.5 47.2</gml:lowerCorner><gml:upperCorner>-1.5 47.2</gml:upperCorner></gml:Envelope>',
    '<gml:Box><gml:coordinates>-1.5,47.2 -1.5,47.2</gml:coordinates></gml:Box>',
    '<gml:Null>unknown</gml:Null>',
])
def test_an_inserted_features_box_is_read_and_the_rest_stored(events, box):
    counts, failed = summary(events("", transaction(insert(
        '<gml:boundedBy>%s</gml:boundedBy><orvo:geometry><gml:Point srsName="EPSG:4326"><gml:pos>-1.5 47.2</gml:pos>'
        '</gml:Point></orvo:geometry><orvo:description>nantes fair</orvo:description><orvo:day>2007-01-02</orvo:day>' % box))))
    assert not failed and counts["totalInserted"] == 1
    new = [row for fid, row in stored(events.folder).items() if fid not in EVENTS]
    assert new == [("nantes fair", "2007-01-02", pytest.approx(-1.5), pytest.approx(47.2))]


@pytest.mark.parametrize("property", [
    # A box the server does not read, and a property of another namespace that no field has.
    '<gml:boundedBy><gml:Envelope><gml:lowerCorner>x</gml:lowerCorner></gml:Envelope></gml:boundedBy>',
    '<orvo:boundedBy>1</orvo:boundedBy>',
])
def test_an_unreadable_box_fails_the_insert(events, property):
    body = events("", transaction(insert(property + '<orvo:description>nantes fair</orvo:description>')))
    assert b"totalInserted>1" not in body
    assert stored(events.folder).keys() == EVENTS.keys()


@pytest.mark.parametrize("form, latitude_first", FORMS)
def test_every_form_of_an_epsg_code_names_the_crs(events, form, latitude_first):
    """In a transaction (on the Insert and on the geometry), as the srsName
    of GetFeature and in a filter's geometry and BBOX, with the form's axis order."""
    def pos(lon, lat):
        return "%r %r" % ((lat, lon) if latitude_first else (lon, lat))

    point = '<orvo:geometry><gml:Point%s><gml:pos>%s</gml:pos></gml:Point></orvo:geometry>'
    counts, failed = summary(events("", transaction(
        insert(point % ("", pos(-1.5, 47.2)) + '<orvo:description>on the insert</orvo:description>', form),
        insert(point % (' srsName="%s"' % form, pos(4.8, 45.7)) + '<orvo:description>on the point</orvo:description>'))))
    assert not failed and counts["totalInserted"] == 2
    new = {row[0]: row[2:] for fid, row in stored(events.folder).items() if fid not in EVENTS}
    assert new == {"on the insert": pytest.approx((-1.5, 47.2)), "on the point": pytest.approx((4.8, 45.7))}

    body = events("REQUEST=GetFeature&TYPENAME=events&FEATUREID=events.1&SRSNAME=" + urllib.parse.quote(form))
    written = ET.fromstring(body).find(".//" + GML + "Point")
    assert written.get("srsName") == form
    assert [float(v) for v in written.findtext(GML + "pos").split()] == pytest.approx([48.0, 2.0] if latitude_first else [2.0, 48.0])

    envelope = ('<gml:Envelope srsName="%s"><gml:lowerCorner>%s</gml:lowerCorner><gml:upperCorner>%s</gml:upperCorner></gml:Envelope>'
                % (form, pos(1, 47), pos(3, 49)))
    for spatial in ('<BBOX><PropertyName>geometry</PropertyName>%s</BBOX>' % envelope,
                    '<Intersects><PropertyName>geometry</PropertyName><gml:Point srsName="%s"><gml:pos>%s</gml:pos></gml:Point></Intersects>'
                    % (form, pos(12.5, 41.9))):
        flt = '<Filter xmlns="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml">%s</Filter>' % spatial
        body = events("REQUEST=GetFeature&TYPENAME=events&PROPERTYNAME=description&FILTER=" + urllib.parse.quote(flt))
        got = sorted(e.text for e in ET.fromstring(body).iter("{http://www.orvo.org/gml}description"))
        assert got == (["paris fair"] if "BBOX" in spatial else ["rome fair"]), body[:300]


def filter_result(events, condition):
    """The descriptions of the events an ogc:Filter of condition selects, by GET and by POST."""
    flt = ('<ogc:Filter xmlns:ogc="http://www.opengis.net/ogc" xmlns:gml="http://www.opengis.net/gml" '
           'xmlns:orvo="http://www.orvo.org/gml">%s</ogc:Filter>' % condition)
    got = []
    for body in (events("REQUEST=GetFeature&TYPENAME=events&FILTER=" + urllib.parse.quote(flt)),
                 events("REQUEST=GetFeature&" + urllib.parse.urlencode({"REQUEST_BODY": (
                     '<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="1.1.0">'
                     '<wfs:Query typeName="events">%s</wfs:Query></wfs:GetFeature>' % flt)}))):
        root = ET.fromstring(body)
        assert root.tag == WFS + "FeatureCollection", body[:400]
        got.append(sorted(e.text for e in root.iter("{http://www.orvo.org/gml}description")))
    assert got[0] == got[1]
    return got[0]


def compare(op, name, literal):
    return ('<ogc:%s><ogc:PropertyName>%s</ogc:PropertyName><ogc:Literal>%s</ogc:Literal></ogc:%s>'
            % (op, name, literal, op))


@pytest.mark.parametrize("condition, selected", [
    (compare("PropertyIsEqualTo", "day", "2006-12-12"), ["paris fair"]),
    (compare("PropertyIsEqualTo", "day", "2006-12-12Z"), ["paris fair"]),
    (compare("PropertyIsEqualTo", "orvo:day", "2006-12-12+02:00"), ["paris fair"]),
    (compare("PropertyIsGreaterThan", "day", "2006-12-12-11:00"), ["rome fair"]),
    (compare("PropertyIsLessThan", "stamp", "2006-12-13Z"), ["paris fair"]),
    ('<ogc:PropertyIsBetween><ogc:PropertyName>day</ogc:PropertyName><ogc:LowerBoundary><ogc:Literal>2006-12-13Z</ogc:Literal>'
     '</ogc:LowerBoundary><ogc:UpperBoundary><ogc:Literal>2006-12-31+01:00</ogc:Literal></ogc:UpperBoundary></ogc:PropertyIsBetween>',
     ["rome fair"]),
    # A text field compared with text that looks like a date compares the text.
    (compare("PropertyIsEqualTo", "description", "2006-12-12Z"), []),
    # An XPath step with the index predicate [1]: the property's one value.
    (compare("PropertyIsEqualTo", "gml:description[1]", "paris fair"), ["paris fair"]),
    (compare("PropertyIsEqualTo", "orvo:description[ 1 ]", "rome fair"), ["rome fair"]),
    (compare("PropertyIsEqualTo", "day[1]", "2006-12-13Z"), ["rome fair"]),
])
def test_filters_read_zoned_dates_and_indexed_steps(events, condition, selected):
    assert filter_result(events, condition) == selected


def test_propertyname_and_sortby_take_indexed_steps(events):
    body = events("REQUEST=GetFeature&TYPENAME=events&PROPERTYNAME=gml:description[1],geometry[1]&SORTBY=day[1] D")
    members = [list(m)[0] for m in ET.fromstring(body).iter(GML + "featureMember")]
    assert [m.findtext("{http://www.orvo.org/gml}description") for m in members] == ["rome fair", "paris fair"]
    assert all(m.find("{http://www.orvo.org/gml}day") is None and m.find("{http://www.orvo.org/gml}geometry") is not None
               for m in members)
    post = events("REQUEST=GetFeature&" + urllib.parse.urlencode({"REQUEST_BODY": (
        '<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" service="WFS" version="1.1.0">'
        '<wfs:Query typeName="events"><ogc:PropertyName>description[1]</ogc:PropertyName></wfs:Query></wfs:GetFeature>')}))
    members = [list(m)[0] for m in ET.fromstring(post).iter(GML + "featureMember")]
    assert len(members) == 2 and all(m.find("{http://www.orvo.org/gml}day") is None for m in members)
    # Another index names no value of a property of one value.
    refused = events("REQUEST=GetFeature&TYPENAME=events&PROPERTYNAME=description[2]")
    assert b"ExceptionReport" in refused
