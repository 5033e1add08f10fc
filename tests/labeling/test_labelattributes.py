"""The attribute set of an old-style label: values, their is-set flags, the
copy, and the alignment and unit names."""
import pytest
from PyQt5.QtCore import Qt
from PyQt5.QtGui import QColor

from orvo._core import OrvLabelAttributes

# (setter, arguments, {getter: expected}, is-set query or None)
VALUES = [
    ("setText", ("Main St",), {"text": "Main St"}, "textIsSet"),
    ("setFamily", ("Orvo Family",), {"family": "Orvo Family"}, "familyIsSet"),
    ("setSize", (10.5, OrvLabelAttributes.MapUnits), {"size": 10.5, "sizeType": 0}, "sizeIsSet"),
    ("setBold", (True,), {"bold": True}, "boldIsSet"),
    ("setItalic", (True,), {"italic": True}, "italicIsSet"),
    ("setUnderline", (True,), {"underline": True}, "underlineIsSet"),
    ("setStrikeOut", (True,), {"strikeOut": True}, "strikeOutIsSet"),
    ("setColor", (QColor(10, 20, 30, 40),), {"color": QColor(10, 20, 30, 40)}, "colorIsSet"),
    ("setOffset", (1.5, -2.5, OrvLabelAttributes.MapUnits), {"xOffset": 1.5, "yOffset": -2.5, "offsetType": 0}, "offsetIsSet"),
    ("setAngle", (33.0,), {"angle": 33.0}, "angleIsSet"),
    ("setAutoAngle", (True,), {"angleIsAuto": True}, None),
    ("setAlignment", (int(Qt.AlignLeft | Qt.AlignTop),), {"alignment": int(Qt.AlignLeft | Qt.AlignTop)}, "alignmentIsSet"),
    ("setBufferEnabled", (True,), {"bufferEnabled": True}, None),
    ("setBufferSize", (2.5, OrvLabelAttributes.MapUnits), {"bufferSize": 2.5, "bufferSizeType": 0}, "bufferSizeIsSet"),
    ("setBufferColor", (QColor("yellow"),), {"bufferColor": QColor("yellow")}, "bufferColorIsSet"),
    ("setBufferStyle", (Qt.Dense4Pattern,), {"bufferStyle": Qt.Dense4Pattern}, "bufferStyleIsSet"),
    ("setBorderWidth", (3,), {"borderWidth": 3}, "borderWidthIsSet"),
    ("setBorderColor", (QColor("blue"),), {"borderColor": QColor("blue")}, "borderColorIsSet"),
    ("setBorderStyle", (Qt.DashLine,), {"borderStyle": Qt.DashLine}, "borderStyleIsSet"),
    ("setMultilineEnabled", (True,), {"multilineEnabled": True}, None),
    ("setSelectedOnly", (True,), {"selectedOnly": True}, None),
]

GETTERS = sorted({g for _, _, got, _ in VALUES for g in got} | {"angleIsAuto"})
IS_SET = sorted({q for *_, q in VALUES if q})


def snapshot(a):
    return {name: getattr(a, name)() for name in GETTERS + IS_SET}


def test_default_sets_every_value_and_plain_sets_none():
    full = OrvLabelAttributes()
    assert all(getattr(full, q)() for q in IS_SET)
    assert snapshot(OrvLabelAttributes(True)) == snapshot(full)
    plain = OrvLabelAttributes(False)
    assert not any(getattr(plain, q)() for q in IS_SET)
    assert snapshot(OrvLabelAttributes(**{"def": False})) == snapshot(plain)
    with pytest.raises(TypeError):
        OrvLabelAttributes(def_=False)
    # The plain label of a full set: black text, centred, in points.
    assert full.color() == QColor(0, 0, 0)
    assert full.sizeType() == OrvLabelAttributes.PointUnits and full.size() > 0
    assert full.alignment() == int(Qt.AlignCenter)
    assert not full.bufferEnabled()


@pytest.mark.parametrize("setter, args, expected, is_set", VALUES, ids=[v[0] for v in VALUES])
def test_each_value_round_trips_and_marks_itself_set(setter, args, expected, is_set):
    a = OrvLabelAttributes(False)
    before = snapshot(a)
    assert getattr(a, setter)(*args) is None
    for getter, value in expected.items():
        got = getattr(a, getter)()
        assert got == value and type(got) is type(value), getter
    after = snapshot(a)
    changed = {k for k in after if after[k] != before[k]}
    # Nothing but the value itself and its is-set flag changes.
    assert changed <= set(expected) | ({is_set} if is_set else set())
    if is_set:
        assert after[is_set] and not before[is_set]


def test_copy_answers_as_its_source_and_is_independent():
    src = OrvLabelAttributes(False)
    for setter, args, _, _ in VALUES[::2]:
        getattr(src, setter)(*args)
    copy = OrvLabelAttributes(src)
    assert snapshot(copy) == snapshot(src)
    copy.setText("other")
    copy.setColor(QColor("red"))
    assert src.text() == "Main St" and src.colorIsSet() is False
    with pytest.raises(TypeError):
        OrvLabelAttributes(None)


def test_unit_types_are_plain_ints():
    a = OrvLabelAttributes(False)
    a.setSize(10.0, OrvLabelAttributes.PointUnits)
    b = OrvLabelAttributes(False)
    b.setSize(10.0, 1)
    assert a.sizeType() == b.sizeType() == 1 and type(a.sizeType()) is int


@pytest.mark.parametrize("bad", [
    ("setColor", (None,)), ("setSize", ("ten", 1)), ("setText", (1,)), ("setBufferStyle", (1.5,)),
])
def test_bad_arguments_raise_type_error(bad):
    name, args = bad
    with pytest.raises(TypeError):
        getattr(OrvLabelAttributes(), name)(*args)


ALIGNMENTS = {
    "center": Qt.AlignCenter,
    "aboveleft": Qt.AlignRight | Qt.AlignBottom,
    "belowleft": Qt.AlignRight | Qt.AlignTop,
    "aboveright": Qt.AlignLeft | Qt.AlignBottom,
    "belowright": Qt.AlignLeft | Qt.AlignTop,
    "left": Qt.AlignRight | Qt.AlignVCenter,
    "right": Qt.AlignLeft | Qt.AlignVCenter,
    "above": Qt.AlignBottom | Qt.AlignHCenter,
    "below": Qt.AlignTop | Qt.AlignHCenter,
}


@pytest.mark.parametrize("name", sorted(ALIGNMENTS))
def test_alignment_names_round_trip(name):
    code = OrvLabelAttributes.alignmentCode(name)
    assert code == int(ALIGNMENTS[name])
    assert OrvLabelAttributes.alignmentName(code) == name
    assert OrvLabelAttributes.alignmentCode(name.upper()) == code


def test_unknown_alignment_and_units_fall_back():
    assert OrvLabelAttributes.alignmentCode("sideways") == int(Qt.AlignCenter)
    assert OrvLabelAttributes.alignmentName(0) == "center"
    assert OrvLabelAttributes.alignmentName(12345) == "center"
    assert OrvLabelAttributes.unitsName(OrvLabelAttributes.MapUnits) == "mu"
    assert OrvLabelAttributes.unitsName(OrvLabelAttributes.PointUnits) == "pt"
    assert OrvLabelAttributes.unitsCode("mu") == OrvLabelAttributes.MapUnits
    assert OrvLabelAttributes.unitsCode("pt") == OrvLabelAttributes.PointUnits
    assert OrvLabelAttributes.unitsCode("furlongs") == OrvLabelAttributes.PointUnits
    # Static: callable on an instance too.
    assert OrvLabelAttributes().unitsCode("mu") == 0
