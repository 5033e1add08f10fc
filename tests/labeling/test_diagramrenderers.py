"""Diagram renderers: the base from Python, the two kinds, their sizes, XML and owned parts."""
import pytest

from PyQt5.QtCore import QSizeF
from PyQt5.QtGui import QColor
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDiagramRendererV2, OrvDiagramSettings, OrvExpressionContext, OrvField, OrvFields, OrvHistogramDiagram,
                        OrvLinearlyInterpolatedDiagramRenderer, OrvMarkerSymbolV2, OrvPieDiagram, OrvSingleCategoryDiagramRenderer,
                        OrvSymbolV2, OrvTextDiagram)
from PyQt5.QtCore import QVariant

from diagram_helpers import BLUE, RED, Canvas, feature, settings


def test_base_abstract_and_names():
    with pytest.raises(TypeError):
        OrvDiagramRendererV2()
    assert OrvSingleCategoryDiagramRenderer().rendererName() == "SingleCategory"
    assert OrvLinearlyInterpolatedDiagramRenderer().rendererName() == "LinearlyInterpolated"

    class Bare(OrvDiagramRendererV2):
        pass

    r = Bare()
    with pytest.raises(TypeError):
        OrvDiagramRendererV2.rendererName(r)
    assert r.rendererName() == ""
    assert r.diagram() is None


def test_python_renderer_settings_both_forms():
    seen = []

    class Mine(OrvDiagramRendererV2):
        def diagramSettings(self, *args):
            seen.append(len(args))
            if not args:
                return [OrvDiagramSettings()]
            args[2].size = QSizeF(4, 6)
            return True

        def diagramSize(self, f, c):
            return QSizeF(4, 6)

    r = Mine()
    canvas = Canvas(scale_factor=2.0, mupp=3.0)
    # 4 x 6 mm at 2 px/mm and 3 map units per pixel.
    assert r.sizeMapUnits(feature(a=1.0), canvas.context) == QSizeF(24, 36)
    canvas.finish()
    assert 3 in seen


def test_single_category_settings_are_copied():
    s = settings(["pop", "area"], [RED, BLUE])
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(s)
    assert r.diagramAttributes() == ["pop", "area"]
    s.categoryAttributes = ["x"]
    attrs = r.diagramAttributes()
    attrs.append("y")
    assert r.diagramAttributes() == ["pop", "area"]
    [got] = r.diagramSettings()
    assert got.categoryAttributes == ["pop", "area"] and got.size == QSizeF(50, 50)


def test_single_category_size_in_map_units():
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(settings(["a"], [RED], width=10.0, height=10.0))
    r.setDiagram(OrvPieDiagram())
    canvas = Canvas(scale_factor=2.0, mupp=5.0)
    assert r.sizeMapUnits(feature(a=1.0), canvas.context) == QSizeF(100, 100)
    s = settings(["a"], [RED], width=7.0, height=3.0, sizeType=OrvSymbolV2.MapUnit)
    r.setDiagramSettings(s)
    assert r.sizeMapUnits(feature(a=1.0), canvas.context) == QSizeF(7, 3)
    canvas.finish()


def interpolated(by_area=False):
    r = OrvLinearlyInterpolatedDiagramRenderer()
    r.setDiagramSettings(settings(["a"], [RED], scaleByArea=by_area))
    r.setLowerValue(0.0)
    r.setUpperValue(100.0)
    r.setLowerSize(QSizeF(0, 0))
    r.setUpperSize(QSizeF(20, 20))
    r.setClassificationAttribute(1)
    r.setDiagram(OrvPieDiagram())
    return r


@pytest.mark.parametrize("by_area, value, side", [
    (False, 50.0, 10.0),
    (False, 0.0, 0.0),
    (False, 250.0, 20.0),      # above the upper value: the upper size
    (True, 25.0, 10.0),        # a quarter of the area
    (True, 100.0, 20.0),
])
def test_interpolated_sizes(by_area, value, side):
    r = interpolated(by_area)
    canvas = Canvas(scale_factor=1.0, mupp=2.0)
    got = r.sizeMapUnits(feature(a=1.0, v=value), canvas.context)
    canvas.finish()
    assert got.width() == pytest.approx(side * 2.0) and got.height() == pytest.approx(side * 2.0)


def test_interpolated_by_expression_and_referenced_fields():
    r = interpolated()
    r.setClassificationAttributeIsExpression(True)
    r.setClassificationAttributeExpression('"v" * 2')
    canvas = Canvas(scale_factor=1.0, mupp=1.0)
    assert r.sizeMapUnits(feature(a=1.0, v=25.0), canvas.context) == QSizeF(10, 10)
    canvas.finish()
    fields = OrvFields()
    for name in ("a", "v", "w"):
        fields.append(OrvField(name, QVariant.Double))
    assert sorted(r.referencedFields(fields=fields)) == ["a", "v"]
    r.setClassificationAttributeIsExpression(False)
    r.setClassificationAttribute(2)
    assert sorted(r.referencedFields(OrvExpressionContext(), fields)) == ["a", "w"]


def test_interpolated_accessors_copy():
    r = interpolated()
    size = QSizeF(3, 4)
    r.setLowerSize(size)
    size.setWidth(99)
    assert r.lowerSize() == QSizeF(3, 4) and r.lowerSize() is not r.lowerSize()
    copy = OrvLinearlyInterpolatedDiagramRenderer(r)
    assert (copy.lowerValue(), copy.upperValue(), copy.upperSize(), copy.classificationAttribute()) == (0.0, 100.0, QSizeF(20, 20), 1)
    assert copy.diagramAttributes() == ["a"]


def write(r):
    doc = QDomDocument()
    root = doc.createElement("maplayer")
    doc.appendChild(root)
    r.writeXML(root, doc, None)
    return doc, root


@pytest.mark.parametrize("diagram", [OrvPieDiagram, OrvHistogramDiagram, OrvTextDiagram])
def test_xml_round_trip(diagram):
    r = interpolated(by_area=True)
    r.setDiagram(diagram())
    r.setClassificationAttributeIsExpression(True)
    r.setClassificationAttributeExpression('"v" + 1')
    r.setAttributeLegend(False)
    r.setSizeLegend(True)
    doc, root = write(r)
    back = OrvLinearlyInterpolatedDiagramRenderer()
    back.readXML(root.firstChildElement("LinearlyInterpolatedDiagramRenderer"), None)
    assert back.diagram().diagramName() == diagram().diagramName()
    assert (back.lowerValue(), back.upperValue(), back.lowerSize(), back.upperSize()) == (0.0, 100.0, QSizeF(0, 0), QSizeF(20, 20))
    assert back.classificationAttributeIsExpression() and back.classificationAttributeExpression() == '"v" + 1'
    assert (back.attributeLegend(), back.sizeLegend()) == (False, True)
    assert back.diagramAttributes() == ["a"] and back.diagramSettings()[0].scaleByArea
    assert back.sizeLegendSymbol() is not None

    s = OrvSingleCategoryDiagramRenderer()
    s.setDiagramSettings(settings(["x", "y"], [RED, BLUE], width=3.0, height=4.0))
    s.setDiagram(diagram())
    doc, root = write(s)
    back = OrvSingleCategoryDiagramRenderer()
    back.readXML(root.firstChildElement("SingleCategoryDiagramRenderer"), None)
    assert back.diagramAttributes() == ["x", "y"] and back.diagramSettings()[0].size == QSizeF(3, 4)
    assert back.diagram().diagramName() == diagram().diagramName()


def test_unknown_diagram_type_gives_no_diagram():
    doc = QDomDocument()
    assert doc.setContent('<SingleCategoryDiagramRenderer diagramType="Sunburst"><DiagramCategory width="x"/></SingleCategoryDiagramRenderer>')[0]
    r = OrvSingleCategoryDiagramRenderer()
    r.readXML(doc.documentElement(), None)
    assert r.diagram() is None


def test_python_write_xml_adds_to_the_callers_element():
    class Mine(OrvSingleCategoryDiagramRenderer):
        def writeXML(self, elem, doc, layer):
            elem.appendChild(doc.createElement("extra"))

    r = Mine()
    doc, root = write(r)
    assert not root.firstChildElement("extra").isNull()


def test_size_legend_symbol_ownership():
    r = OrvSingleCategoryDiagramRenderer()
    s = OrvMarkerSymbolV2()
    t = OrvMarkerSymbolV2()
    r.setSizeLegendSymbol(s)
    r.setSizeLegendSymbol(s)
    assert r.sizeLegendSymbol() is s
    held = r.sizeLegendSymbol()
    r.setSizeLegendSymbol(t)
    assert held.symbolLayerCount() >= 0          # handed back to Python, still usable
    assert r.sizeLegendSymbol() is t
    r.setSizeLegendSymbol(None)
    assert r.sizeLegendSymbol() is None
    assert t.symbolLayerCount() >= 0


def test_diagram_replacement_keeps_python_wrappers_valid():
    r = OrvSingleCategoryDiagramRenderer()
    doc = QDomDocument()
    doc.setContent('<SingleCategoryDiagramRenderer diagramType="Pie"/>')
    r.readXML(doc.documentElement(), None)
    native = r.diagram()
    r.setDiagram(OrvTextDiagram())
    assert native.diagramName() == "Pie"        # the replaced diagram went to its Python object
    assert r.diagram().diagramName() == "Text"
    other = OrvSingleCategoryDiagramRenderer()
    other.setDiagram(r.diagram())               # one owner at a time: a copy
    assert other.diagram() is not r.diagram() and other.diagram().diagramName() == "Text"


def test_convert_size_and_dpi():
    class Probe(OrvSingleCategoryDiagramRenderer):
        pass

    r = Probe()
    canvas = Canvas(scale_factor=2.0, mupp=10.0)
    size = QSizeF(1, 2)
    assert r.convertSizeToMapUnits(size, canvas.context) is None
    assert size == QSizeF(20, 40)
    assert OrvSingleCategoryDiagramRenderer.dpiPaintDevice(canvas.painter) > 0
    assert OrvSingleCategoryDiagramRenderer.dpiPaintDevice(None) == -1
    canvas.finish()


def test_legend_items():
    from PyQt5.QtCore import Qt
    from orvo._core import OrvLayerTreeLayer, OrvMapLayerLegend, OrvVectorLayer

    s = settings(["pop", "area"], [RED, BLUE])
    s.categoryLabels = ["Population", ""]
    assert [n.data(Qt.DisplayRole) for n in s.legendItems(None)] == ["Population", "area"]
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(s)
    r.setDiagram(OrvPieDiagram())
    assert [n.data(Qt.DisplayRole) for n in r.legendItems(None)] == ["Population", "area"]
    vl = OrvVectorLayer("Point?crs=EPSG:3857&field=pop:double&field=area:double", "d", "memory")
    vl.setDiagramRenderer(r)
    legend = OrvMapLayerLegend.defaultVectorLegend(vl)
    labels = [n.data(Qt.DisplayRole) for n in legend.createLayerTreeModelLegendNodes(OrvLayerTreeLayer(vl))]
    assert labels[-2:] == ["Population", "area"]
    r.setAttributeLegend(False)
    assert r.legendItems(None) == []


@pytest.mark.parametrize("diagram, minimum, value, upper, expected", [
    (OrvPieDiagram, 6.0, 10.0, QSizeF(20, 20), QSizeF(6, 6)),       # 2 mm grows to the minimum
    (OrvPieDiagram, 6.0, 0.0, QSizeF(20, 20), QSizeF(6, 6)),        # no size at all: a minimum disc
    (OrvPieDiagram, 6.0, 50.0, QSizeF(20, 20), QSizeF(10, 10)),     # larger than the minimum: as it was
    (OrvPieDiagram, 0.0, 10.0, QSizeF(20, 20), QSizeF(2, 2)),       # no minimum
    (OrvPieDiagram, float("nan"), 10.0, QSizeF(20, 20), QSizeF(2, 2)),
    (OrvTextDiagram, 6.0, 10.0, QSizeF(20, 10), QSizeF(6, 3)),      # the longer side reaches it, shape kept
    (OrvTextDiagram, 6.0, 0.0, QSizeF(20, 10), QSizeF(6, 3)),       # nothing: the upper size's shape
    # A histogram's longest bar (the classification value, v = 10: 2 mm)
    # reaches the minimum; the bars keep their 5 mm width.
    (OrvHistogramDiagram, 6.0, 10.0, QSizeF(20, 20), QSizeF(5, 6)),
    (OrvHistogramDiagram, 0.0, 10.0, QSizeF(20, 20), QSizeF(5, 2)),
])
def test_interpolated_minimum_size(diagram, minimum, value, upper, expected):
    r = interpolated()
    r.setUpperSize(upper)
    r.setDiagram(diagram())
    s = r.diagramSettings()[0]
    s.minimumSize = minimum
    r.setDiagramSettings(s)
    canvas = Canvas(scale_factor=1.0, mupp=1.0)
    f = feature(a=1.0, v=value)
    got = r.sizeMapUnits(f, canvas.context)
    # What is drawn is what is placed: the feature's settings carry the size.
    drawn = OrvDiagramSettings()
    assert r.diagramSettings(f, canvas.context, drawn)
    canvas.finish()
    assert (got.width(), got.height()) == pytest.approx((expected.width(), expected.height()))
    assert (drawn.size.width(), drawn.size.height()) == pytest.approx((expected.width(), expected.height()))


@pytest.mark.parametrize("diagram, size, expected", [
    (OrvPieDiagram, QSizeF(2, 3), QSizeF(4, 6)),
    (OrvTextDiagram, QSizeF(8, 1), QSizeF(8, 1)),          # the longer side is past the minimum already
    (OrvHistogramDiagram, QSizeF(9, 2), QSizeF(10, 6)),    # two 5 mm bars, the longest 6 mm
])
def test_single_category_minimum_size(diagram, size, expected):
    r = OrvSingleCategoryDiagramRenderer()
    r.setDiagramSettings(settings(["a", "b"], [RED, BLUE], width=size.width(), height=size.height(), minimumSize=6.0))
    r.setDiagram(diagram())
    canvas = Canvas(scale_factor=1.0, mupp=1.0)
    f = feature(a=1.0, b=2.0)
    got = r.sizeMapUnits(f, canvas.context)
    drawn = OrvDiagramSettings()
    assert r.diagramSettings(f, canvas.context, drawn)
    canvas.finish()
    assert got == expected and drawn.size == expected


def size_legend(r):
    from orvo._core import OrvSymbolV2LegendNode
    from PyQt5.QtCore import Qt
    nodes = r.legendItems(None)
    out = []
    for n in nodes:
        label = n.data(Qt.DisplayRole)
        if isinstance(n, OrvSymbolV2LegendNode):
            sym = n.symbol()
            out.append((label, sym.size(), sym.sizeUnit()))
        else:
            out.append((label, None, None))
    return out


ROOTS = [20 * (v / 100.0) ** 0.5 for v in (20, 40, 60, 80, 100)]


@pytest.mark.parametrize("diagram, by_area, minimum, upper_value, unit, expected", [
    # Round values inside the range, then the upper value; the pie's legend
    # size is its diameter: 20 mm at 100.
    (OrvPieDiagram, False, 0.0, 100.0, OrvSymbolV2.MM, [(20, 4.0), (40, 8.0), (60, 12.0), (80, 16.0), (100, 20.0)]),
    # By area the diameter grows with the root of the value.
    (OrvPieDiagram, True, 0.0, 100.0, OrvSymbolV2.MM, list(zip((20, 40, 60, 80, 100), ROOTS))),
    # Below the minimum the legend shows the size drawn.
    (OrvTextDiagram, False, 10.0, 100.0, OrvSymbolV2.MM, [(20, 10.0), (40, 10.0), (60, 12.0), (80, 16.0), (100, 20.0)]),
    # A histogram shows its bar length; 90 is not a round value, so it comes last.
    (OrvHistogramDiagram, True, 0.0, 90.0, OrvSymbolV2.MM, [(20, 20 * 20 / 90.0), (40, 20 * 40 / 90.0), (60, 20 * 60 / 90.0),
                                                           (80, 20 * 80 / 90.0), (90, 20.0)]),
    (OrvPieDiagram, False, 0.0, 100.0, OrvSymbolV2.MapUnit, [(20, 4.0), (40, 8.0), (60, 12.0), (80, 16.0), (100, 20.0)]),
])
def test_size_legend_entries(diagram, by_area, minimum, upper_value, unit, expected):
    r = interpolated(by_area)
    r.setUpperValue(upper_value)
    r.setDiagram(diagram())
    s = r.diagramSettings()[0]
    s.minimumSize = minimum
    s.sizeType = unit
    r.setDiagramSettings(s)
    r.setAttributeLegend(False)
    assert size_legend(r) == []                  # off by default
    r.setSizeLegend(True)
    got = size_legend(r)
    assert [g[0] for g in got] == [str(v) for v, _ in expected]
    assert [g[1] for g in got] == pytest.approx([size for _, size in expected])
    assert all(g[2] == unit for g in got)
    # The attribute entries come first when both legends are on.
    r.setAttributeLegend(True)
    assert [g[0] for g in size_legend(r)] == ["a"] + [str(v) for v, _ in expected]


def test_size_legend_takes_the_renderers_symbol_and_range():
    r = interpolated()
    r.setSizeLegend(True)
    r.setAttributeLegend(False)
    r.setDiagram(OrvPieDiagram())
    square = OrvMarkerSymbolV2.createSimple({"name": "square", "color": "255,0,0"})
    r.setSizeLegendSymbol(square)
    got = r.legendItems(None)
    assert [n.symbol().symbolLayer(0).properties()["name"] for n in got] == ["square"] * 5
    assert r.sizeLegendSymbol().size() != 20.0          # the renderer's symbol is left as it was
    # A range of one value: one entry; reversed values still give the range.
    r.setLowerValue(50.0)
    r.setUpperValue(50.0)
    assert [g[0] for g in size_legend(r)] == ["50"]
    # Reversed values: the sizes fall as the values grow, and a size of
    # nothing (at 100) has no entry.
    r.setLowerValue(100.0)
    r.setUpperValue(0.0)
    got = size_legend(r)
    assert [g[0] for g in got] == ["20", "40", "60", "80"]
    assert [g[1] for g in got] == pytest.approx([16.0, 12.0, 8.0, 4.0])
    # No symbol, no diagram or a value that is not a number: no entries.
    r.setLowerValue(float("nan"))
    assert size_legend(r) == []
    r.setLowerValue(0.0)
    r.setSizeLegendSymbol(None)
    assert size_legend(r) == []
    r.setSizeLegendSymbol(OrvMarkerSymbolV2())
    r.setDiagram(None)
    assert size_legend(r) == []


def test_size_legend_in_the_layers_legend():
    from PyQt5.QtCore import Qt
    from orvo._core import OrvLayerTreeLayer, OrvMapLayerLegend, OrvVectorLayer

    r = interpolated()
    r.setDiagram(OrvPieDiagram())
    r.setSizeLegend(True)
    vl = OrvVectorLayer("Point?crs=EPSG:3857&field=a:double&field=v:double", "d", "memory")
    vl.setDiagramRenderer(r)
    legend = OrvMapLayerLegend.defaultVectorLegend(vl)
    labels = [n.data(Qt.DisplayRole) for n in legend.createLayerTreeModelLegendNodes(OrvLayerTreeLayer(vl))]
    assert labels[-6:] == ["a", "20", "40", "60", "80", "100"]


@pytest.mark.parametrize("kind, diagram", [
    (OrvSingleCategoryDiagramRenderer, OrvPieDiagram),
    (OrvLinearlyInterpolatedDiagramRenderer, OrvHistogramDiagram),
    (OrvLinearlyInterpolatedDiagramRenderer, OrvTextDiagram),
])
def test_core_made_renderers_come_as_their_kinds(kind, diagram):
    from orvo._core import OrvDiagramLayerSettings, OrvVectorLayer

    r = kind()
    r.setDiagram(diagram())
    vl = OrvVectorLayer("Point?crs=EPSG:3857&field=a:double", "d", "memory")
    vl.setDiagramRenderer(r)
    doc = QDomDocument()
    node = doc.createElement("maplayer")
    doc.appendChild(node)
    assert vl.writeSymbology(node, doc, "")[0]
    other = OrvVectorLayer("Point?crs=EPSG:3857&field=a:double", "d", "memory")
    assert other.readSymbology(node, "")[0]
    # Read by the core: the renderer and its diagram come with their own methods.
    read = other.diagramRenderer()
    assert type(read) is kind and type(read.diagram()) is diagram
    assert other.diagramRenderer() is read
    # A copy the core makes, as the record's renderer.
    s = OrvDiagramLayerSettings()
    s.setRenderer(kind())
    assert type(OrvDiagramLayerSettings(s).getRenderer()) is kind
    # What Python made keeps its own object, subclasses included.
    assert vl.diagramRenderer() is r and r.diagram().__class__ is diagram

    class Mine(kind):
        pass

    class Base(OrvDiagramRendererV2):
        pass

    for python_made in (Mine(), Base()):
        vl.setDiagramRenderer(python_made)
        assert vl.diagramRenderer() is python_made


@pytest.mark.parametrize("a, b, v, longest", [
    (1.0, 2.0, 50.0, 10.0),     # the classification value sizes the diagram, not the bars
    (30.0, 60.0, 50.0, 10.0),
    (30.0, 60.0, 100.0, 20.0),
    (5.0, 5.0, 0.0, 0.0),
])
def test_interpolated_histogram_is_sized_by_its_classification_value(a, b, v, longest):
    r = interpolated()
    r.setDiagramSettings(settings(["a", "b"], [RED, BLUE], barWidth=5.0))
    r.setClassificationAttribute(2)
    r.setDiagram(OrvHistogramDiagram())
    canvas = Canvas(scale_factor=1.0, mupp=1.0)
    got = r.sizeMapUnits(feature(a=a, b=b, v=v), canvas.context)
    canvas.finish()
    assert (got.width(), got.height()) == pytest.approx((10.0, longest))
