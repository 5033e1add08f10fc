"""Every WFS feature type names a CRS with a code, and its features are
written in it: a layer whose CRS has no code (New York's tracts, UTM 18N on an
unnamed datum of the WGS 84 ellipsoid) is published in the CRS whose code PROJ
finds for the same parameters and ellipsoid (EPSG:32618, as OSR and pyproj
find it); one for which PROJ finds none (an Albers of its own) in the
project's CRS. Checked with OWSLib's WFS 1.0.0 and 1.1.0 clients, GDAL's WFS
driver and OGR's transform of the source files."""
import os
import shutil
import xml.etree.ElementTree as ET

import pyproj
import pytest
from osgeo import gdal, ogr, osr

from serverpeers import Front, write_project

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
GML = "{http://www.opengis.net/gml}"
ALBERS = "+proj=aea +lat_0=30 +lon_0=-79 +lat_1=31 +lat_2=39 +x_0=0 +y_0=0 +ellps=GRS80 +units=m +no_defs"
PROJECT_CRS = "EPSG:3857"


@pytest.fixture(scope="module")
def served(tmp_path_factory, qapp):
    folder = tmp_path_factory.mktemp("nocode")
    # North Carolina's counties in an Albers CRS no authority holds.
    albers = str(folder / "albers.shp")
    srs = osr.SpatialReference()
    srs.ImportFromProj4(ALBERS)
    gdal.VectorTranslate(albers, os.path.join(DATA, "nc.shp"), options=["-t_srs", srs.ExportToWkt()])
    for ext in ("shp", "shx", "dbf", "prj"):
        shutil.copy(os.path.join(DATA, "NY8_utm18." + ext), str(folder / ("tracts." + ext)))
    project = write_project(str(folder), vectors=[(str(folder / "tracts.shp"), "tracts"), (albers, "albers")],
                            entries=[("SpatialRefSys", "/ProjectCrs", PROJECT_CRS)])
    front = Front(project)
    yield front, {"tracts": str(folder / "tracts.shp"), "albers": albers}
    front.stop()


def expected_code(path):
    """The code OSR's FindMatches gives the file's CRS, else the project's."""
    ds = ogr.Open(path)
    srs = ds.GetLayer(0).GetSpatialRef().Clone()
    matches = [m for m, confidence in srs.FindMatches() if confidence >= 50
               and m.GetAuthorityName(None) == "EPSG" and m.IsSame(srs, ["IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                                                         "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS"]) or False]
    matches = matches or [m for m, confidence in srs.FindMatches() if confidence >= 50 and m.GetAuthorityName(None) == "EPSG"]
    return "EPSG:" + matches[0].GetAuthorityCode(None) if matches else PROJECT_CRS


def test_the_expected_codes(served):
    _, paths = served
    assert expected_code(paths["tracts"]) == "EPSG:32618"
    assert pyproj.CRS(open(paths["tracts"][:-3] + "prj").read()).to_epsg(min_confidence=50) == 32618
    assert expected_code(paths["albers"]) == PROJECT_CRS


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_owslib_reads_each_feature_types_crs(served, version):
    from owslib.wfs import WebFeatureService

    front, paths = served
    wfs = WebFeatureService(front.url, version=version)
    for name, path in paths.items():
        crs = wfs.contents[name].crsOptions
        assert crs, name
        assert crs[0].getcode() == expected_code(path), (name, version)


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_the_features_are_written_in_the_named_crs(served, version):
    front, paths = served
    for name, path in paths.items():
        code = expected_code(path)
        _, body = front.get("SERVICE=WFS&VERSION=%s&REQUEST=GetFeature&TYPENAME=%s&MAXFEATURES=5" % (version, name))
        root = ET.fromstring(body)
        geometries = [e for e in root.iter() if e.get("srsName") is not None and e.tag != GML + "Envelope"
                      and e.tag != GML + "Box"]
        assert geometries and all(e.get("srsName").endswith(code.split(":")[1]) for e in geometries), (name, body[:500])
        # The coordinates are OGR's transform of the source into that CRS.
        ds = ogr.Open(path)
        layer = ds.GetLayer(0)
        source = layer.GetSpatialRef()
        source.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        target = osr.SpatialReference()
        target.SetFromUserInput(code)
        target.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
        transform = osr.CoordinateTransformation(source, target)
        feature = layer.GetNextFeature()
        first = feature.GetGeometryRef().Clone()
        assert first.Transform(transform) == 0
        x0, x1, y0, y1 = first.GetEnvelope()
        text = " ".join((e.text or "") for g in geometries[:1] for e in g.iter()
                        if e.tag in (GML + "coordinates", GML + "posList", GML + "pos"))
        numbers = [float(v) for v in text.replace(",", " ").split()]
        assert numbers
        xs, ys = numbers[0::2], numbers[1::2]
        scale = max(x1 - x0, y1 - y0)
        assert min(xs) == pytest.approx(x0, abs=1e-6 * scale + 1e-3) and max(ys) == pytest.approx(y1, abs=1e-6 * scale + 1e-3)


def test_gdals_wfs_driver_reads_each_layers_crs(served):
    front, paths = served
    for version in ("1.0.0", "1.1.0"):
        ds = ogr.Open("WFS:" + front.url + "?SERVICE=WFS&VERSION=" + version)
        assert ds is not None
        for name, path in paths.items():
            layer = ds.GetLayerByName(name)
            srs = layer.GetSpatialRef()
            assert srs is not None, (version, name)
            assert "%s:%s" % (srs.GetAuthorityName(None), srs.GetAuthorityCode(None)) == expected_code(path)
            source = ogr.Open(path)
            assert layer.GetFeatureCount() == source.GetLayer(0).GetFeatureCount()


@pytest.mark.parametrize("version", ["1.0.0", "1.1.0"])
def test_a_box_that_names_no_crs_is_in_the_published_one(served, version):
    front, paths = served
    ds = ogr.Open(paths["albers"])
    layer = ds.GetLayer(0)
    source = layer.GetSpatialRef()
    source.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    target = osr.SpatialReference()
    target.SetFromUserInput(PROJECT_CRS)
    target.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    transform = osr.CoordinateTransformation(source, target)
    # A small box round one county's centre, in the project's CRS.
    feature = layer.GetNextFeature()
    centre = feature.GetGeometryRef().Centroid()
    assert centre.Transform(transform) == 0
    x, y = centre.GetX(), centre.GetY()
    wanted = set()
    probe = ogr.CreateGeometryFromWkt("POLYGON((%r %r,%r %r,%r %r,%r %r,%r %r))" % (
        x - 10, y - 10, x + 10, y - 10, x + 10, y + 10, x - 10, y + 10, x - 10, y - 10))
    probe.AssignSpatialReference(target)
    probe.TransformTo(source)
    layer.SetSpatialFilter(probe)
    wanted = {f.GetField("NAME") for f in layer}
    assert wanted
    _, body = front.get("SERVICE=WFS&VERSION=%s&REQUEST=GetFeature&TYPENAME=albers&BBOX=%r,%r,%r,%r"
                        % (version, x - 10, y - 10, x + 10, y + 10))
    names = {e.text for e in ET.fromstring(body).iter() if e.tag.endswith("}NAME")}
    assert names == wanted
