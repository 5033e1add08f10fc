"""Diagram settings records: defaults, attribute conversions, copies and XML."""
import pytest

from PyQt5.QtGui import QColor, QFont
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvDiagramInterpolationSettings, OrvDiagramSettings, OrvMapUnitScale, OrvSymbolV2


def test_defaults():
    s = OrvDiagramSettings()
    assert s.enabled is True
    assert not s.size.isValid() and (s.size.width(), s.size.height()) == (-1.0, -1.0)
    assert (s.angleOffset, s.barWidth, s.scaleByArea) == (1440, 5.0, True)
    assert (s.minScaleDenominator, s.maxScaleDenominator, s.minimumSize) == (-1.0, -1.0, 0.0)
    assert s.sizeType == OrvSymbolV2.MM and isinstance(s.sizeType, OrvSymbolV2.OutputUnit)
    assert not isinstance(s.sizeType, OrvDiagramSettings.SizeType)
    assert s.sizeScale == OrvMapUnitScale() and s.lineSizeScale == OrvMapUnitScale()
    assert not s.backgroundColor.isValid() and not s.penColor.isValid()
    assert s.categoryColors == [] and s.categoryAttributes == [] and s.categoryLabels == []
    assert s.diagramOrientation == OrvDiagramSettings.Up and s.labelPlacementMethod == OrvDiagramSettings.Height
    assert OrvDiagramSettings() != OrvDiagramSettings()   # identity
    i = OrvDiagramInterpolationSettings()
    assert (i.classificationAttributeIsExpression, i.lowerValue, i.upperValue, i.classificationAttribute) == (False, 0.0, 0.0, 0)
    assert not i.lowerSize.isValid() and not i.upperSize.isValid()


def test_enumerations():
    assert OrvDiagramSettings.XHeight == 1 and OrvDiagramSettings.MapUnits == 1
    assert (OrvDiagramSettings.Up, OrvDiagramSettings.Down, OrvDiagramSettings.Left, OrvDiagramSettings.Right) == (0, 1, 2, 3)


@pytest.mark.parametrize("attr, value, expected", [
    ("sizeType", 7, 7),
    ("lineSizeUnit", OrvSymbolV2.Pixel, 3),
    ("enabled", 2, True),
    ("scaleByArea", 0, False),
    ("transparency", 2 ** 32 + 5, 5),        # the low 32 bits
    ("angleOffset", -720, -720),
    ("penWidth", 3, 3.0),
    ("diagramOrientation", 9, 9),
])
def test_attribute_writes(attr, value, expected):
    s = OrvDiagramSettings()
    setattr(s, attr, value)
    assert getattr(s, attr) == expected
    if attr == "sizeType":
        assert isinstance(s.sizeType, OrvSymbolV2.OutputUnit)


@pytest.mark.parametrize("attr, value, error", [
    ("categoryColors", None, TypeError),
    ("penWidth", "wide", TypeError),
    ("enabled", "yes", TypeError),
    ("font", None, TypeError),
    ("size", None, TypeError),
])
def test_failed_writes_keep_value(attr, value, error):
    s = OrvDiagramSettings()
    s.categoryColors = [QColor(1, 2, 3)]
    before = getattr(s, attr)
    before = list(before) if isinstance(before, list) else before
    with pytest.raises(error):
        setattr(s, attr, value)
    after = getattr(s, attr)
    assert (list(after) if isinstance(after, list) else after) == before


def test_wrapped_members_live_in_the_record():
    s = OrvDiagramSettings()
    f = s.font
    assert s.font is f
    f.setPointSize(20)
    s.size.setWidth(12.5)
    s.sizeScale.minScale = 3.0
    copy = OrvDiagramSettings(s)
    assert copy.font.pointSize() == 20 and copy.size.width() == 12.5 and copy.sizeScale.minScale == 3.0
    # The copy is independent afterwards.
    copy.font.setPointSize(8)
    copy.categoryLabels = ["x"]
    assert s.font.pointSize() == 20 and s.categoryLabels == []


def test_list_members_are_new_lists():
    s = OrvDiagramSettings()
    s.categoryLabels = ["a", "b"]
    got = s.categoryLabels
    got.append("c")
    assert s.categoryLabels == ["a", "b"]
    assert s.categoryLabels is not s.categoryLabels
    s.categoryColors = [QColor(255, 0, 0), QColor("#00ff00")]
    assert [c.name() for c in s.categoryColors] == ["#ff0000", "#00ff00"]
    with pytest.raises(TypeError):
        OrvDiagramSettings(None)


def xml_of(s):
    doc = QDomDocument()
    root = doc.createElement("renderer")
    doc.appendChild(root)
    s.writeXML(root, doc, None)
    return doc, root


def test_xml_round_trip_keeps_every_member():
    s = OrvDiagramSettings()
    s.enabled = False
    s.font = QFont("DejaVu Sans", 13)
    s.categoryAttributes = ["pop", '"area" * 2']
    s.categoryColors = [QColor(10, 20, 30, 40), QColor(200, 100, 50)]
    s.categoryLabels = ["Population", "Twice the area"]
    s.size.setWidth(7.5)
    s.size.setHeight(9.25)
    s.sizeType = OrvSymbolV2.MapUnit
    s.sizeScale.minScale = 1000.0
    s.lineSizeUnit = OrvSymbolV2.Pixel
    s.backgroundColor = QColor(1, 2, 3, 4)
    s.penColor = QColor(5, 6, 7)
    s.penWidth = 0.75
    s.labelPlacementMethod = OrvDiagramSettings.XHeight
    s.diagramOrientation = OrvDiagramSettings.Left
    s.barWidth = 3.5
    s.transparency = 100
    s.scaleByArea = False
    s.angleOffset = 720
    s.scaleBasedVisibility = True
    s.minScaleDenominator = 500.0
    s.maxScaleDenominator = 20000.0
    s.minimumSize = 1.5
    doc, root = xml_of(s)
    back = OrvDiagramSettings()
    back.readXML(root, None)
    for name in ("enabled", "categoryAttributes", "categoryLabels", "sizeType", "lineSizeUnit", "penWidth", "labelPlacementMethod",
                 "diagramOrientation", "barWidth", "transparency", "scaleByArea", "angleOffset", "scaleBasedVisibility",
                 "minScaleDenominator", "maxScaleDenominator", "minimumSize"):
        assert getattr(back, name) == getattr(s, name), name
    assert [c.getRgb() for c in back.categoryColors] == [c.getRgb() for c in s.categoryColors]
    assert back.backgroundColor.getRgb() == (1, 2, 3, 4) and back.penColor.getRgb() == (5, 6, 7, 255)
    assert (back.size.width(), back.size.height()) == (7.5, 9.25)
    assert back.sizeScale.minScale == 1000.0
    assert back.font.family() == s.font.family() and back.font.pointSize() == 13


@pytest.mark.parametrize("text", [
    '<DiagramCategory width="abc" height="nan" transparency="99999" diagramOrientation="Sideways" penWidth="-3" '
    'labelPlacementMethod="42" sizeType="Parsecs"/>',
    '<DiagramCategory/>',
    '<other/>',
])
def test_hostile_xml_keeps_sound_values(text):
    doc = QDomDocument()
    assert doc.setContent(text)[0]
    s = OrvDiagramSettings()
    s.readXML(doc.documentElement(), None)
    assert s.transparency in (0, 255)
    assert s.diagramOrientation == OrvDiagramSettings.Up
    assert s.penWidth >= 0 and s.labelPlacementMethod in (0, 1)
    assert s.sizeType == OrvSymbolV2.MM
    assert (s.size.width(), s.size.height()) == (-1.0, -1.0)
