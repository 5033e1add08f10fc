"""The boxes of a WMS 1.3.0 capabilities document for a project of real
public files (Natural Earth's countries, reaching the South Pole, and New
York's census tracts in a UTM CRS of no code): each box in a CRS is the
layer's (or group's) extent transformed as pyproj's transform_bounds gives
it, clipped to the CRS's area of use, so it holds its layers' boxes."""
import os
import xml.etree.ElementTree as ET

import pyproj
import pytest
from osgeo import ogr

from serverpeers import write_project

DATA = os.path.join(os.path.dirname(__file__), "..", "data")
WMS = "{http://www.opengis.net/wms}"
CRS_LIST = ["EPSG:4326", "EPSG:3857", "EPSG:32618"]
FILES = {"countries": "naturalearth_lowres.shp", "tracts": "NY8_utm18.shp"}


@pytest.fixture(scope="module")
def capabilities(tmp_path_factory, qapp):
    from orvo import _server

    folder = str(tmp_path_factory.mktemp("boxes"))
    write_project(folder, vectors=[(os.path.join(DATA, f), name) for name, f in FILES.items()],
                  entries=[("/WMS/CrsList", CRS_LIST), ("SpatialRefSys", "/ProjectCrs", "EPSG:4326")])
    server = _server.OrvServer()
    server.putenv("ORVO_SERVER_PROJECT_DIRS", folder)
    headers, body = server.handleRequest("SERVICE=WMS&MAP=project.orvp&REQUEST=GetCapabilities&VERSION=1.3.0")
    return ET.fromstring(body)


def boxes(layer):
    """{crs: (minx, miny, maxx, maxy)} in x/y order of the layer's BoundingBox elements."""
    out = {}
    for b in layer.findall(WMS + "BoundingBox"):
        box = tuple(float(b.get(k)) for k in ("minx", "miny", "maxx", "maxy"))
        if pyproj.CRS(b.get("CRS")).axis_info[0].direction in ("north", "south"):
            box = (box[1], box[0], box[3], box[2])
        out[b.get("CRS")] = box
    return out


def expected(name, crs):
    """The file's extent in crs, as pyproj gives it, clipped to crs's area of use."""
    ds = ogr.Open(os.path.join(DATA, FILES[name]))
    layer = ds.GetLayer(0)
    west, east, south, north = layer.GetExtent()
    source = pyproj.CRS(layer.GetSpatialRef().ExportToWkt())
    target = pyproj.CRS(crs)
    area = target.area_of_use
    to_geo = pyproj.Transformer.from_crs(source, 4326, always_xy=True)
    geo = to_geo.transform_bounds(west, south, east, north, densify_pts=21)
    if not (area.west <= geo[0] and area.south <= geo[1] and geo[2] <= area.east and geo[3] <= area.north):
        inside = (max(geo[0], area.west), max(geo[1], area.south), min(geo[2], area.east), min(geo[3], area.north))
        back = pyproj.Transformer.from_crs(4326, source, always_xy=True).transform_bounds(*inside, densify_pts=21)
        west, south, east, north = max(west, back[0]), max(south, back[1]), min(east, back[2]), min(north, back[3])
    return pyproj.Transformer.from_crs(source, target, always_xy=True).transform_bounds(west, south, east, north,
                                                                                          densify_pts=21)


def contains(outer, inner, slack=1e-6):
    pad = slack * max(abs(v) for v in outer + inner)
    return (outer[0] - pad <= inner[0] and outer[1] - pad <= inner[1]
            and inner[2] <= outer[2] + pad and inner[3] <= outer[3] + pad)


@pytest.mark.parametrize("name", sorted(FILES))
@pytest.mark.parametrize("crs", CRS_LIST)
def test_each_layers_box_is_its_extent_transformed_as_pyproj_gives_it(capabilities, name, crs):
    layer = next(l for l in capabilities.iter(WMS + "Layer") if l.findtext(WMS + "Name") == name)
    got = boxes(layer)[crs]
    assert got == pytest.approx(expected(name, crs), rel=1e-6, abs=1e-6)


@pytest.mark.parametrize("crs", CRS_LIST)
def test_the_top_layers_box_holds_every_layers_box(capabilities, crs):
    top = capabilities.find(WMS + "Capability").find(WMS + "Layer")
    outer = boxes(top)[crs]
    for layer in top.iter(WMS + "Layer"):
        if layer is not top and crs in boxes(layer):
            assert contains(outer, boxes(layer)[crs]), (layer.findtext(WMS + "Name"), outer, boxes(layer)[crs])
    # Web Mercator's box stays within the latitudes the CRS can hold (its
    # area of use reaches 85.06 degrees, a little past the square's edge).
    if crs == "EPSG:3857":
        assert all(abs(v) <= 2.006e7 for v in outer)
