"""An object that keeps a pointer to what it was made with keeps that
object alive from Python: made from a temporary, it still works after the
temporary's last reference is gone."""

import pytest

LAYER = "OrvVectorLayer('Point?field=n:integer', 'l', 'memory')"


@pytest.mark.parametrize("make, use", [
    ("OrvAggregateCalculator(%s)" % LAYER, "o.calculate(OrvAggregateCalculator.Count, 'n')[0]"),
    ("OrvActionManager(%s)" % LAYER, "o.layer().name()"),
    ("OrvAttributeAction(%s)" % LAYER, "o.layer().name()"),
    ("OrvVectorLayerEditBuffer(%s)" % LAYER, "o.addAttribute(OrvField('x', QVariant.Int))"),
    ("OrvVectorLayerEditPassthrough(%s)" % LAYER, "o.deleteFeature(1)"),
    ("OrvSnappingUtils.LayerConfig(%s, OrvPointLocator.Vertex, 1.0, 0)" % LAYER, "o.layer.name()"),
    ("OrvSymbolV2RenderContext(OrvRenderContext(), OrvSymbolV2.MM, 1.0, False, 0, OrvFeature(7))",
     "(o.renderContext().scaleFactor(), o.feature().id())"),
])
def test_made_from_a_temporary(run_py, make, use):
    got = run_py("""
        import gc, json
        from PyQt5.QtCore import QVariant
        from orvo._core import *
        app = OrvApplication([], True)
        o = %s
        gc.collect()
        print(json.dumps(repr(%s)))
    """ % (make, use))
    assert "Error" not in got
