"""Conditional styles matched by their rules (@value is the tested value),
the layer's row and field styles, and the attribute table configuration,
each kept in the layer's XML."""
import pytest
from PyQt5.QtCore import QCoreApplication, Qt
from PyQt5.QtGui import QColor, QFont
from PyQt5.QtWidgets import QApplication
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvAttributeTableConfig, OrvConditionalLayerStyles, OrvConditionalStyle,
                        OrvExpressionContext, OrvExpressionContextUtils, OrvFillSymbolV2, OrvLineSymbolV2,
                        OrvMarkerSymbolV2, OrvVectorLayer)
from vectorutils import URI, memory_layer


def style(rule, back=None, text=None, name=""):
    s = OrvConditionalStyle(rule)
    if name:
        s.setName(name)
    if back:
        s.setBackgroundColor(QColor(back))
    if text:
        s.setTextColor(QColor(text))
    return s


def test_setters_make_a_style_valid_and_return_copies():
    s = OrvConditionalStyle()
    assert not s.isValid() and not s.validBackgroundColor()
    s.setBackgroundColor(QColor("red"))
    assert s.isValid() and s.validBackgroundColor() and not s.validTextColor()
    c = s.backgroundColor()
    c.setRed(0)
    assert s.backgroundColor() == QColor("red")
    assert OrvConditionalStyle("x").rule() == "x"


@pytest.mark.parametrize("rule, value, expected", [
    ("@value > 10", 11, True),
    ("@value > 10", 10, False),
    ("@value = 'abc'", "abc", True),
    ("@value IS NULL", None, True),
    ("\"pop\" > 5 AND @value < 3", 2, True),
    ("\"pop\" > 50", 2, False),
    ("", 1, False),
    ("@value >", 1, False),
    ("'text'", 1, True),
])
def test_rules_match_values_in_context(rule, value, expected):
    layer = memory_layer(rows=[(["a", 7, 0.5], None)])
    f = next(iter(layer.getFeatures()))
    ctx = OrvExpressionContextUtils.createFeatureBasedContext(f, layer.fields())
    assert OrvConditionalStyle(rule).matches(value, ctx) is expected


def test_matching_and_compressing_from_the_class():
    styles = [style("@value > 5", back="red"), style("@value > 1", back="blue", text="white"), style("@value < 0", text="green")]
    ctx = OrvExpressionContext()
    assert [s.backgroundColor().name() for s in OrvConditionalStyle.matchingConditionalStyles(styles, 6, ctx)] == ["#ff0000", "#0000ff"]
    assert OrvConditionalStyle.matchingConditionalStyle(styles, 3, ctx).backgroundColor() == QColor("blue")
    assert not OrvConditionalStyle.matchingConditionalStyle(styles, 0, ctx).isValid()
    both = OrvConditionalStyle.compressStyles(OrvConditionalStyle.matchingConditionalStyles(styles, 6, ctx))
    assert (both.backgroundColor(), both.textColor()) == (QColor("red"), QColor("white"))
    assert OrvConditionalStyle.matchingConditionalStyles([], 1, ctx) == []
    with pytest.raises(TypeError):
        OrvConditionalStyle.compressStyles([styles[0], "not a style"])


def test_layer_styles_copy_and_round_trip():
    layer = memory_layer()
    cs = layer.conditionalStyles()
    bold = QFont("Sans", 12)
    bold.setBold(True)
    row = style("@value > 5", back="#80ff0000", name="big")
    row.setFont(bold)
    cs.setRowStyles([row])
    cs.setFieldStyles("pop", [style("@value < 0", text="blue"), style("@value = 0")])
    copy = OrvConditionalLayerStyles(cs)
    cs.setRowStyles([])
    assert len(copy.rowStyles()) == 1 and cs.rowStyles() == []
    cs.setRowStyles([row])
    got = cs.fieldStyles("pop")
    got.clear()
    assert len(cs.fieldStyles("pop")) == 2 and cs.fieldStyles("nope") == []

    doc = QDomDocument()
    elem = doc.createElement("maplayer")
    doc.appendChild(elem)
    assert layer.writeLayerXML(elem, doc)
    other = OrvVectorLayer(URI, "copy", "memory")
    assert other.readLayerXML(elem)
    rows = other.conditionalStyles().rowStyles()
    assert [(s.name(), s.rule(), s.backgroundColor().name(QColor.HexArgb), s.font().bold()) for s in rows] == \
        [("big", "@value > 5", "#80ff0000", True)]
    assert [(s.rule(), s.textColor().isValid()) for s in other.conditionalStyles().fieldStyles("pop")] == \
        [("@value < 0", True), ("@value = 0", False)]


def test_style_owns_a_copy_of_its_symbol():
    s = OrvConditionalStyle()
    assert s.symbol() is None
    s.setSymbol(None)
    assert s.symbol() is None and s.isValid()
    marker = OrvMarkerSymbolV2.createSimple({"color": "255,0,0", "name": "square"})
    s.setSymbol(marker)
    held = s.symbol()
    # Its most derived type, and a copy: the caller's symbol stays apart.
    assert type(held) is OrvMarkerSymbolV2 and held is not marker
    marker.setColor(QColor("blue"))
    del marker
    assert s.symbol().color() == QColor("red")
    # Copies of the style, and styles passing through a layer's lists, carry their own copy.
    copy = OrvConditionalStyle(s)
    copy.symbol().setColor(QColor("green"))
    assert s.symbol().color() == QColor("red")
    cs = OrvConditionalLayerStyles()
    cs.setRowStyles([s, copy])
    assert [r.symbol().color().name() for r in cs.rowStyles()] == ["#ff0000", "#008000"]
    # The compressed style takes the first symbol it finds.
    assert OrvConditionalStyle.compressStyles([style("1"), copy, s]).symbol().color() == QColor("green")


def test_symbol_handles_outlive_their_style_and_replacement():
    s = OrvConditionalStyle()
    s.setSymbol(OrvLineSymbolV2.createSimple({"line_color": "0,0,255"}))
    old = s.symbol()
    # Replacing (or dropping) the symbol leaves Python's handle on the old one working.
    s.setSymbol(s.symbol())
    assert old.color() == QColor("blue") and s.symbol() is not old
    s.setSymbol(None)
    assert s.symbol() is None and old.color() == QColor("blue")
    s.setSymbol(OrvFillSymbolV2.createSimple({"color": "1,2,3"}))
    fill = s.symbol()
    del s
    assert fill.color() == QColor(1, 2, 3)


@pytest.mark.parametrize("make, kind", [
    (lambda: OrvMarkerSymbolV2.createSimple({"color": "10,200,30", "name": "circle", "size": "3"}), OrvMarkerSymbolV2),
    (lambda: OrvLineSymbolV2.createSimple({"line_color": "10,200,30", "line_width": "0.8"}), OrvLineSymbolV2),
    (lambda: OrvFillSymbolV2.createSimple({"color": "10,200,30"}), OrvFillSymbolV2),
    (lambda: None, type(None)),
])
def test_symbol_survives_the_xml_round_trip(make, kind):
    layer = memory_layer()
    s = style("@value > 1", back="yellow", name="sym")
    s.setSymbol(make())
    cs = layer.conditionalStyles()
    cs.setFieldStyles("pop", [s])
    doc = QDomDocument()
    elem = doc.createElement("maplayer")
    doc.appendChild(elem)
    assert layer.writeLayerXML(elem, doc)
    other = OrvVectorLayer(URI, "copy", "memory")
    assert other.readLayerXML(elem)
    back, = other.conditionalStyles().fieldStyles("pop")
    assert type(back.symbol()) is kind and back.name() == "sym"
    if back.symbol() is not None:
        assert back.symbol().color() == QColor(10, 200, 30)
    # Reading a style element without a symbol drops the one a style had.
    plain = QDomDocument()
    node = plain.createElement("n")
    style("1").writeXml(node, plain)
    back.readXml(node.firstChild())
    assert back.symbol() is None


def test_icon_previews_the_symbol():
    app = QCoreApplication.instance() or QApplication([])
    if not isinstance(app, QApplication):
        pytest.skip("another test made a non-GUI application")
    s = OrvConditionalStyle()
    assert s.icon().isNull()
    s.setSymbol(OrvFillSymbolV2.createSimple({"color": "0,255,0", "outline_style": "no"}))
    image = s.icon().toImage()
    assert (image.width(), image.height()) == (16, 16)
    green = sum(1 for x in range(16) for y in range(16) if QColor(image.pixel(x, y)) == QColor(0, 255, 0))
    assert green > 64
    preview = s.renderPreview().toImage()
    assert QColor(preview.pixel(8, 16)) == QColor(0, 255, 0)


def test_preview_paints_the_background():
    app = QCoreApplication.instance() or QApplication([])
    if not isinstance(app, QApplication):
        pytest.skip("another test made a non-GUI application")
    image = style("1", back="#00ff00").renderPreview().toImage()
    assert image.width() > 0 and QColor(image.pixel(0, 0)) == QColor("#00ff00")


def test_column_record_attributes():
    c = OrvAttributeTableConfig.ColumnConfig()
    assert (c.type, c.name, c.hidden, c.width) == (OrvAttributeTableConfig.Field, "", False, -1)
    c.hidden = 2
    assert c.hidden is True
    c.hidden = 0
    assert c.hidden is False
    c.type = 1
    assert c.type == OrvAttributeTableConfig.Action
    c.width = 40
    with pytest.raises(TypeError):
        c.width = "wide"
    assert c.width == 40


def test_table_config_columns_update_and_round_trip():
    layer = memory_layer()
    cfg = layer.attributeTableConfig()
    # A new layer's configuration lists its fields and a hidden action column.
    assert [(c.type, c.name, c.hidden) for c in cfg.columns()] == \
        [(0, "name", False), (0, "pop", False), (0, "ratio", False), (1, "", True)]
    assert not cfg.actionWidgetVisible()
    cols = cfg.columns()
    with pytest.raises(TypeError):
        cfg.setColumns(tuple(cols))
    with pytest.raises(TypeError):
        cfg.setColumns(cols + [1])
    cols.reverse()
    cfg.setColumns(cols)
    cfg.setColumnHidden(1, True)
    cfg.setColumnWidth(2, 120)
    cfg.setActionWidgetVisible(True)
    cfg.setActionWidgetStyle(OrvAttributeTableConfig.ButtonList)
    cfg.setSortExpression('"pop" * 2')
    cfg.setSortOrder(Qt.DescendingOrder)
    assert [cfg.mapVisibleColumnToIndex(i) for i in range(4)] == [0, 2, 3, -1]
    copy = OrvAttributeTableConfig(cfg)
    cfg.setSortExpression("changed")
    cfg.setColumns([])
    assert copy.sortExpression() == '"pop" * 2' and len(copy.columns()) == 4
    with pytest.raises(TypeError):
        copy.setSortOrder(OrvAttributeTableConfig.DropDown)
    layer.setAttributeTableConfig(copy)

    doc = QDomDocument()
    elem = doc.createElement("maplayer")
    doc.appendChild(elem)
    assert layer.writeLayerXML(elem, doc)
    other = OrvVectorLayer(URI, "copy", "memory")
    assert other.readLayerXML(elem)
    got = other.attributeTableConfig()
    assert [(c.type, c.name, c.hidden, c.width) for c in got.columns()] == \
        [(1, "", False, -1), (0, "ratio", True, -1), (0, "pop", False, 120), (0, "name", False, -1)]
    assert (got.actionWidgetStyle(), got.sortExpression(), got.sortOrder(), got.actionWidgetVisible()) == \
        (OrvAttributeTableConfig.ButtonList, '"pop" * 2', Qt.DescendingOrder, True)
    # Fields that are gone lose their column, new ones get one.
    fewer = OrvVectorLayer("Point?crs=EPSG:4326&field=pop:integer&field=extra:string", "f", "memory")
    got.update(fewer.fields())
    assert [c.name for c in got.columns()] == ["", "pop", "extra"]
