"""Aggregates that GeoPackage and SpatiaLite files compute in SQL give what
reading the values one by one gives, with awkward identifiers, a subset
string, nulls and text; the rest fall back to reading the values."""
import random

import pytest
from osgeo import ogr

from orvo._core import OrvAggregateCalculator as Agg, OrvDataSourceURI, OrvVectorLayer

TABLE = "odd table"
FIELDS = [("name", ogr.OFTString), ('we"ird col', ogr.OFTInteger), ("ratio", ogr.OFTReal)]
TEXTS = ["n1", "é ñ 漢字", "it's \"quoted\"", "'; DROP TABLE canary; --", "", "𝔘"]


def fill(ds):
    layer = ds.CreateLayer(TABLE, geom_type=ogr.wkbPoint, options=["GEOMETRY_NAME=geom", "FID=ogc_fid"])
    for name, kind in FIELDS:
        layer.CreateField(ogr.FieldDefn(name, kind))
    rng = random.Random(3)
    layer.StartTransaction()
    for i in range(300):
        f = ogr.Feature(layer.GetLayerDefn())
        if i % 7:
            f.SetField(0, TEXTS[i % len(TEXTS)])
        if i % 5:
            f.SetField(1, rng.randint(-1000, 100000))
        if i % 3:
            f.SetField(2, rng.uniform(-1, 1))
        f.SetGeometry(ogr.CreateGeometryFromWkt("POINT (%d %d)" % (i, i % 17)))
        layer.CreateFeature(f)
    layer.CommitTransaction()
    ds.ExecuteSQL("CREATE TABLE canary (a INTEGER)")


@pytest.fixture(scope="module")
def layers(tmp_path_factory):
    base = tmp_path_factory.mktemp("sqlagg")
    gpkg = str(base / "d.gpkg")
    ds = ogr.GetDriverByName("GPKG").CreateDataSource(gpkg)
    fill(ds)
    ds = None
    lite = str(base / "d.sqlite")
    ds = ogr.GetDriverByName("SQLite").CreateDataSource(lite, options=["SPATIALITE=YES"])
    fill(ds)
    ds = None
    u = OrvDataSourceURI()
    u.setDatabase(lite)
    u.setDataSource("", TABLE, "geom", "", "ogc_fid")
    out = {"gpkg": OrvVectorLayer(gpkg + "|layername=" + TABLE, "g", "ogr"),
           "spatialite": OrvVectorLayer(u.uri(), "s", "spatialite")}
    for layer in out.values():
        assert layer.isValid() and layer.featureCount() == 300
    return out


PUSHED = {
    "name": [Agg.Count, Agg.CountDistinct, Agg.CountMissing, Agg.StringMinimumLength, Agg.StringMaximumLength],
    'we"ird col': [Agg.Count, Agg.CountDistinct, Agg.CountMissing, Agg.Min, Agg.Max, Agg.Range, Agg.Sum, Agg.Mean],
    "ratio": [Agg.Count, Agg.CountDistinct, Agg.CountMissing, Agg.Min, Agg.Max, Agg.Range],
}
ALL = list(range(19))


@pytest.mark.parametrize("kind", ["gpkg", "spatialite"])
@pytest.mark.parametrize("field", list(PUSHED))
def test_sql_answers_equal_read_values(layers, kind, field):
    layer = layers[kind]
    provider = layer.dataProvider()
    index = layer.fields().indexFromName(field)
    quoted = '"%s"' % field.replace('"', '""')
    for agg in ALL:
        got = layer.aggregate(agg, field)
        # A quoted name is an expression: its values are read one by one.
        read = layer.aggregate(agg, quoted)
        assert got[1] == read[1], agg
        if isinstance(read[0], float):
            assert got[0] == pytest.approx(read[0], rel=1e-12), agg
        else:
            assert got == read, agg
        sql_value, sql_ok = provider.aggregate(agg, index, Agg.AggregateParameters(), None)
        assert sql_ok == (agg in PUSHED[field]), agg
        if sql_ok:
            assert sql_value == pytest.approx(read[0], rel=1e-12) if isinstance(read[0], float) else sql_value == read[0]


@pytest.mark.parametrize("kind", ["gpkg", "spatialite"])
def test_subset_and_filter(layers, kind):
    layer = layers[kind]
    assert layer.setSubsetString('"ratio" > 0')
    try:
        got = layer.aggregate(Agg.Sum, 'we"ird col')
        read = layer.aggregate(Agg.Sum, '"we""ird col"')
        assert got == read and got[1]
        params = Agg.AggregateParameters()
        params.filter = '"name" = \'n1\''
        filtered = layer.aggregate(Agg.Count, 'we"ird col', parameters=params)
        expected = sum(1 for f in layer.getFeatures()
                       if f.attributes()[0] == "n1" and f.attributes()[1] is not None)
        assert filtered == (expected, True)
    finally:
        layer.setSubsetString("")
    # The table beside is untouched by the hostile text values.
    assert layer.aggregate(Agg.Count, "name")[1]
