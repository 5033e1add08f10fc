"""A vector data provider written in Python, reached from native calls;
defaults of the base classes; failing overrides."""
import pytest
from PyQt5.QtCore import QVariant

from orvo._core import (OrvDataProvider, OrvDataSourceURI, OrvError, OrvErrorMessage, OrvFields, OrvField,
                        OrvFeature, OrvGeometry, OrvProviderCountCalcEvent, OrvProviderExtentCalcEvent,
                        OrvRectangle, OrvVectorDataProvider, OrvCoordinateReferenceSystem, Orvo)

from pyproviders import RowProvider, add_features, enum_values, native, ptr


def test_native_calls_reach_python_overrides():
    p = RowProvider()
    assert add_features(p, 3) == (True, [1, 2, 3])
    assert p.rows == {1: [0], 2: [10], 3: [20]}
    lib = native()
    assert lib.orvtest_feature_count(ptr(p)) == 3
    assert lib.orvtest_iterate(ptr(p)) == 3
    assert lib.orvtest_field_count(ptr(p)) == 1
    # a source made in Python passes to the native caller, which deletes it
    for _ in range(3):
        assert lib.orvtest_source_count(ptr(p)) == 3
    assert lib.orvtest_capabilities(ptr(p)) == OrvVectorDataProvider.AddFeatures | OrvVectorDataProvider.ChangeAttributeValues
    # the base class's own members call the overrides too
    assert p.capabilitiesString() == "Add Features, Change Attribute Values"
    assert p.fieldNameMap() == {"v": 0}
    assert p.uniqueValues(0) == [0, 10, 20] and p.uniqueValues(0, limit=2) == [0, 10]
    assert (p.minimumValue(0), p.maximumValue(0)) == (0, 20)
    # changeFeatures' default goes through changeAttributeValues
    assert p.changeFeatures({2: {0: 99}}, {}) is True and p.rows[2] == [99]
    # a change the provider cannot make is refused before anything changes
    assert p.changeFeatures({1: {0: 5}}, {1: OrvGeometry.fromWkt("Point (1 1)")}) is False
    assert p.rows[1] == [0]


def test_fields_override_result_is_copied():
    class FreshFields(RowProvider):
        def fields(self):
            f = OrvFields()  # a new object each call, dropped by Python at once
            f.append(OrvField("a", QVariant.String))
            f.append(OrvField("b", QVariant.Int))
            return f

    p = FreshFields()
    for _ in range(50):
        assert native().orvtest_field_count(ptr(p)) == 2


def raising(self, *args):
    raise RuntimeError("override failed")


def wrong_type(self, *args):
    return "not what is expected"


@pytest.mark.parametrize("method, override, probe, default", [
    ("capabilities", raising, lambda p: native().orvtest_capabilities(ptr(p)), 0),
    ("capabilities", wrong_type, lambda p: native().orvtest_capabilities(ptr(p)), 0),
    ("fields", raising, lambda p: native().orvtest_field_count(ptr(p)), 0),
    ("fields", wrong_type, lambda p: native().orvtest_field_count(ptr(p)), 0),
    ("featureCount", raising, lambda p: native().orvtest_feature_count(ptr(p)), 0),
    ("isValid", wrong_type, lambda p: native().orvtest_is_valid(ptr(p)), 0),
    ("getFeatures", raising, lambda p: native().orvtest_iterate(ptr(p)), 0),
    ("addFeatures", lambda self, flist: True, lambda p: add_features(p, 2), (False, [-1, -1])),
    ("enumValues", lambda self, i: None, lambda p: enum_values(p, 0), "kept"),
])
def test_failing_override_is_reported_and_default_returned(capfd, method, override, probe, default):
    cls = type("Failing", (RowProvider,), {method: override})
    p = cls()
    assert probe(p) == default
    err = capfd.readouterr().err
    assert "Traceback" in err or "TypeError" in err or "RuntimeError" in err
    # the process goes on, and so does the provider
    assert p.name() == "rows"


def test_enum_values_default_and_override():
    assert enum_values(RowProvider(), 0) == ""
    cls = type("Enum", (RowProvider,), {"enumValues": lambda self, i: ["a", "b"]})
    assert enum_values(cls(), 0) == "a,b"
    assert cls().enumValues(0) == ["a", "b"]
    assert RowProvider().enumValues(0) == []


def test_missing_abstract_function_reported_once(capfd):
    class NoCrs(OrvVectorDataProvider):
        def name(self):
            return "nocrs"

    p = NoCrs()
    assert p.crs().isValid() is False
    err = capfd.readouterr().err
    assert "crs" in err and "OrvVectorDataProvider" in err
    assert p.crs().isValid() is False
    assert capfd.readouterr().err == ""
    with pytest.raises(Exception):
        OrvDataProvider.crs(p)


@pytest.mark.parametrize("cls", [OrvDataProvider, OrvVectorDataProvider])
def test_abstract_classes_refuse_instances(cls):
    with pytest.raises(TypeError):
        cls()


class Minimal(OrvDataProvider):
    def crs(self):
        return OrvCoordinateReferenceSystem()

    def extent(self):
        return OrvRectangle(1, 2, 3, 4)

    def isValid(self):
        return True

    def name(self):
        return "minimal"

    def description(self):
        return "minimal"


def test_data_provider_defaults():
    p = Minimal()
    assert p.dataSourceUri() == ""
    assert p.subLayers() == [] and p.subLayerStyles() == [] and p.subLayerCount() == 0
    assert p.fileVectorFilters() == "" and p.fileRasterFilters() == "" and p.subsetString() == ""
    assert p.enterUpdateMode() is True and p.leaveUpdateMode() is True
    assert p.setSubsetString("x > 1") is False and p.supportsSubsetString() is False
    assert p.timestamp().isNull() and p.dataTimestamp().isNull()
    assert p.error().isEmpty()
    assert p.providerProperty(OrvDataProvider.CustomData) is None
    assert p.providerProperty(OrvDataProvider.CustomData, defaultValue=7) == 7
    p.setProviderProperty(OrvDataProvider.EvaluateDefaultValues, True)
    assert p.providerProperty(OrvDataProvider.EvaluateDefaultValues) is True
    p.setDataSourceUri("somewhere")
    assert p.dataSourceUri() == "somewhere"


def test_error_record():
    p = Minimal()
    p.appendError(OrvErrorMessage("first", "tag"))
    p.appendError(OrvErrorMessage("second", "tag"))
    text = p.error().message(OrvErrorMessage.Text)
    assert "first" in text and text.index("first") < text.index("second")
    p.setError(OrvError())
    assert p.error().isEmpty()


def test_data_source_uri_with_authentication_configuration():
    stored = "dbname='gis' host=db authcfg=abc123 table=\"t\" sql="
    p = Minimal(stored)
    assert p.dataSourceUri(False) == stored and p.dataSourceUri(expandAuthConfig=False) == stored
    assert p.dataSourceUri() == p.dataSourceUri(True) == OrvDataSourceURI(stored).uri(True)
    upper = "dbname='gis' AUTHCFG=abc123"
    assert Minimal(upper).dataSourceUri() == upper


def test_force_reload_emits_data_changed():
    p = RowProvider()
    seen = []
    p.dataChanged.connect(lambda: seen.append(1))
    native().orvtest_force_reload(ptr(p))
    assert seen == [1]


def test_calculation_events():
    assert OrvProviderCountCalcEvent(5).featuresCounted() == 5
    assert OrvProviderCountCalcEvent(OrvProviderCountCalcEvent(2 ** 40)).featuresCounted() == 2 ** 40
    assert OrvProviderExtentCalcEvent(None).layerExtent() is None
    r = OrvRectangle(1, 2, 3, 4)
    e = OrvProviderExtentCalcEvent(r)
    copy = OrvProviderExtentCalcEvent(e)
    # the events keep their own rectangle: the caller's may change or go
    r.setXMinimum(-100)
    del r
    assert e.layerExtent() == OrvRectangle(1, 2, 3, 4) == copy.layerExtent()


def test_capabilities_and_native_types():
    V = OrvVectorDataProvider
    assert V.EditingCapabilities == 524575 == (V.AddFeatures | V.DeleteFeatures | V.ChangeAttributeValues
                                               | V.AddAttributes | V.DeleteAttributes | V.ChangeGeometries
                                               | V.RenameAttributes)
    assert V.EditingCapabilities & V.ChangeFeatures == 0
    t = V.NativeType("Text", "string", QVariant.String, maxLen=80)
    assert (t.mMinLen, t.mMaxLen, t.mMinPrec, t.mMaxPrec) == (0, 80, 0, 0)
    c = V.NativeType(t)
    t.mTypeName = "changed"
    assert (c.mTypeDesc, c.mTypeName, c.mType, c.mMaxLen) == ("Text", "string", QVariant.String, 80)
    name = c.mTypeName
    del c
    assert name == "string"  # a copy, not a view into the freed record
    t.mType = 999
    assert t.mType == 999


def test_convert_value_and_encodings():
    assert OrvVectorDataProvider.convertValue(QVariant.Int, "12") == 12
    assert OrvVectorDataProvider.convertValue(QVariant.Int, "twelve") is None
    assert OrvVectorDataProvider.convertValue(QVariant.Double, "1.5") == 1.5
    assert "UTF-8" in OrvVectorDataProvider.availableEncodings()
    p = RowProvider()
    assert p.encoding() == "UTF-8"
    p.setEncoding("ISO-8859-1")
    assert p.encoding() == "ISO-8859-1"
    p.setEncoding("no such encoding")
    assert p.encoding() == "ISO-8859-1" and p.hasErrors()
    p.clearErrors()
    assert not p.hasErrors() and p.errors() == []
