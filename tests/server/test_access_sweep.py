"""Every request type under an access control that hides a layer, some rows
and attributes, rows of a joined layer and one of its attributes: no answer
holds a hidden value (its bytes are searched for them) and no hidden row
changes. The project joins owners to the places, relates the places' codes
to the owners' names, labels the places with PAL and old-style labels and
prints them with tables of their joined fields. The requests are every
operation and output format the services' code answers, aimed at what is
hidden, then the hostile sweep's cases."""
import os
import re
import shutil
import urllib.parse

import pytest

from serverpeers import REPO, write_project
from sweep_cases import make_case
from test_access_joins import add_owners, join_owners
from test_access_view import labelled_by_population, map_and_tables

# Lisbon's row is hidden by a subset string, Porto's by an expression, every
# population is withheld, and the layer "secrets" may not be read at all; of
# the owners, those named Hidden... are hidden (Coimbra's by a subset
# string, the others by an expression) and every phone is withheld.
RULES = {
    "hide": "secrets",
    "subset": {"places": "\"name\" <> 'Lisbon'", "owners": "name <> 'Hidden Owner of Coimbra'"},
    "expression": {"places": "\"name\" <> 'Porto'", "owners": "\"name\" NOT LIKE 'Hidden%'"},
    "withheld": {"places": ["population"], "owners": ["phone"]},
}
SECRET = "Sekrit"
MAP = "MAP=sweep-view/project.orvp&"


def hidden_values(folder):
    from osgeo import ogr

    ds = ogr.Open(os.path.join(folder, "places.gpkg"))
    values = {"Lisbon", "Porto", SECRET, "Hidden", "555-"}
    for f in ds.GetLayerByName("places"):
        if f.GetField("population") is not None:
            values.add(str(f.GetField("population")))
    return sorted(values)


def hidden_rows(folder):
    """The rows the request may not change, as OGR reads them."""
    from osgeo import ogr

    rows = {}
    for name in ("places.gpkg", "secrets.gpkg"):
        ds = ogr.Open(os.path.join(folder, name))
        for f in ds.GetLayerByName("places"):
            if name == "secrets.gpkg" or f.GetField("name") in ("Lisbon", "Porto"):
                g = f.GetGeometryRef()
                rows[(name, f.GetFID())] = (f.GetField("name"), f.GetField("population"), g.ExportToWkt() if g else None)
    return rows


def joined_and_labelled(project, places, dem):
    """PAL labels of the population, old-style labels of the joined owner's
    name, and the owner's name for the place's code by a value relation."""
    labelled_by_population(project, places, dem)
    owners = join_owners(True, "old")(project, places, dem)
    index = places.fields().fieldNameIndex("code")
    places.setEditorWidgetV2(index, "ValueRelation")
    places.setEditorWidgetV2Config(index, {"Layer": owners[0].id(), "Key": "code", "Value": "name", "AllowNull": False, "OrderByValue": False})
    return owners


@pytest.fixture(scope="module")
def sweep_view(project_dir, qapp):
    from osgeo import ogr
    from PyQt5.QtCore import QFileInfo
    from orvo import _core
    from test_wms_print import add_layouts

    folder = os.path.join(project_dir, "sweep-view")
    os.makedirs(folder)
    shutil.copy(os.path.join(REPO, "data", "places.gpkg"), os.path.join(folder, "secrets.gpkg"))
    shutil.copy(os.path.join(REPO, "data", "places.gpkg"), os.path.join(folder, "places.gpkg"))
    add_owners(os.path.join(folder, "places.gpkg"))
    ds = ogr.Open(os.path.join(folder, "secrets.gpkg"), 1)
    layer = ds.GetLayerByName("places")
    for f in list(layer):
        f.SetField("name", "%s-%d" % (SECRET, f.GetFID()))
        layer.SetFeature(f)
    ds = None
    path = write_project(folder, vectors=[(os.path.join(folder, "secrets.gpkg") + "|layername=places", "secrets")],
                         build=joined_and_labelled)
    project = _core.OrvProject.instance()
    assert project.read(QFileInfo(path)), project.error()
    try:
        add_layouts(path, [("Sweep", map_and_tables("places", "secrets"))])
    finally:
        project.clear()
    return folder


SERVER = os.path.join(REPO, "server")


def code_literals(file, pattern):
    """The string literals the code of server/file compares with as pattern does."""
    with open(os.path.join(SERVER, file), encoding="utf-8") as f:
        return re.findall(pattern + r'\s*\(?\s*(?:QLatin1String|QStringLiteral)\(\s*"([^"]+)"', f.read())


def served_operations():
    """(service, request) of every request the services' code answers; a
    WFS request read from a POSTed body is ("WFS POST", its element)."""
    ops = {(service.upper(), name) for service in ("wms", "wfs", "wcs")
           for name in code_literals("orv%sserver.cpp" % service, r"request\.compare")}
    ops |= {("WFS POST", name) for name in code_literals("orvwfsserver.cpp", r"\bname [!=]=")}
    return ops


def served_formats():
    """The output formats each kind of answer takes, by the names the code reads."""
    return {
        "OUTPUTFORMAT": code_literals("orvwfsfeaturewriter.cpp", r"\bn =="),
        "INFO_FORMAT": code_literals("orvfeatureinfowriter.cpp", r"\bf =="),
        "FORMAT": code_literals("orvrequestparameters.cpp", r"\bf =="),
        "WCS FORMAT": code_literals("orvwcsserver.cpp", r"format\.compare"),
    }


def ogc(inner):
    return '<ogc:Filter xmlns:ogc="http://www.opengis.net/ogc">%s</ogc:Filter>' % inner


TRANSACTION = ('<wfs:Transaction xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" '
               'xmlns:gml="http://www.opengis.net/gml" xmlns:orvo="http://www.orvo.org/gml" service="WFS" version="%s">%s</wfs:Transaction>')
BY_HIDDEN_IDS = '<ogc:Filter><ogc:FeatureId fid="places.1"/><ogc:FeatureId fid="places.2"/></ogc:Filter>'
BY_HIDDEN_NAMES = ("<ogc:Filter><ogc:Or><ogc:PropertyIsEqualTo><ogc:PropertyName>name</ogc:PropertyName><ogc:Literal>Lisbon"
                   "</ogc:Literal></ogc:PropertyIsEqualTo><ogc:PropertyIsEqualTo><ogc:PropertyName>name</ogc:PropertyName>"
                   "<ogc:Literal>Porto</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Or></ogc:Filter>")
BOX = "36.5,-10,42.5,-6"


# Requests answered as another's, by the name the code takes for them.
ALIASES = {("WMS", "capabilities"): "GetCapabilities", ("WMS", "map"): "GetMap",
           ("WMS", "GetLegendGraphics"): "GetLegendGraphic", ("WMS", "GetStyle"): "GetStyles"}
JOINED = ("EXP_FILTER=" + urllib.parse.quote("\"owners_name\" LIKE 'Hidden%'"), "SORTBY=owners_name", "SORTBY=owners_phone",
          "PROPERTYNAME=name,owners_name,owners_phone", "EXP_FILTER=" + urllib.parse.quote("\"owners_phone\" LIKE '555%'"))
# A POST as the front passes it on: a body whose element is the request.
POSTED = "SERVICE=WFS&REQUEST=Transaction"
POST_QUERY = ('<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" service="WFS" '
              'version="%s" outputFormat="%s"><wfs:Query typeName="%s">%s</wfs:Query></wfs:GetFeature>')


def requests():
    """(query, body or None) of every operation and output format, aimed at what is hidden."""
    formats = served_formats()
    out = []
    for version in ("1.1.1", "1.3.0"):
        crs = "CRS" if version == "1.3.0" else "SRS"
        box = BOX if version == "1.3.0" else "-10,36.5,-6,42.5"
        base = "SERVICE=WMS&VERSION=%s&%s=EPSG:4326&BBOX=%s&WIDTH=200&HEIGHT=300&" % (version, crs, box)
        out.append(("SERVICE=WMS&REQUEST=GetCapabilities&VERSION=" + version, None))
        for layers in ("places", "secrets", "places,secrets", "places,dem"):
            for fmt in formats["FORMAT"]:
                out.append((base + "REQUEST=GetMap&FORMAT=%s&STYLES=&LAYERS=%s" % (urllib.parse.quote(fmt), layers), None))
            for fmt in formats["INFO_FORMAT"]:
                for i, j in ((40, 106), (100, 150), (0, 0)):
                    out.append((base + "REQUEST=GetFeatureInfo&LAYERS=%s&QUERY_LAYERS=%s&INFO_FORMAT=%s&FEATURE_COUNT=50"
                                "&FI_POINT_TOLERANCE=100&%s=%d&%s=%d" % (layers, layers, urllib.parse.quote(fmt),
                                                                       "I" if version == "1.3.0" else "X", i,
                                                                       "J" if version == "1.3.0" else "Y", j), None))
            for extra in ("FILTER=" + urllib.parse.quote("places:\"name\" IN ('Lisbon','Porto')"),
                          "FILTER=" + urllib.parse.quote("places:\"population\" > 500000"),
                          "FILTER=" + urllib.parse.quote("places:\"owners_name\" LIKE 'Hidden%'"),
                          "SELECTION=places:1,2"):
                out.append((base + "REQUEST=GetMap&FORMAT=image/png&STYLES=&LAYERS=places&" + extra, None))
            out.append(("SERVICE=WMS&REQUEST=GetLegendGraphic&FORMAT=image/png&VERSION=%s&LAYER=%s" % (version, layers), None))
            out.append(("SERVICE=WMS&REQUEST=GetStyles&VERSION=%s&LAYERS=%s" % (version, layers), None))
            out.append(("SERVICE=WMS&REQUEST=DescribeLayer&VERSION=%s&LAYERS=%s&SLD_VERSION=1.1.0" % (version, layers), None))
    for fmt in formats["FORMAT"]:
        out.append(("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Sweep&DPI=72&FORMAT=" + urllib.parse.quote(fmt), None))
        out.append(("SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Sweep&DPI=72&MAP0:LAYERS=places,secrets&FORMAT=" + urllib.parse.quote(fmt), None))
    for version in ("1.0.0", "1.1.0"):
        wfs = "SERVICE=WFS&VERSION=%s&" % version
        out.append((wfs + "REQUEST=GetCapabilities", None))
        for types in ("places", "secrets", "places,secrets"):
            out.append((wfs + "REQUEST=DescribeFeatureType&TYPENAME=" + types, None))
            for n, fmt in enumerate(formats["OUTPUTFORMAT"]):
                get = wfs + "REQUEST=GetFeature&TYPENAME=%s&OUTPUTFORMAT=%s&" % (types, urllib.parse.quote(fmt))
                extras = ("", "FEATUREID=places.1,places.2", "BBOX=-9.2,38.7,-9.1,38.8", "SORTBY=population%20D",
                          "PROPERTYNAME=name,population", "EXP_FILTER=" + urllib.parse.quote("\"name\" IN ('Lisbon','Porto')"),
                          "EXP_FILTER=" + urllib.parse.quote("to_int(\"name\" || to_string(\"population\")) > 0"),
                          "EXP_FILTER=" + urllib.parse.quote("eval('\"popu' || 'lation\"') > 0"),
                          "EXP_FILTER=" + urllib.parse.quote("to_int(\"name\") > 0"),
                          "FILTER=" + urllib.parse.quote(ogc(BY_HIDDEN_NAMES[len("<ogc:Filter>"):-len("</ogc:Filter>")]))) + JOINED
                # Every format whole; the names of one format each once.
                for extra in extras if n % 3 == 0 else extras[:1] + JOINED[:1]:
                    out.append((get + extra, None))
            for fmt in ("GML2", "application/json"):
                for inner in ("", BY_HIDDEN_NAMES, "<ogc:SortBy><ogc:SortProperty><ogc:PropertyName>owners_name</ogc:PropertyName>"
                              "</ogc:SortProperty></ogc:SortBy>"):
                    out.append((POSTED, POST_QUERY % (version, fmt, types, inner)))
            out.append((POSTED, '<wfs:DescribeFeatureType xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="%s">'
                        '<wfs:TypeName>%s</wfs:TypeName></wfs:DescribeFeatureType>' % (version, types)))
        out.append((POSTED, '<wfs:GetCapabilities xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="%s"/>' % version))
        insert = ('<wfs:Insert><orvo:secrets><orvo:geometry><gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates>'
                  '</gml:Point></orvo:geometry><orvo:name>x</orvo:name></orvo:secrets></wfs:Insert>')
        for action in (
            '<wfs:Update typeName="places"><wfs:Property><wfs:Name>name</wfs:Name><wfs:Value>x</wfs:Value></wfs:Property>%s</wfs:Update>' % BY_HIDDEN_IDS,
            '<wfs:Update typeName="places"><wfs:Property><wfs:Name>name</wfs:Name><wfs:Value>x</wfs:Value></wfs:Property>%s</wfs:Update>' % BY_HIDDEN_NAMES,
            '<wfs:Update typeName="places"><wfs:Property><wfs:Name>population</wfs:Name><wfs:Value>1</wfs:Value></wfs:Property>%s</wfs:Update>'
            % '<ogc:Filter><ogc:FeatureId fid="places.3"/></ogc:Filter>',
            '<wfs:Update typeName="places"><wfs:Property><wfs:Name>owners_phone</wfs:Name><wfs:Value>1</wfs:Value></wfs:Property>%s</wfs:Update>'
            % '<ogc:Filter><ogc:FeatureId fid="places.3"/></ogc:Filter>',
            '<wfs:Delete typeName="places">%s</wfs:Delete>' % BY_HIDDEN_IDS,
            '<wfs:Delete typeName="places">%s</wfs:Delete>' % BY_HIDDEN_NAMES,
            '<wfs:Delete typeName="places"><ogc:Filter><ogc:PropertyIsLike wildCard="*" singleChar="." escape="!"><ogc:PropertyName>'
            'owners_name</ogc:PropertyName><ogc:Literal>Hidden*</ogc:Literal></ogc:PropertyIsLike></ogc:Filter></wfs:Delete>',
            '<wfs:Delete typeName="secrets"><ogc:Filter><ogc:FeatureId fid="secrets.1"/></ogc:Filter></wfs:Delete>',
            insert,
        ):
            out.append(("SERVICE=WFS&REQUEST=Transaction&VERSION=" + version, TRANSACTION % (version, action)))
        # One in the parameters of a link, which is refused.
        out.append(("SERVICE=WFS&REQUEST=Transaction&VERSION=%s&TRANSACTION=%s" % (version, urllib.parse.quote(TRANSACTION % (version, insert))), None))
    out.append(("SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.0.0", None))
    out.append(("SERVICE=WCS&REQUEST=DescribeCoverage&VERSION=1.0.0&COVERAGE=dem", None))
    for fmt in formats["WCS FORMAT"]:
        out.append(("SERVICE=WCS&REQUEST=GetCoverage&VERSION=1.0.0&COVERAGE=dem&CRS=EPSG:4326&BBOX=-10,36.5,-6,42.5"
                    "&WIDTH=20&HEIGHT=30&FORMAT=" + urllib.parse.quote(fmt), None))
    for (service, alias), name in ALIASES.items():
        first = next(query for query, _ in out if "SERVICE=%s&" % service in query and "REQUEST=%s&" % name in query + "&")
        out.append((first.replace("REQUEST=" + name, "REQUEST=" + alias), None))
    return out


def asked(query, body):
    """(service, request) and the formats (parameter, value) a case asks for."""
    import xml.etree.ElementTree as ET

    params = {k.upper(): v for k, v in urllib.parse.parse_qsl(query)}
    formats = set()
    if body is not None:
        root = ET.fromstring(body)
        request = ("WFS POST", root.tag.split("}")[-1])
        if root.get("outputFormat"):
            formats.add(("OUTPUTFORMAT", root.get("outputFormat")))
    else:
        request = (params.get("SERVICE"), params.get("REQUEST"))
    for name in ("OUTPUTFORMAT", "INFO_FORMAT", "FORMAT"):
        if name in params:
            formats.add(("WCS FORMAT" if name == "FORMAT" and request[0] == "WCS" else name, params[name]))
    return request, formats


def test_the_sweep_asks_for_every_operation_and_format_the_code_answers():
    """A request or output format the services' code takes that the sweep
    does not ask for fails here: the sweep is to be given a case of it."""
    cases = [asked(query, body) for query, body in requests()]
    ops = {op for op, _ in cases}
    formats = set().union(*(f for _, f in cases))
    missing = sorted(op for op in served_operations() if op not in ops)
    assert not missing, "operations without a case in the sweep: %s" % missing
    normal = {(kind, value.lower().replace(" ", "")) for kind, value in formats}
    missing = sorted((kind, value) for kind, values in served_formats().items() for value in values
                     if (kind, value.lower().replace(" ", "")) not in normal)
    assert not missing, "output formats without a case in the sweep: %s" % missing
    # The reading of the code finds what it should.
    assert {("WMS", "GetPrint"), ("WFS", "Transaction"), ("WFS POST", "GetFeature"), ("WCS", "GetCoverage")} <= served_operations()
    assert all(served_formats().values())


def hostile():
    """The hostile sweep's cases, in-process."""
    counts = {"wms": 150, "wfs": 150, "wcs": 30, "transaction": 120}
    for family, count in counts.items():
        for seed in range(count):
            case = make_case(family, seed)
            yield case.query, None if case.body is None else case.body.decode("utf-8", "replace")


def readable_text(answer, tmp_path):
    """answer, and the text of a PDF answer (whose streams are compressed)."""
    import subprocess

    if not answer.startswith(b"%PDF"):
        return answer
    path = tmp_path / "answer.pdf"
    path.write_bytes(answer)
    return answer + subprocess.run(["pdftotext", str(path), "-"], check=True, capture_output=True).stdout


def test_no_answer_holds_what_the_access_control_hides(server, rules, sweep_view, capfd, tmp_path):
    values = [v.encode() for v in hidden_values(sweep_view)]
    before = hidden_rows(sweep_view)
    leaks = []
    asked = 0
    with rules.set(**RULES):
        for query, body in requests() + list(hostile()):
            full = MAP + query
            if body is not None:
                full += "&" + urllib.parse.urlencode({"REQUEST_BODY": body})
            headers, answer = server.handleRequest(full)
            answer = readable_text(answer, tmp_path)
            asked += 1
            # An exception report may quote the request's own text.
            quoted = b"ExceptionReport" in answer and full.encode()
            found = [v for v in values if (v in headers or v in answer) and not (quoted and v in quoted)]
            if found:
                leaks.append((query[:200], found, answer[:300]))
            capfd.readouterr()
    assert asked > 500
    assert not leaks, leaks[:5]
    assert hidden_rows(sweep_view) == before
    # Without the rules the same requests show what was hidden.
    _, answer = server.handleRequest(MAP + "SERVICE=WFS&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places,secrets&OUTPUTFORMAT=GML3")
    assert all(v in answer for v in values), answer[:300]
    _, answer = server.handleRequest(MAP + "SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Sweep&DPI=72&FORMAT=pdf")
    assert all(v in readable_text(answer, tmp_path) for v in values)
