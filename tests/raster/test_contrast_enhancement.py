"""Contrast enhancement and its functions: display values of every
algorithm worked out by hand, the limits of each data type, functions
written in Python and reached from the enhancement, ownership of a
function handed over, and the XML round trip."""
import numpy as np
import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import (Orvo, OrvClipToMinMaxEnhancement, OrvContrastEnhancement, OrvContrastEnhancementFunction,
                        OrvLinearMinMaxEnhancement, OrvLinearMinMaxEnhancementWithClip)

CE = OrvContrastEnhancement


@pytest.mark.parametrize("dtype, lo, hi", [
    (Orvo.Byte, 0, 255),
    (Orvo.UInt16, 0, 65535),
    (Orvo.Int16, -32768, 32767),
    (Orvo.UInt32, 0, 4294967295),
    (Orvo.Int32, -2147483648, 2147483647),
    (Orvo.Float32, -float(np.finfo(np.float32).max), float(np.finfo(np.float32).max)),
    (Orvo.Float64, -float(np.finfo(np.float64).max), float(np.finfo(np.float64).max)),
])
def test_limits_of_data_types(dtype, lo, hi):
    assert CE.minimumValuePossible(dtype) == lo
    assert CE.maximumValuePossible(dtype) == hi
    e = CE(theDatatype=dtype)
    assert (e.minimumValue(), e.maximumValue()) == (lo, hi)


def stretch(v, lo, hi):
    return int(np.clip(np.floor(255.0 * (v - lo) / (hi - lo) + 0.5), 0, 255))


@pytest.mark.parametrize("algorithm", [CE.StretchToMinimumMaximum, CE.StretchAndClipToMinimumMaximum,
                                       CE.ClipToMinimumMaximum, CE.NoEnhancement])
@pytest.mark.parametrize("dtype", [Orvo.Byte, Orvo.UInt16, Orvo.Float32])
def test_enhance_by_hand(algorithm, dtype):
    e = CE(dtype)
    e.setMinimumValue(20.0)
    e.setMaximumValue(120.0, generateTable=False)
    e.setContrastEnhancementAlgorithm(algorithm)
    assert e.contrastEnhancementAlgorithm() == algorithm
    lo, hi = CE.minimumValuePossible(dtype), CE.maximumValuePossible(dtype)
    for v in (0.0, 19.0, 20.0, 21.0, 70.0, 119.0, 120.0, 200.0, 255.0):
        if algorithm in (CE.StretchToMinimumMaximum, CE.StretchAndClipToMinimumMaximum):
            want = stretch(v, 20.0, 120.0)
        elif dtype == Orvo.Byte:
            want = int(v)
        else:
            want = stretch(v, lo, hi)
        assert e.enhanceContrast(v) == want, v
        inside = 20.0 <= v <= 120.0
        shown = inside if algorithm in (CE.StretchAndClipToMinimumMaximum, CE.ClipToMinimumMaximum) else True
        assert e.isValueInDisplayableRange(v) == shown, v


def test_table_and_direct_paths_agree():
    # Byte and 16-bit types work from a table; a table-less call gives the same.
    for dtype in (Orvo.Byte, Orvo.Int16):
        with_table = CE(dtype)
        without = CE(dtype)
        for e, gen in ((with_table, True), (without, False)):
            e.setMinimumValue(-7.0, gen)
            e.setMaximumValue(90.0, gen)
            e.setContrastEnhancementAlgorithm(CE.StretchToMinimumMaximum, gen)
        for v in range(-10, 256, 7):
            assert with_table.enhanceContrast(v) == without.enhanceContrast(v) == stretch(v, -7.0, 90.0)
    assert CE().enhanceContrast(float("nan")) == 0


def test_algorithm_names():
    names = ["NoEnhancement", "StretchToMinimumMaximum", "StretchAndClipToMinimumMaximum", "ClipToMinimumMaximum",
             "UserDefinedEnhancement"]
    for value, name in enumerate(names):
        assert CE.contrastEnhancementAlgorithmString(CE.ContrastEnhancementAlgorithm(value)) == name
        assert CE.contrastEnhancementAlgorithmFromString(name) == value
    assert CE.contrastEnhancementAlgorithmFromString("nonsense") == CE.NoEnhancement


def test_constructors():
    assert CE().minimumValue() == 0 and CE().maximumValue() == 255
    with pytest.raises(TypeError):
        CE(None)
    e = CE(Orvo.Int16)
    e.setMinimumValue(-100.0)
    e.setMaximumValue(100.0)
    e.setContrastEnhancementAlgorithm(CE.StretchAndClipToMinimumMaximum)
    c = CE(e)
    assert (c.minimumValue(), c.maximumValue(), c.contrastEnhancementAlgorithm()) == (-100.0, 100.0, CE.StretchAndClipToMinimumMaximum)
    assert c.enhanceContrast(0.0) == e.enhanceContrast(0.0) == 128
    assert not c.isValueInDisplayableRange(150.0)


@pytest.mark.parametrize("kind, displayable", [
    (OrvContrastEnhancementFunction, (True, True, True)),
    (OrvLinearMinMaxEnhancement, (True, True, True)),
    (OrvLinearMinMaxEnhancementWithClip, (False, True, False)),
    (OrvClipToMinMaxEnhancement, (False, True, False)),
])
def test_function_kinds(kind, displayable):
    f = kind(Orvo.Byte, 10.0, 50.0)
    assert tuple(f.isValueInDisplayableRange(v) for v in (5.0, 30.0, 60.0)) == displayable
    stretched = kind in (OrvLinearMinMaxEnhancement, OrvLinearMinMaxEnhancementWithClip)
    assert f.enhance(30.0) == (stretch(30.0, 10.0, 50.0) if stretched else 30)
    f.setMinimumValue(0.0)
    f.setMaximumValue(30.0)
    assert f.enhance(15.0) == (128 if stretched else 15)
    copy = kind(f)
    assert copy.enhance(15.0) == f.enhance(15.0)


def test_function_copy_rules():
    clip = OrvClipToMinMaxEnhancement(Orvo.Byte, 10.0, 50.0)
    with pytest.raises(TypeError):
        OrvClipToMinMaxEnhancement(OrvLinearMinMaxEnhancement(Orvo.Byte, 0.0, 1.0))
    base = OrvContrastEnhancementFunction(clip)
    assert type(base) is OrvContrastEnhancementFunction
    assert base.isValueInDisplayableRange(100.0)
    with pytest.raises(TypeError):
        OrvContrastEnhancementFunction(Orvo.Byte, minimumValue=1.0, maximumValue=2.0)


class Halve(OrvClipToMinMaxEnhancement):
    def enhance(self, value):
        if value == 13:
            raise RuntimeError("unlucky")
        return int(OrvClipToMinMaxEnhancement.enhance(self, value) // 2)


def test_python_function_in_enhancement(capsys):
    e = CE(Orvo.UInt16)
    f = Halve(Orvo.UInt16, 10.0, 200.0)
    e.setContrastEnhancementFunction(f)
    assert e.contrastEnhancementAlgorithm() == CE.UserDefinedEnhancement
    # Raw UInt16 values scale from 0..65535; halved by the override.
    assert e.enhanceContrast(65535.0) == 127
    # The kind's own displayable-range test is kept.
    assert not e.isValueInDisplayableRange(300.0) and e.isValueInDisplayableRange(100.0)
    # An override that raises: reported, 0 for that value.
    assert e.enhanceContrast(13.0) == 0
    assert "unlucky" in capsys.readouterr().err
    # The enhancement owns the function now: dropping the name changes nothing.
    del f
    assert e.enhanceContrast(65535.0) == 127
    other = CE(Orvo.UInt16)
    held = Halve(Orvo.UInt16, 0.0, 1.0)
    other.setContrastEnhancementFunction(held)
    with pytest.raises(ValueError):
        e.setContrastEnhancementFunction(held)
    # Replaced while Python holds it: it goes back to Python intact.
    other.setContrastEnhancementFunction(None)
    assert other.contrastEnhancementAlgorithm() == CE.NoEnhancement
    assert held.enhance(65535.0) == 127
    e.setContrastEnhancementFunction(held)


def test_xml_round_trip():
    e = CE(Orvo.Float32)
    e.setMinimumValue(-12.5)
    e.setMaximumValue(1234.25)
    e.setContrastEnhancementAlgorithm(CE.ClipToMinimumMaximum)
    doc = QDomDocument()
    root = doc.createElement("contrastEnhancement")
    doc.appendChild(root)
    e.writeXML(doc, root)
    assert [root.childNodes().at(i).nodeName() for i in range(root.childNodes().count())] == ["minValue", "maxValue", "algorithm"]
    back = CE(Orvo.Float32)
    back.readXML(root)
    assert (back.minimumValue(), back.maximumValue(), back.contrastEnhancementAlgorithm()) == (-12.5, 1234.25, CE.ClipToMinimumMaximum)
    assert back.isValueInDisplayableRange(0.0) and not back.isValueInDisplayableRange(-13.0)
    # A malformed number leaves the value as it was.
    bad = QDomDocument()
    assert bad.setContent("<e><minValue>abc</minValue><algorithm>StretchToMinimumMaximum</algorithm></e>")[0]
    back.readXML(bad.documentElement())
    assert back.minimumValue() == -12.5 and back.contrastEnhancementAlgorithm() == CE.StretchToMinimumMaximum
