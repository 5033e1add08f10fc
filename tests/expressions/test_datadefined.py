import gc
import warnings

import pytest
from PyQt5 import sip
from PyQt5.QtCore import QVariant
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvDataDefined, OrvExpression, OrvExpressionContext, OrvFeature, OrvField, OrvFields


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


def fields(*names):
    result = OrvFields()
    for n in names:
        result.append(OrvField(n, QVariant.Int))
    return result


def context_with(*names):
    ctx = OrvExpressionContext()
    ctx.setFields(fields(*names))
    return ctx


def test_built_from_an_expression_keeps_its_own_copy():
    e = OrvExpression('"a" + 1')
    dd = OrvDataDefined(e)
    assert state(dd) == (True, True, '"a" + 1', "")
    assert sip.ispyowned(e)
    del e
    gc.collect()
    own = dd.expression()
    assert own.expression() == '"a" + 1'
    assert dd.expression() is own
    assert not dd.expressionIsPrepared()
    assert dd.prepareExpression(context_with("a")) and dd.expressionIsPrepared()

    none = OrvDataDefined(None)
    assert none.hasDefaultValues() and none.expression() is None
    assert OrvDataDefined(True, True, "1 + 1").expression() is None  # made by prepareExpression()


def test_borrowed_expression_follows_and_outlives_its_property():
    dd = OrvDataDefined(True, True, '"a" * 2')
    assert dd.prepareExpression()
    own = dd.expression()
    copy = OrvDataDefined(dd)
    assert copy.expression() is not own and copy.expressionIsPrepared()

    dd.setUseExpression(False)
    assert not dd.expressionIsPrepared() and dd.referencedColumns() == []
    dd.setUseExpression(True)
    assert dd.referencedColumns() == ["a"] and dd.expressionIsPrepared()
    dd.setExpressionString('"b" - 1')
    assert own.expression() == '"b" - 1' and dd.expression() is own
    assert not dd.expressionIsPrepared()
    assert copy.expression().expression() == '"a" * 2'

    doc = QDomDocument()
    assert dd.setFromXmlElement(OrvDataDefined(True, True, "3 + 4").toXmlElement(doc, "p"))
    assert own.expression() == "3 + 4"

    del dd
    gc.collect()
    assert own.evaluate() == 7


@pytest.mark.parametrize("args, names, prepared, columns", [
    ((True, True, '"a" + "b" * 2'), ("a", "b"), True, ["a", "b"]),
    ((True, True, '"a" + "a"'), ("a",), True, ["a"]),
    ((True, True, '"c" + 1'), ("a",), False, ["c"]),  # unknown column
    ((True, True, '"c" + 1'), (), True, ["c"]),  # no fields to check against
    ((True, True, "1 +"), ("a",), False, []),  # parser error
    ((True, True, "   "), ("a",), False, []),
    ((True, False, '"a" + 1', "pop"), ("a",), False, ["pop"]),  # the field is used
    ((True, False, "", ""), ("a",), False, []),
])
def test_prepare_and_referenced_columns(args, names, prepared, columns):
    dd = OrvDataDefined(*args)
    assert dd.referencedColumns(context_with(*names)) == columns
    assert dd.expressionIsPrepared() is prepared
    assert dd.prepareExpression(context=context_with(*names)) is prepared


def test_prepared_expression_evaluates_per_feature():
    flds = fields("pop")
    dd = OrvDataDefined(True, True, '"pop" * 2 + $scale')
    dd.insertExpressionParam("scale", 1000)
    ctx = OrvExpressionContext()
    ctx.setFields(flds)
    assert dd.prepareExpression(ctx)
    f = OrvFeature(flds, 1)
    f.setAttributes([21])
    ctx.setFeature(f)
    assert dd.expression().evaluate(ctx) == 1042


def test_prepare_overloads():
    dd = OrvDataDefined(True, True, '"a" + 1')
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert dd.prepareExpression()
        assert dd.referencedColumns() == ["a"]
    with pytest.deprecated_call():
        assert not dd.prepareExpression(fields("b"))
    with pytest.deprecated_call():
        assert dd.referencedColumns(fields("a")) == ["a"]
    assert dd.expressionIsPrepared()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            OrvDataDefined(True, True, "1").prepareExpression(fields("a"))
    with pytest.raises(TypeError):
        dd.referencedColumns(context=None)


def test_prepare_overloads_of_a_layer_read_its_fields():
    from orvo._core import OrvVectorLayer
    layer = OrvVectorLayer("None?field=a:integer&field=b:string", "l", "memory")
    other = OrvVectorLayer("None?field=c:integer", "o", "memory")
    dd = OrvDataDefined(True, True, '"a" + 1')
    with pytest.deprecated_call():
        assert dd.prepareExpression(layer) and dd.expressionIsPrepared()
    with pytest.deprecated_call():
        assert dd.referencedColumns(layer) == ["a"]
    with pytest.deprecated_call():
        assert not dd.prepareExpression(other)
    # None is no layer: the same as no fields.
    with pytest.deprecated_call():
        no_fields = dd.prepareExpression(OrvFields())
    with pytest.deprecated_call():
        assert dd.prepareExpression(None) is no_fields
    with pytest.deprecated_call():
        assert dd.referencedColumns(None) == ["a"]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(DeprecationWarning):
            OrvDataDefined(True, True, "1").prepareExpression(layer)
