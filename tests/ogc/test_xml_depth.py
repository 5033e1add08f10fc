"""XML read from outside is checked for depth before a DOM is built from it:
the DOM parser follows nesting on the stack, and a document 20,000 levels
deep overflowed it. Each entry point runs in a fresh interpreter, so that a
crash fails its case instead of the test run."""
import json

import pytest

LIMIT = 1000  # element levels
MESSAGE = "XML nested too deeply (more than %d levels)" % LIMIT

PRELUDE = """
import json
from PyQt5.QtCore import QByteArray, QVariant
from PyQt5.QtXml import QDomDocument
from orvo._core import *
log = []
OrvMessageLog.instance().messageReceived.connect(lambda message, tag, level: log.append(message))
GML = 'xmlns:gml="http://www.opengis.net/gml"'
def deep(levels, inner=''):
    return '<a>' * levels + inner + '</a>' * levels
def feature_collection(property_xml):
    return ('<fc xmlns:gml="http://www.opengis.net/gml"><gml:featureMember><places><name>%s</name>'
            '<geometryProperty><gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point></geometryProperty>'
            '</places></gml:featureMember></fc>' % property_xml)
def schema(annotation_xml):
    return ("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:gml='http://www.opengis.net/gml'>"
            "<xs:element name='places' type='placesType' substitutionGroup='gml:_Feature'/>"
            "<xs:complexType name='placesType'><xs:complexContent><xs:extension base='gml:AbstractFeatureType'><xs:sequence>"
            "<xs:element name='name' type='xs:string'/></xs:sequence></xs:extension></xs:complexContent></xs:complexType>"
            "<xs:annotation>%s</xs:annotation></xs:schema>" % annotation_xml)
def fields():
    f = OrvFields(); f.append(OrvField('name', QVariant.String)); return f
def done(result):
    print(json.dumps({"result": result, "log": log}))
"""

# (family, code ending with done(...), expected result, expected text in the message logged or returned)
CASES = [
    ("GML geometry, the reported input",
     "done(OrvOgcUtils.geometryFromGML('<a>' * 30000) is None)", True, MESSAGE),
    ("GML geometry, closed elements",
     "done(OrvOgcUtils.geometryFromGML(deep(20000)) is None)", True, MESSAGE),
    ("GML geometry, deep inside a point",
     "done(OrvOgcUtils.geometryFromGML('<gml:Point %s><gml:coordinates>1,2</gml:coordinates>' % GML + deep(20000) + '</gml:Point>') is None)",
     True, MESSAGE),
    ("GML geometry, a fault before the deep part",
     "done(OrvOgcUtils.geometryFromGML('<a>&undeclared;' + deep(20000) + '</a>') is None)", True, "not declared"),
    ("GML geometry, at the limit",
     "done(OrvOgcUtils.geometryFromGML('<gml:Point %%s><gml:coordinates>1,2</gml:coordinates>' %% GML + deep(%d) + '</gml:Point>').asWkb().hex())"
     % (LIMIT - 1), "0101000000000000000000f03f0000000000000040", None),
    ("GML features",
     "done(OrvGml('places', 'geometryProperty', fields()).getFeatures(QByteArray(feature_collection(deep(20000)).encode()))[0])",
     1, "Cannot read the GML data: " + MESSAGE),
    ("GML features, the reported input",
     "done(OrvGml('', '', OrvFields()).getFeatures(QByteArray(b'<a>' * 30000))[0])", 1, MESSAGE),
    ("GML features, at the limit",
     "g = OrvGml('places', 'geometryProperty', fields())\n"
     "r = g.getFeatures(QByteArray(feature_collection(deep(%d, 'x')).encode()))[0]\n"
     "f = g.featuresMap()\n"
     "done([r, [(v.attribute('name'), v.geometry().asWkb().hex()) for v in f.values()]])" % (LIMIT - 5),
     [0, [["x", "0101000000000000000000f03f0000000000000040"]]], None),
    ("XML schema, the reported input",
     "s = OrvGmlSchema(); done([s.parseXSD(b'<a>' * 30000), s.error().summary()])",
     [False, "GML schema: Cannot parse the schema: %s at line 1, column %d" % (MESSAGE, 3 * (LIMIT + 1))], None),
    ("XML schema, deep annotation",
     "s = OrvGmlSchema(); r = s.parseXSD(schema(deep(20000)).encode()); done([r, s.typeNames()])", [False, []], None),
    ("XML schema, at the limit",
     "s = OrvGmlSchema(); r = s.parseXSD(schema(deep(%d)).encode()); done([r, s.typeNames()])" % (LIMIT - 2),
     [True, ["places"]], None),
    # guessing reads a stream without a DOM: deep documents are read through
    ("XML schema guessed from data",
     "s = OrvGmlSchema(); done(s.guessSchema(feature_collection(deep(20000)).encode()))", True, None),
    # a filter comes as an element of a DOM built by the caller; its own nesting is bounded
    ("OGC filter",
     "d = QDomDocument(); d.setContent('<Filter xmlns=\"http://www.opengis.net/ogc\">' + '<Not>' * 900"
     " + '<PropertyIsNull><PropertyName>a</PropertyName></PropertyIsNull>' + '</Not>' * 900 + '</Filter>', True)\n"
     "done(OrvOgcUtils.expressionFromOgcFilter(d.documentElement()) is None)", True, None),
]


@pytest.mark.parametrize("code, expected, message", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_xml_entry_points_refuse_deep_documents(run_py, code, expected, message):
    proc = run_py(PRELUDE + code, raw=True)
    assert proc.returncode == 0, "child died (%d): %s" % (proc.returncode, proc.stderr[-2000:])
    out = json.loads(proc.stdout.strip().splitlines()[-1])
    assert out["result"] == expected
    if message:
        assert any(message in m for m in out["log"]), out["log"]
