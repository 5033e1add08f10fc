"""Every path reads and writes a layer through the request's view of it:
rows the access control hides are neither served nor edited, a withheld
attribute is an unknown field to the request, and error texts quote no
value of the data."""
import os
import urllib.parse
import xml.etree.ElementTree as ET

import pytest

from serverpeers import exception_code, write_project
from test_wfs import editable, source_features, transaction, transaction_counts  # noqa: F401 (a fixture)
from test_wms import EXTENT, lisbon_pixel
from test_wms_project import related_project

WFS = "SERVICE=WFS&REQUEST=GetFeature&VERSION=1.1.0&TYPENAME=places&MAP=project.orvp&OUTPUTFORMAT=application/json&"
GETMAP = ("SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6"
          "&WIDTH=40&HEIGHT=60&FORMAT=image/png&LAYERS=places&")
INFO = ("SERVICE=WMS&REQUEST=GetFeatureInfo&VERSION=1.3.0&MAP=project.orvp&CRS=EPSG:4326"
        "&BBOX=36,-10,43,-6&WIDTH=1&HEIGHT=1&LAYERS=places&QUERY_LAYERS=places&I=0&J=0&INFO_FORMAT=text/xml&")


def q(text):
    return urllib.parse.quote(text, safe="")


def ogc(inner):
    return '<ogc:Filter xmlns:ogc="http://www.opengis.net/ogc">%s</ogc:Filter>' % inner


def message(body):
    """The text of an exception report's exception (of WMS, or OWS of WFS 1.1.0)."""
    root = ET.fromstring(body)
    return "".join(e.text or "" for e in root.iter() if e.tag in (
        "{http://www.opengis.net/ogc}ServiceException", "{http://www.opengis.net/ows}ExceptionText"))


BY_ID = '<ogc:Filter><ogc:FeatureId fid="places.2"/></ogc:Filter>'
BY_NAME = ("<ogc:Filter><ogc:PropertyIsEqualTo><ogc:PropertyName>name</ogc:PropertyName>"
           "<ogc:Literal>Porto</ogc:Literal></ogc:PropertyIsEqualTo></ogc:Filter>")


def update(selection):
    return ('<wfs:Update typeName="places"><wfs:Property><wfs:Name>population</wfs:Name><wfs:Value>1</wfs:Value>'
            '</wfs:Property>%s</wfs:Update>' % selection)


def delete(selection):
    return '<wfs:Delete typeName="places">%s</wfs:Delete>' % selection


@pytest.mark.parametrize("rule", [{"subset": "\"name\" <> 'Porto'"}, {"expression": "\"name\" <> 'Porto'"}],
                         ids=["subset", "expression"])
@pytest.mark.parametrize("action", [update(BY_ID), delete(BY_ID), update(BY_NAME), delete(BY_NAME)],
                         ids=["update id", "delete id", "update filter", "delete filter"])
def test_transaction_does_not_reach_rows_the_access_control_hides(server, editable, rules, rule, action):
    before = source_features(editable)
    assert before[2][0] == "Porto"
    with rules.set(**rule):
        # GetFeature does not show the row...
        _, body = server.handleRequest(WFS + "FEATUREID=places.2")
        assert b"Porto" not in body
        # ...and a transaction does not change it.
        body = transaction(server, action, "1.1.0")
    assert transaction_counts(body) == [0, 0, 0], body
    assert source_features(editable) == before


def test_transaction_still_reaches_the_rows_shown(server, editable, rules):
    before = source_features(editable)
    with rules.set(subset="\"name\" <> 'Porto'"):
        body = transaction(server, update('<ogc:Filter><ogc:FeatureId fid="places.3"/></ogc:Filter>') + delete(
            '<ogc:Filter><ogc:FeatureId fid="places.1"/></ogc:Filter>'), "1.1.0")
    assert transaction_counts(body) == [0, 1, 1], body
    after = source_features(editable)
    assert 1 not in after and after[3][1] == 1 and after[2] == before[2]
    # The layer's own subset comes back once the request is answered.
    with rules.set():
        _, body = server.handleRequest(WFS + "FEATUREID=places.2")
    assert b"Porto" in body


# Requests that name the withheld population, each with the same request
# naming a field that does not exist.
NAMING = [
    ("exp_filter", WFS + "EXP_FILTER=" + q('"population" > 500000')),
    ("exp_filter in a call", WFS + "EXP_FILTER=" + q('to_int("name" || to_string("population")) > 0')),
    ("ogc filter", WFS + "FILTER=" + q(ogc("<ogc:PropertyIsGreaterThan><ogc:PropertyName>population</ogc:PropertyName>"
                                           "<ogc:Literal>500000</ogc:Literal></ogc:PropertyIsGreaterThan>"))),
    ("sortby", WFS + "SORTBY=" + q("population D")),
    ("propertyname", WFS + "PROPERTYNAME=population"),
    ("getmap filter", GETMAP + "FILTER=" + q('places:"population" > 500000')),
    ("getfeatureinfo filter", INFO + "FILTER=" + q('places:"population" > 500000')),
]


@pytest.mark.parametrize("name, query", NAMING, ids=[n for n, _ in NAMING])
def test_a_withheld_attribute_is_an_unknown_field(server, rules, name, query):
    with rules.set(withheld=["population"]):
        _, hidden = server.handleRequest(query)
    _, unknown = server.handleRequest(query.replace("population", "nosuchfield"))
    assert exception_code(hidden) == exception_code(unknown) == "InvalidParameterValue", hidden
    assert message(hidden) == message(unknown).replace("nosuchfield", "population")


@pytest.mark.parametrize("query", [
    WFS + "EXP_FILTER=" + q("eval('\"popu' || 'lation\"') > 500000"),
    WFS + "EXP_FILTER=" + q("attribute($currentfeature, 'popu' || 'lation') > 500000"),
    GETMAP + "FILTER=" + q("places:eval('\"population\"') > 500000"),
], ids=["eval", "attribute", "getmap eval"])
def test_names_computed_at_run_time_are_refused_where_attributes_are_withheld(server, rules, query):
    with rules.set(withheld=["population"]):
        _, body = server.handleRequest(query)
    assert exception_code(body) == "InvalidParameterValue"
    # Without withheld attributes the same filter runs.
    _, body = server.handleRequest(query)
    assert b"ExceptionReport" not in body


@pytest.mark.parametrize("expression", [
    'to_int("name") > 0',
    'to_int(to_string("population") || "name") > 0',
    'to_date("name") IS NULL',
    'regexp_match("name", "name" || \'(\')',
    'lpad("name", "population" * 1000, \'x\') = \'\'',
    'char("population" * 1000) = \'\'',
])
def test_evaluation_errors_quote_no_value(server, project, expression):
    from osgeo import ogr

    _, body = server.handleRequest(WFS + "EXP_FILTER=" + q(expression))
    assert exception_code(body) == "InvalidParameterValue"
    text = message(body)
    assert "cannot be evaluated" in text
    ds = ogr.Open(os.path.join(os.path.dirname(project), "places.gpkg"))
    for f in ds.GetLayerByName("places"):
        assert f.GetField("name") not in text
        if f.GetField("population") is not None:
            assert str(f.GetField("population")) not in text


def test_transaction_cannot_select_or_write_a_withheld_attribute(server, editable, rules):
    before = source_features(editable)
    by_population = ("<ogc:Filter><ogc:PropertyIsGreaterThan><ogc:PropertyName>population</ogc:PropertyName>"
                     "<ogc:Literal>500000</ogc:Literal></ogc:PropertyIsGreaterThan></ogc:Filter>")
    with rules.set(withheld=["population"]):
        assert exception_code(transaction(server, delete(by_population), "1.1.0")) == "InvalidParameterValue"
        assert exception_code(transaction(server, update(BY_ID), "1.1.0")) == "InvalidParameterValue"
    assert source_features(editable) == before


@pytest.fixture(scope="module")
def related_view(project_dir, qapp):
    return related_project(os.path.join(project_dir, "related-view"))


@pytest.mark.parametrize("rule", [
    {"expression": {"towns": "FALSE", "districts": "FALSE"}},
    {"subset": {"towns": "town <> 'Lisbon'", "districts": "label <> 'District of Lisbon'"}},
    {"withheld": {"towns": ["mayor"], "districts": ["label"]}},
    {"hide": ["towns", "districts"]},
], ids=["rows by expression", "rows by subset", "attributes", "layers"])
def test_feature_info_shows_nothing_the_other_layers_view_hides(server, rules, related_view, rule):
    i, j, fid = lisbon_pixel(related_view)
    box = "%s,%s,%s,%s" % (EXTENT[1], EXTENT[0], EXTENT[3], EXTENT[2])
    query = ("SERVICE=WMS&MAP=related-view/project.orvp&REQUEST=GetFeatureInfo&VERSION=1.3.0&CRS=EPSG:4326"
             "&BBOX=%s&WIDTH=200&HEIGHT=300&LAYERS=places&QUERY_LAYERS=places&INFO_FORMAT=text/xml&I=%d&J=%d" % (box, i, j))
    _, shown = server.handleRequest(query)
    assert b"Mayor of Lisbon" in shown and b"District of Lisbon" in shown
    with rules.set(**rule):
        _, body = server.handleRequest(query)
    feature = ET.fromstring(body).find("Layer").find("Feature")
    got = {a.get("name"): a.get("value") for a in feature.findall("Attribute")}
    assert got["name"] == "Lisbon"
    assert b"Mayor of Lisbon" not in body and b"District of Lisbon" not in body, body
    # The place's own district code is shown in place of the label withheld.
    assert got["district"] in (None, "", "10")


INSERT = ('<wfs:Insert><orvo:places><orvo:geometry><gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>'
          '</orvo:geometry><orvo:name>Tomar</orvo:name></orvo:places></wfs:Insert>')


@pytest.mark.parametrize("hook", ["responseComplete", "sendResponse"])
def test_a_committed_transaction_is_answered_whatever_a_late_filter_does(server, editable, capfd, hook):
    """Refusing the answer after the commit would have the client write again."""
    from orvo import _server

    server.init()
    iface = server.serverInterface()

    def late(self):
        self.serverInterface().requestHandler().clearBody()
        raise ValueError("broken late filter")

    Late = type("Late", (_server.OrvServerFilter,), {hook: late})
    iface.registerFilter(Late(iface))
    try:
        before = source_features(editable)
        body = transaction(server, INSERT, "1.1.0")
        assert transaction_counts(body) == [1, 0, 0], body
        assert len(source_features(editable)) == len(before) + 1
        # A request that writes nothing is still withheld.
        _, body = server.handleRequest(WFS + "FEATUREID=places.1")
        assert exception_code(body) == "Forbidden"
    finally:
        iface.setFilters({})
    capfd.readouterr()


def labelled_by_population(project, places, dem):
    from orvo import _core

    s = _core.OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = "population"
    s.writeToLayer(places)


def map_and_tables(*names):
    """A layout maker: a map over Portugal and a table of every attribute of
    each layer named, one under the other."""
    def build(composition):
        from orvo import _core

        m = _core.OrvComposerMap(composition, 10, 10, 80, 120)
        composition.addComposerMap(m)
        m.setNewExtent(_core.OrvRectangle(-10.0, 36.5, -6.0, 42.5))
        layers = {l.name(): l for l in _core.OrvMapLayerRegistry.instance().mapLayers().values()}
        for n, name in enumerate(names):
            table = _core.OrvComposerAttributeTableV2(composition, False)
            frame = _core.OrvComposerFrame(composition, table, 100, 10 + 65 * n, 100, 60)
            composition.addComposerTableFrame(table, frame)
            table.setVectorLayer(layers[name])
    return build


def print_project_at(folder, entries=(), labelled=True):
    from PyQt5.QtCore import QFileInfo
    from orvo import _core
    from test_wms_print import add_layouts

    path = write_project(folder, entries=entries, build=labelled_by_population if labelled else None)
    project = _core.OrvProject.instance()
    assert project.read(QFileInfo(path)), project.error()
    try:
        add_layouts(path, [("Table", map_and_tables("places"))])
    finally:
        project.clear()
    return path


@pytest.fixture(scope="module")
def table_print(project_dir, qapp):
    print_project_at(os.path.join(project_dir, "table-print"))
    # The same, where the places are not published for WMS.
    print_project_at(os.path.join(project_dir, "table-print-restricted"), entries=[("/WMS/RestrictedLayers", ["places"])])
    # The same without labels.
    print_project_at(os.path.join(project_dir, "table-print-plain"), labelled=False)
    return "SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Table&FORMAT=pdf&MAP=%s/project.orvp"


def pdf_text(body, tmp_path):
    import subprocess

    assert body.startswith(b"%PDF"), body[:300]
    path = tmp_path / "out.pdf"
    path.write_bytes(body)
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], check=True, capture_output=True, text=True).stdout


def test_print_shows_the_table_and_labels_without_rules(server, table_print, tmp_path):
    text = pdf_text(server.handleRequest(table_print % "table-print")[1], tmp_path)
    # The table's rows and the map's labels (the population: twice).
    assert "Lisbon" in text and "Porto" in text
    assert text.count("545796") == 2, text


@pytest.mark.parametrize("folder, rule, shown, hidden", [
    ("table-print", {"withheld": ["population"]}, ["Lisbon", "Porto"], ["545796", "231962"]),
    ("table-print", {"hide": "places"}, [], ["Lisbon", "Porto", "545796"]),
    ("table-print", {"expression": "\"name\" = 'Porto'"}, ["Porto", "231962"], ["Lisbon", "545796"]),
    ("table-print", {"subset": "\"name\" = 'Porto'"}, ["Porto", "231962"], ["Lisbon", "545796"]),
    ("table-print-restricted", {}, [], ["Lisbon", "Porto", "545796"]),
], ids=["attribute withheld", "layer hidden", "rows by expression", "rows by subset", "layer not published"])
def test_print_shows_nothing_the_view_hides(server, rules, table_print, tmp_path, folder, rule, shown, hidden):
    with rules.set(**rule):
        text = pdf_text(server.handleRequest(table_print % folder)[1], tmp_path)
    for word in shown:
        assert word in text, text
    for word in hidden:
        assert word not in text, text


def test_getmap_labels_show_no_withheld_attribute(server, rules, table_print):
    from PyQt5.QtGui import QImage

    def drawn(query):
        image = QImage()
        assert image.loadFromData(server.handleRequest(query)[1])
        return image

    query = ("SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&MAP=%s/project.orvp&CRS=EPSG:4326&BBOX=36.5,-10,42.5,-6"
             "&WIDTH=400&HEIGHT=600&FORMAT=image/png&LAYERS=places")
    plain = drawn(query % "table-print-plain")
    assert drawn(query % "table-print") != plain
    # Labels of a withheld attribute are not drawn; the points are.
    with rules.set(withheld=["population"]):
        assert drawn(query % "table-print") == plain


def words(body):
    """The names and texts of an XML answer: its tags' texts and attribute values."""
    root = ET.fromstring(body)
    out = set()
    for e in root.iter():
        out.update(v.strip() for v in e.attrib.values())
        out.update(t.strip() for t in (e.text, e.tail) if t)
    return out


DESCRIBING = [
    "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0",
    "SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.1.1",
    "SERVICE=WMS&REQUEST=GetStyles&VERSION=1.1.1&LAYERS=places,dem",
    "SERVICE=WMS&REQUEST=DescribeLayer&VERSION=1.1.1&SLD_VERSION=1.1.0&LAYERS=places,dem",
    "SERVICE=WFS&REQUEST=GetCapabilities&VERSION=1.0.0",
    "SERVICE=WFS&REQUEST=GetCapabilities&VERSION=1.1.0",
    "SERVICE=WFS&REQUEST=DescribeFeatureType&VERSION=1.1.0",
    "SERVICE=WFS&REQUEST=DescribeFeatureType&VERSION=1.0.0&TYPENAME=places",
    "SERVICE=WCS&REQUEST=GetCapabilities&VERSION=1.0.0",
    "SERVICE=WCS&REQUEST=DescribeCoverage&VERSION=1.0.0",
]


@pytest.mark.parametrize("hidden", ["places", "dem"])
@pytest.mark.parametrize("query", DESCRIBING)
def test_describing_answers_name_nothing_the_view_hides(server, rules, hidden, query):
    """Capabilities, styles, layer descriptions and schemas list a layer the
    request may not read nowhere, and a withheld attribute nowhere; a request
    naming the layer alone is answered as one naming an unknown layer."""
    with rules.set(hide=hidden, withheld={"places": ["population"]}):
        _, body = server.handleRequest("MAP=project.orvp&" + query)
        names = words(body)
        assert hidden not in names and not any(n.endswith(":" + hidden) for n in names), (query, body[:400])
        assert "population" not in names, body[:400]
        if "LAYERS=" in query:
            _, alone = server.handleRequest("MAP=project.orvp&" + query.replace("places,dem", hidden))
            assert exception_code(alone) == "LayerNotDefined", alone[:300]
        _, legend = server.handleRequest("MAP=project.orvp&SERVICE=WMS&REQUEST=GetLegendGraphic&VERSION=1.3.0&FORMAT=image/png&LAYER=" + hidden)
        assert exception_code(legend) == "LayerNotDefined", legend[:300]
    # Without the rules the same answers name both.
    with rules.set():
        _, body = server.handleRequest("MAP=project.orvp&" + query)
    names = words(body)
    if "DescribeFeatureType" in query:
        assert "population" in names, body[:400]
    if "WFS" in query and hidden == "dem" or "WCS" in query and hidden == "places":
        return
    assert hidden in names or any(n.endswith(":" + hidden) for n in names), (query, body[:400])


def set_name(name, fid):
    return ('<wfs:Update typeName="places"><wfs:Property><wfs:Name>name</wfs:Name><wfs:Value>%s</wfs:Value></wfs:Property>'
            '<ogc:Filter><ogc:FeatureId fid="places.%d"/></ogc:Filter></wfs:Update>' % (name, fid))


def locked(layer, feature):
    """The edit rule: a place named LockedRow may not be written."""
    return layer == "places" and feature["name"] == "LockedRow"


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
@pytest.mark.parametrize("actions", [
    set_name("LockedRow", 3),
    INSERT + set_name("Braga", 5) + set_name("LockedRow", 6),
    INSERT.replace("Tomar", "LockedRow"),
], ids=["update", "update among other edits", "insert"])
def test_an_edit_is_checked_as_the_feature_will_be_written(server, editable, rules, version, actions):
    """An Update that leaves a feature in a state the edit rule refuses is
    refused as an Insert of it is, and the whole transaction with it."""
    before = source_features(editable)
    with rules.set(locked=locked):
        body = transaction(server, actions, version)
    if version == "1.1.0":
        assert transaction_counts(body) == [0, 0, 0], body
    else:
        assert b"<FAILED/>" in body, body
    assert source_features(editable) == before
    # The same edits of another name are written.
    with rules.set(locked=locked):
        body = transaction(server, actions.replace("LockedRow", "Open"), version)
    assert b"FAILED" not in body, body
    assert [r[0] for r in source_features(editable).values()].count("Open") == 1


CAPABILITIES = "MAP=project.orvp&SERVICE=WMS&REQUEST=GetCapabilities&VERSION=1.3.0"


def test_capabilities_of_a_user_whose_filters_give_no_cache_key_are_their_own(server, rules):
    """One filter gives a cache key, the other (whose rules depend on the
    user) none: one user's document is never served to another."""
    hides = {"bob": ["places"]}
    answers = {}
    for user in ("ann", "bob", "ann"):
        with rules.set(user=user, user_hides=hides):
            answers[user] = words(server.handleRequest(CAPABILITIES)[1])
    assert "places" in answers["ann"] and "dem" in answers["ann"]
    assert "places" not in answers["bob"] and "dem" in answers["bob"]


NORTH = {"Porto": 41.1579, "Braga": 41.5454, "Coimbra": 40.2033}


def wgs84_box(kind, body, name):
    """The WGS 84 box of layer name in the capabilities body of kind, as OWSLib reads it."""
    from owslib.wfs import WebFeatureService
    from owslib.wms import WebMapService

    service, version = kind.split()
    peer = WebMapService if service == "WMS" else WebFeatureService
    return peer("http://127.0.0.1:1/", version=version, xml=body).contents[name].boundingBoxWGS84


@pytest.mark.parametrize("rule", [{"expression": {"places": "\"name\" NOT IN ('Porto', 'Braga')"}},
                                  {"subset": {"places": "\"name\" NOT IN ('Porto', 'Braga')"}}],
                         ids=["rows by expression", "rows by subset"])
@pytest.mark.parametrize("kind", ["WMS 1.3.0", "WMS 1.1.1", "WFS 1.0.0", "WFS 1.1.0"])
def test_capabilities_boxes_cover_only_the_rows_shown(server, rules, rule, kind):
    """The north of the places' box is Braga's; where the access control
    hides Braga and Porto it is Coimbra's, and so is the top layer's where
    the elevation model is hidden too."""
    service, version = kind.split()
    query = "MAP=project.orvp&SERVICE=%s&REQUEST=GetCapabilities&VERSION=%s" % (service, version)
    assert wgs84_box(kind, server.handleRequest(query)[1], "places")[3] == pytest.approx(NORTH["Braga"], abs=1e-6)
    with rules.set(**rule):
        body = server.handleRequest(query)[1]
    assert wgs84_box(kind, body, "places")[3] == pytest.approx(NORTH["Coimbra"], abs=1e-6)
    if service == "WMS":
        with rules.set(hide="dem", **rule):
            body = server.handleRequest(query)[1]
        assert wgs84_box(kind, body, "root")[3] == pytest.approx(NORTH["Coimbra"], abs=1e-6)
