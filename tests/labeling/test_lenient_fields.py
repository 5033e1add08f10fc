"""Integer and enumeration attributes of the label and diagram settings take
any integer and keep its low 32 bits; other records keep the strict
conversion."""
import pytest

from orvo._core import (OrvAttributeTableConfig, OrvDiagramInterpolationSettings, OrvDiagramLayerSettings,
                        OrvDiagramSettings, OrvPalLayerSettings)

FIELDS = [
    (OrvPalLayerSettings, "decimals"),
    (OrvPalLayerSettings, "placement"),
    (OrvPalLayerSettings, "bufferJoinStyle"),
    (OrvPalLayerSettings, "shapeBlendMode"),
    (OrvDiagramSettings, "diagramOrientation"),
    (OrvDiagramSettings, "transparency"),
    (OrvDiagramSettings, "sizeType"),
    (OrvDiagramInterpolationSettings, "classificationAttribute"),
    (OrvDiagramLayerSettings, "placement"),
    (OrvDiagramLayerSettings, "yPosColumn"),
]


@pytest.mark.parametrize("cls, name", FIELDS)
@pytest.mark.parametrize("value, kept", [(3, 3), (-7, -7), (2 ** 32 + 5, 5), (2 ** 31, -2 ** 31), (-2 ** 40 - 1, -1)])
def test_any_integer_keeps_its_low_bits(cls, name, value, kept):
    record = cls()
    setattr(record, name, value)
    assert int(getattr(record, name)) == kept
    assert int(getattr(cls(record), name)) == kept


@pytest.mark.parametrize("cls, name", FIELDS)
@pytest.mark.parametrize("value", [1.5, "2", None])
def test_other_values_are_refused_and_the_field_kept(cls, name, value):
    record = cls()
    setattr(record, name, 1)
    with pytest.raises(TypeError):
        setattr(record, name, value)
    assert getattr(record, name) == 1


def test_other_records_convert_strictly():
    column = OrvAttributeTableConfig.ColumnConfig()
    with pytest.raises(OverflowError):
        column.width = 2 ** 32 + 5
