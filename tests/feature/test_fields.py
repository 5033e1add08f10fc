import pytest
from PyQt5.QtCore import QDate, QVariant
from PyQt5.QtGui import QIcon

from orvo._core import OrvField, OrvFields


@pytest.fixture
def fields():
    fs = OrvFields()
    assert fs.append(OrvField("id", QVariant.Int, "integer"))
    assert fs.append(OrvField("name", QVariant.String, "text", 20), OrvFields.OriginJoin, 3)
    assert fs.appendExpressionField(OrvField("area", QVariant.Double, "double", 10, 2), 7)
    return fs


def test_field_construction_and_accessors():
    f = OrvField("pop", QVariant.LongLong, "int8", 12, 0, "population")
    assert (f.name(), f.type(), f.typeName(), f.length(), f.precision(), f.comment()) == \
        ("pop", QVariant.LongLong, "int8", 12, 0, "population")
    assert f.isNumeric()
    assert f.displayName() == "pop"
    f.setAlias("Population")
    assert (f.alias(), f.displayName()) == ("Population", "Population")
    f.setDefaultValueExpression("0")
    assert f.defaultValueExpression() == "0"
    f.setName("p")
    f.setType(QVariant.String)
    f.setTypeName("text")
    f.setLength(3)
    f.setPrecision(1)
    f.setComment("c")
    assert (f.name(), f.type(), f.typeName(), f.length(), f.precision(), f.comment()) == \
        ("p", QVariant.String, "text", 3, 1, "c")
    assert not f.isNumeric()


def test_field_keywords_and_defaults():
    f = OrvField(name="a", prec=3, len=9, comment="x", typeName="t", type=QVariant.Double)
    assert (f.name(), f.type(), f.length(), f.precision()) == ("a", QVariant.Double, 9, 3)
    d = OrvField()
    assert (d.name(), d.type(), d.typeName(), d.length(), d.precision(), d.comment()) == ("", QVariant.Invalid, "", 0, 0, "")


def test_field_equality_and_copy():
    a = OrvField("a", QVariant.Int)
    b = OrvField(a)
    assert a == b and not (a != b)
    b.setName("b")
    assert a.name() == "a" and a != b
    assert (a == 1) is False
    assert a != "a"


@pytest.mark.parametrize("ftype, prec, value, expected", [
    (QVariant.Int, 0, "12", 12),
    (QVariant.Int, 0, 2.6, 3),
    (QVariant.Int, 0, None, None),
    (QVariant.LongLong, 0, 2 ** 40, 2 ** 40),
    (QVariant.Double, 0, "1.5", 1.5),
    (QVariant.Double, 2, 1.23456, 1.23),
    (QVariant.String, 0, 12, "12"),
    (QVariant.Date, 0, "2020-01-02", QDate(2020, 1, 2)),
])
def test_convert_compatible(ftype, prec, value, expected):
    assert OrvField("f", ftype, "", 0, prec).convertCompatible(value) == expected


@pytest.mark.parametrize("ftype, value, message", [
    (QVariant.Int, "abc", "Value abc (QString) could not be converted to field type 2."),
    (QVariant.Int, 2 ** 40, "Value 1099511627776 (qlonglong) could not be converted to field type 2."),
    (QVariant.Double, "x", "Value x (QString) could not be converted to field type 6."),
    # the value's own placeholder takes the type number; %3 stays
    (QVariant.Int, "%1", "Value 2 (QString) could not be converted to field type %3."),
])
def test_convert_compatible_failure(ftype, value, message):
    with pytest.raises(ValueError) as err:
        OrvField("f", ftype).convertCompatible(value)
    assert str(err.value) == message


@pytest.mark.parametrize("ftype, prec, value, text", [
    (QVariant.Double, 2, 1.5, "1.50"),
    (QVariant.Int, 0, None, "NULL"),
    (QVariant.String, 0, "abc", "abc"),
])
def test_display_string(ftype, prec, value, text):
    assert OrvField("f", ftype, "", 0, prec).displayString(value) == text


def test_fields_basics(fields):
    assert (len(fields), fields.count(), fields.size(), fields.isEmpty()) == (3, 3, 3, False)
    assert [f.name() for f in fields] == ["id", "name", "area"]
    assert [f.name() for f in fields.toList()] == ["id", "name", "area"]
    assert fields.allAttributesList() == [0, 1, 2]
    assert (fields.fieldOrigin(0), fields.fieldOriginIndex(0)) == (OrvFields.OriginProvider, -1)
    assert (fields.fieldOrigin(1), fields.fieldOriginIndex(1)) == (OrvFields.OriginJoin, 3)
    assert (fields.fieldOrigin(2), fields.fieldOriginIndex(2)) == (OrvFields.OriginExpression, 7)
    assert fields.exists(2) and not fields.exists(3) and not fields.exists(-1)
    assert list(OrvFields()) == []
    assert OrvFields().isEmpty()


def test_fields_refuse_duplicate_and_empty_names(fields):
    assert not fields.append(OrvField("id"))
    assert not fields.append(OrvField(""))
    assert len(fields) == 3


def test_fields_lookup_by_name(fields):
    assert fields.field("name").length() == 20
    assert fields.indexFromName("name") == 1
    assert fields.fieldNameIndex("NAME") == 1
    assert fields.indexFromName("NAME") == -1
    assert fields.fieldNameIndex("nope") == -1
    with pytest.raises(KeyError) as err:
        fields.field("nope")
    assert err.value.args == ("nope",)


@pytest.mark.parametrize("method", ["at", "field", "fieldOrigin", "fieldOriginIndex", "iconForField", "remove"])
@pytest.mark.parametrize("index", [-1, 3, 100])
def test_fields_index_checks(fields, method, index):
    with pytest.raises(KeyError) as err:
        getattr(fields, method)(index)
    assert err.value.args == (index,)
    assert len(fields) == 3


def test_fields_sequence_protocol(fields):
    assert fields[-1].name() == "area"
    with pytest.raises(IndexError):
        fields[3]
    with pytest.raises(IndexError):
        fields[3] = OrvField("x")
    with pytest.raises(TypeError):
        fields["id"]


def test_fields_return_copies_and_setitem_replaces(fields):
    f = fields[0]
    f.setName("key")
    assert fields[0].name() == "id"
    fields[0] = f
    assert fields[0].name() == "key"
    assert fields.indexFromName("key") == 0
    assert fields.indexFromName("id") == -1


def test_fields_remove_extend_clear(fields):
    fields.remove(1)
    assert [f.name() for f in fields] == ["id", "area"]
    assert fields.indexFromName("area") == 1
    other = OrvFields()
    other.append(OrvField("id"))
    other.append(OrvField("extra"))
    fields.extend(other)
    assert [f.name() for f in fields] == ["id", "area", "extra"]
    fields.clear()
    assert len(fields) == 0


def test_fields_equality_and_copy(fields):
    copy = OrvFields(fields)
    assert copy == fields and not (copy != fields)
    copy.remove(0)
    assert copy != fields
    assert len(fields) == 3
    assert (fields == 3) is False


def test_icon_for_field(fields):
    icon = fields.iconForField(0)
    assert isinstance(icon, QIcon)
    assert not icon.isNull()
