"""XML read from outside gives an element at most 256 attributes: parsers
compare each attribute of an element with the others, and one element of
50,000 attributes took a minute. Past the bound every entry point refuses
the document, having read it once."""
import pytest
from PyQt5.QtCore import QByteArray, QVariant

from orvo._core import OrvField, OrvFields, OrvGml, OrvGmlSchema, OrvMessageLog, OrvOgcUtils

BOUND = 256
MESSAGE = "XML element with too many attributes (more than %d)" % BOUND


def attributes(count):
    return " ".join('a%d="1"' % i for i in range(count))


def collection(count):
    return ('<fc xmlns:gml="http://www.opengis.net/gml"><gml:featureMember><places><name %s>x</name>'
            '<geometryProperty><gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point></geometryProperty>'
            '</places></gml:featureMember></fc>' % attributes(count)).encode()


def read_features(count):
    fields = OrvFields()
    fields.append(OrvField("name", QVariant.String))
    gml = OrvGml("places", "geometryProperty", fields)
    return gml.getFeatures(QByteArray(collection(count)))[0], [f.attribute("name") for f in gml.featuresMap().values()]


def read_geometry(count):
    # The namespace declaration is an attribute too.
    g = OrvOgcUtils.geometryFromGML('<gml:Point xmlns:gml="http://www.opengis.net/gml" %s>'
                                    '<gml:coordinates>1,2</gml:coordinates></gml:Point>' % attributes(count - 1))
    return g is not None and g.asWkb().hex() == "0101000000000000000000f03f0000000000000040"


def read_schema(count):
    s = OrvGmlSchema()
    return s.parseXSD(("<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema' xmlns:gml='http://www.opengis.net/gml'>"
                       "<xs:element name='places' type='placesType' substitutionGroup='gml:_Feature' %s/>"
                       "<xs:complexType name='placesType'><xs:complexContent><xs:extension base='gml:AbstractFeatureType'>"
                       "<xs:sequence><xs:element name='name' type='xs:string'/></xs:sequence></xs:extension>"
                       "</xs:complexContent></xs:complexType></xs:schema>" % attributes(count)).encode()), s.typeNames()


@pytest.mark.parametrize("read, at_bound, past_bound", [
    (read_features, (0, ["x"]), (1, [])),
    (read_geometry, True, False),
    # The schema's element has three attributes of its own.
    (lambda count: read_schema(count - 3), (True, ["places"]), (False, [])),
], ids=["gml-features", "gml-geometry", "xml-schema"])
def test_elements_past_the_attribute_bound_are_refused(read, at_bound, past_bound):
    log = []
    OrvMessageLog.instance().messageReceived.connect(lambda message, tag, level: log.append(message))
    assert read(BOUND) == at_bound
    assert read(BOUND + 1) == past_bound
    assert read(20000) == past_bound
    if read is read_features:
        assert any(MESSAGE in m for m in log), log
