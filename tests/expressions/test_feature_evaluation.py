"""Evaluation over many features: the context's feature as the scopes change,
column lookups across field layouts, and operator results on attribute values."""
import pytest
from PyQt5.QtCore import QVariant

from orvo._core import OrvExpression, OrvExpressionContext, OrvExpressionContextScope, OrvFeature, OrvField, OrvFields


def make_fields(*names):
    fields = OrvFields()
    for name in names:
        fields.append(OrvField(name, QVariant.String if name == "name" else QVariant.Int))
    return fields


def make_feature(fields, values, fid=1):
    f = OrvFeature(fields, fid)
    f.setAttributes(list(values))
    return f


POP = make_fields("pop", "name")


def test_feature_follows_every_change_of_the_scopes():
    e = OrvExpression('"pop" + 1')
    ctx = OrvExpressionContext()
    ctx.setFeature(make_feature(POP, [1, "a"]))
    assert e.prepare(ctx)
    assert e.evaluate(ctx) == 2
    ctx.setFeature(make_feature(POP, [10, "b"]))
    assert e.evaluate(ctx) == 11
    # Through the scope that holds the feature.
    ctx.lastScope().setFeature(make_feature(POP, [20, "c"]))
    assert e.evaluate(ctx) == 21
    # A later scope overrides, popping it brings the earlier feature back.
    top = OrvExpressionContextScope("top")
    top.setFeature(make_feature(POP, [30, "d"]))
    ctx.appendScope(top)
    assert e.evaluate(ctx) == 31
    popped = ctx.popScope()
    assert e.evaluate(ctx) == 21
    # The popped scope no longer speaks for the context.
    popped.setFeature(make_feature(POP, [40, "e"]))
    assert e.evaluate(ctx) == 21
    # Something that is not a feature under the feature's name, then no feature at all.
    ctx.lastScope().setVariable("_feature_", 5)
    assert e.evaluate(ctx) is None and e.evalErrorString() == "Column 'pop' not found"
    ctx.lastScope().setFeature(make_feature(POP, [50, "f"]))
    assert e.evaluate(ctx) == 51
    assert ctx.lastScope().removeVariable("_feature_")
    assert e.evaluate(ctx) is None and e.hasEvalError()


def test_copies_of_a_context_keep_their_own_feature():
    e = OrvExpression('"pop" * 2')
    ctx = OrvExpressionContext()
    ctx.setFeature(make_feature(POP, [1, "a"]))
    assert e.evaluate(ctx) == 2
    copy = OrvExpressionContext(ctx)
    copy.setFeature(make_feature(POP, [7, "b"]))
    assert e.evaluate(ctx) == 2 and e.evaluate(copy) == 14
    ctx.setFeature(make_feature(POP, [3, "c"]))
    assert e.evaluate(ctx) == 6 and e.evaluate(copy) == 14
    held = ctx.variable("_feature_")
    ctx.setFeature(make_feature(POP, [4, "d"]))
    assert held.attribute("pop") == 3 and e.evaluate(ctx) == 8


def test_columns_are_found_by_name_whatever_the_field_layout():
    e = OrvExpression('"pop" * 2 > 1000 AND name LIKE \'A%\'')
    ctx = OrvExpressionContext()
    ctx.setFields(POP)
    assert e.prepare(ctx)
    other = make_fields("name", "extra", "pop")
    renamed = make_fields("pop", "name")
    renamed.remove(0)
    renamed.append(OrvField("POP", QVariant.Int))
    cases = [
        (make_feature(POP, [600, "Aveiro"]), True),
        (make_feature(other, ["Amadora", 1, 700]), True),
        (make_feature(POP, [400, "Almada"]), False),
        (make_feature(other, ["Braga", 1, 900]), False),
        (make_feature(renamed, ["Alvor", 501]), True),  # found ignoring case
        (make_feature(POP, [501, None]), None),
    ]
    for _ in range(2):
        for feature, expected in cases:
            ctx.setFeature(feature)
            assert e.evaluate(ctx) == expected


@pytest.mark.parametrize("text, values, expected", [
    ('"a" + "b"', [2147483647, 1], 2147483648),
    ('"a" * "b"', [9223372036854775807, 2], 1.8446744073709552e19),
    ('"a" - "b"', [2, 0.5], 1.5),
    ('"a" > "b"', [3, 2.5], True),
    ('"a" = "b"', [9007199254740993, 9007199254740992], False),  # 64-bit integers compare exactly
    ('"a" < "b"', ["10", "9"], False),
    ('"a" + "b"', ["1", "2"], 3),
    ('"a" + "b"', ["x", "y"], "xy"),
    ('"a" LIKE "b"', ["Aveiro", "A%"], True),
    ('"a" LIKE "b"', ["Braga", "A%"], False),
    ('"a" NOT LIKE "b"', ["Braga", "_raga"], False),
    ('"a" ILIKE "b"', ["ALMADA", "al%a"], True),
    ('"a" LIKE "b"', [12, "1%"], True),
    ('"a" = "b"', [None, 1], None),
    ('"a" IS "b"', [None, None], True),
    ('"a" AND "b"', [1, 0.0], False),
    ('"a" OR "b"', [None, "true"], True),
    ('"a" / "b"', [1, 0], None),
])
def test_operators_on_attribute_values(text, values, expected):
    fields = OrvFields()
    fields.append(OrvField("a", QVariant.String))
    fields.append(OrvField("b", QVariant.String))
    e = OrvExpression(text)
    ctx = OrvExpressionContext()
    ctx.setFields(fields)
    assert e.prepare(ctx)
    ctx.setFeature(make_feature(fields, values))
    result = e.evaluate(ctx)
    assert not e.hasEvalError(), e.evalErrorString()
    assert result == expected and type(result) is type(expected)


def test_per_feature_patterns_and_typed_nulls():
    fields = make_fields("name", "pat")
    e = OrvExpression('name LIKE pat')
    ctx = OrvExpressionContext()
    results = []
    for name, pat in [("Aveiro", "A%"), ("Aveiro", "B%"), ("Braga", "B%"), ("Braga", "%a"), ("Faro", "F_r_")]:
        ctx.setFeature(make_feature(fields, [name, pat]))
        results.append(e.evaluate(ctx))
    assert results == [True, False, True, True, True]
    typed_null = make_feature(make_fields("pop", "name"), [QVariant(QVariant.Int), "x"])
    ctx.setFeature(typed_null)
    assert OrvExpression('"pop" * 2').evaluate(ctx) is None
    assert OrvExpression('"pop" IS NULL').evaluate(ctx) is True
