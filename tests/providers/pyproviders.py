"""A vector data provider written in Python, for the tests of the provider
base classes, and the native helper that calls providers as the core
library does."""
import ctypes
import os

from PyQt5 import sip
from PyQt5.QtCore import QVariant

from orvo._core import (OrvAbstractFeatureIterator, OrvAbstractFeatureSource, OrvCoordinateReferenceSystem,
                        OrvFeatureIterator, OrvFeatureRequest, OrvField, OrvFields, OrvRectangle,
                        OrvVectorDataProvider, Orvo)


class RowIterator(OrvAbstractFeatureIterator):
    def __init__(self, request, fields, rows):
        super().__init__(request)
        self.fields, self.rows, self.pos = fields, rows, 0

    def fetchFeature(self, f):
        if self.pos >= len(self.rows):
            return False
        fid, attrs = self.rows[self.pos]
        self.pos += 1
        f.setFields(self.fields)
        f.setFeatureId(fid)
        f.setAttributes(list(attrs))
        f.setValid(True)
        return True

    def rewind(self):
        self.pos = 0
        return True

    def close(self):
        return True


class RowSource(OrvAbstractFeatureSource):
    def __init__(self, fields, rows):
        super().__init__()
        self.fields, self.rows = fields, rows

    def getFeatures(self, request):
        return OrvFeatureIterator(RowIterator(request, self.fields, self.rows))


class RowProvider(OrvVectorDataProvider):
    """Features kept as (id, attributes) rows, one integer field "v"."""

    def __init__(self, uri=""):
        super().__init__(uri)
        self._fields = OrvFields()
        self._fields.append(OrvField("v", QVariant.Int, "integer"))
        self.rows = {}

    def featureSource(self):
        return RowSource(self._fields, sorted(self.rows.items()))

    def getFeatures(self, request=OrvFeatureRequest()):
        return OrvFeatureIterator(RowIterator(request, self._fields, sorted(self.rows.items())))

    def geometryType(self):
        return Orvo.WKBNoGeometry

    def featureCount(self):
        return len(self.rows)

    def fields(self):
        return self._fields

    def crs(self):
        return OrvCoordinateReferenceSystem("EPSG:4326")

    def extent(self):
        return OrvRectangle(0, 0, 1, 1)

    def isValid(self):
        return True

    def name(self):
        return "rows"

    def description(self):
        return "Rows kept in Python"

    def capabilities(self):
        return OrvVectorDataProvider.AddFeatures | OrvVectorDataProvider.ChangeAttributeValues

    def addFeatures(self, flist):
        for f in flist:
            f.setFeatureId(len(self.rows) + 1)
            self.rows[f.id()] = f.attributes()
        return True, flist

    def changeAttributeValues(self, changes):
        for fid, values in changes.items():
            for idx, value in values.items():
                self.rows[fid][idx] = value
        return True


_lib = None


def native():
    """The helper library (tests/providers/native/provider_calls.cpp)."""
    global _lib
    if _lib is None:
        lib = ctypes.CDLL(os.path.join(os.environ["ORVO_BUILD_DIR"], "tests", "libprovider_calls.so"))
        vp = ctypes.c_void_p
        for name, args, res in [
            ("orvtest_add_features", [vp, ctypes.c_int, ctypes.POINTER(ctypes.c_longlong)], ctypes.c_int),
            ("orvtest_enum_values", [vp, ctypes.c_int, ctypes.c_char_p, ctypes.c_int], None),
            ("orvtest_field_count", [vp], ctypes.c_int),
            ("orvtest_feature_count", [vp], ctypes.c_long),
            ("orvtest_capabilities", [vp], ctypes.c_int),
            ("orvtest_is_valid", [vp], ctypes.c_int),
            ("orvtest_iterate", [vp], ctypes.c_long),
            ("orvtest_force_reload", [vp], None),
            ("orvtest_name", [vp, ctypes.c_char_p, ctypes.c_int], None),
            ("orvtest_source_count", [vp], ctypes.c_long),
        ]:
            fn = getattr(lib, name)
            fn.argtypes, fn.restype = args, res
        _lib = lib
    return _lib


def ptr(provider):
    """The native address of a provider, for the helper's functions."""
    return ctypes.c_void_p(sip.unwrapinstance(provider))


def add_features(provider, n):
    ids = (ctypes.c_longlong * n)(*([-1] * n))
    ok = native().orvtest_add_features(ptr(provider), n, ids)
    return bool(ok), list(ids)


def enum_values(provider, index):
    buf = ctypes.create_string_buffer(256)
    native().orvtest_enum_values(ptr(provider), index, buf, 256)
    return buf.value.decode()
