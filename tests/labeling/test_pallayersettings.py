"""The layer label settings record: attributes, stored forms, data-defined
properties and size computations."""
import pytest
from PyQt5.QtCore import QPointF
from PyQt5.QtGui import QColor, QFont, QFontMetricsF
from PyQt5.QtXml import QDomDocument

from orvo._core import (OrvDataDefined, OrvFeature, OrvMapUnitScale, OrvPalLayerSettings, OrvPoint,
                        OrvRenderContext)

from labeling_helpers import make_layer, point


def test_copy_is_independent_and_none_refused():
    s = OrvPalLayerSettings()
    s.fieldName = "name"
    c = OrvPalLayerSettings(s)
    c.fieldName = "other"
    c.textColor = QColor(1, 2, 3)
    assert s.fieldName == "name" and s.textColor != QColor(1, 2, 3)
    with pytest.raises(TypeError):
        OrvPalLayerSettings(None)


def test_value_attributes_refer_into_the_record():
    s = OrvPalLayerSettings()
    assert s.textColor is s.textColor
    c = s.textColor
    s.textColor = QColor(1, 2, 3)
    assert (c.red(), c.green(), c.blue()) == (1, 2, 3)
    s.shapeSize.setX(5.0)
    assert s.shapeSize.x() == 5.0
    s.ptZero.setX(1.0)
    assert s.ptZero.x() == 1.0
    for name in ("fontSizeMapUnitScale", "textFont"):
        with pytest.raises(TypeError):
            setattr(s, name, None)


@pytest.mark.parametrize("name, value, expected", [
    ("enabled", 2, True),
    ("enabled", 0, False),
    ("decimals", 2 ** 32 + 3, 3),
    ("placement", 99, 99),
    ("placement", OrvPalLayerSettings.ShapeSVG, 4),
    ("placementFlags", OrvPalLayerSettings.AboveLine | OrvPalLayerSettings.MapOrientation, 10),
    ("dist", 3, 3.0),
])
def test_scalar_attribute_families(name, value, expected):
    s = OrvPalLayerSettings()
    setattr(s, name, value)
    assert getattr(s, name) == expected


def test_flag_refuses_none_and_keeps_its_value():
    s = OrvPalLayerSettings()
    s.enabled = True
    with pytest.raises(TypeError):
        s.enabled = None
    assert s.enabled is True


def test_enumeration_attribute_reads_as_its_enumeration():
    s = OrvPalLayerSettings()
    s.placement = OrvPalLayerSettings.Curved
    assert isinstance(s.placement, OrvPalLayerSettings.Placement)
    assert isinstance(s.bufferJoinStyle, int)


def test_pointer_attribute_keeps_the_object():
    s = OrvPalLayerSettings()
    f = OrvFeature()
    f.setFeatureId(7)
    s.mCurFeat = f
    del f
    assert s.mCurFeat.id() == 7
    s.mCurFeat = None
    assert s.mCurFeat is None


POINTER_MEMBERS = [("OrvPalLayerSettings", m) for m in ("ct", "xform", "mCurFeat", "extentGeom")] + \
                  [("OrvDiagramLayerSettings", m) for m in ("ct", "xform", "renderer")]


def test_pointer_attributes_refuse_other_types(run_cases):
    cases = ["setattr(%s(), %r, %s)" % (cls, member, bad)
             for cls, member in POINTER_MEMBERS for bad in ("5", "'text'", "2.5", "OrvPoint(1, 2)")]
    cases += ["getattr(%s(), %r)" % pair for pair in POINTER_MEMBERS]
    results = run_cases(cases)
    assert {c: r.split(":")[0] for c, r in results.items() if c.startswith("set")} == \
        {c: "raised TypeError" for c in cases if c.startswith("set")}
    assert set(r for c, r in results.items() if c.startswith("get")) == {"None"}


def test_data_defined_map_reads_and_writes():
    s = OrvPalLayerSettings()
    s.setDataDefinedProperty(OrvPalLayerSettings.Size, True, True, '"v" * 2', "v")
    a, b = s.dataDefinedProperties, s.dataDefinedProperties
    assert a is not b and list(a) == list(b) == [OrvPalLayerSettings.Size]
    dd = s.dataDefinedProperty(OrvPalLayerSettings.Size)
    assert dd.expressionString() == '"v" * 2' and dd.field() == "v"
    dd.setActive(False)
    assert not s.dataDefinedIsActive(OrvPalLayerSettings.Size)
    assert s.dataDefinedUseExpression(OrvPalLayerSettings.Size)
    assert s.dataDefinedMap(OrvPalLayerSettings.Size)
    # A written dictionary is copied: the objects stay Python's.
    mine = OrvDataDefined(True, False, "", "name")
    s.dataDefinedProperties = {OrvPalLayerSettings.Color: mine}
    del s
    assert mine.field() == "name"
    s = OrvPalLayerSettings()
    s.dataDefinedProperties = {OrvPalLayerSettings.Color: mine}
    s.dataDefinedProperties = {}
    assert s.dataDefinedProperties == {} and mine.isActive()
    s.setDataDefinedProperty(OrvPalLayerSettings.Show, True, True, "1", "")
    s.removeAllDataDefinedProperties()
    assert s.dataDefinedProperties == {}
    with pytest.raises(TypeError):
        s.dataDefinedProperties = {OrvPalLayerSettings.Color: None}


def configured():
    s = OrvPalLayerSettings()
    s.enabled = True
    s.fieldName = "name"
    s.textColor = QColor(10, 20, 30, 40)
    s.bufferSize = 2.5
    s.placement = OrvPalLayerSettings.Curved
    s.placementFlags = 5
    s.shapeSize = QPointF(3, 4)
    s.wrapChar = "|"
    s.scaleMax = 5000
    s.setDataDefinedProperty(OrvPalLayerSettings.Color, True, True, "'red'", "")
    # What a font's text form leaves out is stored too.
    s.textFont.setLetterSpacing(QFont.AbsoluteSpacing, 1.5)
    s.textFont.setWordSpacing(4.0)
    s.textFont.setCapitalization(QFont.SmallCaps)
    s.textFont.setPointSizeF(13.0)
    return s


def check(r):
    assert r.enabled and r.fieldName == "name"
    assert r.textColor == QColor(10, 20, 30, 40)
    assert r.bufferSize == 2.5 and r.placement == OrvPalLayerSettings.Curved and r.placementFlags == 5
    assert (r.shapeSize.x(), r.shapeSize.y()) == (3, 4) and r.wrapChar == "|" and r.scaleMax == 5000
    assert r.dataDefinedProperty(OrvPalLayerSettings.Color).expressionString() == "'red'"
    f = r.textFont
    assert (f.letterSpacingType(), f.letterSpacing(), f.wordSpacing()) == (QFont.AbsoluteSpacing, 1.5, 4.0)
    assert (f.capitalization(), f.pointSizeF()) == (QFont.SmallCaps, 13.0)


def test_layer_round_trip():
    vl = make_layer("Point", [point(1, 1)])
    assert not OrvPalLayerSettings.fromLayer(vl).enabled
    configured().writeToLayer(vl)
    check(OrvPalLayerSettings.fromLayer(vl))
    r = OrvPalLayerSettings()
    r.readFromLayer(vl)
    check(r)
    assert not OrvPalLayerSettings.fromLayer(None).enabled


def test_xml_round_trip_and_truncated_xml():
    doc = QDomDocument()
    elem = configured().writeXml(doc)
    r = OrvPalLayerSettings()
    r.readXml(elem)
    check(r)
    text = doc.toString() if not doc.documentElement().isNull() else ""
    doc.appendChild(elem)
    text = doc.toString()
    broken = QDomDocument()
    broken.setContent(text[: len(text) // 2])
    r = OrvPalLayerSettings()
    r.readXml(broken.documentElement())  # a null element: defaults
    assert not r.enabled


def test_calculate_label_size():
    """A label is as wide as its longest line's advance and as high as its ink:
    from the top of the first line's glyphs to the bottom of the last line's,
    the lines spaced by the font's height."""
    s = OrvPalLayerSettings()
    fm = QFontMetricsF(QFont("DejaVu Sans", 12))
    w, h = s.calculateLabelSize(fm, "abc")
    ink = fm.tightBoundingRect("abc")
    assert w == pytest.approx(fm.horizontalAdvance("abc")) and h == pytest.approx(-ink.top())
    assert h < fm.ascent() + fm.descent()
    _, h_desc = s.calculateLabelSize(fm, "Agy")
    assert h_desc == pytest.approx(fm.tightBoundingRect("Agy").height())
    s.wrapChar = "|"
    w2, h2 = s.calculateLabelSize(fm, "abc|gy")
    assert w2 == pytest.approx(w)
    assert h2 == pytest.approx(-ink.top() + fm.ascent() + fm.descent() + fm.tightBoundingRect("gy").bottom())
    # Blanks have no ink: they claim the font's line box.
    assert s.calculateLabelSize(fm, "   ")[1] == pytest.approx(fm.ascent() + fm.descent())
    assert s.calculateLabelSize(None, "abc") == (0.0, 0.0)
    with pytest.raises(TypeError):
        s.calculateLabelSize(metrics=fm, text="abc")


def test_size_to_pixel():
    s = OrvPalLayerSettings()
    ctx = OrvRenderContext()
    ctx.setScaleFactor(96 / 25.4)
    assert s.scaleToPixelContext(2.0, ctx, OrvPalLayerSettings.MM) == pytest.approx(2 * 96 / 25.4)
    assert s.sizeToPixel(2.0, ctx, OrvPalLayerSettings.MM) == round(2 * 96 / 25.4)
    assert s.scaleToPixelContext(72.0, ctx, OrvPalLayerSettings.Points) == pytest.approx(96, rel=1e-6)
    scale = OrvMapUnitScale()
    scale.maxSizeMMEnabled = True
    scale.maxSizeMM = 1.0
    assert s.scaleToPixelContext(1e6, ctx, OrvPalLayerSettings.MapUnits, mapUnitScale=scale) == pytest.approx(96 / 25.4)
    with pytest.raises(TypeError):
        s.registerFeature(OrvFeature(), None)


def test_label_expression_and_update_string():
    s = OrvPalLayerSettings()
    s.fieldName = '"a" || \'x\''
    e = s.getLabelExpression()
    assert e.expression() == s.fieldName
    assert s.updateDataDefinedString('"field"').count("~~") == 3
