"""A Python object held in a scope variable that refers back to its
context (or to its scope), in a feature's attribute that refers back to
the feature, or in a layer's custom property that refers back to the
layer, is freed by the collector once nothing else holds the two, as a
cycle of Python objects is; an object held without a cycle stays while its
holder lives, and a layer the registry holds keeps its properties."""
import gc
import weakref

import pytest

from orvo._core import OrvExpression, OrvExpressionContext, OrvExpressionContextScope

ROUNDS = 40


class Holder:
    pass


class Function(OrvExpression.Function):
    def __init__(self):
        super().__init__("held_function", 0, "Python", "")

    def func(self, values, context, parent):
        return 1


def appended(value):
    """A context with a scope of Python's, the value in it; what value refers to."""
    ctx = OrvExpressionContext()
    scope = OrvExpressionContextScope("s")
    ctx.appendScope(scope)
    scope.setVariable("held", value)
    return ctx


def through_last_scope(value):
    ctx = OrvExpressionContext()
    ctx.appendScope(OrvExpressionContextScope("s"))
    ctx.lastScope().setVariable("held", value)
    return ctx


def standalone(value):
    scope = OrvExpressionContextScope("s")
    scope.setVariable("held", value)
    return scope


def attribute(value):
    from orvo._core import OrvField, OrvFeature, OrvFields
    from PyQt5.QtCore import QVariant

    fields = OrvFields()
    fields.append(OrvField("a", QVariant.Int))
    feature = OrvFeature(fields)
    feature.setAttribute(0, value)
    feature.variable = lambda name: feature.attributes()[0]
    return feature


def custom_property(value):
    from orvo._core import OrvVectorLayer

    layer = OrvVectorLayer("Point", "m", "memory")
    layer.setCustomProperty("held", value)
    layer.variable = lambda name: layer.customProperty(name)
    return layer


@pytest.mark.parametrize("make", [appended, through_last_scope, standalone, attribute, custom_property])
@pytest.mark.parametrize("kind", [Holder, Function])
def test_a_cycle_through_a_scope_variable_is_freed(make, kind):
    gc.collect()
    freed = []
    for _ in range(ROUNDS):
        value = kind()
        holder = make(value)
        value.back = holder
        weakref.finalize(value, freed.append, 1)
        assert holder.variable("held") is value
        del value, holder
    gc.collect()
    assert len(freed) == ROUNDS


def test_a_value_without_a_cycle_lives_with_its_context():
    value = Holder()
    ctx = appended(value)
    ref = weakref.ref(value)
    del value
    gc.collect()
    assert ref() is not None and ctx.variable("held") is ref()
    # A copy of the context holds the value too.
    copy = OrvExpressionContext(ctx)
    del ctx
    gc.collect()
    assert copy.variable("held") is ref()
    del copy
    gc.collect()


def test_a_layer_in_the_registry_keeps_its_properties():
    from orvo._core import OrvMapLayerRegistry

    value = Holder()
    layer = custom_property(value)
    value.back = layer
    OrvMapLayerRegistry.instance().addMapLayer(layer, False)
    ref = weakref.ref(value)
    del value, layer
    gc.collect()
    try:
        assert ref() is not None
        (held,) = OrvMapLayerRegistry.instance().mapLayersByName("m")
        assert held.customProperty("held") is ref()
    finally:
        OrvMapLayerRegistry.instance().removeAllMapLayers()
