"""Map units and rectangles as XML elements: rectangles come back exactly,
written as the shortest text that reads back (the digits of Python's repr)."""
import math
import re

import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import Orvo, OrvRectangle, OrvXmlUtils

AWKWARD = [0.1 + 0.2, 1 / 3, -2 / 3, 5e-324, 1.7976931348623157e308, 123456789.12345679,
           -0.0, math.pi * 1e7, 2.5, 1e21, 4.35, 1e-7]


def significant_digits(text):
    mantissa = re.split("[eE]", text.lstrip("-"))[0].replace(".", "").lstrip("0")
    return len(mantissa.rstrip("0")) or 1


@pytest.mark.parametrize("value", AWKWARD)
def test_rectangle_coordinates_read_back_exactly_in_shortest_text(value):
    doc = QDomDocument()
    rect = OrvRectangle()
    rect.setXMinimum(value)
    rect.setYMinimum(-value)
    rect.setXMaximum(value * 2 if math.isfinite(value * 2) else value)
    rect.setYMaximum(7.0)
    element = OrvXmlUtils.writeRectangle(rect, doc)
    assert element.tagName() == "extent"

    text = element.firstChildElement("xmin").text()
    assert float(text) == value and math.copysign(1, float(text)) == math.copysign(1, value)
    # As short as Python's own shortest round-trip form, never padded to
    # 17 digits nor cut to 6.
    assert significant_digits(text) == significant_digits(repr(value))

    back = OrvXmlUtils.readRectangle(element)
    assert (back.xMinimum(), back.yMinimum(), back.xMaximum(), back.yMaximum()) == \
        (rect.xMinimum(), rect.yMinimum(), rect.xMaximum(), rect.yMaximum())


def test_read_rectangle_gives_a_new_object_each_call_and_zero_for_missing_parts():
    doc = QDomDocument()
    doc.setContent("<extent><xmin>1.5</xmin><ymax>bad</ymax></extent>")
    element = doc.documentElement()
    first, second = OrvXmlUtils.readRectangle(element), OrvXmlUtils.readRectangle(element)
    assert first is not second
    assert (first.xMinimum(), first.yMinimum(), first.xMaximum(), first.yMaximum()) == (1.5, 0, 0, 0)


@pytest.mark.parametrize("unit", [Orvo.Meters, Orvo.Feet, Orvo.Degrees, Orvo.NauticalMiles,
                                  Orvo.Kilometers, Orvo.Yards, Orvo.Miles, Orvo.UnknownUnit])
def test_map_units_round_trip(unit):
    doc = QDomDocument()
    element = OrvXmlUtils.writeMapUnits(unit, doc)
    assert element.tagName() == "units"
    read = OrvXmlUtils.readMapUnits(element)
    assert isinstance(read, Orvo.UnitType) and read == unit


@pytest.mark.parametrize("text, unit", [("meters", Orvo.Meters), ("0", Orvo.Meters), ("2", Orvo.Degrees),
                                        ("furlongs", Orvo.UnknownUnit), ("", Orvo.UnknownUnit),
                                        ("5", Orvo.UnknownUnit)])
def test_map_units_read_from_names_and_old_numbers(text, unit):
    doc = QDomDocument()
    doc.setContent("<units>%s</units>" % text)
    assert OrvXmlUtils.readMapUnits(doc.documentElement()) == unit


@pytest.mark.parametrize("call", [
    lambda: OrvXmlUtils.readMapUnits(None),
    lambda: OrvXmlUtils.readRectangle(None),
    lambda: OrvXmlUtils.writeRectangle(OrvRectangle(), None),
    lambda: OrvXmlUtils.writeRectangle(None, QDomDocument()),
    lambda: OrvXmlUtils.writeMapUnits(Orvo.Meters, None),
])
def test_none_for_an_element_rectangle_or_document_is_refused(call):
    with pytest.raises(TypeError):
        call()
