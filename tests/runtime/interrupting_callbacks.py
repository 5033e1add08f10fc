"""What the child scripts of the interrupt tests share, as script text to
run after `from orvo._core import *`, QSize's import and COUNT's setting:
py_raise(x), an expression function that answers x but raises
KeyboardInterrupt("raised by py_raise") at its third call (its object is
`raising`); points_layer(count), a registered memory layer of COUNT points
with a field n; settings(layer), map settings that draw it; and
RaisingRenderer, a renderer that raises KeyboardInterrupt("raised by the
renderer") at the third feature any of its kind is asked for."""
import textwrap

CALLBACKS = textwrap.dedent(r'''
    class Raise(OrvExpression.Function):
        """py_raise(x): x, but raises KeyboardInterrupt at its third call."""
        def __init__(self):
            super().__init__("py_raise", 1, "Custom", "")
            self.calls = 0
        def funcV2(self, values, context, parent):
            self.calls += 1
            if self.calls == 3:
                raise KeyboardInterrupt("raised by py_raise")
            return values[0]

    raising = Raise()
    OrvExpression.registerFunction(raising)

    def points_layer(count=COUNT):
        layer = OrvVectorLayer("Point?crs=EPSG:3857&field=n:integer", "points", "memory")
        features = []
        for i in range(count):
            f = OrvFeature(layer.fields())
            f.setAttributes([i])
            f.setGeometry(OrvGeometry.fromWkt("Point (%d %d)" % (i % 100, i // 100 % 100)))
            features.append(f)
        layer.dataProvider().addFeatures(features)
        OrvMapLayerRegistry.instance().addMapLayers([layer], False)
        return layer

    def settings(layer):
        ms = OrvMapSettings()
        ms.setDestinationCrs(OrvCoordinateReferenceSystem("EPSG:3857"))
        ms.setExtent(OrvRectangle(0, 0, 100, 100))
        ms.setOutputSize(QSize(100, 100))
        ms.setLayers([layer.id()])
        return ms

    class RaisingRenderer(OrvFeatureRendererV2):
        """Raises KeyboardInterrupt at the third feature any of its kind is asked for."""
        calls = 0
        def __init__(self):
            super().__init__("pythonRaising")
            self.symbol = OrvMarkerSymbolV2.createSimple({"size": "2"})
        def symbolForFeature2(self, feature, context):
            RaisingRenderer.calls += 1
            if RaisingRenderer.calls == 3:
                raise KeyboardInterrupt("raised by the renderer")
            return self.symbol
        def startRender(self, context, fields):
            pass
        def stopRender(self, context):
            pass
        def usedAttributes(self):
            return []
        def clone(self):
            return RaisingRenderer()
''')
