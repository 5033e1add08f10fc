"""Raster blocks: cell access, no-data, conversion and colour data."""
import math
import struct

import pytest
from PyQt5.QtCore import QRect
from PyQt5.QtGui import QColor, QImage

from orvo._core import OrvError, OrvRasterBlock, OrvRasterRange, OrvRectangle, Orvo


@pytest.mark.parametrize("t,size", [(0, 0), (14, 0), (-1, 0), (1, 1), (3, 2), (6, 4), (7, 8),
                                    (8, 4), (9, 8), (10, 8), (11, 16), (12, 4), (13, 4)])
def test_type_sizes(t, size):
    assert OrvRasterBlock.typeSize(t) == size


@pytest.mark.parametrize("dtype,fmt", [
    (Orvo.Byte, "B"), (Orvo.UInt16, "H"), (Orvo.Int16, "h"), (Orvo.UInt32, "I"),
    (Orvo.Int32, "i"), (Orvo.Float32, "f"), (Orvo.Float64, "d"),
])
def test_values_round_trip_through_the_buffer(dtype, fmt):
    b = OrvRasterBlock(dtype, 3, 2, 0)
    assert b.dataType() == dtype and (b.width(), b.height()) == (3, 2)
    for i in range(6):
        assert b.setValue(i, i + 1)
    data = bytes(memoryview(b.bits()))
    assert len(data) == 6 * b.dataTypeSize()
    assert list(struct.unpack("=6" + fmt, data)) == [1, 2, 3, 4, 5, 6]
    # writing through the buffer reaches the cells
    memoryview(b.bitsByRowCol(1, 2))[:b.dataTypeSize()] = struct.pack("=" + fmt, 9)
    assert b.value(1, 2) == 9
    assert b.value(5) == 9


def test_signed_and_special_values():
    b = OrvRasterBlock(Orvo.Int16, 2, 1, 0)
    memoryview(b.bits())[:] = struct.pack("=2h", -2, 32767)
    assert b.value(0) == -2 and b.value(0, 1) == 32767
    assert math.isnan(OrvRasterBlock().value(0))
    for dtype in (Orvo.CFloat32, Orvo.ARGB32):
        c = OrvRasterBlock(dtype, 2, 2, 0)
        assert all(math.isnan(c.value(i)) for i in range(4))


@pytest.mark.parametrize("call", [
    lambda b: b.value(6), lambda b: b.value(2, 0), lambda b: b.value(0, -1),
    lambda b: b.isNoData(6), lambda b: b.bitsByIndex(6), lambda b: b.bitsByRowCol(0, 3),
    lambda b: b.color(6),
])
def test_places_outside_the_block_raise_index_error(call):
    b = OrvRasterBlock(Orvo.Float32, 3, 2, 0)
    with pytest.raises(IndexError):
        call(b)


def test_no_data_value_and_marks():
    b = OrvRasterBlock(Orvo.Float32, 2, 2, -9999)
    assert b.hasNoDataValue() and not b.hasNoData()
    b.setValue(0, 0, -9999)
    assert b.isNoData(0, 0) and b.hasNoData()
    b.setValue(0, 0, 1)
    b.setValue(1, float("nan"))
    assert b.isNoData(1)
    # A block without a no-data value marks cells in its own record
    c = OrvRasterBlock(Orvo.Byte, 2, 2, 0)
    c.reset(Orvo.Byte, 2, 2, 0)
    d = OrvRasterBlock()
    assert d.isEmpty() and d.bits() is None
    assert d.noDataValue() != d.noDataValue() or not d.hasNoDataValue()


def test_set_is_no_data_except_and_apply_ranges():
    b = OrvRasterBlock(Orvo.Int32, 3, 3, -1)
    for i in range(9):
        b.setValue(i, i)
    b.setIsNoDataExcept(QRect(1, 1, 1, 1))
    assert [b.isNoData(i) for i in range(9)] == [True] * 4 + [False] + [True] * 4
    c = OrvRasterBlock(Orvo.Int32, 3, 1, -1)
    for i in range(3):
        c.setValue(i, i * 10)
    c.applyNoDataValues([OrvRasterRange(5, 15)])
    assert [c.isNoData(i) for i in range(3)] == [False, True, False]
    with pytest.raises(TypeError):
        c.applyNoDataValues(None)


def test_convert_scale_offset_keep_no_data():
    b = OrvRasterBlock(Orvo.Byte, 3, 1, 255)
    b.setValue(0, 10)
    b.setValue(1, 255)
    b.setValue(2, 20)
    assert b.convert(Orvo.Float64)
    assert b.dataType() == Orvo.Float64 and b.value(0) == 10 and b.isNoData(1)
    b.applyScaleOffset(0.5, 1)
    assert b.value(0) == 6 and b.value(2) == 11 and b.isNoData(1)
    assert not OrvRasterBlock(Orvo.ARGB32, 1, 1, 0).convert(Orvo.Byte)


def test_colour_blocks_and_images():
    img = QImage(3, 2, QImage.Format_ARGB32)
    img.fill(QColor(200, 10, 20, 255))
    img.setPixel(1, 1, 0xFF0000FF)
    b = OrvRasterBlock()
    assert not b.setImage(None)
    assert b.setImage(img)
    assert b.dataType() == Orvo.ARGB32 and (b.width(), b.height()) == (3, 2)
    assert b.color(1, 1) == 0xFF0000FF  # above 2^31, positive
    assert b.setColor(0, 0xFFFFFFFF) and b.color(0, 0) == 0xFFFFFFFF
    back = b.image()
    assert back.pixel(1, 1) == 0xFF0000FF and back.pixel(0, 0) == 0xFFFFFFFF
    assert OrvRasterBlock(Orvo.Float32, 1, 1, 0).image().isNull()


def test_copies_own_their_cells():
    b = OrvRasterBlock(Orvo.Float64, 2, 1, 0)
    b.setValue(0, 1.5)
    c = OrvRasterBlock(b)
    del b
    assert c.value(0) == 1.5
    c.setValue(0, 2.5)
    assert OrvRasterBlock(c).value(0) == 2.5


def test_static_helpers_and_error_record():
    assert OrvRasterBlock.typeWithNoDataValue(Orvo.Byte) == (Orvo.Int16, -32768.0)
    t, nd = OrvRasterBlock.typeWithNoDataValue(Orvo.CFloat32)
    assert t == Orvo.CFloat32
    assert OrvRasterBlock.typeIsColor(Orvo.ARGB32_Premultiplied) and not OrvRasterBlock.typeIsColor(Orvo.Byte)
    assert OrvRasterBlock.typeIsNumeric(Orvo.Float32) and not OrvRasterBlock.typeIsNumeric(Orvo.ARGB32)
    assert bytes(OrvRasterBlock.valueBytes(Orvo.Int16, -2)) == struct.pack("=h", -2)
    assert OrvRasterBlock.printValue(3.0) == "3"
    assert float(OrvRasterBlock.printValue(0.1)) == pytest.approx(0.1)
    r = OrvRasterBlock.subRect(OrvRectangle(0, 0, 10, 10), 10, 10, OrvRectangle(2, 3, 5, 8))
    assert (r.x(), r.y(), r.width(), r.height()) == (2, 2, 3, 5)
    b = OrvRasterBlock(Orvo.Byte, 1, 1, 0)
    b.setError(OrvError("broken", "test"))
    assert "broken" in b.error().summary()
    b.setValid(False)
    assert not b.isValid()
