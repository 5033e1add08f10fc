"""An unknown function is a parser error that names it; a request filter
that cannot be evaluated is reported once per iterator."""
import pytest

from orvo._core import (OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvFeatureRequest,
                        OrvMessageLog, OrvScopedExpressionFunction, OrvVectorLayer)


@pytest.mark.parametrize("text, name", [
    ("nosuchfn(v) > 0", "nosuchfn"),
    ("upper(name) || nosuchfn()", "nosuchfn"),
    ("CASE WHEN 1 THEN frobnicate(1, 2) END", "frobnicate"),
])
def test_unknown_function_is_a_parser_error(text, name):
    e = OrvExpression(text)
    assert not OrvExpression.isFunctionName(name)
    assert e.hasParserError()
    assert "function is not known: %s" % name in e.parserErrorString()
    assert OrvExpression.isValid(text, OrvExpressionContext(), "")[0] is False


class Twice(OrvScopedExpressionFunction):
    def __init__(self, name="twice"):
        super().__init__(name, 1, "Custom")

    def func(self, values, context, parent):
        return values[0] * 2

    def clone(self):
        return Twice(self.name())


def test_scoped_function_names_parse_while_a_function_carries_them():
    assert OrvExpression("dbl_it(2)").hasParserError()
    f = Twice("dbl_it")
    e = OrvExpression("DBL_IT(21)")
    assert not e.hasParserError(), e.parserErrorString()
    scope = OrvExpressionContextScope()
    scope.addFunction("dbl_it", f)
    ctx = OrvExpressionContext()
    ctx.appendScope(scope)
    assert e.evaluate(ctx) == 42


def memory_layer():
    layer = OrvVectorLayer("Point?field=v:integer&field=name:string", "points", "memory")
    from orvo._core import OrvFeature, OrvGeometry, OrvPoint
    feats = []
    for i in range(5):
        f = OrvFeature(layer.fields())
        f.setAttributes([i, "n%d" % i])
        f.setGeometry(OrvGeometry.fromPoint(OrvPoint(i, i)))
        feats.append(f)
    assert layer.dataProvider().addFeatures(feats)[0]
    return layer


def test_request_filter_naming_an_unknown_function_fails_the_loop():
    layer = memory_layer()
    it = layer.getFeatures(OrvFeatureRequest().setFilterExpression("nosuchfn(v) > 0"))
    with pytest.raises(OSError, match="function is not known: nosuchfn"):
        list(it)


def test_failing_request_filter_is_logged_once_per_iterator():
    text, reason = "\"missing_field\" > 0", "missing_field"
    layer = memory_layer()
    log = OrvMessageLog.instance()
    got = []
    log.messageReceived.connect(lambda *a: got.append(a))
    try:
        for _ in range(2):
            it = layer.getFeatures(OrvFeatureRequest().setFilterExpression(text))
            assert list(it) == []
        mine = [a for a in got if text in str(a[0])]
        assert len(mine) == 2, got
        assert all(reason in str(a[0]) for a in mine)
    finally:
        log.messageReceived.disconnect()
