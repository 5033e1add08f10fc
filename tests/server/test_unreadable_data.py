"""A layer whose GeoPackage cannot be read to its end (pages of its table
overwritten with garbage, or the file cut short after the project was
loaded) is answered with the service's exception report, never with an
empty or shortened answer: every operation that reads features, in every
output format the services' code answers, as listed from that code."""
import json
import os
import sys
import urllib.parse

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "providers"))
from damaged_files import HOW, damage, ogr_read_error  # noqa: E402
from serverpeers import exception_code, write_project  # noqa: E402
from test_access_sweep import ALIASES, served_formats, served_operations  # noqa: E402

COUNT = 2000
BOX = (-10.0, 36.5, -6.0, 42.5)
WIDTH, HEIGHT = 200, 300


def make_parcels(path):
    """COUNT points written by OGR, in the order of their x across the box,
    with text long enough that the table spans many pages: the rows of the
    east half lie in the second half of the table's pages."""
    from osgeo import ogr, osr

    ds = ogr.GetDriverByName("GPKG").CreateDataSource(path)
    srs = osr.SpatialReference()
    srs.ImportFromEPSG(4326)
    layer = ds.CreateLayer("parcels", srs, ogr.wkbPoint)
    layer.CreateField(ogr.FieldDefn("name", ogr.OFTString))
    layer.CreateField(ogr.FieldDefn("note", ogr.OFTString))
    layer.StartTransaction()
    for i in range(COUNT):
        f = ogr.Feature(layer.GetLayerDefn())
        f.SetField("name", "parcel %d" % i)
        f.SetField("note", "n" * 300)
        x = BOX[0] + 0.01 + (BOX[2] - BOX[0] - 0.02) * i / COUNT
        y = BOX[1] + 0.01 + (BOX[3] - BOX[1] - 0.02) * ((i * 7919) % COUNT) / COUNT
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%r %r)" % (x, y)))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds = None


def print_layouts(path):
    """A layout with only a map, and one with only a table of the parcels."""
    from PyQt5.QtCore import QFileInfo
    from orvo import _core
    from test_wms_print import add_layouts

    def map_only(composition):
        m = _core.OrvComposerMap(composition, 10, 10, 80, 120)
        composition.addComposerMap(m)
        m.setNewExtent(_core.OrvRectangle(*BOX))

    def table_only(composition):
        table = _core.OrvComposerAttributeTableV2(composition, False)
        frame = _core.OrvComposerFrame(composition, table, 10, 10, 180, 250)
        composition.addComposerTableFrame(table, frame)
        layers = {l.name(): l for l in _core.OrvMapLayerRegistry.instance().mapLayers().values()}
        table.setVectorLayer(layers["parcels"])
        table.setMaximumNumberOfFeatures(COUNT)

    project = _core.OrvProject.instance()
    assert project.read(QFileInfo(path)), project.error()
    try:
        add_layouts(path, [("MapOnly", map_only), ("TableOnly", table_only)])
    finally:
        project.clear()


TRANSACTION = ('<wfs:Transaction xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" '
               'service="WFS" version="%s">%s</wfs:Transaction>')
EAST = ('<ogc:Filter><ogc:PropertyIsLike wildCard="*" singleChar="." escape="!"><ogc:PropertyName>name</ogc:PropertyName>'
        '<ogc:Literal>parcel 1*</ogc:Literal></ogc:PropertyIsLike></ogc:Filter>')
POST_QUERY = ('<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="%s" outputFormat="%s">'
              '<wfs:Query typeName="parcels"/></wfs:GetFeature>')

# What an operation reads, when it reads no features of a vector layer.
READS_NO_FEATURES = {
    ("WMS", "GetCapabilities"): "the layers' metadata",
    ("WMS", "GetLegendGraphic"): "the symbols of the layers' styles",
    ("WMS", "GetStyles"): "the layers' styles",
    ("WMS", "DescribeLayer"): "the layers' names and services",
    ("WFS", "GetCapabilities"): "the layers' metadata",
    ("WFS", "DescribeFeatureType"): "the fields of the layer loaded with the project",
    ("WFS POST", "GetCapabilities"): "the layers' metadata",
    ("WFS POST", "DescribeFeatureType"): "the fields of the layer loaded with the project",
    ("WCS", "GetCapabilities"): "rasters only",
    ("WCS", "DescribeCoverage"): "rasters only",
    ("WCS", "GetCoverage"): "rasters only",
}


def reading_requests():
    """{(service, request): [(query, body or None)]} of every operation that
    reads the parcels' features, in every format it answers."""
    formats = served_formats()
    box = "%r,%r,%r,%r" % (BOX[1], BOX[0], BOX[3], BOX[2])
    wms = "SERVICE=WMS&VERSION=1.3.0&CRS=EPSG:4326&BBOX=%s&WIDTH=%d&HEIGHT=%d&STYLES=&LAYERS=parcels&" % (box, WIDTH, HEIGHT)
    out = {
        # PDF is for prints only.
        ("WMS", "GetMap"): [(wms + "REQUEST=GetMap&FORMAT=" + urllib.parse.quote(f), None) for f in formats["FORMAT"] if "pdf" not in f],
        # A click in the east, whose rows are in the pages that cannot be read.
        ("WMS", "GetFeatureInfo"): [(wms + "REQUEST=GetFeatureInfo&QUERY_LAYERS=parcels&I=195&J=150&FI_POINT_TOLERANCE=25"
                                     "&FEATURE_COUNT=5&INFO_FORMAT=" + urllib.parse.quote(f), None) for f in formats["INFO_FORMAT"]],
        ("WMS", "GetPrint"): [("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=%s&DPI=72&MAP0:LAYERS=parcels&FORMAT=%s"
                               % (t, urllib.parse.quote(f)), None) for t in ("MapOnly", "TableOnly") for f in formats["FORMAT"]],
        ("WFS", "GetFeature"): [("SERVICE=WFS&VERSION=%s&REQUEST=GetFeature&TYPENAME=parcels&OUTPUTFORMAT=%s"
                                 % (v, urllib.parse.quote(f)), None) for v in ("1.0.0", "1.1.0") for f in formats["OUTPUTFORMAT"]],
        ("WFS POST", "GetFeature"): [("SERVICE=WFS&REQUEST=GetFeature", POST_QUERY % (v, f))
                                     for v in ("1.0.0", "1.1.0") for f in ("GML2", "GML3", "application/json")],
    }
    for v in ("1.0.0", "1.1.0"):
        for action in ('<wfs:Delete typeName="parcels">%s</wfs:Delete>' % EAST,
                       '<wfs:Update typeName="parcels"><wfs:Property><wfs:Name>name</wfs:Name><wfs:Value>x</wfs:Value>'
                       '</wfs:Property>%s</wfs:Update>' % EAST):
            out.setdefault(("WFS", "Transaction"), []).append(("SERVICE=WFS&REQUEST=Transaction&VERSION=" + v, TRANSACTION % (v, action)))
            out.setdefault(("WFS POST", "Transaction"), []).append(("SERVICE=WFS&REQUEST=Transaction", TRANSACTION % (v, action)))
    for (service, alias), name in ALIASES.items():
        if (service, name) in out:
            query, body = out[(service, name)][0]
            out[(service, alias)] = [(query.replace("REQUEST=" + name, "REQUEST=" + alias), body)]
    return out


def test_every_operation_that_reads_features_has_cases():
    """An operation of the services' code without a case here, or without
    a reason why it reads no features, fails: it is to be given one."""
    ops = served_operations()
    cases = reading_requests()
    missing = sorted(op for op in ops if op not in cases and op not in READS_NO_FEATURES and op not in ALIASES)
    assert not missing, "operations without a case: %s" % missing
    assert not set(cases) & set(READS_NO_FEATURES)
    assert {("WMS", "GetMap"), ("WMS", "GetFeatureInfo"), ("WMS", "GetPrint"), ("WFS", "GetFeature")} <= set(cases) & ops


def ask(server, folder, query, body):
    full = "MAP=%s/project.orvp&%s" % (folder, query)
    if body is not None:
        full += "&" + urllib.parse.urlencode({"REQUEST_BODY": body})
    return server.handleRequest(full)[1]


def is_exception(answer):
    return answer.lstrip().startswith(b"<") and (b"ExceptionReport" in answer[:400] or b"ServiceException" in answer[:400])


@pytest.mark.parametrize("how", HOW)
def test_a_layer_that_cannot_be_read_answers_with_an_exception_report(server, project_dir, how):
    folder = os.path.join(project_dir, "unreadable-" + how)
    os.makedirs(folder)
    data = os.path.join(folder, "parcels.gpkg")
    make_parcels(data)
    path = write_project(folder, vectors=[(data + "|layername=parcels", "parcels")])
    print_layouts(path)
    cases = [(op, q, b) for op, requests in sorted(reading_requests().items()) for q, b in requests]
    transactions = [c for c in cases if c[0][1] == "Transaction"]
    # Whole, every case is answered (and loads the project): none is an
    # exception report, so each reads the parcels; the transactions are
    # tried once the file is damaged only (they would change it).
    for op, query, body in cases:
        if (op, query, body) not in transactions:
            answer = ask(server, folder, query, body)
            assert not is_exception(answer), (op, query, answer[:300])
    pristine = open(data, "rb").read()
    damage(data, "parcels", how)
    damaged = open(data, "rb").read()
    # OGR, the peer, cannot read it either.
    assert "malformed" in (ogr_read_error(data, "parcels") or "")
    wrong = []
    for op, query, body in cases:
        answer = ask(server, folder, query, body)
        if not is_exception(answer):
            wrong.append((op, query, len(answer), answer[:120]))
            continue
        code = exception_code(answer)
        if code != "InternalServerError":
            wrong.append((op, query, code, answer[:300]))
    assert not wrong, ("%d of %d answers are no exception report of the failure" % (len(wrong), len(cases)), wrong[:6])
    # The transactions changed nothing.
    assert open(data, "rb").read() == damaged
    # Whole again, the answers are whole again.
    with open(data, "wb") as f:
        f.write(pristine)
    stat = os.stat(data)
    os.utime(data, (stat.st_atime + 10, stat.st_mtime + 10))
    answer = ask(server, folder, "SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=parcels&OUTPUTFORMAT=application/json", None)
    assert len(json.loads(answer)["features"]) == COUNT
