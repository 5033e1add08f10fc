"""Joined fields are what the join layer's view shows of the row they join,
on every path: NULL where the access control hides that row, an unknown
field where it hides the join layer or withholds the field. Old-style labels
are drawn through the request's view as the other labels are."""
import json
import os
import shutil
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

import pytest

from serverpeers import REPO, exception_code, write_project
from test_access_view import map_and_tables, message, pdf_text, q, words

# The owners of the places (code 10 + the place's id), in the table's order:
# Lisbon's hidden owner comes before its shown one, Coimbra's after it, and
# Porto has a hidden owner only.
OWNERS = [
    (11, "Hidden Owner of Lisbon", "555-0111"),
    (11, "Owner of Lisbon", "555-0112"),
    (12, "Hidden Owner of Porto", "555-0121"),
    (13, "Owner of Coimbra", "555-0131"),
    (13, "Hidden Owner of Coimbra", "555-0132"),
    (14, "Owner of Faro", "555-0141"),
    (15, "Owner of Braga", "555-0151"),
    (16, "Owner of Evora", "555-0161"),
]
SHOWN = {"Lisbon": "Owner of Lisbon", "Porto": None, "Coimbra": "Owner of Coimbra", "Faro": "Owner of Faro",
         "Braga": "Owner of Braga", "Evora": "Owner of Evora"}

# The rules, and what each hides of the owners (bytes no answer may hold).
RULES = {
    "rows by expression": ({"expression": {"owners": "\"name\" NOT LIKE 'Hidden%'"}}, [b"Hidden"]),
    "rows by subset": ({"subset": {"owners": "name NOT LIKE 'Hidden%'"}}, [b"Hidden"]),
    "field withheld": ({"withheld": {"owners": ["phone"]}}, [b"555-"]),
    "layer hidden": ({"hide": "owners"}, [b"Owner of", b"555-"]),
}
ROWS = ["rows by expression", "rows by subset"]


def add_owners(path):
    """The owners table in the places' GeoPackage, and the places' codes."""
    from osgeo import ogr

    ds = ogr.Open(path, 1)
    owners = ds.CreateLayer("owners", geom_type=ogr.wkbNone)
    owners.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    for name in ("name", "phone"):
        owners.CreateField(ogr.FieldDefn(name, ogr.OFTString))
    for row in OWNERS:
        f = ogr.Feature(owners.GetLayerDefn())
        for i, value in enumerate(row):
            f.SetField(i, value)
        owners.CreateFeature(f)
    places = ds.GetLayerByName("places")
    places.CreateField(ogr.FieldDefn("code", ogr.OFTInteger))
    for f in list(places):
        f.SetField("code", 10 + f.GetFID())
        places.SetFeature(f)
    ds = None


def join_owners(cache, labels):
    """A project maker: owners joined to places by code (cached or not),
    the places labelled by their owner's name with labels of the given kind
    (None, "pal" or "old")."""
    def build(project, places, dem):
        from orvo import _core

        owners = _core.OrvVectorLayer(places.source().split("|")[0] + "|layername=owners", "owners", "ogr")
        assert owners.isValid()
        _core.OrvMapLayerRegistry.instance().addMapLayers([owners], False)
        join = _core.OrvVectorJoinInfo()
        join.targetFieldName, join.joinLayerId, join.joinFieldName = "code", owners.id(), "code"
        join.memoryCache = cache
        assert places.addJoin(join)
        label(places, labels, "owners_name")
        return [owners]
    return build


def label(layer, kind, field):
    """Labels layer by field with labels of kind (None, "pal" or "old")."""
    from orvo import _core

    if kind == "pal":
        s = _core.OrvPalLayerSettings()
        s.enabled = True
        s.fieldName = field
        s.writeToLayer(layer)
    elif kind == "old":
        layer.label().setLabelField(_core.OrvLabel.Text, layer.fields().fieldNameIndex(field))
        layer.enableLabels(True)


def project_at(folder, build, layout):
    """Writes the project build makes in folder, with the print layout "Print" layout makes."""
    from PyQt5.QtCore import QFileInfo
    from orvo import _core
    from test_wms_print import add_layouts

    os.makedirs(folder)
    shutil.copy(os.path.join(REPO, "data", "places.gpkg"), folder)
    add_owners(os.path.join(folder, "places.gpkg"))
    path = write_project(folder, build=build)
    project = _core.OrvProject.instance()
    assert project.read(QFileInfo(path)), project.error()
    try:
        add_layouts(path, [("Print", layout)])
    finally:
        project.clear()
    return path


@pytest.fixture(scope="module")
def joined(project_dir, qapp):
    """The MAP= of the project of each kind of join: "cached" and "direct"
    (labelled), and "plain" (cached, no labels)."""
    maps = {}
    for name, cache, labels in (("cached", True, "pal"), ("direct", False, "pal"), ("plain", True, None)):
        folder = os.path.join(project_dir, "joined-" + name)
        project_at(folder, join_owners(cache, labels), map_and_tables("places"))
        maps[name] = "MAP=joined-%s/project.orvp&" % name
    return maps


WFS = "SERVICE=WFS&VERSION=1.1.0&REQUEST=GetFeature&TYPENAME=places&"
GETMAP = "SERVICE=WMS&VERSION=1.1.1&REQUEST=GetMap&SRS=EPSG:4326&FORMAT=image/png&STYLES=&LAYERS=places&WIDTH=400&HEIGHT=400&"
# A point whose tolerance takes in every place.
GFI = ("SERVICE=WMS&VERSION=1.1.1&REQUEST=GetFeatureInfo&SRS=EPSG:4326&BBOX=-10,36.5,-6,42.5&WIDTH=20&HEIGHT=30"
       "&LAYERS=places&QUERY_LAYERS=places&FEATURE_COUNT=50&FI_POINT_TOLERANCE=100&X=10&Y=15&INFO_FORMAT=")
GET_FEATURE_XML = ('<wfs:GetFeature xmlns:wfs="http://www.opengis.net/wfs" service="WFS" version="1.1.0" outputFormat="%s">'
                   '<wfs:Query typeName="places"/></wfs:GetFeature>')


def posted(query, body):
    """A POST of body as the front passes it on (REQUEST=Transaction where the URL names none)."""
    return query + "REQUEST=Transaction&" + urllib.parse.urlencode({"REQUEST_BODY": body})


# Every path that reads the places' joined fields.
PATHS = [(WFS + "OUTPUTFORMAT=" + q(fmt)) for fmt in ("GML2", "GML3", "application/json")] + [
    posted("SERVICE=WFS&", GET_FEATURE_XML % fmt) for fmt in ("GML2", "application/json")] + [
    WFS + "OUTPUTFORMAT=GML3&PROPERTYNAME=name,owners_name",
    "SERVICE=WFS&VERSION=1.1.0&REQUEST=DescribeFeatureType&TYPENAME=places",
    "SERVICE=WFS&VERSION=1.0.0&REQUEST=DescribeFeatureType&TYPENAME=places",
] + [GFI + q(fmt) for fmt in ("text/xml", "text/plain", "text/html", "application/vnd.ogc.gml")] + [
    "SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Print&DPI=72&FORMAT=pdf",
]


def answer_text(server, query, tmp_path):
    """The answer to query, with the text of a PDF answer."""
    _, body = server.handleRequest(query)
    return body + pdf_text(body, tmp_path).encode() if body.startswith(b"%PDF") else body


@pytest.mark.parametrize("kind", ["cached", "direct"])
@pytest.mark.parametrize("rule", list(RULES))
@pytest.mark.parametrize("path", PATHS)
def test_no_path_shows_what_the_join_layers_view_hides(server, rules, joined, tmp_path, kind, rule, path):
    query = joined[kind] + path
    shown = answer_text(server, query, tmp_path)
    with rules.set(**RULES[rule][0]):
        body = answer_text(server, query, tmp_path)
    if rule == "layer hidden" and path.endswith("owners_name"):
        assert exception_code(body) == "InvalidParameterValue", body[:300]
    else:
        assert b"ExceptionReport" not in body, body[:300]
    for hidden in RULES[rule][1]:
        # The same request without the rules shows it (where it shows that field).
        if "Describe" not in path and not (path.endswith("owners_name") and hidden == b"555-"):
            assert hidden in shown, (hidden, shown[:600])
        assert hidden not in body, (hidden, body[:600])
    if rule in ROWS and "Describe" not in path and "GetPrint" not in path:
        assert b"Owner of Lisbon" in body and b"Owner of Coimbra" in body, body[:600]


def by_name(body):
    """The properties of each feature of a GeoJSON answer, by the feature's name."""
    return {f["properties"]["name"]: f["properties"] for f in json.loads(body)["features"]}


def wfs_json(server, query):
    return by_name(server.handleRequest(query)[1])


@pytest.mark.parametrize("kind", ["cached", "direct"])
@pytest.mark.parametrize("rule", list(RULES))
def test_a_joined_field_is_the_shown_row_null_or_unknown(server, rules, joined, kind, rule):
    """A place whose owner's row is hidden has a NULL owner; one with a
    hidden and a shown owner of its code has the shown one, whichever comes
    first; a withheld field and the fields of a hidden layer are no
    properties at all."""
    query = joined[kind] + WFS + "OUTPUTFORMAT=application/json"
    with rules.set(**RULES[rule][0]):
        places = wfs_json(server, query)
    if rule in ROWS:
        assert {name: p["owners_name"] for name, p in places.items()} == SHOWN
        assert places["Lisbon"]["owners_phone"] == "555-0112" and places["Porto"]["owners_phone"] is None
    elif rule == "field withheld":
        assert all("owners_phone" not in p and p["owners_name"] for p in places.values())
    else:
        assert all(not any(k.startswith("owners_") for k in p) for p in places.values())


@pytest.mark.parametrize("kind", ["cached", "direct"])
@pytest.mark.parametrize("rule", ROWS)
@pytest.mark.parametrize("fmt", ["text/xml", "text/plain"])
def test_feature_info_shows_the_shown_row_of_a_shared_key(server, rules, joined, kind, rule, fmt):
    """Lisbon and Coimbra each have a hidden and a shown owner of their code:
    the shown one is the one joined, whichever the join's cache holds."""
    with rules.set(**RULES[rule][0]):
        _, body = server.handleRequest(joined[kind] + GFI + q(fmt))
    for owner in ("Owner of Lisbon", "Owner of Coimbra", "Owner of Evora"):
        assert owner.encode() in body, body[:600]
    assert b"Hidden" not in body, body[:600]
    if fmt == "text/xml":
        features = ET.fromstring(body).find("Layer").findall("Feature")
        got = {a.get("name"): a.get("value") for f in features for a in f.findall("Attribute") if a.get("name") == "owners_name"}
        assert len(features) == 6 and got


def names_of(server, query):
    _, body = server.handleRequest(query)
    assert b"ExceptionReport" not in body, body[:300]
    return [f["properties"]["name"] for f in json.loads(body)["features"]]


HIDDEN_OWNER = "\"owners_name\" LIKE 'Hidden%'"
LIKE_HIDDEN = ('<ogc:Filter xmlns:ogc="http://www.opengis.net/ogc"><ogc:PropertyIsLike wildCard="*" singleChar="." escape="!">'
               '<ogc:PropertyName>owners_name</ogc:PropertyName><ogc:Literal>Hidden*</ogc:Literal></ogc:PropertyIsLike></ogc:Filter>')


@pytest.mark.parametrize("kind", ["cached", "direct"])
@pytest.mark.parametrize("rule", ROWS)
def test_filters_and_orders_read_the_joined_fields_shown(server, rules, joined, kind, rule):
    """No filter on a joined field answers yes or no about a hidden row, and
    no order sorts by one."""
    base = joined[kind] + WFS + "OUTPUTFORMAT=application/json&PROPERTYNAME=name&"
    queries = {"exp_filter": base + "EXP_FILTER=" + q(HIDDEN_OWNER), "filter": base + "FILTER=" + q(LIKE_HIDDEN),
               "sortby": base + "SORTBY=owners_name"}
    assert names_of(server, queries["exp_filter"]) and names_of(server, queries["filter"])
    with rules.set(**RULES[rule][0]):
        assert names_of(server, queries["exp_filter"]) == []
        assert names_of(server, queries["filter"]) == []
        order = names_of(server, queries["sortby"])
    shown = sorted((n for n in SHOWN if SHOWN[n]), key=SHOWN.get)
    # The NULL of Porto's hidden owner sorts after the values.
    assert order == shown + ["Porto"]


NAMING = [
    ("exp_filter", WFS + "OUTPUTFORMAT=GML3&EXP_FILTER=" + q("\"owners_phone\" LIKE '555%'")),
    ("ogc filter", WFS + "OUTPUTFORMAT=GML3&FILTER=" + q(LIKE_HIDDEN.replace("owners_name", "owners_phone"))),
    ("sortby", WFS + "OUTPUTFORMAT=GML3&SORTBY=owners_phone"),
    ("propertyname", WFS + "OUTPUTFORMAT=GML3&PROPERTYNAME=name,owners_phone"),
    ("getmap filter", GETMAP + "BBOX=-10,36.5,-6,42.5&FILTER=" + q("places:\"owners_phone\" LIKE '555%'")),
]


@pytest.mark.parametrize("rule", ["field withheld", "layer hidden"])
@pytest.mark.parametrize("name, query", NAMING, ids=[n for n, _ in NAMING])
def test_a_joined_field_not_shown_is_an_unknown_field(server, rules, joined, rule, name, query):
    query = joined["cached"] + query
    with rules.set(**RULES[rule][0]):
        _, hidden = server.handleRequest(query)
        _, unknown = server.handleRequest(query.replace("owners_phone", "nosuchfield"))
        _, schema = server.handleRequest(joined["cached"] + "SERVICE=WFS&VERSION=1.1.0&REQUEST=DescribeFeatureType&TYPENAME=places")
    assert exception_code(hidden) == exception_code(unknown) == "InvalidParameterValue", hidden[:300]
    assert message(hidden) == message(unknown).replace("nosuchfield", "owners_phone")
    assert "owners_phone" not in words(schema) and ("owners_name" in words(schema)) == (rule == "field withheld")


def image(server, query):
    from PyQt5.QtGui import QImage

    picture = QImage()
    _, body = server.handleRequest(query)
    assert picture.loadFromData(body), body[:300]
    return picture


PORTO_BOX = "BBOX=-9.2,40.7,-8.1,41.4"


@pytest.mark.parametrize("rule", ROWS + ["layer hidden"])
def test_getmap_labels_no_joined_value_the_view_hides(server, rules, joined, rule):
    """Over Porto alone, whose owner is hidden, the labelled map is the
    unlabelled one: its label is NULL, or unknown."""
    labelled, plain = (joined[k] + GETMAP + PORTO_BOX for k in ("cached", "plain"))
    assert image(server, labelled) != image(server, plain)
    with rules.set(**RULES[rule][0]):
        assert image(server, labelled) == image(server, plain)
        assert image(server, labelled.replace("cached", "direct")) == image(server, plain)


# Access-control filters that fail: one names no field of the layer, the
# other cannot be evaluated on its names.
FAILING_RULES = ["\"nosuchfield\" = 1", "to_int(\"name\") > 0"]
READING_PATHS = [
    WFS + "OUTPUTFORMAT=application/json",
    WFS + "OUTPUTFORMAT=GML3&PROPERTYNAME=name",
    WFS + "OUTPUTFORMAT=application/json&EXP_FILTER=" + q("\"name\" = 'Porto'"),
    GFI + "text/xml",
    GETMAP + PORTO_BOX,
    "SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Print&DPI=72&FORMAT=pdf",
]


@pytest.mark.parametrize("kind", ["cached", "direct"])
@pytest.mark.parametrize("expression", FAILING_RULES, ids=["unknown field", "evaluation error"])
@pytest.mark.parametrize("path", READING_PATHS)
def test_a_failing_access_filter_of_the_joined_rows_ends_the_request(server, rules, joined, kind, expression, path):
    """The rows it fails on are not shown as NULL, as if it hid them: the
    request that reads them ends with an exception report, as it does where
    the places' own filter fails, quoting no value of them."""
    query = joined[kind] + path
    with rules.set(expression={"places": expression}):
        _, own = server.handleRequest(query)
    with rules.set(expression={"owners": expression}):
        _, body = server.handleRequest(query)
    assert exception_code(own) in ("Forbidden", "InvalidParameterValue"), own[:300]
    assert exception_code(body) in ("Forbidden", "InvalidParameterValue"), body[:300]
    assert not any(owner[1].encode() in body or owner[2].encode() in body for owner in OWNERS)


def map_only(composition):
    from orvo import _core

    m = _core.OrvComposerMap(composition, 10, 10, 180, 250)
    composition.addComposerMap(m)
    m.setNewExtent(_core.OrvRectangle(-10.0, 36.5, -6.0, 42.5))


def labelled_places(kind):
    def build(project, places, dem):
        label(places, kind, "population")
    return build


@pytest.fixture(scope="module")
def old_labels(project_dir, qapp):
    """The MAP= of places labelled by population with old-style labels
    ("old") and of the same without labels ("plain"); a layout prints the map."""
    maps = {}
    for kind in ("old", "plain"):
        project_at(os.path.join(project_dir, "labels-" + kind), labelled_places(kind if kind == "old" else None), map_only)
        maps[kind] = "MAP=labels-%s/project.orvp&" % kind
    return maps


@pytest.mark.filterwarnings("ignore::DeprecationWarning")
@pytest.mark.parametrize("rule, hidden", [
    ({"expression": "\"name\" <> 'Porto'"}, ["231962"]),
    ({"subset": "\"name\" <> 'Porto'"}, ["231962"]),
    ({"withheld": ["population"]}, ["231962", "193333", "143396"]),
], ids=["rows by expression", "rows by subset", "attribute withheld"])
def test_old_style_labels_are_drawn_through_the_view(server, rules, old_labels, tmp_path, rule, hidden):
    labelled, plain = (old_labels[k] + GETMAP + PORTO_BOX for k in ("old", "plain"))
    printed = old_labels["old"] + "SERVICE=WMS&REQUEST=GetPrint&TEMPLATE=Print&DPI=72&FORMAT=pdf"
    shown = image(server, labelled)
    assert shown != image(server, plain)
    text = pdf_text(server.handleRequest(printed)[1], tmp_path)
    assert all(h in text for h in hidden), text
    with rules.set(**rule):
        if "withheld" in rule:
            # Porto's label is no longer its population (a NULL value shows the label's own text).
            assert image(server, labelled) != shown
        else:
            # Over Porto alone the map is the unlabelled one.
            assert image(server, labelled) == image(server, plain)
        text = pdf_text(server.handleRequest(printed)[1], tmp_path)
    assert not any(h in text for h in hidden), text
    if "withheld" not in rule:
        # Braga's label is still printed.
        assert "193333" in text, text


@pytest.fixture
def editable_joined(tmp_path, server, project_dir):
    """A joined project of the test's own, whose places the test may edit."""
    folder = str(tmp_path / "edited")
    project_at(folder, join_owners(True, None), map_only)
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    yield os.path.join(folder, "places.gpkg")
    server.putenv("ORVO_SERVER_PROJECT_DIRS", project_dir)


def places_rows(path):
    from osgeo import ogr

    ds = ogr.Open(path)
    return sorted((f.GetFID(), f.GetField("name"), f.GetField("code")) for f in ds.GetLayerByName("places"))


EDITS = [
    '<wfs:Insert><orvo:places><orvo:geometry><gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>'
    '</orvo:geometry><orvo:name>Tomar</orvo:name><orvo:owners_phone>555-0999</orvo:owners_phone></orvo:places></wfs:Insert>',
    '<wfs:Update typeName="places"><wfs:Property><wfs:Name>owners_phone</wfs:Name><wfs:Value>555-0999</wfs:Value></wfs:Property>'
    '<ogc:Filter><ogc:FeatureId fid="places.3"/></ogc:Filter></wfs:Update>',
]


@pytest.mark.parametrize("rule", ["field withheld", "layer hidden"])
@pytest.mark.parametrize("edit", EDITS, ids=["insert", "update"])
def test_a_transaction_naming_a_joined_field_not_shown_is_refused(server, rules, editable_joined, rule, edit):
    """It names a property the feature type does not have, as one naming no
    field at all; nothing is written."""
    from test_wfs import TRANSACTION

    def post(body):
        xml = TRANSACTION.replace('version="1.0.0"', 'version="1.1.0"') % body
        return server.handleRequest("SERVICE=WFS&MAP=project.orvp&REQUEST=Transaction&VERSION=1.1.0&"
                                    + urllib.parse.urlencode({"REQUEST_BODY": xml}))[1]

    before = places_rows(editable_joined)
    with rules.set(**RULES[rule][0]):
        hidden = post(edit)
        unknown = post(edit.replace("owners_phone", "nosuchfield"))
    assert exception_code(hidden) == exception_code(unknown) == "InvalidParameterValue", hidden[:300]
    assert message(hidden) == message(unknown).replace("nosuchfield", "owners_phone")
    assert places_rows(editable_joined) == before


def owners_rows(path):
    from osgeo import ogr

    ds = ogr.Open(path)
    return sorted((f.GetFID(), f.GetField("code"), f.GetField("name"), f.GetField("phone")) for f in ds.GetLayerByName("owners"))


@pytest.fixture(scope="module")
def unruled_front(tmp_path_factory, qapp):
    """The front in a child process, which no access control rules (one
    registered in this process stays for the process), and its folder,
    whose projects MAP= may name."""
    from serverpeers import Front

    folder = str(tmp_path_factory.mktemp("unruled"))
    front = Front(write_project(folder))
    yield folder, front
    front.stop()


@pytest.fixture(params=["under an access control", "without an access control"])
def edited_service(request, tmp_path):
    """A joined project of the test's own (its places cached), which the
    test may edit: (the GeoPackage's path, ask(query, body=None) giving the
    answer to query, with body posted). It is served in this process under
    the tests' access control, whose rules show everything, or by the
    front of a process without one."""
    if request.param == "under an access control":
        server = request.getfixturevalue("server")
        request.getfixturevalue("rules")
        path = request.getfixturevalue("editable_joined")

        def ask(query, body=None):
            if body is not None:
                query += "&" + urllib.parse.urlencode({"REQUEST_BODY": body})
            return server.handleRequest("MAP=project.orvp&" + query)[1]
        return path, ask
    root, front = request.getfixturevalue("unruled_front")
    folder = os.path.join(root, tmp_path.name)
    project_at(folder, join_owners(True, None), map_only)

    def ask(query, body=None):
        r = urllib.request.Request("%s?MAP=%s/project.orvp&%s" % (front.url, tmp_path.name, query),
                                   data=None if body is None else body.encode(), headers={"Content-Type": "text/xml"})
        try:
            with urllib.request.urlopen(r, timeout=60) as answer:
                return answer.read()
        except urllib.error.HTTPError as e:
            return e.read()
    return os.path.join(folder, "places.gpkg"), ask


def post_transaction(ask, body, version):
    from test_wfs import TRANSACTION

    xml = TRANSACTION.replace('version="1.0.0"', 'version="%s"' % version) % body
    return ask("SERVICE=WFS&REQUEST=Transaction&VERSION=%s" % version, xml)


def insert_joined(code, owner):
    code = "" if code is None else "<orvo:code>%d</orvo:code>" % code
    return ('<wfs:Insert><orvo:places><orvo:geometry><gml:Point><gml:coordinates>-8.0,39.0</gml:coordinates></gml:Point>'
            '</orvo:geometry><orvo:name>Tomar</orvo:name>%s<orvo:owners_name>%s</orvo:owners_name></orvo:places></wfs:Insert>'
            % (code, owner))


def update_coimbra(**values):
    properties = "".join("<wfs:Property><wfs:Name>%s</wfs:Name><wfs:Value>%s</wfs:Value></wfs:Property>" % kv for kv in values.items())
    return '<wfs:Update typeName="places">%s<ogc:Filter><ogc:FeatureId fid="places.3"/></ogc:Filter></wfs:Update>' % properties


# Coimbra (places.3, code 13) joins "Owner of Coimbra", the first owner of
# its code; code 14 joins "Owner of Faro". A joined value is no value of the
# places: the edit is taken where the feature joins the value given once
# written (a client sending back what it read), and refused otherwise.
JOINED_WRITES = [
    ("insert joining another owner", insert_joined(13, "Someone Else"), None),
    ("insert without the key", insert_joined(None, "Owner of Coimbra"), None),
    ("update of the joined field", update_coimbra(owners_name="Someone Else"), None),
    ("update beside a field of the layer", update_coimbra(name="Coimbra Nova", owners_name="Someone Else"), None),
    ("update keeping the value of the old key", update_coimbra(code=14, owners_name="Owner of Coimbra"), None),
    ("insert joining the owner given", insert_joined(13, "Owner of Coimbra"), ("Tomar", 13, "Owner of Coimbra")),
    ("update to the owner of the new key", update_coimbra(code=14, owners_name="Owner of Faro"), ("Coimbra", 14, "Owner of Faro")),
    ("update sending the joined value back", update_coimbra(name="Coimbra Nova", owners_name="Owner of Coimbra"),
     ("Coimbra Nova", 13, "Owner of Coimbra")),
]


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
@pytest.mark.parametrize("edit, written", [c[1:] for c in JOINED_WRITES], ids=[c[0] for c in JOINED_WRITES])
def test_a_transaction_writing_a_joined_field_is_refused_unless_it_joins_that_value(edited_service, version, edit, written):
    path, ask = edited_service
    places, owners = places_rows(path), owners_rows(path)
    body = post_transaction(ask, edit, version)
    assert owners_rows(path) == owners
    if written is None:
        assert exception_code(body) == "InvalidParameterValue", body[:400]
        assert "owners_name" in message(body) and "owners" in message(body)
        assert places_rows(path) == places
        return
    assert b"ExceptionReport" not in body and b"FAILED" not in body, body[:400]
    assert b"<SUCCESS/>" in body or b"<totalInserted>1<" in body or b"<totalUpdated>1<" in body, body[:400]
    changed = [row for row in places_rows(path) if row not in places]
    assert [row[1:] for row in changed] == [written[:2]]
    # What the feature shows now is the value the edit gave.
    shown = by_name(ask(WFS + "OUTPUTFORMAT=application/json"))
    assert shown[written[0]]["owners_name"] == written[2]


def test_gdal_edits_a_joined_layer_through_the_service_without_writing_a_joined_value(tmp_path, qapp):
    """GDAL's WFS driver sends every field of a feature it writes back, the
    joined ones among them: a feature read and renamed is written, one
    whose joined field was changed is refused, and nothing of it is written."""
    from osgeo import gdal, ogr
    from serverpeers import Front

    folder = str(tmp_path / "front")
    front = Front(project_at(folder, join_owners(False, None), map_only))
    path = os.path.join(folder, "places.gpkg")
    try:
        ds = gdal.OpenEx("WFS:" + front.url + "?VERSION=1.1.0", gdal.OF_VECTOR | gdal.OF_UPDATE)
        layer = ds.GetLayerByName("places") or ds.GetLayerByName("orvo:places")
        features = {f.GetField("name"): f for f in layer}
        coimbra, faro = features["Coimbra"], features["Faro"]
        assert coimbra.GetField("owners_name") == "Owner of Coimbra"
        coimbra.SetField("name", "Coimbra Nova")
        assert layer.SetFeature(coimbra) == 0
        owners, places = owners_rows(path), places_rows(path)
        faro.SetField("name", "Faro Novo")
        faro.SetField("owners_name", "Someone Else")
        # Refused: an error code, or an exception where GDAL raises them.
        gdal.PushErrorHandler("CPLQuietErrorHandler")
        try:
            refused = layer.SetFeature(faro) != 0
        except RuntimeError as e:
            refused = "owners_name" in str(e)
        finally:
            gdal.PopErrorHandler()
        assert refused
        ds = None
    finally:
        front.stop()
    assert ("Coimbra Nova", 13) in [row[1:] for row in places]
    assert places_rows(path) == places and owners_rows(path) == owners
