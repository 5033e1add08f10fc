"""Hostile OGC requests for the server sweep: each case is made from a
family name and a seed alone (random.Random("family:seed")), so a failing
case can be made again by its seed.

A case starts from a sound request of its family and applies one to three
mutations: a parameter set to a hostile value, dropped, repeated in another
case of letters, an unknown or misplaced parameter added, a number pushed
to its limits, broken percent-encoding, or (for XML) text cut, repeated or
spliced with hostile pieces."""
import random
import urllib.parse

BBOX_LONLAT = (-10.0, 36.5, -6.0, 42.5)

HOSTILE = [
    "", " ", "-", "0", "-1", "1e309", "-1e309", "nan", "NaN", "inf", "-inf", "1e-320", "99999999999999999999",
    "2147483648", "-2147483649", "4294967297", "0x1F", "1,2", "1,2,3,4,5", "a,b,c,d", ",,,", "1;2", "'", '"',
    "''", "<", ">", "&", "\\", "../project.orvp", "../../../../etc/passwd", "/etc/passwd", "file:///etc/passwd",
    "http://127.0.0.1:1/", ",".join(["places"] * 300), "é漢字🗺", "\t\r\n", "--", "/*", "NULL", "null", "true",
    "EPSG:999999", "EPSG:-1", "EPSG:4326 OR 1=1", "AUTO:42001,9001,-8,39", "1' OR '1'='1", "%s%s%s%n", "A" * 3000,
    "places.1", "places.-1", "places.99999999999999999999", "other.1", "places", "dem", "\x00", "a\x00b",
]

NUMBERS = ["0", "-1", "1", "4096", "4097", "100000", "2147483647", "2147483648", "1e9", "1.5", "nan", "inf",
           "-0", "+5", " 64", "64 ", "0064", "6.4e1"]

EXPRESSIONS = [
    "population > 1", "1/0", "--", "population > 100000 --", "(" * 200 + "1" + ")" * 200, "(" * 3000 + "1" + ")" * 3000,
    "\"nofield\" = 1", "unknown_function(1)", "eval('1+1')", "eval('eval(''1'')')", "name || name || name",
    "regexp_match(name, '(a+)+$')", "$id = 1 OR 1=1", "'unterminated", "name LIKE '%", "population / 0 > 1",
    "to_int('x') = 1", "attribute($currentfeature, 'population') > 1", "geom_from_wkt('POINT(0 0)') IS NULL",
    "array_length(array(1,2,3)) = 3", "1 = 1 AND (", ")", "NOT NOT NOT NOT 1", "x" * 2000, "@nosuchvariable = 1",
]


def _self_replicating_eval():
    s = "eval(format(%1, concat(char(39), %1, char(39))))"
    return "eval(format('%s', concat(char(39), '%s', char(39))))" % (s.replace("'", "''"), s.replace("'", "''"))


EXPRESSIONS.append(_self_replicating_eval())

OGC = 'xmlns="http://www.opengis.net/ogc"'


def _nested(depth, inner):
    return "<And>" * depth + inner + "</And>" * depth


FILTERS = [
    '<Filter %s><PropertyIsEqualTo><PropertyName>name</PropertyName><Literal>Porto</Literal></PropertyIsEqualTo></Filter>' % OGC,
    '<Filter %s><PropertyIsGreaterThan><PropertyName>population</PropertyName><Literal>nan</Literal></PropertyIsGreaterThan></Filter>' % OGC,
    '<Filter %s><PropertyIsEqualTo><PropertyName>nofield</PropertyName><Literal>1</Literal></PropertyIsEqualTo></Filter>' % OGC,
    '<Filter %s><FeatureId fid="places.1"/><FeatureId fid="other.2"/></Filter>' % OGC,
    '<Filter %s><BBOX><PropertyName>geometry</PropertyName><Box><coordinates>nan,nan nan,nan</coordinates></Box></BBOX></Filter>' % OGC,
    '<Filter %s><Function name="eval"><Literal>1/0</Literal></Function></Filter>' % OGC,
    '<Filter %s>%s</Filter>' % (OGC, _nested(300, "<PropertyIsNull><PropertyName>name</PropertyName></PropertyIsNull>")),
    '<Filter %s>%s</Filter>' % (OGC, _nested(5000, "<PropertyIsNull><PropertyName>name</PropertyName></PropertyIsNull>")),
    '<?xml version="1.0"?><!DOCTYPE f [<!ENTITY x SYSTEM "file:///etc/passwd">]><Filter %s><PropertyIsEqualTo>'
    '<PropertyName>name</PropertyName><Literal>&x;</Literal></PropertyIsEqualTo></Filter>' % OGC,
    '<?xml version="1.0"?><!DOCTYPE f [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
    '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]><Filter %s>'
    '<PropertyIsEqualTo><PropertyName>name</PropertyName><Literal>&d;&d;&d;</Literal></PropertyIsEqualTo></Filter>' % OGC,
    "<Filter", "not xml at all", "<Filter %s></Filter>" % OGC, "<Filter %s><Unknown/></Filter>" % OGC,
]

TRANSACTION = ('<wfs:Transaction xmlns:wfs="http://www.opengis.net/wfs" xmlns:ogc="http://www.opengis.net/ogc" '
               'xmlns:gml="http://www.opengis.net/gml" xmlns:orvo="http://www.orvo.org/gml" service="WFS" version="%s">%s</wfs:Transaction>')
INSERT = ('<wfs:Insert><orvo:places><orvo:geometry><gml:Point%s><gml:coordinates>%s</gml:coordinates></gml:Point>'
          '</orvo:geometry><orvo:name>%s</orvo:name><orvo:population>%s</orvo:population></orvo:places></wfs:Insert>')
UPDATE = ('<wfs:Update typeName="%s"><wfs:Property><wfs:Name>%s</wfs:Name><wfs:Value>%s</wfs:Value></wfs:Property>'
          '<ogc:Filter>%s</ogc:Filter></wfs:Update>')
DELETE = '<wfs:Delete typeName="%s"><ogc:Filter>%s</ogc:Filter></wfs:Delete>'
SNIPPETS = [
    "&e;", "<!-- -->", "<![CDATA[x]]>", "\x00", "</wfs:Transaction>", "<wfs:Insert>", "<orvo:places>", "&amp;", "&#0;",
    "&#xD800;", "<a:b xmlns:a='x'/>", _nested(3000, ""), _nested(30000, ""), "\ufeff", "'\"<>", "places.1", "EPSG:999999",
]


class Case:
    """One request: method, query string (already encoded), body bytes or
    None, and what the response is checked for (family, request name, the
    parameters asked)."""

    def __init__(self, family, seed, query, body=None, params=None, request=""):
        self.family, self.seed, self.query, self.body = family, seed, query, body
        self.params = params or {}
        self.request = request

    @property
    def method(self):
        return "GET" if self.body is None else "POST"

    def __repr__(self):
        text = self.query if self.body is None else self.query + " + " + self.body[:200].decode("utf-8", "replace")
        return "%s seed %d: %s %s" % (self.family, self.seed, self.method, text[:400])


def _bbox(rng, version, crs):
    x0, y0, x1, y1 = BBOX_LONLAT
    if rng.random() < 0.5:
        dx, dy = rng.uniform(0, 3), rng.uniform(0, 5)
        x0, y0 = x0 + dx, y0 + dy
        x1, y1 = x0 + rng.uniform(0.01, 1), y0 + rng.uniform(0.01, 1)
    if crs == "EPSG:3857":
        import math
        def merc(lon, lat):
            return lon * 20037508.34 / 180, math.log(math.tan((90 + lat) * math.pi / 360)) * 6378137
        (x0, y0), (x1, y1) = merc(x0, y0), merc(x1, y1)
    elif version == "1.3.0" and crs == "EPSG:4326":
        x0, y0, x1, y1 = y0, x0, y1, x1
    return ",".join("%.6f" % v for v in (x0, y0, x1, y1))


def _wms(rng):
    version = rng.choice(["1.1.1", "1.3.0"])
    request = rng.choice(["GetMap"] * 5 + ["GetFeatureInfo"] * 3 + ["GetCapabilities", "GetLegendGraphic", "DescribeLayer", "GetStyles"])
    p = {"SERVICE": "WMS", "VERSION": version, "REQUEST": request}
    crs = rng.choice(["EPSG:4326", "EPSG:4326", "EPSG:3857"])
    layers = rng.choice(["places", "dem", "places,dem", "dem,places"])
    if request in ("GetMap", "GetFeatureInfo"):
        p.update({"LAYERS": layers, "STYLES": "", ("CRS" if version == "1.3.0" else "SRS"): crs,
                  "BBOX": _bbox(rng, version, crs), "WIDTH": str(rng.randint(8, 96)), "HEIGHT": str(rng.randint(8, 96)),
                  "FORMAT": rng.choice(["image/png", "image/jpeg", "image/png; mode=8bit"])})
        if rng.random() < 0.3:
            p["TRANSPARENT"] = rng.choice(["TRUE", "FALSE"])
        if rng.random() < 0.3:
            p["FILTER"] = "places:" + rng.choice(EXPRESSIONS[:4] if rng.random() < 0.5 else EXPRESSIONS)
        if rng.random() < 0.2:
            p["DPI"] = rng.choice(["72", "96", "300"])
    if request == "GetFeatureInfo":
        p.update({"QUERY_LAYERS": "places", "INFO_FORMAT": rng.choice(["text/xml", "text/plain", "text/html", "application/vnd.ogc.gml"]),
                  ("I" if version == "1.3.0" else "X"): str(rng.randint(0, 8)), ("J" if version == "1.3.0" else "Y"): str(rng.randint(0, 8)),
                  "FEATURE_COUNT": str(rng.randint(1, 10))})
    if request == "GetLegendGraphic":
        p.update({"LAYER": "places", "FORMAT": "image/png"})
    if request in ("DescribeLayer", "GetStyles"):
        p.update({"LAYERS": layers, "SLD_VERSION": "1.1.0"})
    return p


def _wfs(rng):
    version = rng.choice(["1.0.0", "1.1.0"])
    request = rng.choice(["GetFeature"] * 6 + ["GetCapabilities", "DescribeFeatureType"])
    p = {"SERVICE": "WFS", "VERSION": version, "REQUEST": request}
    if request == "DescribeFeatureType":
        p["TYPENAME"] = "places"
    if request == "GetFeature":
        p.update({"TYPENAME": "places", "OUTPUTFORMAT": rng.choice(["GML2", "GML3", "application/json", "text/xml; subtype=gml/3.1.1"])})
        if rng.random() < 0.4:
            p["BBOX"] = _bbox(rng, "1.1.1", "EPSG:4326")
        if rng.random() < 0.4:
            p["FEATUREID"] = ",".join("places.%d" % rng.randint(1, 7) for _ in range(rng.randint(1, 3)))
        if rng.random() < 0.3:
            p["EXP_FILTER"] = rng.choice(EXPRESSIONS[:4] if rng.random() < 0.5 else EXPRESSIONS)
        elif rng.random() < 0.3:
            p["FILTER"] = FILTERS[0]
        if rng.random() < 0.3:
            p["MAXFEATURES"] = str(rng.randint(1, 10))
        if rng.random() < 0.2:
            p["PROPERTYNAME"] = rng.choice(["name", "population", "name,population"])
        if rng.random() < 0.2:
            p["SORTBY"] = rng.choice(["name", "population DESC", "name A"])
        if rng.random() < 0.2:
            p["SRSNAME"] = rng.choice(["EPSG:4326", "EPSG:3857"])
    return p


def _wcs(rng):
    request = rng.choice(["GetCoverage"] * 4 + ["GetCapabilities", "DescribeCoverage"])
    p = {"SERVICE": "WCS", "VERSION": "1.0.0", "REQUEST": request}
    if request == "DescribeCoverage":
        p["COVERAGE"] = "dem"
    if request == "GetCoverage":
        p.update({"COVERAGE": "dem", "CRS": "EPSG:4326", "BBOX": _bbox(rng, "1.1.1", "EPSG:4326"), "FORMAT": "GeoTIFF"})
        if rng.random() < 0.5:
            p.update({"WIDTH": str(rng.randint(4, 64)), "HEIGHT": str(rng.randint(4, 64))})
        else:
            p.update({"RESX": "%g" % rng.uniform(0.005, 0.2), "RESY": "%g" % rng.uniform(0.005, 0.2)})
        if rng.random() < 0.2:
            p["RESPONSE_CRS"] = rng.choice(["EPSG:4326", "EPSG:3857"])
    return p


ALL_NAMES = ["SERVICE", "VERSION", "REQUEST", "LAYERS", "LAYER", "STYLES", "SRS", "CRS", "BBOX", "WIDTH", "HEIGHT", "FORMAT",
             "TRANSPARENT", "BGCOLOR", "DPI", "FILTER", "SELECTION", "OPACITIES", "QUERY_LAYERS", "INFO_FORMAT", "I", "J", "X", "Y",
             "FEATURE_COUNT", "TYPENAME", "TYPENAMES", "FEATUREID", "EXP_FILTER", "MAXFEATURES", "PROPERTYNAME", "SORTBY",
             "SRSNAME", "OUTPUTFORMAT", "COVERAGE", "RESX", "RESY", "RESPONSE_CRS", "MAP", "TEMPLATE", "SLD", "SLD_BODY",
             "RULE", "SCALE", "MAP0:EXTENT", "TRANSACTION", "REQUEST_BODY", "IDENTIFIERS", "COUNT"]
NUMERIC = {"WIDTH", "HEIGHT", "DPI", "I", "J", "X", "Y", "FEATURE_COUNT", "MAXFEATURES", "RESX", "RESY", "SCALE", "COUNT"}


def _hostile_for(rng, name):
    if name in NUMERIC and rng.random() < 0.6:
        return rng.choice(NUMBERS)
    if name == "BBOX" and rng.random() < 0.6:
        nums = [rng.choice(NUMBERS + ["-10", "36.5", "-6", "42.5"]) for _ in range(rng.choice([3, 4, 4, 4, 5]))]
        return ",".join(nums)
    if name in ("EXP_FILTER", "SELECTION") or (name == "FILTER" and rng.random() < 0.5):
        expression = rng.choice(EXPRESSIONS)
        return expression if name == "EXP_FILTER" else "places:" + expression
    if name == "FILTER":
        return rng.choice(FILTERS)
    return rng.choice(HOSTILE)


def _mutate_params(rng, p):
    raw = []
    for _ in range(rng.choice([1, 1, 2, 3])):
        op = rng.randrange(6)
        names = list(p)
        if op == 0 and names:
            name = rng.choice(names)
            p[name] = _hostile_for(rng, name)
        elif op == 1 and names:
            del p[rng.choice(names)]
        elif op == 2 and names:
            name = rng.choice(names)
            raw.append((name.lower(), _hostile_for(rng, name)))
        elif op == 3:
            name = rng.choice(ALL_NAMES)
            p[name] = _hostile_for(rng, name)
        elif op == 4:
            name = rng.choice(names or ALL_NAMES)
            p[name] = rng.choice(NUMBERS)
        else:
            raw.append(None)
    query = urllib.parse.urlencode(p)
    for extra in raw:
        if extra is None:
            query += rng.choice(["&%", "&%zz=1", "&BBOX=%C3%28", "&=", "&&&", "&LAYERS", "&%00=%00", "&REQUEST=%FF%FE", "&a=b=c"])
        else:
            query += "&" + urllib.parse.urlencode([extra])
    return query


def _transaction(rng):
    version = rng.choice(["1.0.0", "1.1.0"])
    ops = []
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(3)
        fid_filter = "".join('<ogc:FeatureId fid="places.%d"/>' % rng.randint(1, 7) for _ in range(rng.randint(1, 2)))
        if kind == 0:
            srs = rng.choice(["", ' srsName="EPSG:4326"', ' srsName="EPSG:3857"'])
            ops.append(INSERT % (srs, "%.4f,%.4f" % (rng.uniform(-10, -6), rng.uniform(37, 42)), "sweep%d" % rng.randint(0, 999),
                                 rng.choice(["1", "250000", "many"])))
        elif kind == 1:
            ops.append(UPDATE % ("places", rng.choice(["population", "name"]), rng.choice(["7", "x", "many"]), fid_filter))
        else:
            ops.append(DELETE % ("places", fid_filter))
    body = TRANSACTION % (version, "".join(ops))
    for _ in range(rng.choice([1, 1, 2, 3])):
        op = rng.randrange(7)
        at = rng.randrange(len(body) + 1)
        if op == 0:
            body = body[:at]
        elif op == 1:
            end = min(len(body), at + rng.randint(1, 40))
            body = body[:at] + body[end:]
        elif op == 2:
            body = body[:at] + rng.choice(SNIPPETS) + body[at:]
        elif op == 3:
            body = body.replace("places.", rng.choice(["other.", "places.-", "places.99999999999", "places.1' OR '1'='1 ", ""]), 1)
        elif op == 4:
            body = body.replace(">many<", ">%s<" % rng.choice(["99999999999", "-1e400", "nan", "1.5", "\x00", "12\x0034"]), 1)
            body = body.replace("<gml:coordinates>", "<gml:coordinates>%s " % rng.choice(["nan,nan", "1e400,0", ",", "1 2 3"]), 1)
        elif op == 5:
            body = ('<?xml version="1.0"?><!DOCTYPE t [<!ENTITY e SYSTEM "file:///etc/passwd">'
                    '<!ENTITY l "%s">]>' % ("x" * 1000)) + body.replace("sweep", "&e;&l;", 1)
        else:
            body = body.replace('version="%s"' % version, 'version="%s"' % rng.choice(["2.0.0", "", "1.0.0", "1.1.0"]), 1)
    query = "SERVICE=WFS&REQUEST=Transaction&VERSION=%s" % version
    if rng.random() < 0.1:
        query = rng.choice(["", "VERSION=1.0.0", "SERVICE=WFS&REQUEST=GetFeature&TYPENAME=places"])
    return query, body.encode("utf-8", "surrogatepass") if rng.random() < 0.9 else body.encode("utf-8", "surrogatepass") + b"\xff\xfe"


FAMILIES = {"wms": _wms, "wfs": _wfs, "wcs": _wcs}


def make_case(family, seed):
    rng = random.Random("%s:%d" % (family, seed))
    if family == "transaction":
        query, body = _transaction(rng)
        return Case(family, seed, query, body, request="Transaction")
    p = FAMILIES[family](rng)
    sound = dict(p)
    # Long values stay below the front's request-line limit.
    query = (_mutate_params(rng, p) if rng.random() < 0.9 else urllib.parse.urlencode(p))[:7000]
    return Case(family, seed, query, params={k.upper(): v for k, v in urllib.parse.parse_qsl(query, keep_blank_values=True)},
                request=sound["REQUEST"])
