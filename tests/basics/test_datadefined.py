import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvDataDefined


def state(dd):
    return (dd.isActive(), dd.useExpression(), dd.expressionString(), dd.field())


@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, (False, False, "", "")),
    ((), {"active": True, "field": "pop"}, (True, False, "", "pop")),
    ((True, True, "1 + 2"), {}, (True, True, "1 + 2", "")),
    (("pop",), {}, (True, False, "", "pop")),
    (('"two words"',), {}, (True, False, "", "two words")),
    (('"pop" * 2',), {}, (True, True, '"pop" * 2', "")),
    (("",), {}, (False, False, "", "")),
])
def test_constructors(args, kwargs, expected):
    assert state(OrvDataDefined(*args, **kwargs)) == expected


def test_setters_and_derived_values():
    dd = OrvDataDefined()
    assert dd.hasDefaultValues()
    dd.setActive(True)
    dd.setField("name")
    assert not dd.hasDefaultValues()
    assert dd.expressionOrField() == "name"
    dd.setExpressionString("upper(name)")
    dd.setUseExpression(True)
    assert dd.expressionOrField() == "upper(name)"
    dd.insertExpressionParam("factor", 2)
    copy = OrvDataDefined(dd)
    assert copy == dd and not (copy != dd)
    copy.setActive(False)
    assert copy != dd and dd.isActive()
    assert (dd == 1) is False


def test_map_round_trip():
    dd = OrvDataDefined(True, True, "a + 1", "a")
    m = dd.toMap("size_")
    assert m == {"size_active": "1", "size_useexpr": "1", "size_expression": "a + 1", "size_field": "a"}
    back = OrvDataDefined.fromMap(m, baseName="size_")
    assert back == dd
    assert OrvDataDefined.fromMap({}) is None
    assert OrvDataDefined.fromMap(m) is None
    assert all(isinstance(k, str) and isinstance(v, str) for k, v in OrvDataDefined().toMap().items())


def test_xml_round_trip():
    doc = QDomDocument()
    dd = OrvDataDefined(True, False, "x <> 'a&b'", "x")
    elem = dd.toXmlElement(doc, "prop")
    assert elem.tagName() == "prop"
    doc.appendChild(elem)
    parsed = QDomDocument()
    assert parsed.setContent(doc.toString())[0]
    back = OrvDataDefined()
    assert back.setFromXmlElement(parsed.documentElement())
    assert back == dd
    from PyQt5.QtXml import QDomElement
    assert not OrvDataDefined().setFromXmlElement(QDomElement())


def test_bad_arguments():
    with pytest.raises(TypeError):
        OrvDataDefined.fromMap({"active": 1})
    with pytest.raises(TypeError):
        OrvDataDefined().setFromXmlElement(None)
