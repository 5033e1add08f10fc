"""Data-defined properties of layout items written to and read from XML
through the composer utilities, with Python dicts standing for the maps."""
import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvComposerObject as O, OrvComposerUtils as U, OrvDataDefined

NAMES = {O.PositionX: "dataDefinedPositionX", O.Transparency: "dataDefinedTransparency",
         O.ItemRotation: "dataDefinedRotation"}


def written():
    doc = QDomDocument()
    elem = doc.createElement("ComposerItem")
    doc.appendChild(elem)
    defined = {O.PositionX: OrvDataDefined(True, True, "10 + 5", ""),
               O.Transparency: OrvDataDefined(True, False, "", "alpha"),
               O.ItemRotation: None}
    U.writeDataDefinedPropertyMap(elem, doc, NAMES, defined)
    return doc, elem


def test_write_then_read_round_trip():
    doc, elem = written()
    # The caller's own element is written into; only defined properties appear.
    tags = [elem.childNodes().at(i).toElement().tagName() for i in range(elem.childNodes().count())]
    assert sorted(tags) == ["dataDefinedPositionX", "dataDefinedTransparency"]

    # A definition already in the dict is filled in place; missing ones are
    # made, owned by Python, and returned in the dict.
    kept = OrvDataDefined()
    read = {O.PositionX: kept}
    U.readDataDefinedPropertyMap(elem, NAMES, read)
    assert read[O.PositionX] is kept
    assert (kept.isActive(), kept.expressionString()) == (True, "10 + 5")
    assert read[O.Transparency].field() == "alpha"
    assert O.ItemRotation not in read

    # Writing again replaces the elements rather than adding to them.
    U.writeDataDefinedPropertyMap(elem, doc, NAMES, read)
    assert elem.childNodes().count() == 2


@pytest.mark.parametrize("names, defined", [
    ({O.PositionX: 5}, {}),
    ({"x": "dataDefinedPositionX"}, {}),
    (NAMES, {O.PositionX: "10 + 5"}),
    ([], {}),
    (NAMES, None),
])
def test_maps_of_the_wrong_kind_are_refused(names, defined):
    doc, elem = written()
    with pytest.raises(TypeError):
        U.readDataDefinedPropertyMap(elem, names, defined)
    with pytest.raises(TypeError):
        U.writeDataDefinedPropertyMap(elem, doc, names, defined)


def test_read_one_property_into_a_dict():
    doc, elem = written()
    read = {}
    U.readDataDefinedProperty(O.PositionX, elem.firstChildElement("dataDefinedPositionX"), read)
    assert read[O.PositionX].expressionString() == "10 + 5"
