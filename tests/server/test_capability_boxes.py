"""The boxes of WMS capabilities for a project of real public files (Natural
Earth's countries, reaching the South Pole; North Carolina's counties on
NAD27; New York's census tracts in a UTM CRS of no code), in both versions:
each box in a CRS is the layer's extent transformed with its edges densified,
as pyproj's transform_bounds gives it, and clipped to the CRS's area of use
only where a point of those edges cannot be transformed; so every box holds
every feature of its layer as OGR transforms it, and the top layer's box holds
its layers' boxes."""
import math
import os
import xml.etree.ElementTree as ET

import pyproj
import pytest
from osgeo import ogr, osr

from serverpeers import answering, write_project

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
WMS = "{http://www.opengis.net/wms}"
CRS_LIST = ["EPSG:4326", "EPSG:3857", "EPSG:32618", "EPSG:4267"]
FILES = {"countries": "naturalearth_lowres.shp", "tracts": "NY8_utm18.shp", "counties": "nc.shp"}


@pytest.fixture(scope="module")
def capabilities(tmp_path_factory, server, project_dir):
    folder = str(tmp_path_factory.mktemp("boxes"))
    write_project(folder, vectors=[(os.path.join(DATA, f), name) for name, f in FILES.items()],
                  entries=[("/WMS/CrsList", CRS_LIST), ("SpatialRefSys", "/ProjectCrs", "EPSG:4326")])
    # The server's settings are the process's: the other modules' folders are put back.
    with answering(server, folder, project_dir, prefix="SERVICE=WMS&MAP=project.orvp&") as ask:
        return {version: ET.fromstring(ask("REQUEST=GetCapabilities&VERSION=" + version)) for version in ("1.3.0", "1.1.1")}


def tag(version, name):
    return (WMS if version == "1.3.0" else "") + name


def boxes(layer, version):
    """{crs: (minx, miny, maxx, maxy)} in x/y (east, north) order of the layer's BoundingBox elements."""
    out = {}
    for b in layer.findall(tag(version, "BoundingBox")):
        crs = b.get("CRS") or b.get("SRS")
        box = tuple(float(b.get(k)) for k in ("minx", "miny", "maxx", "maxy"))
        if version == "1.3.0" and pyproj.CRS(crs).axis_info[0].direction in ("north", "south"):
            box = (box[1], box[0], box[3], box[2])
        out[crs] = box
    return out


def geographic(layer, version):
    if version == "1.3.0":
        g = layer.find(WMS + "EX_GeographicBoundingBox")
        return tuple(float(g.findtext(WMS + k)) for k in ("westBoundLongitude", "southBoundLatitude",
                                                          "eastBoundLongitude", "northBoundLatitude"))
    g = layer.find("LatLonBoundingBox")
    return tuple(float(g.get(k)) for k in ("minx", "miny", "maxx", "maxy"))


def named(capabilities, version, name):
    return next(l for l in capabilities[version].iter(tag(version, "Layer")) if l.findtext(tag(version, "Name")) == name)


def source(name):
    ds = ogr.Open(os.path.join(DATA, FILES[name]))
    return ds, ds.GetLayer(0)


def transformable(src, target, xs, ys):
    """Whether every point transforms, the target's projection regular there (finite scales a float keeps)."""
    tx, ty = pyproj.Transformer.from_crs(src, target, always_xy=True).transform(xs, ys, errcheck=False)
    if not all(math.isfinite(v) for v in list(tx) + list(ty)):
        return False
    if not target.is_projected:
        return True
    lon, lat = pyproj.Transformer.from_crs(src, target.geodetic_crs, always_xy=True).transform(xs, ys)
    factors = pyproj.Proj(target).get_factors(lon, lat)
    return all(math.isfinite(v) and abs(v) <= 1e4 for v in list(factors.meridional_scale) + list(factors.parallel_scale))


def edges(west, south, east, north, n=22):
    xs = [west + (east - west) * i / n for i in range(n)] + [east] * n + [east - (east - west) * i / n for i in range(n)] + [west] * n
    ys = [south] * n + [south + (north - south) * i / n for i in range(n)] + [north] * n + [north - (north - south) * i / n for i in range(n)]
    return xs, ys


def clipped(name, crs):
    """Whether an edge point of the file's extent cannot be transformed into crs."""
    ds, layer = source(name)
    west, east, south, north = layer.GetExtent()
    return not transformable(pyproj.CRS(layer.GetSpatialRef().ExportToWkt()), pyproj.CRS(crs), *edges(west, south, east, north))


def expected(name, crs):
    """The file's extent in crs, its edges densified (and, into a projected CRS, points across it);
    clipped to crs's area of use where an edge point cannot be transformed."""
    ds, layer = source(name)
    west, east, south, north = layer.GetExtent()
    src = pyproj.CRS(layer.GetSpatialRef().ExportToWkt())
    target = pyproj.CRS(crs)
    if clipped(name, crs):
        area = target.area_of_use
        geo = pyproj.Transformer.from_crs(src, 4326, always_xy=True).transform_bounds(west, south, east, north, densify_pts=21)
        inside = (max(geo[0], area.west), max(geo[1], area.south), min(geo[2], area.east), min(geo[3], area.north))
        back = pyproj.Transformer.from_crs(4326, src, always_xy=True).transform_bounds(*inside, densify_pts=21)
        west, south, east, north = max(west, back[0]), max(south, back[1]), min(east, back[2]), min(north, back[3])
    forward = pyproj.Transformer.from_crs(src, target, always_xy=True)
    box = list(forward.transform_bounds(west, south, east, north, densify_pts=21))
    if target.is_projected:
        gx = [west + (east - west) * i / 20 for i in range(1, 20) for j in range(1, 20)]
        gy = [south + (north - south) * j / 20 for i in range(1, 20) for j in range(1, 20)]
        for x, y in zip(*forward.transform(gx, gy, errcheck=False)):
            if math.isfinite(x) and math.isfinite(y):
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    return tuple(box)


def ref(text):
    srs = osr.SpatialReference()
    srs.SetFromUserInput(text)
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    return srs


def transformed(geometry, transform):
    """Whether OGR transforms the geometry (in place), whether or not GDAL's exceptions are on."""
    try:
        return geometry.Transform(transform) == 0
    except RuntimeError:
        return False


def contains(outer, inner, slack=0.0):
    return (outer[0] - slack <= inner[0] and outer[1] - slack <= inner[1]
            and inner[2] <= outer[2] + slack and inner[3] <= outer[3] + slack)


@pytest.mark.parametrize("version", ["1.3.0", "1.1.1"])
@pytest.mark.parametrize("name", sorted(FILES))
@pytest.mark.parametrize("crs", CRS_LIST)
def test_each_layers_box_is_its_densified_extent_and_holds_its_features(capabilities, version, name, crs):
    got = boxes(named(capabilities, version, name), version)[crs]
    assert got == pytest.approx(expected(name, crs), rel=1e-6, abs=1e-6)
    # Every feature OGR brings into the CRS lies in the box (where the box is
    # clipped to the area of use, every feature within that area).
    area = pyproj.CRS(crs).area_of_use
    projected = pyproj.CRS(crs)

    def within(g):
        if area.west <= g[0] and area.south <= g[2] and g[1] <= area.east and g[3] <= area.north:
            return True
        if clipped(name, crs):
            return False
        # Outside the area of use, where the projection does not fold the
        # feature over: a transverse Mercator maps the far side of the world
        # (past 90 degrees from its central meridian) folded, and the box of
        # the extent's edges does not take in that fold.
        operation = projected.coordinate_operation
        if operation is None or "Transverse Mercator" not in operation.method_name:
            return True
        meridian = next(p.value for p in operation.params if p.name == "Longitude of natural origin")
        return meridian - 90 < g[0] and g[1] < meridian + 90
    ds, layer = source(name)
    to_geo = osr.CoordinateTransformation(ref(layer.GetSpatialRef().ExportToWkt()), ref("EPSG:4326"))
    target = osr.SpatialReference()
    target.SetFromUserInput(crs)
    target.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    srs = layer.GetSpatialRef()
    srs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
    transform = osr.CoordinateTransformation(srs, target)
    held = 0
    for feature in layer:
        geometry = feature.GetGeometryRef().Clone()
        geo = feature.GetGeometryRef().Clone()
        if not transformed(geo, to_geo) or not within(geo.GetEnvelope()):
            continue
        if not transformed(geometry, transform) or not all(map(lambda v: abs(v) < 1e300, geometry.GetEnvelope())):
            continue
        x0, x1, y0, y1 = geometry.GetEnvelope()
        slack = 1e-9 * max(got[2] - got[0], got[3] - got[1])
        assert contains(got, (x0, y0, x1, y1), slack), (feature.GetFID(), got, (x0, y0, x1, y1))
        held += 1
    assert held
    # The geographic box holds the features too.
    geo = geographic(named(capabilities, version, name), version)
    assert geo == pytest.approx(expected(name, "EPSG:4326"), rel=1e-6, abs=1e-6)


def test_a_box_reaches_past_the_crs_area_of_use_where_its_features_do(capabilities):
    # North Carolina reaches far west of UTM zone 18's area of use (the box
    # ended at x 222,525, where the counties reach -352,210).
    box = boxes(named(capabilities, "1.3.0", "counties"), "1.3.0")["EPSG:32618"]
    assert box[0] < -350000


@pytest.mark.parametrize("version", ["1.3.0", "1.1.1"])
@pytest.mark.parametrize("crs", CRS_LIST)
def test_the_top_layers_box_holds_every_layers_box(capabilities, version, crs):
    top = capabilities[version].find(tag(version, "Capability")).find(tag(version, "Layer"))
    outer = boxes(top, version)[crs]
    for layer in top.iter(tag(version, "Layer")):
        if layer is top:
            continue
        assert contains(geographic(top, version), geographic(layer, version))
        if crs in boxes(layer, version):
            assert contains(outer, boxes(layer, version)[crs]), (layer.findtext(tag(version, "Name")), outer)
    if crs == "EPSG:4326":
        # The countries reach the South Pole.
        assert outer[1] == -90
    # Web Mercator's box stays within the latitudes the CRS can hold (its
    # area of use reaches 85.06 degrees, a little past the square's edge).
    if crs == "EPSG:3857":
        assert all(abs(v) <= 2.006e7 for v in outer)
